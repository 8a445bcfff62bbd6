// The packer program end to end: refusals, a round trip through pack, list and extract, the
// block inside the exe decoded independently, reproducible output and the exe's imports.
#include "support.h"

#include "packer/payload_inspect.h"
#include "packer/text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#define ZSTD_STATIC_LINKING_ONLY // ZSTD_getFrameHeader
#include <zstd.h>

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::u16string, std::string>>;

// Describes one refusal: how the app folder is prepared, the arguments added, the exit status
// expected, and a piece of text that stderr must contain.
struct BadInputCase {
    const char* label;
    std::function<void(const std::string& app)> prepare; // fills the scratch folder "app"
    std::vector<std::string> extra;                      // arguments after the defaults
    // In the table, 1 marks refused input and 2 marks a bad command-line option.
    int status;
    // Matched with find, so a prefix or any fragment of the full message is enough.
    const char* message;
    bool without_main = false; // leave out "--main main.dll"
};

// Lets gtest show a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.label;
}

// The starting folder that most refusals break in one way.
void good_app(const std::string& app) {
    make_app_folder(app, {{"data.txt", "data"}});
}

// The 64-bit program fixture marked as built for ARM64 (machine 0xAA64 at +4 from "PE").
std::string arm64_program() {
    std::string image = read_file(fixture("program.exe"));
    uint32_t pe = 0;
    // The 32-bit offset of the PE signature is at 0x3C in the DOS header.
    std::memcpy(&pe, image.data() + 0x3C, 4);
    // The machine field is little-endian at PE+4, so 0xAA64 is stored as 0x64 then 0xAA. Nothing
    // else changes, so only the architecture check can tell this image apart.
    image[pe + 4] = char(0x64), image[pe + 5] = char(0xAA);
    return image;
}

// Builds a folder holding a single file under the given relative name, for the name checks.
void with_file(const std::string& app, const std::string& name) {
    make_app_folder(app, {{name, "x"}});
}

class BadInputs : public testing::TestWithParam<BadInputCase> {};

// Every refusal must exit with the listed status, put the message on stderr, print nothing on
// stdout and leave the out folder empty, so no partial exe or temporary file remains.
TEST_P(BadInputs, AreRefusedAndLeaveNoOutput) {
    // The case table relies on the mingw-built fixtures, so without them the test is skipped.
    if (fixture("main_library.dll").empty()) GTEST_SKIP() << "no mingw compiler";
    const InstallTree tree;
    ScratchDirectory scratch;
    const std::string app = scratch / "app";
    GetParam().prepare(app);
    // The out folder is created up front so that its emptiness can be checked afterwards.
    fs::create_directories(scratch / "out");
    std::vector<std::string> arguments = {"pack", app, "-o", scratch / "out/app.exe"};
    // Cases marked without_main pass their own --main in extra, so the default is left out and
    // --main does not appear twice.
    if (!GetParam().without_main) arguments.insert(arguments.end(), {"--main", "main.dll"});
    for (std::string argument : GetParam().extra) {
        // An argument starting with @ names a file in the scratch directory. For example, "@x.ico"
        // becomes scratch/x.ico, which bad_icon writes as app/../x.ico.
        if (argument.rfind("@", 0) == 0) argument = scratch / argument.substr(1);
        arguments.push_back(argument);
    }
    const RunResult result = tree.run(arguments);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(names_in(scratch / "out"), std::vector<std::string>{})
        << "output or temporaries left";
}

