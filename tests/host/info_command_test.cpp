// `velkor-onefile info` on packed exes of each kind: a main library for the GUI and the console
// subsystem, executable mains of both subsystems and one whose subsystem the packer was told,
// and an exe whose configuration record says it unpacks into a cache. Every value is checked
// against the input or against the exe's own bytes, read here with nothing but the file format.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Raw size and file offset of a section. Both stay zero when section_record finds no section of
// that name.
struct SectionRecord {
    uint32_t raw_size = 0;
    uint32_t raw_offset = 0;
};

// Reads 4 bytes at offset in host order, with no bounds check.
uint32_t u32_at(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Walks the section table using NumberOfSections at PE offset + 6 and SizeOfOptionalHeader at +
// 20, the same layout info reads.
SectionRecord section_record(const std::string& exe, const char* name) {
    const uint32_t pe = u32_at(exe, 0x3C);
    uint16_t count = 0, optional_size = 0;
    std::memcpy(&count, exe.data() + pe + 6, 2);
    std::memcpy(&optional_size, exe.data() + pe + 20, 2);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t header = pe + 24 + optional_size + 40 * i;
        // strncmp also compares the name's terminator, so ".qxj" does not match ".qxjc": their
        // fifth bytes, '\0' and 'c', differ.
        if (std::strncmp(exe.data() + header, name, 8) == 0)
            return {u32_at(exe, header + 16), u32_at(exe, header + 20)};
    }
    return {};
}

/*! The value of the line "<name>: <value>". */
std::string field(const std::string& out, const std::string& name) {
    // The leading newline lets the first output line match the same "\nname:" pattern as the rest,
    // and keeps a label from matching in the middle of a line.
    const std::string lines = "\n" + out;
    const size_t at = lines.find("\n" + name + ":");
    // "(missing)" makes a failing comparison show that the label was absent.
    if (at == std::string::npos) return "(missing)";
    // Skips the newline, the name and the colon, then any spaces: in "\nentries:   3\n" the search
    // starts at 9 and finds '3' at 12.
    const size_t start = lines.find_first_not_of(' ', at + name.size() + 2);
    // With no newline after the value, find returns npos and substr takes the rest of the output.
    return lines.substr(start, lines.find('\n', start) - start);
}

// One packed exe per row: the fixture used as the main and its name, extra pack options, an
// optional change to the packed bytes, and the three texts info must print.
struct InfoCase {
    const char* label;
    const char* main_fixture;
    const char* main_name;
    std::vector<std::string> options;
    std::function<void(std::string& exe)> change; // applied to the packed exe
    const char* subsystem;
    const char* main_program;
    const char* unpacking;
};

void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.label;
}

class InfoCommand : public testing::TestWithParam<InfoCase> {};

const char* const fresh = "into a fresh directory on every start, removed at the end";

