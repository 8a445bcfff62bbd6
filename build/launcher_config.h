/*! The launcher configuration: constants compiled into each packed executable.
 *
 *  The packer emits these symbols into an object of its own (the payload block in read-only
 *  data, next to the texts); test programs define them in C++. All texts are NUL-terminated
 *  UTF-16. The payload length is a separate constant; the launcher never derives it.
 */
#pragma once

#include <cstdint>

extern "C" {
extern const unsigned char velkor_payload_block[];
extern const uint64_t velkor_payload_length;
extern const wchar_t velkor_directory_template[];
extern const wchar_t velkor_company_name[];
extern const wchar_t velkor_product_name[];
extern const wchar_t velkor_version_text[];
// launch_flags::* bits (build/launch_flags.h); 0 for the default run.
extern const uint32_t velkor_launch_flags;
// 32 lowercase hexadecimal digits identifying the entry stream's bytes (XXH3, 128 bits).
extern const wchar_t velkor_payload_identity[];
// With launch_flags::cache: each entry's name, 0 unit and u64 size, as in the entry stream but
// without data, then a lone 0 unit. Otherwise the lone 0 unit alone.
extern const unsigned char velkor_entry_index[];
}

/*! The template used when the packer is given none. */
#define VELKOR_DEFAULT_DIRECTORY_TEMPLATE L"{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}"
#define VELKOR_DEFAULT_VERSION_TEXT L"2.0.0.0"