// The last lambda names each instance by its label, so test names end in /missing_folder,
// /empty_folder and so on.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    testing::Values(
        BadInputCase{"missing_folder", [](const std::string&) {}, {}, 1, "does not exist"},
        BadInputCase{"empty_folder",
                     [](const std::string& a) { fs::create_directories(a + "/sub"); },
                     {},
                     1,
                     "holds no files"},
        BadInputCase{"main_elsewhere",
                     good_app,
                     {"--main", "bin/main.dll"},
                     1,
                     "main library 'bin/main.dll' is not a file in",
                     true},
        BadInputCase{"main_is_directory",
                     [](const std::string& a) { good_app(a), fs::create_directories(a + "/d"); },
                     {"--main", "d"},
                     1,
                     "is not a file in",
                     true},
        BadInputCase{"main_without_run_code",
                     [](const std::string& a) {
                         // overwrite_existing lets the copy succeed whether or not the folder
                         // already holds a main.dll.
                         good_app(a);
                         fs::copy_file(fixture("library_without_entry.dll"), a + "/main.dll",
                                       fs::copy_options::overwrite_existing);
                     },
                     {},
                     1,
                     "main library 'main.dll': does not export run_code"},
        BadInputCase{"main_is_arm64_program",
                     [](const std::string& a) {
                         good_app(a);
                         // This is the x86-64 fixture with only the machine field changed, so the
                         // architecture check is what refuses it.
                         write_file(a + "/main.dll", arm64_program());
                     },
                     {},
                     1,
                     "main program 'main.dll': not built for x86-64 (machine 0xaa64)"},
        BadInputCase{"main_is_text",
                     good_app,
                     {"--main", "data.txt"},
                     1,
                     "main library 'data.txt': not a PE file",
                     true},
        BadInputCase{"device_name",
                     [](const std::string& a) { with_file(a, "sub/Nul.txt"); },
                     {},
                     1,
                     "'sub\\Nul.txt': reserved device name"},
        BadInputCase{"trailing_dot",
                     [](const std::string& a) { with_file(a, "notes."); },
                     {},
                     1,
                     "'notes.': component ends with a dot or a space"},
        BadInputCase{"question_mark",
                     [](const std::string& a) { with_file(a, "what?.txt"); },
                     {},
                     1,
                     "character '?' is not allowed"},
        BadInputCase{"case_twins",
                     [](const std::string& a) {
                         // Two names that are equal apart from case cannot both exist in one
                         // folder on a case-insensitive Windows file system.
                         make_app_folder(a, {{"Read.me", "1"}, {"read.ME", "2"}});
                     },
                     {},
                     1,
                     "when case is ignored"},
        BadInputCase{"link_outside",
                     [](const std::string& a) {
                         good_app(a);
                         // An absolute link whose target lies outside the app folder.
                         fs::create_symlink("/etc/hostname", a + "/hostname");
                     },
                     {},
                     1,
                     "symbolic link leads outside"},
        BadInputCase{"broken_link",
                     [](const std::string& a) {
                         good_app(a);
                         // The target is never created, so the link dangles.
                         fs::create_symlink(a + "/nowhere", a + "/dangling");
                     },
                     {},
                     1,
                     "broken symbolic link"},
        BadInputCase{"link_loop",
                     [](const std::string& a) {
                         good_app(a);
                         fs::create_directories(a + "/d");
                         // d/up points back at the app folder itself, so following it would
                         // descend without end.
                         fs::create_directory_symlink(a, a + "/d/up");
                     },
                     {},
                     1,
                     "symbolic link loop"},
        BadInputCase{"unknown_variable",
                     good_app,
                     {"--template", "{TEMP}\\{USER}"},
                     1,
                     "unknown variable {USER}"},
        BadInputCase{
            "bad_icon",
            [](const std::string& a) { good_app(a), write_file(a + "/../x.ico", "GIF89a"); },
            {"--icon", "@x.ico"},
            1,
            "icon '"},
        BadInputCase{"missing_icon", good_app, {"--icon", "@none.ico"}, 1, "none.ico"},
        BadInputCase{"bad_version", good_app, {"--version", "1.2.3.4.5"}, 2, "--version"},
        BadInputCase{"bad_level", good_app, {"--level", "100"}, 2, "--level"},
        BadInputCase{"bad_jobs", good_app, {"--jobs", "-1"}, 2, "--jobs"},
        BadInputCase{"unknown_option", good_app, {"--compress"}, 2, "unknown option"}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.label); });

// Describes a problem that --force turns from a refusal into a warning. warning is the text
// expected after "warning: " on stderr.
struct ForcedCase {
    const char* label;
    std::function<void(const std::string& app)> prepare;
    std::vector<std::string> extra;
    const char* warning;
};

void PrintTo(const ForcedCase& c, std::ostream* os) {
    *os << c.label;
}

class ForcedPacks : public testing::TestWithParam<ForcedCase> {};

