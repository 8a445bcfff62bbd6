// The launcher's own path in plain and resolved form, final-path resolution and the
// shortening of directory parts, checked against the system's own answers for real files.
#include "executable_copies.h"
#include "platform/executable_path.h"
#include "support/process_run.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

const std::wstring extended_prefix = L"\\\\?\\";

/*! Runs `operation` ("resolve" or "shorten") on `path` in a probe, with a buffer of exactly
 *  `capacity` units followed by guard units that must stay untouched. */
ProcessResult run_path_operation(const std::wstring& operation, const std::wstring& path,
                                 size_t capacity) {
    return run_probe("path_operation", {operation, std::to_wstring(capacity), path});
}

std::string resolved_line(const std::wstring& text) {
    return "result=" + narrow(text) + "\n";
}

/*! A file with a long name in a directory with a long name, as most installed programs have. */
class LongNames : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(make_directories(long_directory));
        ASSERT_TRUE(write_file(long_file, "x"));
        if (short_path_of(long_directory) == long_directory)
            GTEST_SKIP() << "this volume gives no short names";
    }

    ScratchDirectory scratch;
    const std::wstring long_directory = scratch / L"Long Directory Name";
    const std::wstring long_file = long_directory + L"\\Long File Name.txt";
};

TEST_F(LongNames, ResolveGivesShortDirectoryAndFinalLastComponent) {
    const std::wstring short_directory = short_path_of(long_directory);
    const struct {
        std::wstring input;
        std::wstring expected;
    } cases[] = {
        {long_file, short_directory + L"\\Long File Name.txt"},
        {extended_prefix + long_file, short_directory + L"\\Long File Name.txt"},
        // The final path names the file in its long form whatever form it was opened by.
        {short_path_of(long_file), short_directory + L"\\Long File Name.txt"},
        // Not openable: no final path, the directory is still shortened and a prefix stays.
        {long_directory + L"\\missing.txt", short_directory + L"\\missing.txt"},
        {extended_prefix + long_directory + L"\\missing.txt",
         short_path_of(extended_prefix + long_directory) + L"\\missing.txt"},
        // A directory cannot be opened as a file: only its parent is shortened.
        {long_directory, short_path_of(scratch.path()) + L"\\Long Directory Name"},
    };
    for (const auto& c : cases) {
        std::vector<wchar_t> path(executable_path_capacity, L'\0');
        wcscpy(path.data(), c.input.c_str());
        resolve_final_path(path.data(), path.size());
        EXPECT_EQ(std::wstring(path.data()), c.expected) << narrow(c.input);
    }
}

