/*! Reads the payload back out of a packed exe, for `list` and `extract`.
 *
 *  The block is found through the section table, never by searching for its bytes: the
 *  section named ".qxj" holds the block's length (u64 LE) at offset 0 and the block at
 *  offset 8 (build/launcher_config.h). The length must fit the section, the block must start
 *  with "QXJ" and end with a trailer that holds its own offset. The frame is decoded with
 *  zstd's default limits, as the launcher decodes it, in chunks: memory does not grow with
 *  the payload.
 *
 *  read_payload_entries : calls `on_entry` for each entry in stream order with its name and
 *      size; `on_entry` may pull exactly `size` bytes through the given reader, or none (the
 *      rest is skipped). Throws PackerError for a file without a valid block, a damaged or
 *      truncated stream, or a name longer than 1023 units.
 */
#pragma once

#include "packer/configuration_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class EntryDataReader {
  public:
    virtual ~EntryDataReader() = default;
    /*! Copies the next `count` bytes of the current entry's data. */
    virtual void read(void* destination, size_t count) = 0;
};

using EntryVisitor =
    std::function<void(const std::u16string& name, uint64_t size, EntryDataReader& data)>;

void read_payload_entries(const std::string& exe_path, const EntryVisitor& on_entry);

/*! The payload's share of a packed exe: the block's length and the bytes its section takes in
 *  the file (block, length field and alignment fill). Throws as read_payload_entries does. */
struct PayloadSizes {
    uint64_t block_length = 0;
    uint64_t section_file_size = 0;
};

PayloadSizes read_payload_sizes(const std::string& exe_path);

/*! The launcher configuration of a packed exe, read back from its ".qxjc" section
 *  (configuration_record.h). Throws PackerError for a file without the section or with a record that does not fit it. */
ConfigurationRecord read_configuration_record(const std::string& exe_path);
/*! The same, or nullopt for an exe without the section: one packed before the configuration
 *  had a section of its own, which always runs the default mode. */
std::optional<ConfigurationRecord> find_configuration_record(const std::string& exe_path);

/*! The host path below `directory` for an entry name, with its separators (backslashes, and
 *  slashes too) turned into the system's path_separator (system.h).
 *  @return : "" for a name that could leave `directory`: absolute, with a drive, or with an
 *  empty, "." or ".." component, or one that is not valid UTF-16; on Windows also for a name
 *  that its rules refuse (entry_names.h), such as a device name, which would open the device. */
std::string extraction_path(const std::string& directory, const std::u16string& name);