// With --force, each case must still exit 0, write the exe and report its problem as a warning.
TEST_P(ForcedPacks, PackAnywayWithAWarning) {
    const InstallTree tree;
    if (!tree.can_pack()) GTEST_SKIP() << "launcher stubs not installed";
    ScratchDirectory scratch;
    GetParam().prepare(scratch / "app");
    std::vector<std::string> arguments = {"pack", scratch / "app",     "--main", "main.dll",
                                          "-o",   scratch / "app.exe", "--force"};
    arguments.insert(arguments.end(), GetParam().extra.begin(), GetParam().extra.end());
    const RunResult result = tree.run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(std::string("warning: ") + GetParam().warning), std::string::npos)
        << result.err;
    EXPECT_TRUE(fs::exists(scratch / "app.exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForcedPacks,
    testing::Values(ForcedCase{"device_name",
                               [](const std::string& a) { with_file(a, "aux"); },
                               {},
                               "'aux': reserved device name"},
                    ForcedCase{"no_run_code",
                               [](const std::string& a) {
                                   // overwrite_existing covers a main.dll already present in the
                                   // folder.
                                   make_app_folder(a, {});
                                   fs::copy_file(fixture("library_without_entry.dll"),
                                                 a + "/main.dll",
                                                 fs::copy_options::overwrite_existing);
                               },
                               {},
                               "main library 'main.dll': does not export run_code"},
                    ForcedCase{"arm64_program",
                               [](const std::string& a) {
                                   make_app_folder(a, {});
                                   // Replaces main.dll with the fixture marked ARM64.
                                   write_file(a + "/main.dll", arm64_program());
                               },
                               {},
                               "main program 'main.dll': not built for x86-64 (machine 0xaa64)"},
                    ForcedCase{"unknown_variable",
                               good_app,
                               {"--template", "{NOPE}"},
                               "--template '{NOPE}': unknown variable {NOPE}"}),
    [](const testing::TestParamInfo<ForcedCase>& info) { return std::string(info.param.label); });

// A folder with nested directories, an empty file, a file one byte over a 32 KiB chunk, a
// 1 MB file, and names with spaces, non-ASCII letters and a character outside the BMP.
std::map<std::string, std::string> sample_files() {
    // Holds 1,000,000 bytes: every third byte (i % 3 == 0) takes the top byte of a linear
    // congruential state, and the others cycle 'a' to 'g'. For example, i = 1 gives 'b'. The
    // result compresses only partly.
    std::string mixed(1000000, '\0');
    uint32_t state = 12345;
    for (size_t i = 0; i < mixed.size(); ++i) {
        // The fixed seed and 32-bit wraparound make the content the same on every run, which the
        // byte-for-byte comparisons rely on.
        state = state * 1103515245 + 12345;
        mixed[i] = i % 3 == 0 ? char(state >> 24) : char('a' + i % 7);
    }
    return {{"empty.txt", ""},
            {"chunks/32769.bin", std::string(32768, 'z') + "!"},
            {"chunks/one MB.bin", mixed},
            {"deep/er/still deeper/leaf.txt", "leaf"},
            {"caf\u00e9 \u00fcber/na\u00efve.txt", "accents"},
            {"\U0001F600 smile/\U0001F600.txt", "astral"}};
}

// Produces the text that list prints: one line per entry with the byte size, a tab, then the UTF-8
// name. For example: 4, a tab, deep\er\still deeper\leaf.txt and a newline.
std::string lines_of(const Entries& entries) {
    std::string lines;
    for (const auto& [name, content] : entries)
        lines += std::to_string(content.size()) + "\t" + *utf16_to_utf8(name) + "\n";
    return lines;
}

// Place of section ".qxj" in a PE file, read with nothing but the file format.
struct SectionPlace {
    // The file offset of the section's raw data (PointerToRawData).
    size_t offset = 0;
    // The VirtualSize field, so the padding that file alignment adds to the raw data is not
    // counted.
    size_t size = 0;
};

// Walks the section table. It begins after the 4-byte signature, the 20-byte file header and the
// optional header, whose size is stored at PE+20. Each section header is 40 bytes, with the name
// at +0, VirtualSize at +8 and PointerToRawData at +20.
SectionPlace payload_section_place(const std::string& exe) {
    uint32_t pe = 0;
    std::memcpy(&pe, exe.data() + 0x3C, 4);
    uint16_t count = 0, optional_size = 0;
    // NumberOfSections is stored at PE+6.
    std::memcpy(&count, exe.data() + pe + 6, 2);
    std::memcpy(&optional_size, exe.data() + pe + 20, 2);
    for (uint16_t i = 0; i < count; ++i) {
        const char* header = exe.data() + pe + 24 + optional_size + 40 * i;
        uint32_t virtual_size = 0, raw_offset = 0;
        std::memcpy(&virtual_size, header + 8, 4);
        std::memcpy(&raw_offset, header + 20, 4);
        // strncmp over the 8-byte name field stops at the NUL after ".qxj", so the ".qxjc" section
        // does not match.
        if (std::strncmp(header, ".qxj", 8) == 0) return {raw_offset, virtual_size};
    }
    // When no section matches, both offset and size are 0.
    return {};
}

// Copies 8 bytes at offset in host byte order. Callers must keep offset + 8 within bytes.
uint64_t u64_at(const std::string& bytes, size_t offset) {
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 8);
    return value;
}