TEST_F(LongNames, ShortenRewritesOnlyTheDirectoryPart) {
    const std::wstring short_directory = short_path_of(long_directory);
    ASSERT_TRUE(SetCurrentDirectoryW(scratch.path().c_str()));
    const std::wstring short_bare_name = short_path_of(L"Long Directory Name");
    ASSERT_NE(short_bare_name, L"Long Directory Name");
    const struct {
        std::wstring input;
        std::wstring expected;
    } cases[] = {
        {long_directory + L"\\Not There Yet.txt", short_directory + L"\\Not There Yet.txt"},
        {long_directory + L"\\", short_directory + L"\\"},
        {short_directory + L"\\x", short_directory + L"\\x"}, // already short
        {extended_prefix + long_directory + L"\\x",
         short_path_of(extended_prefix + long_directory) + L"\\x"},
        {scratch / L"No Such Directory\\f.txt", scratch / L"No Such Directory\\f.txt"},
        {L"\\f.txt", L"\\f.txt"},
        // Bare names, looked up in the current directory.
        {L"Long Directory Name", short_bare_name},
        {L"No Such Name", L"No Such Name"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        std::vector<wchar_t> path(executable_path_capacity, L'\0');
        wcscpy(path.data(), c.input.c_str());
        shorten_directory_part(path.data(), path.size());
        EXPECT_EQ(std::wstring(path.data()), c.expected) << narrow(c.input);
    }
    SetCurrentDirectoryW(directory_of(own_executable_path()).c_str());
}

TEST_F(LongNames, FinalPathFitsExactlyAndStopsOneUnitOver) {
    HANDLE file = CreateFileW(long_file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    wchar_t final_path[1024];
    const size_t final_length = GetFinalPathNameByHandleW(file, final_path, 1024, 0);
    CloseHandle(file);
    ASSERT_GT(final_length, long_file.size());

    const ProcessResult fits = run_path_operation(L"resolve", long_file, final_length + 1);
    EXPECT_EQ(fits.exit_code, 0u) << fits.err;
    EXPECT_EQ(fits.out, resolved_line(short_path_of(long_directory) + L"\\Long File Name.txt"));

    const ProcessResult over = run_path_operation(L"resolve", long_file, final_length);
    EXPECT_EQ(over.exit_code, 2u);
    EXPECT_EQ(over.err, "Error, limit exceeded: final path.\n");
    EXPECT_EQ(over.out, "");
}

// Directories whose short names are longer than their long names ("a b" has no valid short
// form of its own), so that a shortened path can outgrow the buffer it started in.
TEST(ShortenLimits, ShortFormAndJoinedTextMustFitTheCapacity) {
    ScratchDirectory scratch;
    const std::wstring directory = scratch / L"a b\\c d\\e f\\g h\\i j";
    ASSERT_TRUE(make_directories(directory));
    const std::wstring path = directory + L"\\k.txt"; // the last component need not exist
    const std::wstring short_directory = short_path_of(directory);
    const size_t short_length = short_directory.size();
    const size_t joined_length = short_length + 6;

    const struct {
        size_t capacity;
        bool fits;
    } cases[] = {
        {joined_length + 1, true}, // joined text and terminator fill the buffer exactly
        {joined_length, false},    // one unit over
        {short_length + 1, false}, // short form fits, the backslash does not
        {short_length, false},     // the short form itself does not fit
    };
    // The input must fit the smallest buffer it is given in: that needs short names longer
    // than the long ones, which not every volume gives.
    if (path.size() + 1 > short_length)
        GTEST_SKIP() << "short names on this volume are not long enough for these cases";
    for (const auto& c : cases) {
        const ProcessResult result = run_path_operation(L"shorten", path, c.capacity);
        if (c.fits) {
            EXPECT_EQ(result.exit_code, 0u) << result.err;
            EXPECT_EQ(result.out, resolved_line(short_directory + L"\\k.txt"));
        } else {
            EXPECT_EQ(result.exit_code, 2u) << "capacity " << c.capacity;
            EXPECT_EQ(result.err, "Error, limit exceeded: short path.\n");
        }
    }
}

TEST(PrefixRemoval, OnlyDriveAndUncFormsLoseTheirPrefix) {
    const struct {
        const wchar_t* input;
        const wchar_t* expected;
    } cases[] = {
        {L"\\\\?\\C:\\Apps\\tool.exe", L"C:\\Apps\\tool.exe"},
        {L"\\\\?\\c:", L"c:"},
        {L"\\\\?\\UNC\\server\\share\\tool.exe", L"\\\\server\\share\\tool.exe"},
        {L"\\\\?\\Volume{0b1c}\\tool.exe", L"\\\\?\\Volume{0b1c}\\tool.exe"},
        {L"\\\\?\\unc\\server\\share\\tool.exe", L"\\\\?\\unc\\server\\share\\tool.exe"},
        {L"\\\\?\\UNC", L"\\\\?\\UNC"},
        {L"\\\\?\\C", L"\\\\?\\C"},
        {L"\\\\?\\", L"\\\\?\\"},
        {L"\\\\.\\C:\\tool.exe", L"\\\\.\\C:\\tool.exe"},
        {L"C:\\tool.exe", L"C:\\tool.exe"},
    };
    for (const auto& c : cases) {
        wchar_t path[64];
        wcscpy(path, c.input);
        remove_extended_length_prefix(path);
        EXPECT_STREQ(path, c.expected) << narrow(c.input);
    }
}

/*! What a copy of this program reports for its own path when asked in `order`. */
struct OwnPathReport {
    std::string system;                 // GetModuleFileNameW's text
    std::vector<std::string> requested; // "form=text" per request, in order
    std::string out;
};

OwnPathReport ask_own_path(const std::wstring& executable, const std::vector<std::wstring>& order) {
    std::vector<std::wstring> arguments{L"--probe", L"own_path"};
    arguments.insert(arguments.end(), order.begin(), order.end());
    const ProcessResult result = run_process(executable, command_line_of(executable, arguments));
    OwnPathReport report;
    report.out = result.out + result.err;
    size_t start = 0;
    for (size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = result.out.substr(start, end - start);
        if (line.rfind("system=", 0) == 0)
            report.system = line.substr(7);
        else
            report.requested.push_back(line);
    }
    return report;
}

TEST_F(LongNames, EachFormIsTheSameWhateverTheOrderOfRequests) {
    const std::wstring copy = copy_own_executable(long_directory, L"Velkor Own Path.exe");
    ASSERT_FALSE(copy.empty());
    const std::string resolved = narrow(short_path_of(long_directory) + L"\\Velkor Own Path.exe");

    // Started by its long path and by the short form of its directory: the plain form is what
    // the system reports for the running module, the resolved form is the same for both.
    for (const std::wstring& started_as :
         {copy, short_path_of(long_directory) + L"\\" + file_name_of(copy)}) {
        const struct {
            std::vector<std::wstring> order;
        } cases[] = {
            {{L"plain"}}, {{L"resolved"}}, {{L"plain", L"resolved"}}, {{L"resolved", L"plain"}}};
        for (const auto& c : cases) {
            const OwnPathReport report = ask_own_path(started_as, c.order);
            ASSERT_EQ(report.requested.size(), c.order.size()) << report.out;
            ASSERT_FALSE(report.system.empty());
            for (size_t i = 0; i < c.order.size(); ++i) {
                const std::string expected = c.order[i] == L"plain"
                                                 ? "plain=" + report.system + " stable"
                                                 : "resolved=" + resolved + " stable";
                EXPECT_EQ(report.requested[i], expected) << narrow(started_as);
            }
        }
    }
}

TEST(DeepPaths, ResolveHandlesFilesBeyondHalfTheCapacity) {
    ScratchDirectory scratch;
    const std::wstring deep = make_deep_directory(scratch.path(), 2100);
    const std::wstring file = deep + L"\\Deep File Name.txt";
    ASSERT_TRUE(write_file(extended_prefix + file, "x"));
    std::vector<wchar_t> path(executable_path_capacity, L'\0');
    wcscpy(path.data(), file.c_str());
    resolve_final_path(path.data(), path.size());
    EXPECT_EQ(std::wstring(path.data()), short_path_of(deep) + L"\\Deep File Name.txt");
    remove_tree(extended_prefix + scratch.path());
}

TEST(DeepPaths, OwnPathOfAProgramInADeepDirectory) {
    if (running_under_wine())
        GTEST_SKIP() << "Wine's CreateProcessW cannot start a program from a path longer than "
                        "MAX_PATH (ERROR_INVALID_NAME, and a crash beyond 1024 units)";
    ScratchDirectory scratch;
    const std::wstring deep = make_deep_directory(scratch.path(), 2100);
    const std::wstring copy = copy_own_executable(deep, L"deep.exe");
    ASSERT_FALSE(copy.empty());
    const OwnPathReport report = ask_own_path(copy, {L"plain", L"resolved"});
    if (report.system.empty()) {
        remove_tree(extended_prefix + scratch.path());
        GTEST_SKIP() << "this system cannot start a program from a deep directory: " << report.out;
    }
    EXPECT_EQ(report.system, narrow(copy));
    ASSERT_EQ(report.requested.size(), 2u) << report.out;
    EXPECT_EQ(report.requested[0], "plain=" + narrow(copy) + " stable");
    EXPECT_EQ(report.requested[1], "resolved=" + narrow(short_path_of(deep)) + "\\deep.exe stable");
    remove_tree(extended_prefix + scratch.path());
}

} // namespace

// Prints each requested form of the own path, then whether asking again gives the same
// pointer and text ("stable"), then the system's own report of the module file name.
VELKOR_PROBE(own_path) {
    std::vector<const wchar_t*> first(argc);
    for (int i = 0; i < argc; ++i)
        first[i] = get_own_executable_path(wcscmp(argv[i], L"resolved") == 0);
    for (int i = 0; i < argc; ++i) {
        const bool resolved = wcscmp(argv[i], L"resolved") == 0;
        const std::wstring text = first[i];
        const wchar_t* again = get_own_executable_path(resolved);
        printf("%s=%s %s\n", resolved ? "resolved" : "plain", narrow(text).c_str(),
               again == first[i] && text == again ? "stable" : "moved");
    }
    printf("system=%s\n", narrow(own_executable_path()).c_str());
    fflush(stdout);
    return 0;
}

// "resolve"|"shorten" capacity path: runs the operation in a buffer of exactly `capacity`
// units followed by guard units, and prints the result.
VELKOR_PROBE(path_operation) {
    const size_t capacity = wcstoul(argv[1], nullptr, 10);
    constexpr size_t guard = 16;
    std::vector<wchar_t> buffer(capacity + guard, L'#');
    wcscpy(buffer.data(), argv[2]);
    if (wcscmp(argv[0], L"resolve") == 0)
        resolve_final_path(buffer.data(), capacity);
    else
        shorten_directory_part(buffer.data(), capacity);
    for (size_t i = capacity; i < capacity + guard; ++i)
        if (buffer[i] != L'#') printf("written past the capacity\n");
    printf("result=%s\n", narrow(buffer.data()).c_str());
    fflush(stdout);
    return 0;
}
