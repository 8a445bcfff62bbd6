/*! The launcher configuration record, the content of a packed exe's ".qxjc" section
 *  (build/launcher_config.h): the launch flags, a u32 0, the directory template, company,
 *  product, version and payload identity texts, each NUL-terminated UTF-16LE at the next 8-byte
 *  boundary, then at the next 8-byte boundary the entry index: with the cache flag every
 *  entry's name, 0 unit and u64 LE size, as in the entry stream but without data, then a lone
 *  0 unit; without it the lone 0 unit alone.
 *
 *  The identity is the hash of the entry stream, known only once the block is written: the
 *  record holds 32 '0' digits in its place, at `identity_offset`, for the writer to patch.
 *
 *  parse_configuration_record : the record read back from a section's bytes (`list` and `info`
 *      read it). @return : nullopt when the flags, a text or the index do not end inside them.
 */
#pragma once

#include "packer/app_folder.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ConfigurationValues {
    std::u16string directory_template;
    std::u16string company;
    std::u16string product;
    std::u16string version;
    uint32_t launch_flags = 0; // launch_flags::* (build/launch_flags.h)
};

inline constexpr size_t identity_units = 32;

struct ConfigurationRecordBytes {
    std::string bytes;
    size_t identity_offset = 0;
};

ConfigurationRecordBytes configuration_record(const ConfigurationValues& values,
                                              const std::vector<SourceEntry>& entries);

/*! A record as read back: the values, the identity and the entry index (empty unless the exe
 *  uses the cache mode). */
struct ConfigurationRecord {
    uint32_t launch_flags = 0;
    std::u16string directory_template, company, product, version, identity;
    std::vector<std::pair<std::u16string, uint64_t>> entry_index;
};

std::optional<ConfigurationRecord> parse_configuration_record(const std::string& bytes);
