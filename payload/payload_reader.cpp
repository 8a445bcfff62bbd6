#include "payload/payload_reader.h"

#include "build/launcher_config.h"
#include "payload/payload_format.h"
#include "platform/failure.h"

#include <zstd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t window_size = 131072;

ZSTD_DCtx* decoder;
ZSTD_inBuffer input;
// Between decoder calls: size = decoded bytes in the window, pos = bytes already handed out.
ZSTD_outBuffer output;
bool window_was_full;
// The decoder's last call returned 0: the frame is decoded, flushed and, when it carries a
// content checksum, checked.
bool frame_complete;

[[noreturn]] void fail_to_decode() {
    fatal_error("Error, couldn't decode attached data.");
}

/*! Decodes the next window. A call that fills the whole window may leave decoded data inside
 *  the decoder even with all input consumed, so only a call that leaves room while no input
 *  is left means the stream is over. Nothing is read past a complete frame: the bytes behind
 *  it (zero fill, trailer) are no frame of their own. */
void refill_window() {
    if (frame_complete || (input.pos >= input.size && !window_was_full)) fail_to_decode();
    output.size = window_size;
    output.pos = 0;
    const size_t result = ZSTD_decompressStream(decoder, &output, &input);
    if (ZSTD_isError(result)) fail_to_decode();
    frame_complete = result == 0;
    window_was_full = output.pos == window_size;
    output.size = output.pos;
    output.pos = 0;
}

} // namespace

void open_payload_block(const unsigned char* block, uint64_t length) {
    // A block shorter than the header has no header; comparing it would read past its end.
    if (length < payload_format::header_size ||
        memcmp(block, payload_format::header, payload_format::header_size) != 0)
        fatal_error("Error, couldn't find attached data header.");
    void* const window = malloc(window_size);
    if (window == nullptr) fatal_error("Error, couldn't allocate memory.");
    decoder = ZSTD_createDCtx();
    if (decoder == nullptr) fatal_error("Error, couldn't allocate memory.");
    input = {block + payload_format::header_size, length - payload_format::header_size, 0};
    output = {window, 0, 0};
    window_was_full = false;
    frame_complete = false;
}

void open_payload() {
    open_payload_block(launcher_configuration.payload_block,
                       launcher_configuration.payload_length);
}

void read_payload(void* destination, uint64_t count) {
    auto* target = static_cast<unsigned char*>(destination);
    while (count > 0) {
        const size_t available = output.size - output.pos;
        if (available == 0) {
            refill_window();
            continue;
        }
        const size_t taken = count < available ? static_cast<size_t>(count) : available;
        memcpy(target, static_cast<const unsigned char*>(output.dst) + output.pos, taken);
        output.pos += taken;
        target += taken;
        count -= taken;
    }
}

void read_entry_name(wchar_t* name) {
    for (size_t index = 0; index < payload_format::name_capacity; ++index) {
        read_payload(&name[index], sizeof(wchar_t));
        if (name[index] == 0) return;
    }
    // 1024 units without a terminator: the format allows at most 1023. The buffer is full
    // but nothing was written past it.
    fail_to_decode();
}

void finish_payload() {
    output.pos = output.size; // whatever is left in the window is not needed
    while (!frame_complete)
        refill_window();
    output.size = 0;
    output.pos = 0;
}

void close_payload() {
    ZSTD_freeDCtx(decoder);
    decoder = nullptr;
    free(output.dst);
    output = {nullptr, 0, 0};
}
