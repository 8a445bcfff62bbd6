// The payload reader on blocks made by zstd's own compressor: reads that cross window
// boundaries, the refill rule after a full window, and every way a damaged block ends.
#include "payload/payload_reader.h"
#include "stream_fixture.h"
#include "support/process_run.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr size_t window_size = 131072;
constexpr size_t entry_header_bytes = 4 + 8; // a one-unit name with its 0 unit, then the size

std::string stream_of(const std::vector<FixtureEntry>& entries) {
    StreamBuilder stream;
    for (const auto& entry : entries) stream.entry(entry);
    return stream.end_marker().bytes;
}

/*! Reads a block the way the unpacking run does: name, size, data in pieces of 32768 bytes. */
std::vector<FixtureEntry> read_block(const std::string& block) {
    open_payload_block(reinterpret_cast<const unsigned char*>(block.data()), block.size());
    std::vector<FixtureEntry> entries;
    static wchar_t name[1024];
    static char piece[32768];
    for (;;) {
        read_entry_name(name);
        if (name[0] == 0) break;
        uint64_t size = 0;
        read_payload(&size, sizeof size);
        FixtureEntry entry{name, {}};
        while (size > 0) {
            const uint64_t chunk = size < sizeof piece ? size : sizeof piece;
            read_payload(piece, chunk);
            entry.data.append(piece, chunk);
            size -= chunk;
        }
        entries.push_back(entry);
    }
    finish_payload();
    close_payload();
    return entries;
}

/*! True when decoding `frame` window by window reaches a call that fills the window while all
 *  input is already consumed: only the full window then says whether more data may follow. */
bool window_fills_as_input_runs_out(const std::string& frame) {
    ZSTD_DCtx* const decoder = ZSTD_createDCtx();
    std::string window(window_size, '\0');
    ZSTD_inBuffer input{frame.data(), frame.size(), 0};
    bool found = false;
    for (;;) {
        ZSTD_outBuffer output{window.data(), window.size(), 0};
        if (ZSTD_isError(ZSTD_decompressStream(decoder, &output, &input))) break;
        if (output.pos == window_size && input.pos == input.size) found = true;
        if (output.pos < window_size && input.pos == input.size) break;
    }
    ZSTD_freeDCtx(decoder);
    return found;
}

struct ReadCase {
    const char* what;
    std::vector<FixtureEntry> entries;
    bool frame_only = false; // the block ends with the frame: no fill, no trailer
};

const ReadCase read_cases[] = {
    // "x" ends at 12 + 131059 = 131071: the next name's first unit straddles two windows.
    {"name unit across windows",
     {{L"x", noise(window_size - 1 - entry_header_bytes, 1)},
      {L"dir\\\u65e5\u672c \U0001F600.bin", noise(5, 2)}}},
    // "b"'s data begins 1000 bytes before the end of the first window, so its first
    // 32768-byte piece is those 1000 bytes followed by the start of the next window.
    {"piece across windows",
     {{L"a", noise(window_size - 1000 - 2 * entry_header_bytes, 3)},
      {L"b", noise(40000, 4)}}},
    {"size-0 entries", {{L"a", ""}, {L"b", ""}, {L"c", "xyz"}, {L"d", ""}}},
    // Exactly two windows long (22 bytes of fields), in a block that ends with its frame: the
    // second window fills just as the input runs out, and the end marker is its last unit.
    {"full window as the input runs out", {{L"zeros", noise(2 * window_size - 22, 7)}}, true},
};

// Every case with and without zstd's content checksum: the packer writes one, and a frame
// without it must still be read to its end.
TEST(PayloadReader, DeliversEveryEntryByteExact) {
    for (const bool checksum : {false, true})
        for (const auto& c : read_cases) {
            const std::string stream = stream_of(c.entries);
            const std::string frame = compress_frame(stream, 27, checksum);
            ZSTD_frameHeader header{};
            ASSERT_EQ(ZSTD_getFrameHeader(&header, frame.data(), frame.size()), 0u);
            ASSERT_EQ(header.windowSize, 1ull << 27) << c.what;
            ASSERT_EQ(header.checksumFlag, checksum ? 1u : 0u) << c.what;
            if (c.frame_only) ASSERT_TRUE(window_fills_as_input_runs_out(frame)) << c.what;

            const std::string block = make_block(frame);
            const auto entries =
                read_block(c.frame_only ? block.substr(0, 3 + frame.size()) : block);
            ASSERT_EQ(entries.size(), c.entries.size()) << c.what;
            for (size_t i = 0; i < entries.size(); ++i) {
                EXPECT_EQ(entries[i].name, c.entries[i].name) << c.what;
                EXPECT_TRUE(entries[i].data == c.entries[i].data) << c.what << ": entry " << i;
            }
        }
}

// Finishing discards what the frame holds behind the end marker; only the frame's own end
// and its checksum count.
TEST(PayloadReader, FinishingSkipsWhatFollowsTheEndMarker) {
    const std::string stream = stream_of({{L"a", "xyz"}}) + noise(300000, 9);
    const auto entries = read_block(make_block(compress_frame(stream, 27, true)));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "xyz");
}

