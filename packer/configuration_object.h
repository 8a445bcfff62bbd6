/*! Writes the launcher configuration as an x86-64 COFF object for the mingw linker.
 *
 *  Two read-only data sections, each kept by the linker as a section of its own in the exe
 *  (unknown section names are not merged), so that `list`, `extract` and `info` find them
 *  through the exe's section table:
 *    .qxjc : the configuration record (configuration_section.h): the launch flags
 *            (velkor_launch_flags), then the directory template, company, product, version
 *            and payload identity texts, each NUL-terminated UTF-16LE at an 8-byte boundary,
 *            under the symbols velkor_directory_template, velkor_company_name,
 *            velkor_product_name, velkor_version_text and velkor_payload_identity; then, at
 *            the next 8-byte boundary, the entry index (velkor_entry_index): with the cache
 *            flag every entry's name, 0 unit and u64 LE size, as in the entry stream but
 *            without data, then a lone 0 unit; without it the lone 0 unit alone.
 *    .qxj  : at offset 0 the u64 LE block length (symbol velkor_payload_length), at offset 8
 *            the payload block itself (symbol velkor_payload_block).
 *  x86-64 mingw symbols carry no leading underscore. The block is streamed in by
 *  write_payload_block; the section size, the length and the identity are patched in
 *  afterwards, so the object never has to be held in memory.
 */
#pragma once

#include "packer/payload_block.h"

#include <string>

struct LauncherConfiguration {
    std::u16string directory_template;
    std::u16string company;
    std::u16string product;
    std::u16string version;
    uint32_t launch_flags = 0; // launch_flags::* (build/launch_flags.h)
};

inline constexpr const char* payload_section_name = ".qxj";
inline constexpr const char* configuration_section_name = ".qxjc";
inline constexpr uint64_t payload_section_block_offset = 8;
inline constexpr size_t identity_units = 32;

/*! @return : the payload block's length and identity. Throws PackerError on failure. */
WrittenBlock write_configuration_object(const std::string& path,
                                        const LauncherConfiguration& configuration,
                                        const std::vector<SourceEntry>& entries,
                                        const CompressionSettings& settings,
                                        const ProgressReport& progress);
