/*! Builds the attached payload block and streams it into an open output file.
 *
 *  write_payload_block appends, at the end of `out`:
 *      "QXJ" | one zstd frame holding the entry stream | zero fill to a multiple of 8 |
 *      trailer (u64 LE, its own offset in the block)
 *  The entry stream is every entry in order (name units and a 0 unit, u64 LE size, data),
 *  then a lone 0 unit. The frame has a 128 MiB window (log 27) declared in its header, a
 *  content checksum and no content size. Files are read in chunks and compressed output is
 *  written as it comes, so memory use does not grow with the payload. The output is the same
 *  for every `jobs` count: compression always runs in zstd's worker mode, whose output depends
 *  on the job size but not on the number of workers.
 *  `progress` (may be empty) is called with the entries and input bytes done so far.
 *  @return : the block's length and the payload identity: 32 lowercase hexadecimal digits of
 *  the XXH3 128-bit hash of the entry stream, so that the same files give the same identity
 *  whatever the compression settings. Throws PackerError on a read, write or compression
 *  failure, or when a file's size changed since it was collected (shorter or longer than its
 *  entry).
 */
#pragma once

#include "packer/app_folder.h"
#include "packer/file_io.h"

#include <functional>

struct CompressionSettings {
    int level = 0;
    int jobs = 1;
};

using ProgressReport = std::function<void(uint64_t entries_done, uint64_t bytes_done)>;

struct WrittenBlock {
    uint64_t length = 0;
    std::string identity;
};

WrittenBlock write_payload_block(OutputFile& out, const std::vector<SourceEntry>& entries,
                                 const CompressionSettings& settings,
                                 const ProgressReport& progress);
