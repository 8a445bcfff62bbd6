// Checks of the packer's inputs before anything is written: template, version, command line,
// icon file and main library.
#include "support.h"

#include "packer/command_line.h"
#include "packer/icon_file.h"
#include "packer/main_library_check.h"
#include "packer/packer_error.h"
#include "packer/template_check.h"
#include "packer/text_encoding.h"
#include "packer/version_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// A template and the problem fragment expected for it.
struct TemplateCase {
    std::u16string text;
    const char* problem; // fragment, "" when the launcher expands the template
};

// Prints the template in UTF-8, or "?" when utf16_to_utf8 returns nothing.
void PrintTo(const TemplateCase& c, std::ostream* os) {
    *os << utf16_to_utf8(c.text).value_or("?");
}

class TemplateCheck : public testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateCheck, AcceptsWhatTheLauncherExpands) {
    const std::string problem = template_problem(GetParam().text);
    expect_problem(problem, GetParam().problem);
}

// Variable names match regardless of ASCII case. An unclosed '{' is accepted, and a second '{'
// restarts the name, so "{A{PID}" holds the variable PID. A stray '}' or an unknown name is
// refused, and the name is quoted as written, spaces included.
INSTANTIATE_TEST_SUITE_P(
    Table, TemplateCheck,
    testing::Values(
        TemplateCase{u"{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}", ""},
        TemplateCase{u"{temp}\\{Program_Base}{program_dir}{PROGRAM}{home}{cache_dir}", ""},
        TemplateCase{u"{COMPANY}{PRODUCT}{VERSION}{FILE_VERSION}{PRODUCT_VERSION}{TIME}", ""},
        TemplateCase{u"C:\\fixed\\path", ""}, TemplateCase{u"x{PID", ""},
        TemplateCase{u"{A{PID}", ""}, TemplateCase{u"a}b{TEMP}", "'}' with no variable open"},
        TemplateCase{u"{TEMP}}", "'}' with no variable open"}, TemplateCase{u"", "empty"},
        TemplateCase{u"x{FOO}", "unknown variable {FOO}"},
        TemplateCase{u"x{}", "unknown variable {}"},
        TemplateCase{u"{TEMP }", "unknown variable {TEMP }"},
        TemplateCase{u"{T\u0130ME}", "unknown variable"}, // dotted capital I is no ASCII i
        TemplateCase{u"{TEMP}\\{RANDOM}{TIMES}", "unknown variable {TIMES}"}));

// Runs cache_template_problem alone, so its rows hold only for the cache check.
class CacheTemplateCheck : public testing::TestWithParam<TemplateCase> {};

TEST_P(CacheTemplateCheck, RefusesWhatChangesFromStartToStart) {
    expect_problem(cache_template_problem(GetParam().text), GetParam().problem);
}

// Only variables that differ from start to start are refused, quoted in the case they were
// written. Unknown names such as {TIMES} pass here.
INSTANTIATE_TEST_SUITE_P(
    Table, CacheTemplateCheck,
    testing::Values(
        TemplateCase{u"{CACHE_DIR}\\onefile_cache\\{PRODUCT}", ""},
        TemplateCase{u"{TEMP}\\{COMPANY}{PRODUCT}{VERSION}{HOME}{PROGRAM_BASE}", ""},
        TemplateCase{u"{TEMP}\\onefile_{PID}", "{PID} changes at every start"},
        TemplateCase{u"{TEMP}\\{pid}", "{pid} changes at every start"},
        TemplateCase{u"{CACHE_DIR}\\{Time}", "{Time} changes at every start"},
        TemplateCase{u"{CACHE_DIR}\\{TIME_US}", "{TIME_US} changes at every start"},
        TemplateCase{u"{CACHE_DIR}\\x{RANDOM}", "{RANDOM} changes at every start"},
        TemplateCase{u"{CACHE_DIR}\\{A{RANDOM}", "{RANDOM} changes"}, // the name restarts
        TemplateCase{u"{CACHE_DIR}\\x{PID", ""}, // never closed: dropped, expands to nothing
        TemplateCase{u"{TIMES}", ""}));          // not a variable: template_problem's matter