TEST(PayloadReader, IgnoresTheTrailer) {
    const std::vector<FixtureEntry> entries = {{L"main.dll", "MZ"}, {L"data\\x", noise(70000, 5)}};
    const uint64_t wrong_trailer = 12345;
    const auto read = read_block(make_block(compress_frame(stream_of(entries)), &wrong_trailer));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[1].data == entries[1].data);
}

// A name buffer followed by a guard, checked when the process ends through exit().
struct GuardedName {
    wchar_t name[1024];
    wchar_t guard[8];
} guarded_name;

void report_guard() {
    bool intact = true;
    for (const wchar_t unit : guarded_name.guard) intact = intact && unit == L'#';
    printf("guard %s\n", intact ? "intact" : "overwritten");
    fflush(stdout);
}

std::string damaged_block(const std::wstring& which) {
    const std::string valid = stream_of({{L"a", "xyz"}});
    if (which == L"header") {
        std::string block = make_block(compress_frame(valid));
        block[2] = 'K';
        return block;
    }
    if (which == L"size")
        return make_block(compress_frame(StreamBuilder().name(L"a").size(1000).data("short").bytes));
    if (which == L"end")
        return make_block(compress_frame(StreamBuilder().entry({L"a", "xyz"}).bytes));
    if (which == L"exact") { // two full windows, then a read of one more name
        const std::string frame = compress_frame(StreamBuilder().entry({L"zeros", noise(2 * window_size - 20, 8)}).bytes);
        return make_block(frame).substr(0, 3 + frame.size());
    }
    if (which == L"window") return make_block(compress_frame(valid, 28));
    if (which == L"truncated") {
        const std::string frame = compress_frame(stream_of({{L"a", noise(5000, 6)}}));
        return make_block(frame.substr(0, frame.size() / 2));
    }
    if (which == L"name") return make_block(compress_frame(StreamBuilder().name(std::wstring(1024, L'n')).bytes));
    // A frame whose content decodes whole, but whose checksum disagrees with it.
    const std::string checked = compress_frame(stream_of({{L"a", noise(200000, 10)}}), 27, true);
    if (which == L"checksum") {
        std::string frame = checked;
        frame.back() = static_cast<char>(frame.back() ^ 0x01);
        return make_block(frame);
    }
    if (which == L"checksum behind more data") { // only finishing reaches the checksum
        std::string frame =
            compress_frame(stream_of({{L"a", "xyz"}}) + noise(3 * window_size, 11), 27, true);
        frame.back() = static_cast<char>(frame.back() ^ 0x01);
        return make_block(frame);
    }
    if (which == L"no checksum") { // the block ends where the checksum would begin
        const std::string frame = checked.substr(0, checked.size() - 4);
        return make_block(frame).substr(0, 3 + frame.size());
    }
    return {};
}

VELKOR_PROBE(read_damaged) {
    const std::string block = damaged_block(argv[0]);
    if (block.empty()) return 99;
    for (wchar_t& unit : guarded_name.guard) unit = L'#';
    atexit(report_guard);
    open_payload_block(reinterpret_cast<const unsigned char*>(block.data()), block.size());
    for (;;) {
        read_entry_name(guarded_name.name);
        if (guarded_name.name[0] == 0) break;
        uint64_t size = 0;
        read_payload(&size, sizeof size);
        static char data[32768];
        while (size > 0) {
            const uint64_t chunk = size < sizeof data ? size : sizeof data;
            read_payload(data, chunk);
            size -= chunk;
        }
    }
    finish_payload();
    printf("read through\n");
    return 0;
}

struct DamageCase {
    const wchar_t* which;
    const char* message;
};

const DamageCase damage_cases[] = {
    {L"header", "Error, couldn't find attached data header."}, // third byte 'K'
    {L"size", "Error, couldn't decode attached data."},        // size beyond the stream
    {L"end", "Error, couldn't decode attached data."},         // no end marker
    {L"exact", "Error, couldn't decode attached data."},       // past a full last window
    {L"window", "Error, couldn't decode attached data."},      // window of 256 MiB
    {L"truncated", "Error, couldn't decode attached data."},   // frame cut in half
    {L"name", "Error, couldn't decode attached data."},        // 1024 units without a 0 unit
    {L"checksum", "Error, couldn't decode attached data."},    // one bit of the checksum
    {L"checksum behind more data", "Error, couldn't decode attached data."},
    {L"no checksum", "Error, couldn't decode attached data."}, // the block ends before it
};

TEST(PayloadReader, DamagedBlocksEndWithTheirMessage) {
    ZSTD_frameHeader header{};
    const std::string wide = compress_frame("x", 28);
    ASSERT_EQ(ZSTD_getFrameHeader(&header, wide.data(), wide.size()), 0u);
    ASSERT_GT(header.windowSize, 1ull << 27) << "fixture must announce a window above 128 MiB";

    for (const auto& c : damage_cases) {
        const ProcessResult result = run_probe("read_damaged", {c.which});
        EXPECT_EQ(result.exit_code, 2u) << narrow(c.which);
        EXPECT_EQ(result.out, std::string(c.message) + "\nguard intact\n") << narrow(c.which);
        EXPECT_EQ(result.err, "") << narrow(c.which);
    }
}

} // namespace
