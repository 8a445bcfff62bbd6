/*! Layout of the attached payload block, shared by the launcher and the packer.
 *
 *  Block:  "QXJ" | one zstd frame | zero fill to a multiple of 8 | trailer
 *          The trailer is an unsigned 64-bit little-endian value: its own offset in the block.
 *  Frame:  no dictionary, window at most 128 MiB (log 27); the packer writes exactly 128 MiB,
 *          a content checksum and no content size. Its content is the entry stream. The
 *          launcher decodes the frame to its end before it starts the application, so that a
 *          damaged block is refused instead of run; a frame without checksum still decodes.
 *  Entry stream: entries, then an end marker.
 *          entry      = name (1 to 1023 UTF-16LE units, then a 0 unit)
 *                       size (unsigned 64-bit little-endian) | data (size bytes)
 *          end marker = a lone 0 unit (an empty name)
 *          Names are relative paths with backslashes; the first entry is the main library.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace payload_format {

inline constexpr unsigned char header[3] = {'Q', 'X', 'J'};
inline constexpr size_t header_size = 3;
inline constexpr size_t block_alignment = 8;
inline constexpr size_t trailer_size = 8;
inline constexpr int window_log = 27;
inline constexpr size_t name_capacity = 1024; // units, terminator included
inline constexpr size_t max_name_units = name_capacity - 1;
inline constexpr size_t size_field_bytes = 8;

/*! Bytes of zero fill behind a frame of `frame_size` bytes. */
constexpr uint64_t zero_fill_after_frame(uint64_t frame_size) {
    return (block_alignment - (header_size + frame_size) % block_alignment) % block_alignment;
}

/*! Total block length for a frame of `frame_size` bytes. */
constexpr uint64_t block_length(uint64_t frame_size) {
    return header_size + frame_size + zero_fill_after_frame(frame_size) + trailer_size;
}

static_assert(block_length(7928999) == 7929016);

} // namespace payload_format
