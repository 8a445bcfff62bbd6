/*! The launcher configuration: what the packer writes into each packed executable.
 *
 *  The packer appends two read-only sections of the launcher's own to the prebuilt launcher
 *  image (a third, .rsrc, holds the resources):
 *    .qxjc : the configuration record: u32 LE launch flags (build/launch_flags.h), a u32 0,
 *            then the directory template, company, product, version and payload identity,
 *            each a NUL-terminated UTF-16LE text at the next 8-byte boundary, then at the next
 *            8-byte boundary the entry index (payload/entry_index.h).
 *    .qxj  : the payload block's length (u64 LE) at offset 0, the block itself at offset 8.
 *  Both are mapped with the image: the launcher reads them in memory, never from the file.
 *
 *  load_launcher_configuration : finds both sections in the image at `image_base` and points
 *      `launcher_configuration` into them. Every text must end inside its section, the index
 *      must be complete there and the block must fit; otherwise "Error, couldn't find attached
 *      data header." (fatal_error). Test programs fill `launcher_configuration` themselves.
 */
#pragma once

#include <cstdint>

struct LauncherConfiguration {
    const unsigned char* payload_block;
    uint64_t payload_length; // a value of its own: the launcher never derives it
    const wchar_t* directory_template;
    const wchar_t* company_name;
    const wchar_t* product_name;
    const wchar_t* version_text;
    // 32 lowercase hexadecimal digits identifying the entry stream's bytes (XXH3, 128 bits).
    const wchar_t* payload_identity;
    uint32_t launch_flags; // launch_flags::* bits; 0 for the default run
    // With launch_flags::cache: each entry's name, 0 unit and u64 size, as in the entry stream
    // but without data, then a lone 0 unit. Otherwise the lone 0 unit alone.
    const unsigned char* entry_index;
};

extern LauncherConfiguration launcher_configuration;

void load_launcher_configuration(const void* image_base);

inline constexpr char configuration_section_name[] = ".qxjc";
inline constexpr char payload_section_name[] = ".qxj";
/*! Offset of the payload block in its section, behind the length. */
inline constexpr uint64_t payload_section_block_offset = 8;

/*! The template used when the packer is given none. */
#define VELKOR_DEFAULT_DIRECTORY_TEMPLATE L"{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}"
#define VELKOR_DEFAULT_VERSION_TEXT L"2.0.0.0"
