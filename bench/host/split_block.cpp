// split_block: copies the payload block and its zstd frame out of a packed exe, for the
// benchmark's baselines (host zstd decodes the frame; the reader benchmark reads the block).
//
//   split_block EXE BLOCK_OUT FRAME_OUT [UNCHECKED_EXE_OUT UNCHECKED_BLOCK_OUT]
//
// The block is the content of the exe's ".qxj" section: its length (u64 LE) at offset 0, the
// block from offset 8. The frame starts behind the block's 3-byte header; zstd finds its end,
// in front of the zero fill. Prints "block=L frame=F"; status 1 with a message when the exe
// carries no valid block.
// With the last two arguments it also writes the exe and the block once more with the content
// checksum flag cleared in the frame header: the same frame, decoded without verification (the
// checksum's 4 bytes stay behind the last block, where nothing reads them). The benchmark sets
// them beside the originals to measure what the verification costs.
#include "payload/payload_format.h"

#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint64_t load_le(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

/*! The ".qxj" section's file offset and raw size, from the PE section table; false if none. */
bool find_payload_section(const std::vector<unsigned char>& exe, uint64_t& offset, uint64_t& size) {
    if (exe.size() < 0x40) return false;
    const uint64_t pe = load_le(&exe[0x3c], 4);
    if (pe + 24 > exe.size() || std::memcmp(&exe[pe], "PE\0\0", 4) != 0) return false;
    const uint64_t section_count = load_le(&exe[pe + 6], 2);
    const uint64_t table = pe + 24 + load_le(&exe[pe + 20], 2);
    for (uint64_t i = 0; i < section_count && table + 40 * (i + 1) <= exe.size(); ++i) {
        const unsigned char* header = &exe[table + 40 * i];
        if (std::memcmp(header, ".qxj\0\0\0\0", 8) != 0) continue;
        size = load_le(header + 16, 4), offset = load_le(header + 20, 4);
        return offset + size <= exe.size();
    }
    return false;
}

bool write_file(const char* path, const unsigned char* bytes, uint64_t count) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes), std::streamsize(count));
    return bool(file);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "split_block: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6)
        return fail(
            "usage: split_block EXE BLOCK_OUT FRAME_OUT [UNCHECKED_EXE_OUT UNCHECKED_BLOCK_OUT]");
    std::ifstream input(argv[1], std::ios::binary);
    const std::vector<unsigned char> exe((std::istreambuf_iterator<char>(input)),
                                         std::istreambuf_iterator<char>());
    uint64_t section = 0, room = 0;
    if (!find_payload_section(exe, section, room) || room < 8)
        return fail(std::string(argv[1]) + " has no payload section");
    const uint64_t length = load_le(&exe[section], 8);
    const unsigned char* block = &exe[section + 8];
    if (length > room - 8 || length < payload_format::header_size + payload_format::trailer_size ||
        std::memcmp(block, payload_format::header, payload_format::header_size) != 0)
        return fail(std::string(argv[1]) + " has a damaged payload block");
    const unsigned char* frame = block + payload_format::header_size;
    const size_t frame_size = ZSTD_findFrameCompressedSize(
        frame, length - payload_format::header_size - payload_format::trailer_size);
    if (ZSTD_isError(frame_size) || payload_format::block_length(frame_size) != length)
        return fail(std::string(argv[1]) + ": the block holds no single zstd frame");
    if (!write_file(argv[2], block, length) || !write_file(argv[3], frame, frame_size))
        return fail("cannot write the block or the frame");
    if (argc == 6) {
        // Frame header: 4 bytes of magic number, then the descriptor; bit 2 is the flag.
        constexpr unsigned char checksum_flag = 0x04;
        std::vector<unsigned char> unchecked = exe;
        const uint64_t descriptor = section + 8 + payload_format::header_size + 4;
        if (!(unchecked[descriptor] & checksum_flag))
            return fail(std::string(argv[1]) + ": the frame carries no content checksum");
        unchecked[descriptor] &= static_cast<unsigned char>(~checksum_flag);
        if (!write_file(argv[4], unchecked.data(), unchecked.size()) ||
            !write_file(argv[5], &unchecked[section + 8], length))
            return fail("cannot write the unchecked exe or block");
    }
    std::printf("block=%llu frame=%zu\n", static_cast<unsigned long long>(length), frame_size);
    return 0;
}