TEST_P(InfoCommand, DescribesTheExe) {
    const InstallTree tree;
    if (!tree.can_pack()) GTEST_SKIP() << "launcher stubs not installed";
    const InfoCase& c = GetParam();
    ScratchDirectory scratch;
    const std::string app = scratch / "app";
    write_file(app + "/" + c.main_name, read_file(fixture(c.main_fixture)));
    // With the main and the empty file these make 3 entries, and an unpacked size of the main's
    // size plus 3000 bytes.
    write_file(app + "/data/notes.txt", std::string(3000, 'n'));
    write_file(app + "/empty.txt", "");
    std::vector<std::string> arguments = {
        "pack",      app,         "--main",    c.main_name, "-o", scratch / "app.exe",
        "--company", "Acme Ltd.", "--version", "1.2.3.4"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult pack = tree.run(arguments);
    ASSERT_EQ(pack.status, 0) << pack.err;
    std::string exe = read_file(scratch / "app.exe");
    // The changed bytes are written back over the packed file, so info reads the altered exe.
    if (c.change) {
        c.change(exe);
        write_file(scratch / "app.exe", exe);
    }

    const RunResult info = tree.run({"info", scratch / "app.exe"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    // The main's name without its 4-character extension, "main.dll" giving "main", is the expected
    // product, since no --product is passed.
    const std::string stem = std::string(c.main_name).substr(0, std::strlen(c.main_name) - 4);
    const uint64_t unpacked = fs::file_size(fixture(c.main_fixture)) + 3000;
    // The packed size is taken from the 8-byte length at the start of the .qxj section's raw data.
    const SectionRecord payload = section_record(exe, ".qxj");
    uint64_t block_length = 0;
    std::memcpy(&block_length, exe.data() + payload.raw_offset, 8);

    EXPECT_EQ(field(info.out, "subsystem"), c.subsystem);
    EXPECT_EQ(field(info.out, "main program"), std::string(c.main_program) + " " + c.main_name);
    EXPECT_EQ(field(info.out, "unpacking"), c.unpacking);
    EXPECT_EQ(field(info.out, "template"), "{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}");
    EXPECT_EQ(field(info.out, "company"), "Acme Ltd.");
    EXPECT_EQ(field(info.out, "product"), stem);
    EXPECT_EQ(field(info.out, "version"), "1.2.3.4");
    EXPECT_EQ(field(info.out, "entries"), "3");
    EXPECT_EQ(field(info.out, "unpacked size"), std::to_string(unpacked) + " bytes");
    EXPECT_EQ(field(info.out, "packed size"), std::to_string(block_length) + " bytes");
    // The launcher stub counts everything but the payload section's raw bytes, so .qxjc and .rsrc
    // are included in it.
    EXPECT_EQ(field(info.out, "launcher stub"),
              std::to_string(exe.size() - payload.raw_size) + " bytes");
    // Eleven newlines, one for each label checked above, so info prints no other line.
    EXPECT_EQ(std::count(info.out.begin(), info.out.end(), '\n'), 11) << info.out;
}

// The launch flags open the configuration record (.qxjc); bit 0 asks for a cache.
void set_cache_flag(std::string& exe) {
    exe[section_record(exe, ".qxjc").raw_offset] |= 1;
}

// The rows differ only in the main's kind, the subsystem options and the cache flag; every other
// field is expected the same.
INSTANTIATE_TEST_SUITE_P(
    Table, InfoCommand,
    testing::Values(
        InfoCase{"library",
                 "main_library.dll",
                 "main.dll",
                 {},
                 {},
                 "windows (GUI)",
                 "library (run_code)",
                 fresh},
        InfoCase{"library_console",
                 "main_library.dll",
                 "main.dll",
                 {"--console"},
                 {},
                 "console",
                 "library (run_code)",
                 fresh},
        InfoCase{
            "console_program", "program.exe", "tool.exe", {}, {}, "console", "executable", fresh},
        InfoCase{"gui_program",
                 "gui_program.exe",
                 "viewer.exe",
                 {},
                 {},
                 "windows (GUI)",
                 "executable",
                 fresh},
        InfoCase{"console_program_as_gui",
                 "program.exe",
                 "tool.exe",
                 {"--windows"},
                 {},
                 "windows (GUI)",
                 "executable",
                 fresh},
        InfoCase{"cache_flag",
                 "main_library.dll",
                 "main.dll",
                 {},
                 set_cache_flag,
                 "windows (GUI)",
                 "library (run_code)",
                 "once into a cache directory, reused by later starts"}),
    [](const testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.label); });

// A plain executable must make info fail with status 1, print nothing to standard output and
// report that no launcher configuration was found.
TEST(InfoCommand, RefusesAFileThatIsNotAPackedExe) {
    const InstallTree tree;
    ScratchDirectory scratch;
    write_file(scratch / "plain.exe", read_file(fixture("program.exe")));
    const RunResult info = tree.run({"info", scratch / "plain.exe"});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out, "");
    EXPECT_NE(info.err.find("no launcher configuration"), std::string::npos) << info.err;
}

} // namespace