// numbers stays empty when parse_version must refuse the text.
struct VersionCase {
    const char* text;
    std::optional<std::array<uint16_t, 4>> numbers;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.text;
}

class VersionParsing : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionParsing, TakesFourNumbersUpTo65535) {
    EXPECT_EQ(parse_version(GetParam().text), GetParam().numbers);
}

using Numbers = std::array<uint16_t, 4>;
// Exactly four dot-separated decimal parts, each 0 to 65535, and leading zeros are allowed ("007"
// is 7). A sign, a space, an empty part or a value past 65535, however many digits, makes the
// whole text refused.
INSTANTIATE_TEST_SUITE_P(Table, VersionParsing,
                         testing::Values(VersionCase{"2.0.0.0", Numbers{2, 0, 0, 0}},
                                         VersionCase{"65535.1.22.333", Numbers{65535, 1, 22, 333}},
                                         VersionCase{"007.0.0.1", Numbers{7, 0, 0, 1}},
                                         VersionCase{"1.2.3", {}}, VersionCase{"1.2.3.4.5", {}},
                                         VersionCase{"1.2.3.65536", {}}, VersionCase{"1..3.4", {}},
                                         VersionCase{"1.2.3.4 ", {}}, VersionCase{"-1.2.3.4", {}},
                                         VersionCase{"+1.2.3.4", {}}, VersionCase{"1.2.3.x", {}},
                                         VersionCase{"", {}},
                                         VersionCase{"99999999999999999999.0.0.0", {}}));

// One rejected command line and a fragment its usage error must contain.
struct CommandCase {
    std::vector<std::string> arguments;
    const char* message; // fragment of the usage error
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.arguments);
}

class UsageErrors : public testing::TestWithParam<CommandCase> {};

// The call must throw PackerError carrying usage_status. Returning normally is reported as a
// failure, and any other exception escapes and fails the test as well.
TEST_P(UsageErrors, AreRefusedWithUsageStatus) {
    try {
        parse_command_line(GetParam().arguments);
        ADD_FAILURE() << "accepted";
    } catch (const PackerError& error) {
        EXPECT_EQ(error.status(), usage_status);
        // The message need only contain the fragment; the full text is printed when it does not.
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// "--level=1x" and "--console=yes" show that the NAME=VALUE form is checked like the separate
// form, and that a flag without a value accepts none.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    testing::Values(
        CommandCase{{}, "no command"}, CommandCase{{"unpack"}, "unknown command"},
        CommandCase{{"pack", "app", "-o", "x.exe"}, "--main"},
        CommandCase{{"pack", "app", "--main", "m.dll"}, "-o OUT.exe"},
        CommandCase{{"pack", "--main", "m.dll", "-o", "x.exe"}, "exactly one APP_DIR"},
        CommandCase{{"pack", "a", "b", "--main", "m.dll", "-o", "x.exe"}, "exactly one APP_DIR"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o"}, "-o needs a value"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--colour", "red"},
                    "unknown option"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--version", "1.2.3"}, "four"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--level", "23"}, "--level"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--level=1x"}, "--level"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--jobs", "0"}, "--jobs"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--company", "a\tb"}, "control"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--product", "\xff"}, "UTF-8"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--console", "--windows"},
                    "exclude each other"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--console=yes"},
                    "unknown option"},
        CommandCase{{"pack", "app", "--main", "m.dll", "-o", "x", "--execution-level", "admin"},
                    "--execution-level takes asInvoker"},
        CommandCase{{"list"}, "list takes one EXE"}, CommandCase{{"info"}, "info takes one EXE"},
        CommandCase{{"info", "a.exe", "b.exe"}, "info takes one EXE"},
        CommandCase{{"extract", "x.exe"}, "extract takes EXE and DIR"},
        CommandCase{{"--help", "pack"}, "takes no arguments"}));

