// Reads arbitrary blocks through the launcher's payload reader as the launcher reads them (entry
// names, sizes and data in pieces of up to 32 KiB until the end marker, then the rest of the
// frame) to ensure that it never crashes or reads past the block, never stores past its
// 1024-unit name buffer, and delivers exactly the bytes that zstd's own streaming decoder gets
// from the same frame.
#include "fuzz_helpers.h"
#include "payload/payload_format.h"
#include "payload/payload_reader.h"
#include "platform/failure.h"

#include <zstd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// What one input may make the reader deliver; a tiny frame can decode to gigabytes.
constexpr size_t production_limit = 1 << 20;
constexpr uint32_t largest_read = 32768;
// The reference decodes a little further than the reader can be asked to read.
constexpr size_t reference_limit = production_limit + 2 * largest_read;

struct DecoderDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// The stream after the block's header as zstd's streaming decoder gives it, up to the limit.
std::string reference_stream(const uint8_t* block, size_t length) {
    std::string stream;
    if (length < payload_format::header_size) return stream;
    const std::unique_ptr<ZSTD_DCtx, DecoderDeleter> context(ZSTD_createDCtx());
    ZSTD_inBuffer input = {block + payload_format::header_size,
                           length - payload_format::header_size, 0};
    std::string window(1 << 16, '\0');
    bool window_was_full = false;
    while (stream.size() < reference_limit && (input.pos < input.size || window_was_full)) {
        ZSTD_outBuffer output = {window.data(), window.size(), 0};
        if (ZSTD_isError(ZSTD_decompressStream(context.get(), &output, &input))) break;
        window_was_full = output.pos == output.size;
        stream.append(window.data(), output.pos);
    }
    return stream;
}

// Read lengths from a seed, mostly small and sometimes up to a full 32 KiB piece.
class ReadLengths {
  public:
    explicit ReadLengths(uint32_t seed) : state_(seed | 1) {}
    uint32_t next() {
        state_ ^= state_ << 13, state_ ^= state_ >> 17, state_ ^= state_ << 5;
        return 1 + state_ % (state_ & 0x100 ? largest_read : 16);
    }

  private:
    uint32_t state_;
};

// Position in the reference stream of everything the reader has delivered so far.
struct Delivery {
    const std::string& reference;
    size_t position = 0;

    void check(const void* bytes, size_t count) {
        FUZZ_ASSERT(position + count <= reference.size());
        FUZZ_ASSERT(std::memcmp(reference.data() + position, bytes, count) == 0);
        position += count;
    }
    bool holds(size_t count) const { return reference.size() - position >= count; }
    // Whether the reference holds a complete name of at most 1023 units at the position.
    bool holds_name() const {
        for (size_t unit = 0; unit < payload_format::name_capacity; ++unit) {
            if (!holds(2 * unit + 2)) return false;
            const size_t at = position + 2 * unit;
            if (reference[at] == 0 && reference[at + 1] == 0) return true;
        }
        return false;
    }
};

// Reads entries until the end marker; throws LauncherFailure where the reader ends the run.
void read_like_the_launcher(Delivery& delivery, ReadLengths& lengths) {
    const std::unique_ptr<wchar_t[]> name(new wchar_t[payload_format::name_capacity]);
    std::vector<unsigned char> piece(largest_read);
    while (delivery.position < production_limit) {
        const bool name_expected = delivery.holds_name();
        try {
            read_entry_name(name.get());
        } catch (const LauncherFailure&) {
            FUZZ_ASSERT(!name_expected);
            throw;
        }
        size_t units = 0;
        while (name[units] != 0)
            ++units;
        delivery.check(name.get(), 2 * units + 2);
        if (units == 0) {
            finish_payload(); // the rest of the frame, for its checksum
            return;
        }

        uint64_t size = 0;
        FUZZ_ASSERT(sizeof size == payload_format::size_field_bytes);
        const bool size_expected = delivery.holds(sizeof size);
        try {
            read_payload(&size, sizeof size);
        } catch (const LauncherFailure&) {
            FUZZ_ASSERT(!size_expected);
            throw;
        }
        delivery.check(&size, sizeof size);
        while (size > 0 && delivery.position < production_limit) {
            const uint32_t wanted = lengths.next();
            const size_t count = size < wanted ? size_t(size) : wanted;
            const bool data_expected = delivery.holds(count);
            try {
                read_payload(piece.data(), count);
            } catch (const LauncherFailure&) {
                FUZZ_ASSERT(!data_expected);
                throw;
            }
            delivery.check(piece.data(), count);
            size -= count;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static_assert(sizeof(wchar_t) == 2,
                  "the launcher's names are UTF-16: build with short wchar_t");
    FuzzParameters parameters(data, size);
    ReadLengths lengths(parameters.take_in_range(0, UINT32_MAX));
    // An exact-size copy, so that a read past the block's end is a sanitizer finding.
    const size_t length = parameters.size();
    const std::unique_ptr<uint8_t[]> block(new uint8_t[length]);
    if (length > 0) std::memcpy(block.get(), parameters.data(), length);
    const std::string reference = reference_stream(block.get(), length);

    Delivery delivery{reference};
    try {
        open_payload_block(block.get(), length);
        read_like_the_launcher(delivery, lengths);
    } catch (const LauncherFailure&) {
    }
    close_payload();
    return 0;
}
