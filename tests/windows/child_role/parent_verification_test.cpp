// Role selection: which values of VELKOR_ONEFILE_PARENT, and which processes behind them,
// make a started copy of this program take the child role.
#include "child_role/parent_verification.h"
#include "executable_copies.h"
#include "support/process_run.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const std::string child_role = "child role\n";
const std::string parent_role = "parent role\n";

/*! The role that `executable`, started with VELKOR_ONEFILE_PARENT set to `value` (or unset),
 *  reports; anything else it printed comes back too. */
std::string role_with_parent_value(const std::wstring& executable,
                                   const std::optional<std::wstring>& value) {
    const ProcessResult result =
        run_process(executable, command_line_of(executable, {L"--probe", L"role"}),
                    {{L"VELKOR_ONEFILE_PARENT", value}});
    return result.out + result.err;
}

/*! The role that `child` reports when `parent` starts it with its own id in the variable. */
std::string role_under_parent(const std::wstring& parent, const std::wstring& child) {
    const ProcessResult result =
        run_process(parent, command_line_of(parent, {L"--probe", L"start_child", child}));
    return result.out + result.err;
}

// This test program is a genuine parent of the copies of itself that it starts: they run the
// same file. Each malformed value is built around its id, so that only the rule under test
// stands between the value and the child role.
TEST(ParentVerification, ValueMustBeAWholeDecimalNumberInRange) {
    const long long id = GetCurrentProcessId();
    const std::wstring decimal = std::to_wstring(id);
    wchar_t hexadecimal[16];
    swprintf(hexadecimal, 16, L"%llx", id);
    const struct {
        const char* what;
        std::optional<std::wstring> value;
        const std::string& role;
    } cases[] = {
        {"unset", std::nullopt, parent_role},
        {"empty", L"", parent_role},
        {"the parent's id", decimal, child_role},
        {"leading blanks", L"  " + decimal, child_role},
        {"leading tab", L"\t" + decimal, child_role},
        {"plus sign", L"+" + decimal, child_role},
        {"letters after the digits", decimal + L"ab", parent_role},
        {"hexadecimal", L"0x" + std::wstring(hexadecimal), parent_role},
        {"blank after the digits", decimal + L" ", parent_role},
        {"lone plus", L"+", parent_role},
        {"lone minus", L"-", parent_role},
        {"blanks only", L"   ", parent_role},
        {"2^31", L"2147483648", parent_role},
        {"-2^31 - 1", L"-2147483649", parent_role},
        // Out of range, but equal to the id in the low 32 bits.
        {"id + 2^32", std::to_wstring(id + 4294967296LL), parent_role},
        {"id - 2^32", std::to_wstring(id - 4294967296LL), parent_role},
        {"an id that cannot be opened", L"0", parent_role},
    };
    const std::wstring self = own_executable_path();
    for (const auto& c : cases)
        EXPECT_EQ(role_with_parent_value(self, c.value), c.role) << c.what;
}

TEST(ParentVerification, ProcessBehindTheIdMustRunTheSameFile) {
    ScratchDirectory scratch;
    const std::wstring other_file = copy_own_executable(scratch.path(), L"other.exe");
    ASSERT_FALSE(other_file.empty());
    WaitingProcess other(other_file);              // a copy of this program in another place
    WaitingProcess sibling(own_executable_path()); // this very file, but not the parent
    ASSERT_TRUE(other.wait_until_readable());
    ASSERT_TRUE(sibling.wait_until_readable());
    DWORD ended_id = 0;
    {
        WaitingProcess ended(own_executable_path());
        ASSERT_TRUE(ended.wait_until_readable());
        ended_id = ended.id();
    }

    const struct {
        const char* what;
        DWORD id;
        const std::string& role;
    } cases[] = {
        {"a live process running another file", other.id(), parent_role},
        {"a live process running the same file", sibling.id(), child_role},
        {"a process that has ended", ended_id, parent_role},
    };
    for (const auto& c : cases)
        EXPECT_EQ(role_with_parent_value(own_executable_path(), std::to_wstring(c.id)), c.role)
            << c.what;
}

// A process is never its own parent, whatever file it runs.
TEST(ParentVerification, TheOwnIdGivesTheParentRole) {
    const ProcessResult result = run_probe("role_with_own_id");
    EXPECT_EQ(result.out + result.err, parent_role);
}

TEST(ParentVerification, SameFileReachedThroughDifferentPaths) {
    ScratchDirectory scratch;
    const std::wstring directory = scratch / L"Long Directory Name Of The Parent";
    const std::wstring parent = copy_own_executable(directory, L"velkor parent.exe");
    ASSERT_FALSE(parent.empty());
    const std::wstring short_directory = short_path_of(directory);
    if (short_directory == directory) GTEST_SKIP() << "this volume gives no short names";

    const struct {
        const char* what;
        std::wstring child;
        const std::string& role;
    } cases[] = {
        {"the parent's own path", parent, child_role},
        {"the short form of its directory", short_directory + L"\\velkor parent.exe", child_role},
        {"the short form of the whole path", short_path_of(parent), child_role},
        {"the same program in another place", own_executable_path(), parent_role},
    };
    for (const auto& c : cases)
        EXPECT_EQ(role_under_parent(parent, c.child), c.role) << c.what;
}

// A parent in a directory deeper than 2047 units: its path must be read whole to compare
// equal with the child's.
TEST(ParentVerification, ParentInADeepDirectory) {
    if (running_under_wine())
        GTEST_SKIP() << "Wine's CreateProcessW cannot start a program from a path longer than "
                        "MAX_PATH (ERROR_INVALID_NAME, and a crash beyond 1024 units)";
    ScratchDirectory scratch;
    const std::wstring parent =
        copy_own_executable(make_deep_directory(scratch.path(), 2100), L"deep parent.exe");
    ASSERT_FALSE(parent.empty());
    ASSERT_GT(parent.size(), 2047u);
    const std::string role = role_under_parent(parent, parent);
    remove_tree(L"\\\\?\\" + scratch.path());
    if (role.rfind("test harness: CreateProcessW failed", 0) == 0)
        GTEST_SKIP() << "this system cannot start a program from a deep directory: " << role;
    EXPECT_EQ(role, child_role);
}

} // namespace

VELKOR_PROBE(role) {
    printf("%s", verify_parent() ? child_role.c_str() : parent_role.c_str());
    fflush(stdout);
    return 0;
}

VELKOR_PROBE(role_with_own_id) {
    SetEnvironmentVariableW(L"VELKOR_ONEFILE_PARENT",
                            std::to_wstring(GetCurrentProcessId()).c_str());
    printf("%s", verify_parent() ? child_role.c_str() : parent_role.c_str());
    fflush(stdout);
    return 0;
}

// Starts argv[0] as a child that reports its role, with this process's id as its parent.
VELKOR_PROBE(start_child) {
    const std::wstring child = argv[0];
    const ProcessResult result =
        run_process(child, command_line_of(child, {L"--probe", L"role"}),
                    {{L"VELKOR_ONEFILE_PARENT", std::to_wstring(GetCurrentProcessId())}});
    printf("%s%s", result.out.c_str(), result.err.c_str());
    fflush(stdout);
    return static_cast<int>(result.exit_code);
}
