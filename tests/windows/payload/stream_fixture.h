/*! Fixtures for the payload reader: entry streams built field by field, compressed by zstd's
 *  own compressor into a frame, and laid out as an attached payload block. */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FixtureEntry {
    std::wstring name;
    std::string data;
};

/*! Builds an entry stream; fields can also be written one by one to make damaged streams. */
struct StreamBuilder {
    std::string bytes;

    StreamBuilder& name(const std::wstring& units); // the units and the terminating 0 unit
    StreamBuilder& size(uint64_t value);
    StreamBuilder& data(const std::string& content);
    StreamBuilder& entry(const FixtureEntry& entry);
    StreamBuilder& end_marker();
};

/*! One frame without content size, whose header announces 2^window_log bytes; with zstd's
 *  content checksum (4 bytes at the frame's end) when `checksum` is true. */
std::string compress_frame(const std::string& content, int window_log = 27, bool checksum = false);

/*! "QXJ", the frame, zero fill to a multiple of 8 and the trailer (its own offset, unless
 *  `trailer_value` is given). */
std::string make_block(const std::string& frame, const uint64_t* trailer_value = nullptr);

/*! Deterministic bytes that zstd cannot shrink much. */
std::string noise(size_t length, uint32_t seed);
