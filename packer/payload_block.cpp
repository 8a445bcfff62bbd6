/*
 * Streams a payload block: the format header, one zstd frame compressed from the entry stream,
 * zero fill and a trailer holding its own offset. FrameWriter compresses and hashes the same
 * uncompressed bytes as they are added, writes compressed output to the file as zstd produces it
 * and counts its length. write_payload_block feeds it each entry header and the entry's file data
 * in chunks, then the end marker. It calls finish before reading frame_size, since the fill and
 * trailer are derived from the finished frame's size.
 */
#include "packer/payload_block.h"

#include "packer/packer_error.h"
#include "packer/text_encoding.h"
#include "payload/payload_format.h"

#include <cstdio>
#include <memory>
#include <vector>
#include <xxhash.h>
#include <zstd.h>

namespace {

// One 1 MiB buffer is reused for the reads of every file.
constexpr size_t read_chunk = 1 << 20;
// Jobs of 8 MiB keep two cores busy on payloads of a few tens of megabytes; zstd's own
// default job (four windows, 512 MiB) would compress most payloads on one core.
constexpr int job_size = 8 << 20;

struct ContextDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

struct HashStateDeleter {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// Turns any zstd error code into a PackerError naming the step that failed.
void check(size_t result, const char* what) {
    if (ZSTD_isError(result))
        fail(std::string("compression failed (") + what + "): " + ZSTD_getErrorName(result));
}

class FrameWriter {
  public:
    // hash_ gets its state from its default member initializer before this body runs, so both
    // allocations are checked together.
    FrameWriter(OutputFile& out, const CompressionSettings& settings)
        : out_(out), context_(ZSTD_createCCtx()), output_(ZSTD_CStreamOutSize()) {
        if (!context_ || !hash_) fail("cannot create a compression context");
        XXH3_128bits_reset(hash_.get());
        ZSTD_CCtx* context = context_.get();
        check(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, settings.level), "level");
        check(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, payload_format::window_log),
              "window");
        // The content checksum lets the launcher refuse a damaged block before it runs it.
        check(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1), "checksum");
        // The frame header carries no content size, as the format expects.
        check(ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0), "content size");
        check(ZSTD_CCtx_setParameter(context, ZSTD_c_nbWorkers, settings.jobs), "workers");
        check(ZSTD_CCtx_setParameter(context, ZSTD_c_jobSize, job_size), "job size");
    }

    void add(const void* data, size_t size) {
        // The hash covers the uncompressed bytes, so the identity does not depend on level or
        // jobs.
        XXH3_128bits_update(hash_.get(), data, size);
        pump(data, size, ZSTD_e_continue);
    }
    void finish() { pump(nullptr, 0, ZSTD_e_end); }
    uint64_t frame_size() const { return frame_size_; }

    /*! 32 lowercase hexadecimal digits of the hash of everything added. */
    std::string identity() const {
        // Prints the high half and then the low half as 16 digits each: 32 digits plus the
        // terminator fill the 33-byte buffer.
        const XXH128_hash_t hash = XXH3_128bits_digest(hash_.get());
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx", (unsigned long long)hash.high64,
                      (unsigned long long)hash.low64);
        return text;
    }

  private:
    void pump(const void* data, size_t size, ZSTD_EndDirective mode) {
        ZSTD_inBuffer input = {data, size, 0};
        while (true) {
            ZSTD_outBuffer output = {output_.data(), output_.size(), 0};
            // With ZSTD_e_continue zstd may keep input buffered, and the loop ends once all input
            // is consumed; with ZSTD_e_end it repeats until left reports nothing more to flush,
            // which closes the frame.
            const size_t left = ZSTD_compressStream2(context_.get(), &output, &input, mode);
            check(left, "stream");
            // Output is written on each pass, so at most one output buffer of compressed data is
            // held in memory.
            out_.write(output_.data(), output.pos);
            // frame_size_ counts only compressed frame bytes, not the header written before the
            // frame.
            frame_size_ += output.pos;
            if (mode == ZSTD_e_end ? left == 0 : input.pos == input.size) return;
        }
    }

    OutputFile& out_;
    std::unique_ptr<ZSTD_CCtx, ContextDeleter> context_;
    std::unique_ptr<XXH3_state_t, HashStateDeleter> hash_{XXH3_createState()};
    std::vector<char> output_;
    uint64_t frame_size_ = 0;
};

std::string entry_header(const SourceEntry& entry) {
    // Example: the name "a" gives 2 name bytes, a 2-byte zero unit and 8 size bytes, 12 bytes in
    // all.
    std::string header = utf16le_bytes(entry.name);
    append_u16(header, 0);
    append_u64(header, entry.size);
    return header;
}

} // namespace

WrittenBlock write_payload_block(OutputFile& out, const std::vector<SourceEntry>& entries,
                                 const CompressionSettings& settings,
                                 const ProgressReport& progress) {
    out.write(payload_format::header, payload_format::header_size);
    FrameWriter frame(out, settings);
    std::vector<char> chunk(read_chunk);
    uint64_t bytes_done = 0;
    for (size_t index = 0; index < entries.size(); ++index) {
        const SourceEntry& entry = entries[index];
        const std::string header = entry_header(entry);
        frame.add(header.data(), header.size());
        InputFile file(entry.path);
        for (uint64_t left = entry.size; left > 0;) {
            const size_t want = size_t(std::min<uint64_t>(left, chunk.size()));
            // read_some may return less than asked, so the loop runs until the entry's recorded
            // size is reached; 0 before that means the file shrank.
            const size_t got = file.read_some(chunk.data(), want);
            if (got == 0) fail("'" + entry.path + "' became shorter while it was packed");
            frame.add(chunk.data(), got);
            left -= got, bytes_done += got;
            // While a file is being read, the entry count passed is its index, the number of
            // entries finished before it.
            if (progress) progress(index, bytes_done);
        }
        // A file that grew since it was collected would lose its end without a word.
        char next_byte = 0;
        if (file.read_some(&next_byte, 1) != 0)
            fail("'" + entry.path + "' grew while it was packed");
        if (progress) progress(index + 1, bytes_done);
    }
    // A zero unit reads the same in either byte order, and this empty name marks the end of the
    // stream.
    const char16_t end_marker = 0;
    frame.add(&end_marker, sizeof end_marker);
    frame.finish();

    // The fill and trailer follow the finished frame, and the trailer's value is its own offset in
    // the block: the sum of header, frame and fill sizes.
    const uint64_t fill = payload_format::zero_fill_after_frame(frame.frame_size());
    std::string tail(size_t(fill), '\0');
    append_u64(tail, payload_format::header_size + frame.frame_size() + fill);
    out.write(tail);
    return {payload_format::block_length(frame.frame_size()), frame.identity()};
}
