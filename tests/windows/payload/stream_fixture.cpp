/*
 * Builds entry streams byte by byte, compresses them with zstd's streaming compressor into one
 * frame, and wraps that frame in an attached block made of header, frame, zero fill and an 8-byte
 * trailer. StreamBuilder's methods all append to the one shared `bytes` string and return the
 * builder, so fields chain in any order, and a damaged stream is made by leaving a field out.
 * compress_frame feeds the content with ZSTD_e_continue before closing with ZSTD_e_end. make_block
 * checks its own layout against payload_format's length rule unless a trailer value is forced.
 */
#include "stream_fixture.h"

#include "payload/payload_format.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <stdexcept>

// Each unit becomes two bytes, low byte first, so only its low 16 bits are kept; a character above
// U+FFFF must already arrive as a surrogate pair to come out whole.
StreamBuilder& StreamBuilder::name(const std::wstring& units) {
    for (const wchar_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xff));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    return *this;
}

StreamBuilder& StreamBuilder::size(uint64_t value) {
    // Eight bytes, least significant first: 1000 becomes e8 03 00 00 00 00 00 00.
    for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
    return *this;
}

StreamBuilder& StreamBuilder::data(const std::string& content) {
    bytes += content;
    return *this;
}

StreamBuilder& StreamBuilder::entry(const FixtureEntry& entry) {
    return name(entry.name).size(entry.data.size()).data(entry.data);
}

// An empty name, a lone 0 unit, which the reader takes as the end of the entries.
StreamBuilder& StreamBuilder::end_marker() {
    bytes.append(2, '\0');
    return *this;
}

namespace {

void check(size_t result) {
    if (ZSTD_isError(result)) throw std::runtime_error(ZSTD_getErrorName(result));
}

// Feeds `length` bytes with `mode`; ZSTD_e_end is repeated until the frame is complete.
void compress_part(ZSTD_CCtx* context, const char* source, size_t length, ZSTD_EndDirective mode,
                   std::string& frame) {
    ZSTD_inBuffer input{source, length, 0};
    std::string chunk(ZSTD_CStreamOutSize(), '\0');
    for (;;) {
        ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
        // The return value is what the context still has to flush; with ZSTD_e_end it is 0 only
        // once the frame, checksum included, is fully written.
        const size_t remaining = ZSTD_compressStream2(context, &output, &input, mode);
        check(remaining);
        frame.append(chunk.data(), output.pos);
        const bool input_done = input.pos == input.size;
        // With ZSTD_e_continue, data may stay buffered in the context, which is allowed here
        // because the ZSTD_e_end call that follows flushes it; with ZSTD_e_end the loop keeps
        // draining until nothing remains.
        if (mode == ZSTD_e_continue ? input_done : input_done && remaining == 0) return;
    }
}

} // namespace

std::string compress_frame(const std::string& content, int window_log, bool checksum) {
    ZSTD_CCtx* const context = ZSTD_createCCtx();
    check(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, window_log));
    check(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0));
    check(ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0));
    std::string frame;
    // Starting with ZSTD_e_continue keeps the size unknown, so the window stays as asked.
    compress_part(context, content.data(), content.size(), ZSTD_e_continue, frame);
    compress_part(context, nullptr, 0, ZSTD_e_end, frame);
    ZSTD_freeCCtx(context);
    return frame;
}

std::string make_block(const std::string& frame, const uint64_t* trailer_value) {
    std::string block(reinterpret_cast<const char*>(payload_format::header),
                      payload_format::header_size);
    block += frame;
    block.append(payload_format::zero_fill_after_frame(frame.size()), '\0');
    // By default the trailer holds block.size() at this point, the offset where the trailer itself
    // starts.
    const uint64_t trailer = trailer_value != nullptr ? *trailer_value : block.size();
    for (int shift = 0; shift < 64; shift += 8) block.push_back(static_cast<char>(trailer >> shift));
    // The layout check runs only for the default trailer, since a forced value is meant to
    // disagree with it.
    if (trailer_value == nullptr && block.size() != payload_format::block_length(frame.size()))
        throw std::logic_error("block length");
    return block;
}

std::string noise(size_t length, uint32_t seed) {
    std::string bytes(length, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // Only the top byte of each step's state is kept as the output byte.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}
