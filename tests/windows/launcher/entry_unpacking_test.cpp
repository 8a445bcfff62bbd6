// The first entry's name: target path building at the capacity boundary, and a payload that
// holds no entry at all. The entry streams are tiny zstd frames made here by hand.
#include "launcher/entry_unpacking.h"
#include "launcher/run_state.h"
#include "payload/payload_reader.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

/*! "QXJ", then one zstd frame that stores `content` (at most 255 bytes) as a single raw
 *  block: magic, a descriptor for a single segment with a one-byte content size, the size,
 *  a block header (last block, raw, its size), the bytes. */
std::vector<unsigned char> block_with_stream(const std::vector<unsigned char>& content) {
    std::vector<unsigned char> block = {
        'Q', 'X', 'J', 0x28, 0xB5, 0x2F, 0xFD, 0x20, static_cast<unsigned char>(content.size())};
    const unsigned header = 1u | (unsigned(content.size()) << 3);
    block.push_back(header & 0xFF);
    block.push_back((header >> 8) & 0xFF);
    block.push_back((header >> 16) & 0xFF);
    block.insert(block.end(), content.begin(), content.end());
    return block;
}

/*! An entry stream whose first name is `name_units` units 'a' (none: the end marker alone). */
std::vector<unsigned char> stream_with_first_name(size_t name_units) {
    std::vector<unsigned char> stream;
    for (size_t index = 0; index < name_units; ++index)
        stream.insert(stream.end(), {'a', 0});
    stream.insert(stream.end(), {0, 0});
    return stream;
}

// argv: directory length in units (C:\ and then x's), name length in units.
VELKOR_PROBE(first_entry_name) {
    const size_t directory_units = std::stoul(argv[0]);
    const std::wstring directory = L"C:\\" + std::wstring(directory_units - 3, L'x');
    if (!extraction_directory.assign(directory.c_str())) return 90;
    const std::vector<unsigned char> block =
        block_with_stream(stream_with_first_name(std::stoul(argv[1])));
    open_payload_block(block.data(), block.size());
    read_main_library_name();
    printf("%zu\n", main_library_path.length());
    return 0;
}

struct NameCase {
    const wchar_t* directory_units;
    const wchar_t* name_units;
    const char* out;
    const char* err;
    DWORD status;
};

const NameCase name_cases[] = {
    // directory, backslash, name: 4093 + 1 + 1 = 4095 units, the most that fits.
    {L"4093", L"1", "4095\n", "", 0},
    {L"4094", L"1", "", "Error, limit exceeded: target path.\n", 2},
    {L"3000", L"100", "3101\n", "", 0},
    // No entry at all: the format requires the main library first.
    {L"10", L"0", "Error, couldn't decode attached data.\n", "", 2},
};

TEST(EntryUnpacking, FirstEntryNameBecomesTheMainLibraryPath) {
    for (const auto& c : name_cases) {
        const ProcessResult run = run_probe("first_entry_name", {c.directory_units, c.name_units});
        EXPECT_EQ(run.exit_code, c.status)
            << narrow(c.directory_units) << "+" << narrow(c.name_units);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

} // namespace