// The entry stream decoded with zstd's streaming API, as (name, content) pairs.
Entries decode_entries(const std::string& frame) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    std::string stream;
    ZSTD_inBuffer in = {frame.data(), frame.size(), 0};
    // A 128 KiB output buffer reused on every pass; each pass appends only what was written into
    // it.
    std::string window(1 << 17, '\0');
    // left starts non-zero so the loop runs at least once. ZSTD_decompressStream returns 0 once
    // the frame is fully decoded and flushed.
    size_t left = 1;
    while (left != 0 && in.pos < in.size) {
        ZSTD_outBuffer out = {window.data(), window.size(), 0};
        left = ZSTD_decompressStream(context, &out, &in);
        // On an error code, left stays non-zero, so the check below reports it.
        if (ZSTD_isError(left)) break;
        stream.append(window.data(), out.pos);
    }
    ZSTD_freeDCtx(context);
    EXPECT_EQ(left, 0u) << "frame ends where the block says";
    Entries entries;
    size_t at = 0;
    // The stream holds, for each entry, a NUL-terminated UTF-16 name, an 8-byte size and then that
    // many content bytes. An empty name ends the list.
    while (at + 2 <= stream.size()) {
        std::u16string name;
        char16_t unit = 0;
        // The comma expression copies one code unit, moves past it and stops on the terminating 0,
        // which is consumed but not stored.
        while (at + 2 <= stream.size() && (std::memcpy(&unit, &stream[at], 2), at += 2, unit != 0))
            name.push_back(unit);
        // An empty name is the end marker: a lone 0x0000 unit after the last entry.
        if (name.empty()) break;
        const uint64_t size = u64_at(stream, at);
        at += 8;
        entries.emplace_back(name, stream.substr(at, size));
        at += size;
    }
    // at equals the stream size only if the end marker was the last thing in the stream.
    EXPECT_EQ(at, stream.size()) << "nothing follows the end marker";
    return entries;
}

// Writes the sample files to scratch/app and builds expected_: the entries, in order, that a
// packed exe must hold.
class PackedApp : public testing::Test {
  protected:
    void SetUp() override {
        if (!tree_.can_pack()) GTEST_SKIP() << "launcher stubs not installed";
        make_app_folder(scratch_ / "app", sample_files());
        // main.dll is expected first, holding the bytes of the main_library fixture, ahead of the
        // sorted sample files.
        expected_ = {{u"main.dll", read_file(fixture("main_library.dll"))}};
        std::vector<std::pair<std::string, std::string>> rest;
        for (const auto& [name, content] : sample_files()) {
            std::string entry = name;
            // Entry names use backslashes; for example, "chunks/one MB.bin" becomes "chunks\one
            // MB.bin".
            std::replace(entry.begin(), entry.end(), '/', '\\');
            rest.emplace_back(entry, content);
        }
        // The names are sorted after the slash swap, because '\' (0x5C) and '/' (0x2F) compare
        // differently against other characters.
        std::sort(rest.begin(), rest.end()); // byte order of the UTF-8 names
        for (const auto& [name, content] : rest)
            expected_.emplace_back(*utf8_to_utf16(name), content);
    }

    // Runs pack with main.dll as the main library, followed by any extra options.
    RunResult pack(const std::string& app, const std::string& output,
                   std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"pack", app, "--main", "main.dll", "-o", output};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return tree_.run(arguments);
    }

    InstallTree tree_;
    ScratchDirectory scratch_;
    Entries expected_;
};

