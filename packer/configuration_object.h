/*! Writes the launcher configuration as an x86-64 COFF object for the mingw linker.
 *
 *  Two read-only data sections:
 *    .rdata : the directory template, company, product and version texts, each NUL-terminated
 *             UTF-16LE, under the symbols velkor_directory_template, velkor_company_name,
 *             velkor_product_name and velkor_version_text.
 *    .qxj   : the locator that `list` and `extract` rely on in a linked exe: at offset 0 the
 *             u64 LE block length (symbol velkor_payload_length), at offset 8 the payload
 *             block itself (symbol velkor_payload_block). The linker keeps the unknown section
 *             name as a section of its own in the exe.
 *  x86-64 mingw symbols carry no leading underscore. The block is streamed in by
 *  write_payload_block; the section size and the length are patched in afterwards, so the
 *  object never has to be held in memory.
 */
#pragma once

#include "packer/payload_block.h"

#include <string>

struct LauncherTexts {
    std::u16string directory_template;
    std::u16string company;
    std::u16string product;
    std::u16string version;
};

inline constexpr const char* payload_section_name = ".qxj";
inline constexpr uint64_t payload_section_block_offset = 8;

/*! @return : the payload block's length. Throws PackerError on failure. */
uint64_t write_configuration_object(const std::string& path, const LauncherTexts& texts,
                                    const std::vector<SourceEntry>& entries,
                                    const CompressionSettings& settings,
                                    const ProgressReport& progress);