TEST(CommandLine, FillsDefaultsAndTakesBothValueForms) {
    const Command command = parse_command_line(
        {"pack", "app", "--main=bin/m.dll", "-o", "x.exe", "--level=-3", "--jobs", "2", "--force"});
    ASSERT_EQ(command.kind, CommandKind::pack);
    EXPECT_EQ(command.pack.app_dir, "app");
    EXPECT_EQ(command.pack.main_path, "bin/m.dll");
    EXPECT_EQ(command.pack.level, -3);
    EXPECT_EQ(command.pack.jobs, 2);
    EXPECT_TRUE(command.pack.force);
    EXPECT_EQ(command.pack.version, "2.0.0.0");
    EXPECT_EQ(command.pack.directory_template, "{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}");
    EXPECT_FALSE(command.pack.product.has_value());
    EXPECT_EQ(command.pack.subsystem, SubsystemChoice::automatic);
    EXPECT_EQ(command.pack.execution_level, "asInvoker");
}

struct KindOptionCase {
    std::vector<std::string> options;
    SubsystemChoice subsystem;
    const char* execution_level;
};

// Repeating the same subsystem flag is accepted, and the execution level and the subsystem may
// come in either order.
TEST(CommandLine, TakesTheSubsystemAndTheExecutionLevel) {
    const KindOptionCase cases[] = {
        {{"--console"}, SubsystemChoice::console, "asInvoker"},
        {{"--windows", "--windows"}, SubsystemChoice::windows, "asInvoker"},
        {{"--execution-level", "highestAvailable"}, SubsystemChoice::automatic, "highestAvailable"},
        {{"--execution-level=requireAdministrator", "--console"},
         SubsystemChoice::console,
         "requireAdministrator"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"pack", "app", "--main", "m.exe", "-o", "x.exe"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Command command = parse_command_line(arguments);
        // The options are printed on failure, since the loop's rows have no names of their own.
        EXPECT_EQ(command.pack.subsystem, c.subsystem) << testing::PrintToString(c.options);
        EXPECT_EQ(command.pack.execution_level, c.execution_level);
    }
}

// An icon directory with two images, then the changes that make it invalid.
std::string two_image_icon() {
    // The icon header holds reserved 0, type 1 for an icon and an image count of 2, each a 16-bit
    // little-endian value.
    std::string icon = {0, 0, 1, 0, 2, 0};
    // Appends a 16-byte directory entry for a 16x16, 32-bit, one-plane image. Size and offset are
    // 32-bit little-endian, and only their low two bytes are set here.
    const auto entry = [&](uint32_t size, uint32_t offset) {
        const char fields[16] = {16,
                                 16,
                                 0,
                                 0,
                                 1,
                                 0,
                                 32,
                                 0,
                                 char(size),
                                 char(size >> 8),
                                 0,
                                 0,
                                 char(offset),
                                 char(offset >> 8),
                                 0,
                                 0};
        icon.append(fields, sizeof fields);
    };
    // The directory ends at 6 + 2 * 16 = 38, so image 1 starts there with 40 bytes and image 2
    // starts at 78. The 80 filler bytes make the file 118 bytes long.
    entry(40, 38);
    entry(40, 78);
    icon.append(80, '\x11');
    return icon;
}

// A named change to the valid icon and the fragment icon_problem must report, "" for none.
struct IconCase {
    const char* label;
    std::function<void(std::string&)> change;
    const char* problem;
};

void PrintTo(const IconCase& c, std::ostream* os) {
    *os << c.label;
}

class IconCheck : public testing::TestWithParam<IconCase> {};

// The icon goes to disk first, because icon_problem takes a path.
TEST_P(IconCheck, RefusesMalformedIcons) {
    ScratchDirectory scratch;
    std::string icon = two_image_icon();
    GetParam().change(icon);
    write_file(scratch / "x.ico", icon);
    const std::string problem = icon_problem(scratch / "x.ico");
    expect_problem(problem, GetParam().problem);
}

// Byte 2 is the type, byte 0 is reserved and byte 4 is the count. 4 bytes is less than the header,
// and 20 leaves 14 of the 32 directory bytes. 117 cuts image 2's last byte, byte 6 + 12 moves
// image 1 to offset 10, inside the directory, and byte 6 + 16 + 8 zeroes image 2's size.
INSTANTIATE_TEST_SUITE_P(
    Table, IconCheck,
    testing::Values(IconCase{"valid", [](std::string&) {}, ""},
                    IconCase{"cursor_type", [](std::string& i) { i[2] = 2; }, "bad header"},
                    IconCase{"reserved_set", [](std::string& i) { i[0] = 1; }, "bad header"},
                    IconCase{"no_images", [](std::string& i) { i[4] = 0; }, "no images"},
                    IconCase{"short_header", [](std::string& i) { i.resize(4); }, "too short"},
                    IconCase{"cut_directory", [](std::string& i) { i.resize(20); }, "truncated"},
                    IconCase{"image_past_end", [](std::string& i) { i.resize(117); }, "image 2"},
                    IconCase{"image_in_directory", [](std::string& i) { i[6 + 12] = 10; },
                             "image 1"},
                    IconCase{"empty_image", [](std::string& i) { i[6 + 16 + 8] = 0; }, "image 2"}),
    [](const testing::TestParamInfo<IconCase>& info) { return std::string(info.param.label); });

// The icon shipped in the share source directory must pass the same checks.
TEST(IconCheck, AcceptsTheDefaultIcon) {
    EXPECT_EQ(icon_problem(std::string(SHARE_SOURCE_DIR) + "/default.ico"), "");
}

// kind is checked even for rejected images, so each row states what the check reports for its
// input.
struct MainCase {
    const char* label;
    const char* fixture_name;
    std::function<void(std::string&)> change;
    MainKind kind;
    const char* problem;
};

void PrintTo(const MainCase& c, std::ostream* os) {
    *os << c.label;
}

class MainProgramCheck_ : public testing::TestWithParam<MainCase> {};

// The PE offset stored at 0x3C, read in host order.
uint32_t pe_offset(const std::string& image) {
    uint32_t offset = 0;
    std::memcpy(&offset, image.data() + 0x3C, 4);
    return offset;
}

// Writes value little-endian, low byte first.
void set_u16(std::string& image, size_t at, uint16_t value) {
    image[at] = char(value & 0xFF), image[at + 1] = char(value >> 8);
}

// Header fields: the machine at +4 and the characteristics at +22 from the PE signature; the
// optional header's magic at +24 and its subsystem at +92.
void set_machine(std::string& i, uint16_t machine) {
    set_u16(i, pe_offset(i) + 4, machine);
}

// An empty path from fixture skips the test, as these fixtures need a mingw compiler.
TEST_P(MainProgramCheck_, AcceptsOnlyA64BitDllWithRunCodeOrA64BitWindowsProgram) {
    if (fixture(GetParam().fixture_name).empty()) GTEST_SKIP() << "no mingw compiler";
    ScratchDirectory scratch;
    std::string image = read_file(fixture(GetParam().fixture_name));
    GetParam().change(image);
    write_file(scratch / "m.bin", image);
    const MainProgramCheck check = check_main_program(scratch / "m.bin");
    expect_problem(check.problem, GetParam().problem);
    EXPECT_EQ(check.kind, GetParam().kind);
}

// For rows that check a fixture as it is.
const auto unchanged = [](std::string&) {};

std::string main_case_label(const testing::TestParamInfo<MainCase>& info) {
    return info.param.label;
}
// Short names that keep each table row to a line or two.
constexpr MainKind library = MainKind::library;
constexpr MainKind executable = MainKind::executable;

// gui_program turns the console program into a GUI one by writing 2 into the subsystem field at
// +92.
INSTANTIATE_TEST_SUITE_P(
    Accepted, MainProgramCheck_,
    testing::Values(MainCase{"library", "main_library.dll", unchanged, library, ""},
                    MainCase{"console_program", "program.exe", unchanged, executable, ""},
                    MainCase{"gui_program", "program.exe",
                             [](std::string& i) { set_u16(i, pe_offset(i) + 92, 2); }, executable,
                             ""}),
    main_case_label);

// "truncated" keeps 30 bytes past the PE offset: the 4-byte signature, the 20-byte COFF header and
// 6 bytes of the optional header.
INSTANTIATE_TEST_SUITE_P(
    NotAPeImage, MainProgramCheck_,
    testing::Values(MainCase{"text", "main_library.dll", [](std::string& i) { i = "hello, world"; },
                             library, "no MZ header"},
                    MainCase{"no_signature", "main_library.dll",
                             [](std::string& i) { i[pe_offset(i)] = 'X'; }, library,
                             "no PE signature"},
                    MainCase{"truncated", "main_library.dll",
                             [](std::string& i) { i.resize(pe_offset(i) + 30); }, library,
                             "truncated"}),
    main_case_label);

// The message quotes the machine as four lowercase hex digits. A PE32 magic (0x10B) is refused as
// not PE32+.
INSTANTIATE_TEST_SUITE_P(
    NotForX86_64, MainProgramCheck_,
    testing::Values(
        MainCase{"library_i386", "main_library.dll", [](std::string& i) { set_machine(i, 0x014C); },
                 library, "not built for x86-64 (machine 0x014c)"},
        MainCase{"library_arm64", "main_library.dll",
                 [](std::string& i) { set_machine(i, 0xAA64); }, library,
                 "not built for x86-64 (machine 0xaa64)"},
        MainCase{"program_i386", "program.exe", [](std::string& i) { set_machine(i, 0x014C); },
                 executable, "not built for x86-64 (machine 0x014c)"},
        MainCase{"program_arm64", "program.exe", [](std::string& i) { set_machine(i, 0xAA64); },
                 executable, "not built for x86-64 (machine 0xaa64)"},
        MainCase{"pe32_magic", "main_library.dll",
                 [](std::string& i) { set_u16(i, pe_offset(i) + 24, 0x10B); }, library,
                 "not a PE32+"}),
    main_case_label);

INSTANTIATE_TEST_SUITE_P(
    NotAMainProgram, MainProgramCheck_,
    testing::Values(MainCase{"no_run_code", "library_without_entry.dll", unchanged, library,
                             "does not export run_code"},
                    MainCase{"not_executable", "program.exe",
                             [](std::string& i) {
                                 const size_t at = pe_offset(i) + 22;
                                 // Only the low byte is read, so the whole characteristics field
                                 // is rewritten from it. The executable bit 0x02 is cleared, and
                                 // the high byte, which holds the DLL flag, becomes zero, leaving
                                 // neither flag set.
                                 set_u16(i, at, uint16_t(uint8_t(i[at]) & ~0x02));
                             },
                             executable, "neither a DLL nor an executable"},
                    MainCase{"native_subsystem", "program.exe",
                             [](std::string& i) { set_u16(i, pe_offset(i) + 92, 1); }, executable,
                             "an executable for subsystem 1"}),
    main_case_label);

TEST(ImportedLibraries, NamesOnlyThoseTheLoaderCannotFind) {
    if (fixture("main_needing_helper.dll").empty()) GTEST_SKIP() << "no mingw compiler";
    const SourceEntry main = {u"bin\\main.dll", "bin\\main.dll", fixture("main_needing_helper.dll"),
                              0};
    const SourceEntry helper_beside = {u"bin\\HELPER_LIBRARY.DLL", "bin\\HELPER_LIBRARY.DLL",
                                       fixture("helper_library.dll"), 0};
    const SourceEntry helper_on_top = {u"helper_library.dll", "helper_library.dll",
                                       fixture("helper_library.dll"), 0};
    const SourceEntry helper_elsewhere = {u"lib\\helper_library.dll", "lib\\helper_library.dll",
                                          fixture("helper_library.dll"), 0};
    const std::vector<std::string> none;
    const std::vector<std::string> helper = {"helper_library.dll"};
    EXPECT_EQ(missing_libraries({main}), helper);
    EXPECT_EQ(missing_libraries({main, helper_elsewhere}), helper);
    EXPECT_EQ(missing_libraries({main, helper_beside}), none);
    EXPECT_EQ(missing_libraries({main, helper_on_top}), none);
    // An executable main's loader searches its own directory, not the top of the folder.
    EXPECT_EQ(missing_libraries({main, helper_beside}, MainKind::executable), none);
    EXPECT_EQ(missing_libraries({main, helper_on_top}, MainKind::executable), helper);
}

} // namespace