// Round trip: list must print exactly the expected lines, and extract into a nested folder that
// does not exist yet must reproduce every file.
TEST_F(PackedApp, ListAndExtractGiveTheFolderBack) {
    const RunResult packed = pack(scratch_ / "app", scratch_ / "app.exe");
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err, "") << "no progress or warning when stderr is no terminal";

    const RunResult listed = tree_.run({"list", scratch_ / "app.exe"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, lines_of(expected_));

    const RunResult extracted = tree_.run({"extract", scratch_ / "app.exe", scratch_ / "x/y"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(files_below(scratch_ / "x/y"), files_below(scratch_ / "app"));
}

TEST_F(PackedApp, BlockHoldsOneFrameWithA128MiBWindowAndItsLength) {
    ASSERT_EQ(pack(scratch_ / "app", scratch_ / "app.exe").status, 0);
    const std::string exe = read_file(scratch_ / "app.exe");
    const SectionPlace place = payload_section_place(exe);
    // The section holds an 8-byte block length followed by the block.
    const std::string section = exe.substr(place.offset, place.size);
    ASSERT_GE(section.size(), 32u);
    const uint64_t length = u64_at(section, 0);
    // The block must fit in the section after the length field; the section may be longer than the
    // block.
    ASSERT_LE(length + 8, section.size());
    const std::string block = section.substr(8, length);
    // The block is "QXJ", one zstd frame, zero padding, and an 8-byte trailer, with the total
    // length a multiple of 8.
    EXPECT_EQ(block.substr(0, 3), "QXJ");
    EXPECT_EQ(length % 8, 0u);

    const std::string frame_and_rest = block.substr(3);
    const size_t frame_size =
        ZSTD_findFrameCompressedSize(frame_and_rest.data(), frame_and_rest.size());
    ASSERT_FALSE(ZSTD_isError(frame_size));
    // The trailer fills the last 8 bytes and stores its own offset within the block. For example,
    // a block length of 1000 puts it at 992, and it holds 992.
    const uint64_t trailer_at = length - 8;
    // The padding between the frame's end and the trailer is under 8 bytes and all zero.
    EXPECT_LT(trailer_at - (3 + frame_size), 8u);
    EXPECT_EQ(block.substr(3 + frame_size, trailer_at - 3 - frame_size),
              std::string(trailer_at - 3 - frame_size, '\0'));
    EXPECT_EQ(u64_at(block, trailer_at), trailer_at);

    // Frame header: magic, descriptor with the content checksum flag only (no content size,
    // single segment or dictionary), and a window descriptor of exactly 2^27 bytes (exponent
    // 17, mantissa 0).
    EXPECT_EQ(block.substr(3, 4), std::string("\x28\xB5\x2F\xFD", 4));
    // Frame header descriptor 0x04 sets only bit 2, the content checksum flag.
    EXPECT_EQ(uint8_t(block[7]), 0x04);
    // Window descriptor 0x88 gives exponent 0x88 >> 3 = 17 and mantissa 0, so the window is
    // 2^(10+17) = 2^27 bytes = 128 MiB.
    EXPECT_EQ(uint8_t(block[8]), 0x88);
    ZSTD_frameHeader header{};
    ASSERT_EQ(ZSTD_getFrameHeader(&header, frame_and_rest.data(), frame_and_rest.size()), 0u);
    EXPECT_EQ(header.windowSize, 128ull << 20);
    EXPECT_EQ(header.frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
    EXPECT_EQ(header.checksumFlag, 1u);

    // The entries decoded from the frame alone must equal the expected names and contents, in
    // order.
    EXPECT_EQ(decode_entries(frame_and_rest.substr(0, frame_size)), expected_);
}

TEST_F(PackedApp, TheCacheModeCarriesItsFlagTemplateIdentityAndEntryIndex) {
    ASSERT_EQ(pack(scratch_ / "app", scratch_ / "plain.exe").status, 0);
    // The same files are packed plainly, in cache mode and in cache mode at level 9, then packed
    // again after the folder changes.
    ASSERT_EQ(pack(scratch_ / "app", scratch_ / "cached.exe", {"--cache"}).status, 0);
    ASSERT_EQ(pack(scratch_ / "app", scratch_ / "level9.exe", {"--cache", "--level", "9"}).status,
              0);
    // sub/b.txt is a file the sample folder did not have, so the packed content changes.
    write_file(scratch_ / "app/sub/b.txt", "bytes that differ");
    ASSERT_EQ(pack(scratch_ / "app", scratch_ / "changed.exe", {"--cache"}).status, 0);

    const ConfigurationRecord plain = read_configuration_record(scratch_ / "plain.exe");
    const ConfigurationRecord cached = read_configuration_record(scratch_ / "cached.exe");
    // launch_flags is 1 in cache mode and 0 otherwise.
    EXPECT_EQ(plain.launch_flags, 0u);
    EXPECT_EQ(cached.launch_flags, 1u);
    EXPECT_EQ(plain.directory_template, u"{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}");
    EXPECT_EQ(cached.directory_template, u"{CACHE_DIR}\\onefile_cache\\{PRODUCT}");
    EXPECT_EQ(cached.product, u"main");
    // Only cache mode stores the entry index: each name with its size, in the order of expected_.
    EXPECT_TRUE(plain.entry_index.empty());
    std::vector<std::pair<std::u16string, uint64_t>> expected_index;
    for (const auto& [name, content] : expected_)
        expected_index.emplace_back(name, content.size());
    EXPECT_EQ(cached.entry_index, expected_index);

    // The identity follows the files, not the compression, the mode or the exe.
    ASSERT_EQ(cached.identity.size(), 32u);
    // The identity is 32 characters, all lowercase hexadecimal digits.
    EXPECT_EQ(utf16_to_utf8(cached.identity)->find_first_not_of("0123456789abcdef"),
              std::string::npos);
    EXPECT_EQ(plain.identity, cached.identity);
    EXPECT_EQ(read_configuration_record(scratch_ / "level9.exe").identity, cached.identity);
    EXPECT_NE(read_configuration_record(scratch_ / "changed.exe").identity, cached.identity);

    // list keeps its lines and says where the cache lives.
    const RunResult listed = tree_.run({"list", scratch_ / "cached.exe"});
    EXPECT_EQ(listed.out, lines_of(expected_));
    // list keeps stdout the same and reports the cache directory, ending in the identity, on
    // stderr.
    EXPECT_NE(listed.err.find("uses the cache mode: unpacked once into "
                              "{CACHE_DIR}\\onefile_cache\\{PRODUCT}\\" +
                              *utf16_to_utf8(cached.identity)),
              std::string::npos)
        << listed.err;
    // A plain exe makes list print nothing on stderr.
    EXPECT_EQ(tree_.run({"list", scratch_ / "plain.exe"}).err, "");

    // An exe from before the configuration had a section of its own still lists.
    std::string older = read_file(scratch_ / "plain.exe");
    // ".qxjc" with its NUL padding is the configuration section's 8-byte header name. Changing
    // byte 4 turns it into ".qxjz", so the exe looks as if it had no configuration section.
    const size_t header = older.find(std::string(".qxjc\0\0\0", 8));
    ASSERT_LT(header, 4096u) << "in the section table";
    older[header + 4] = 'z';
    write_file(scratch_ / "older.exe", older);
    const RunResult older_listed = tree_.run({"list", scratch_ / "older.exe"});
    EXPECT_EQ(older_listed.status, 0) << older_listed.err;
    EXPECT_EQ(older_listed.out, lines_of(expected_));
    EXPECT_EQ(older_listed.err, "");
}

// Cache mode needs a directory that stays the same from start to start. {RANDOM} changes at every
// start, and --force does not override this refusal.
TEST_F(PackedApp, TheCacheModeRefusesATemplateThatChangesAtEveryStart) {
    const RunResult refused = pack(scratch_ / "app", scratch_ / "app.exe",
                                   {"--cache", "--template", "{TEMP}\\c_{RANDOM}", "--force"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--template '{TEMP}\\c_{RANDOM}' with --cache: {RANDOM} changes "
                               "at every start"),
              std::string::npos)
        << refused.err;
    // Only the input folder remains, with no exe and no temporaries.
    EXPECT_EQ(names_in(scratch_.path()), std::vector<std::string>{"app"});
}

TEST_F(PackedApp, SameInputGivesTheSameBytes) {
    // A second copy of the folder written in the opposite order, packed later, to another
    // directory, with another worker count.
    const std::map<std::string, std::string> files = files_below(scratch_ / "app");
    // The copy is written in reverse name order, so directory listing order may differ from the
    // first folder.
    for (auto file = files.rbegin(); file != files.rend(); ++file)
        write_file(scratch_ / ("copy/" + file->first), file->second);
    ASSERT_EQ(pack(scratch_ / "app", scratch_ / "first.exe", {"--jobs", "1"}).status, 0);
    // Waiting over a second means the two packs run at different clock times.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    fs::create_directories(scratch_ / "elsewhere");
    ASSERT_EQ(pack(scratch_ / "copy", scratch_ / "elsewhere/first.exe", {"--jobs", "3"}).status, 0);
    const std::string first = read_file(scratch_ / "first.exe");
    // Guards against two equally tiny outputs passing the comparison.
    EXPECT_GT(first.size(), 100000u);
    // Compared with == inside EXPECT_TRUE, so a failure does not print both exes.
    EXPECT_TRUE(first == read_file(scratch_ / "elsewhere/first.exe"));
}

// Packing needs nothing but the install tree: with an empty environment and a PATH that
// holds no program at all (no compiler, linker or resource compiler), the exe comes out
// byte for byte as with the full environment.
TEST_F(PackedApp, NeedsNoProgramBesideItsInstallTree) {
    // An empty directory as PATH leaves no program that can be found.
    fs::create_directories(scratch_ / "empty");
    // env -i starts the packer with no environment apart from PATH; the icon file is passed by
    // full path.
    const RunResult bare = run_program({"env", "-i", "PATH=" + scratch_ / "empty", tree_.program(),
                                        "pack", scratch_ / "app", "--main", "main.dll", "-o",
                                        scratch_ / "bare.exe", "--icon",
                                        std::string(SHARE_SOURCE_DIR) + "/default.ico"});
    ASSERT_EQ(bare.status, 0) << bare.err;
    ASSERT_EQ(pack(scratch_ / "app", scratch_ / "full.exe").status, 0);
    EXPECT_TRUE(read_file(scratch_ / "bare.exe") == read_file(scratch_ / "full.exe"));
    EXPECT_EQ(tree_.run({"list", scratch_ / "bare.exe"}).out, lines_of(expected_));
}

TEST_F(PackedApp, ShowsProgressOnlyOnATerminal) {
    // 224 MiB that do not compress, on one thread: more than the compressor takes in ahead of
    // its work (its 128 MiB window and a few jobs), so reading waits for compression long enough
    // for the display, which refreshes four times a second, to show.
    std::string noise(224 << 20, '\0');
    uint32_t state = 12345;
    for (char& byte : noise)
        byte = char((state = state * 1664525u + 1013904223u) >> 24);
    write_file(scratch_ / "app/noise.bin", noise);
    const std::vector<std::string> slow = {"--level", "3", "--jobs", "1"};

    // The paths are single-quoted because script -c takes the whole command as one shell string.
    std::string command = "'" + tree_.program() + "' pack '" + std::string(scratch_ / "app") +
                          "' --main main.dll -o '" + std::string(scratch_ / "tty.exe") + "'";
    for (const auto& option : slow)
        command += " " + option;
    // script(1) runs the command on a pseudo-terminal and copies what it shows to stdout.
    const RunResult on_terminal = run_program({"script", "-q", "-e", "-c", command, "/dev/null"});
    // -e makes script exit with the command's status; the pseudo-terminal output, errors included,
    // arrives on stdout.
    ASSERT_EQ(on_terminal.status, 0) << on_terminal.out;
    EXPECT_NE(on_terminal.out.find("packing: "), std::string::npos) << on_terminal.out;
    EXPECT_NE(on_terminal.out.find(" entries, "), std::string::npos);
    EXPECT_NE(on_terminal.out.find(" MiB/s"), std::string::npos);

    const RunResult piped = pack(scratch_ / "app", scratch_ / "pipe.exe", slow);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Piped stderr gets no progress display, and the exe must still match the terminal run byte
    // for byte.
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(read_file(scratch_ / "tty.exe") == read_file(scratch_ / "pipe.exe"));
}

TEST_F(PackedApp, ImportsOnlySystemLibraries) {
    const std::string objdump = "x86_64-w64-mingw32-objdump";
    ASSERT_EQ(pack(scratch_ / "app", scratch_ / "app.exe").status, 0);
    const RunResult dump = run_program({objdump, "-p", scratch_ / "app.exe"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::vector<std::string> libraries;
    // Each "DLL Name: " line in objdump -p names one imported library; the name runs to the end of
    // that line.
    for (size_t at = dump.out.find("DLL Name: "); at != std::string::npos;
         at = dump.out.find("DLL Name: ", at + 1))
        libraries.push_back(dump.out.substr(at + 10, dump.out.find('\n', at) - at - 10));
    std::sort(libraries.begin(), libraries.end());
    // Statically linked runtime; shell32 is looked up at run time, so only these two remain.
    EXPECT_EQ(libraries, (std::vector<std::string>{"KERNEL32.dll", "msvcrt.dll"}));
    // Subsystem 2 is the Windows GUI subsystem.
    EXPECT_NE(dump.out.find("Subsystem\t\t00000002"), std::string::npos) << "GUI subsystem";
    EXPECT_NE(dump.out.find("FileAlignment\t\t00001000"), std::string::npos);
    // A zero timestamp prints as the Unix epoch, which keeps the header the same from run to run.
    EXPECT_NE(dump.out.find("Time/Date\t\tThu Jan  1 00:00:00 1970"), std::string::npos);
}

// Both packs succeed. The first warns about the import it cannot find, and the second is silent
// once the helper is in the folder.
TEST_F(PackedApp, WarnsAboutImportsItCannotFind) {
    // A separate folder holding only main.dll, not the fixture's sample folder.
    ScratchDirectory app;
    fs::copy_file(fixture("main_needing_helper.dll"), app / "main.dll");
    const RunResult without = pack(app.path(), scratch_ / "a.exe");
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_NE(without.err.find("warning: main library 'main.dll' needs helper_library.dll"),
              std::string::npos)
        << without.err;
    fs::copy_file(fixture("helper_library.dll"), app / "helper_library.dll");
    const RunResult with = pack(app.path(), scratch_ / "b.exe");
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.err, "");
}

// One corruption applied to a good exe, and the message that both list and extract must give for
// it.
struct InspectCase {
    const char* label;
    std::function<void(std::string& exe)> change;
    const char* message;
};

void PrintTo(const InspectCase& c, std::ostream* os) {
    *os << c.label;
}

// Reuses PackedApp's setup, so each damaged exe starts from the packed sample folder.
class DamagedExes : public PackedApp, public testing::WithParamInterface<InspectCase> {};

TEST_P(DamagedExes, AreRefusedByListAndExtract) {
    ASSERT_EQ(pack(scratch_ / "app", scratch_ / "app.exe").status, 0);
    std::string exe = read_file(scratch_ / "app.exe");
    GetParam().change(exe);
    write_file(scratch_ / "damaged.exe", exe);
    // Both commands must exit 1 and report the same message.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list", scratch_ / "damaged.exe"},
          std::vector<std::string>{"extract", scratch_ / "damaged.exe", scratch_ / "x"}}) {
        const RunResult result = tree_.run(command);
        EXPECT_EQ(result.status, 1) << command[0];
        EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    }
}

// The offset of the payload section's raw data, where the 8-byte block length begins.
size_t section_offset(const std::string& exe) {
    return payload_section_place(exe).offset;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedExes,
    testing::Values(InspectCase{"not_pe", [](std::string& e) { e = "plain text"; }, "no MZ header"},
                    InspectCase{"no_section",
                                [](std::string& e) {
                                    // The trailing NUL matches ".qxj" but not ".qxjc". Changing
                                    // the second letter leaves no section named ".qxj".
                                    const size_t at = e.find(std::string(".qxj\0", 5));
                                    e[at + 1] = 'x';
                                },
                                "carries no payload"},
                    InspectCase{"header", [](std::string& e) { e[section_offset(e) + 10] = 'K'; },
                                "payload block is damaged"},
                    InspectCase{"length", [](std::string& e) { e[section_offset(e)] ^= 8; },
                                "payload block is damaged"},
                    InspectCase{"frame",
                                [](std::string& e) {
                                    // Skips the 8-byte length, "QXJ" and 6 bytes of frame header
                                    // (magic, descriptor, window), then goes 4000 bytes into the
                                    // compressed data.
                                    const size_t at = section_offset(e) + 8 + 3 + 6 + 4000;
                                    // XOR with the index keeps the 64 overwritten bytes from being
                                    // one repeated value.
                                    for (size_t i = 0; i < 64; ++i)
                                        e[at + i] = char(0xA5 ^ i);
                                },
                                "payload stream is damaged"}),
    [](const testing::TestParamInfo<InspectCase>& info) { return std::string(info.param.label); });

// One launcher for both subsystems: the console exe has the GUI exe's start-up code and
// entry, and differs from it in the optional header's subsystem field (and its checksum).
TEST(PackerProgram, ConsoleAndWindowsExesDifferInTheSubsystemFieldAlone) {
    const InstallTree tree;
    if (!tree.can_pack()) GTEST_SKIP() << "launcher stubs not installed";
    ScratchDirectory scratch;
    make_app_folder(scratch / "app", {{"data.txt", "data"}});
    for (const char* kind : {"console", "windows"}) {
        const RunResult result =
            tree.run({"pack", scratch / "app", "--main", "main.dll", "-o",
                      scratch / (std::string(kind) + ".exe"), std::string("--") + kind});
        ASSERT_EQ(result.status, 0) << result.err;
    }
    const std::string console = read_file(scratch / "console.exe");
    const std::string windows = read_file(scratch / "windows.exe");
    ASSERT_EQ(console.size(), windows.size());
    uint32_t pe = 0;
    std::memcpy(&pe, console.data() + 0x3C, 4);
    // The optional header starts 24 bytes after the PE signature (4 for the signature plus the
    // 20-byte file header), and Subsystem is at offset 68 within it.
    const size_t subsystem = pe + 24 + 68;
    // 3 is the console subsystem and 2 is the GUI subsystem.
    EXPECT_EQ(console[subsystem], 3);
    EXPECT_EQ(windows[subsystem], 2);
    // Every byte except the subsystem field must match.
    for (size_t i = 0; i < console.size(); ++i)
        if (console[i] != windows[i] && i != subsystem)
            ADD_FAILURE() << "also differs at byte " << i;
}

// Help goes to stdout with exit 0 and an empty stderr. pack with no arguments is a usage error:
// exit 2 and nothing on stdout.
TEST(PackerProgram, HelpAndVersionGoToStandardOutput) {
    const InstallTree tree;
    const RunResult help = tree.run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text :
         {"velkor-onefile pack APP_DIR --main REL_PATH -o OUT.exe", "velkor-onefile info EXE",
          "[--console | --windows]",
          "--execution-level      asInvoker (default), highestAvailable or requireAdministrator"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    EXPECT_EQ(help.err, "");
    const RunResult version = tree.run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind at position 0 checks that the version output starts with the program name and a space.
    EXPECT_EQ(version.out.rfind("velkor-onefile ", 0), 0u);
    const RunResult usage = tree.run({"pack"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
}

} // namespace
