// Damaged copies of a packed exe: one bit flipped inside the payload's zstd frame, at a seeded
// table of positions in the frame header, in block headers, in literal data and in the content
// checksum. Every copy must either end with status 2 before any application code runs (the
// reporter prints nothing), or, where the flip is harmless, run with every file byte-exact.
#include "chain_support.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

/*! Where the parts of a zstd frame lie, as offsets into the exe. */
struct FrameLayout {
    size_t header_start = 0, header_size = 0;
    std::vector<size_t> block_headers; // 3 bytes each
    std::vector<std::pair<size_t, size_t>>
        literals;              // start and size of each literal section's data
    size_t checksum_start = 0; // 4 bytes
    bool has_checksum = false;
};

/*! Reads the frame header and walks the blocks (RFC 8878: block header, literals section
 *  header of raw, RLE, compressed or treeless literals). */
FrameLayout read_layout(const std::string& exe, size_t frame) {
    FrameLayout layout;
    const unsigned char descriptor = exe[frame + 4];
    const bool single_segment = descriptor & 0x20;
    const size_t dictionary_sizes[] = {0, 1, 2, 4};
    const size_t content_sizes[] = {single_segment ? 1u : 0u, 2, 4, 8};
    layout.has_checksum = descriptor & 0x04;
    layout.header_start = frame;
    layout.header_size = 4 + 1 + (single_segment ? 0 : 1) + dictionary_sizes[descriptor & 3] +
                         content_sizes[descriptor >> 6];
    size_t position = frame + layout.header_size;
    for (bool last = false; !last && position + 3 <= exe.size();) {
        const uint32_t header = u32_at(exe, position) & 0xFFFFFF;
        last = header & 1;
        const unsigned type = header >> 1 & 3;
        const size_t size = header >> 3;
        layout.block_headers.push_back(position);
        const size_t content = position + 3;
        if (type == 2) { // compressed: the literals section comes first
            const unsigned char first = exe[content];
            const unsigned literal_type = first & 3, size_format = first >> 2 & 3;
            const uint32_t bits = u32_at(exe, content);
            size_t header_bytes = 0, literal_bytes = 0;
            if (literal_type < 2) { // raw or RLE
                header_bytes = size_format == 1 ? 2 : size_format == 3 ? 3 : 1;
                const size_t regenerated = header_bytes == 1   ? first >> 3
                                           : header_bytes == 2 ? (bits & 0xFFFF) >> 4
                                                               : (bits & 0xFFFFFF) >> 4;
                literal_bytes = literal_type == 0 ? regenerated : 1;
            } else { // Huffman-coded, with or without its own tree
                header_bytes = size_format < 2 ? 3 : size_format == 2 ? 4 : 5;
                literal_bytes = header_bytes == 3 ? (bits & 0xFFFFFF) >> 14
                                : header_bytes == 4
                                    ? bits >> 18
                                    : (bits >> 22) | (u32_at(exe, content + 4) & 0xFF) << 10;
            }
            if (literal_bytes > 0)
                layout.literals.push_back({content + header_bytes, literal_bytes});
        }
        position = content + (type == 1 ? 1 : size);
    }
    layout.checksum_start = position;
    return layout;
}

enum class Part { frame_header, block_header, literal_data, checksum };

const char* part_name(Part part) {
    switch (part) {
    case Part::frame_header:
        return "frame header";
    case Part::block_header:
        return "block header";
    case Part::literal_data:
        return "literal data";
    case Part::checksum:
        return "content checksum";
    }
    return "?";
}

struct Flip {
    Part part;
    size_t offset; // into the exe
    int bit;
};

// How many copies each part gets: forty in all.
const std::pair<Part, int> flips_per_part[] = {
    {Part::frame_header, 8},
    {Part::block_header, 12},
    {Part::literal_data, 16},
    {Part::checksum, 4},
};

/*! The seeded table of positions: the same forty flips in every run. */
std::vector<Flip> flip_table(const FrameLayout& layout) {
    std::mt19937 random(20261216);
    auto below = [&](size_t limit) {
        return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, limit - 1)(random));
    };
    std::vector<Flip> flips;
    for (const auto& [part, count] : flips_per_part)
        for (int index = 0; index < count; ++index) {
            size_t offset = 0;
            if (part == Part::frame_header)
                offset = layout.header_start + below(layout.header_size);
            if (part == Part::block_header)
                offset = layout.block_headers[below(layout.block_headers.size())] + below(3);
            if (part == Part::literal_data) {
                const auto& [start, size] = layout.literals[below(layout.literals.size())];
                offset = start + below(size);
            }
            if (part == Part::checksum) offset = layout.checksum_start + below(4);
            flips.push_back({part, offset, static_cast<int>(below(8))});
        }
    return flips;
}

TEST(DamagedFrame, EveryCopyIsRefusedBeforeItRunsOrRunsWithExactFiles) {
    const std::string exe = read_file(beside_this_test(L"chain_app.exe"));
    const size_t frame = frame_offset(exe);
    ASSERT_NE(frame, 0u) << "no .qxj section with a block in chain_app.exe";
    ASSERT_EQ(u32_at(exe, frame), 0xFD2FB528u) << "no zstd frame behind the block header";
    const FrameLayout layout = read_layout(exe, frame);
    ASSERT_TRUE(layout.has_checksum) << "the packer wrote no content checksum";
    ASSERT_GE(layout.block_headers.size(), 3u);
    ASSERT_FALSE(layout.literals.empty());
    const std::vector<std::string> exact_files = expected_tree_lines();

    int refused = 0, harmless = 0;
    for (const Flip& flip : flip_table(layout)) {
        const std::string what = std::string(part_name(flip.part)) + ", byte " +
                                 std::to_string(flip.offset - frame) + " of the frame, bit " +
                                 std::to_string(flip.bit);
        ScratchDirectory place, temp;
        std::string damaged = exe;
        damaged[flip.offset] = static_cast<char>(damaged[flip.offset] ^ (1 << flip.bit));
        const std::wstring copy = place / L"damaged.exe";
        ASSERT_TRUE(write_file(copy, damaged));
        const ProcessResult run = launch(copy, {L"status=5"}, temp.path());
        const Report report = parse_report(run.out);
        if (run.exit_code == 2) {
            ++refused;
            // One line of the launcher's own, and not a line of the application.
            const std::string said = run.out + run.err;
            EXPECT_EQ(said.rfind("Error, ", 0), 0u) << what << ": " << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << what << ": " << said;
            EXPECT_TRUE(report.library.empty() && report.arguments.empty()) << what;
        } else {
            ++harmless;
            printf("harmless: %s\n", what.c_str());
            // A changed byte of data or of the checksum itself always changes what the checksum
            // checks: such a copy may never run, whatever files it would write.
            EXPECT_TRUE(flip.part == Part::frame_header || flip.part == Part::block_header)
                << what << " ran instead of being refused";
            EXPECT_EQ(run.exit_code, 5u) << what << ": " << run.err;
            EXPECT_EQ(run.err, "") << what;
            EXPECT_EQ(sorted(report.files), exact_files) << what;
        }
    }
    printf("%d copies refused, %d ran with exact files\n", refused, harmless);
    EXPECT_GT(refused, 0);
}

} // namespace
