// Directory creation for unpacked entries: the walk up to a known or existing ancestor, the
// top-down creation, the known-directory list and its exact comparison.
#include "launcher/directory_creation.h"
#include "naming/template_expansion.h"
#include "support/process_run.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

/*! The entries that the known-directory list gained from index `first` on. */
std::vector<std::wstring> listed_since(int first) {
    std::vector<std::wstring> listed;
    for (int index = first; index < known_directory_count(); ++index)
        listed.push_back(known_directory(index));
    return listed;
}

/*! Seeds the list (first call) and returns its current length. */
int list_length_after_seeding() {
    ensure_directory(L"Q:");
    return known_directory_count();
}

TEST(DirectoryCreation, TheHomeDirectorySeedsTheList) {
    list_length_after_seeding();
    wchar_t home[4096];
    ASSERT_TRUE(expand_template(home, L"{HOME}", 4096));
    ASSERT_GE(known_directory_count(), 1);
    EXPECT_STREQ(known_directory(0), home);
}

TEST(DirectoryCreation, MissingAncestorsAreCreatedOnceTopDown) {
    ScratchDirectory scratch;
    const std::wstring d = scratch / L"D";
    const int before = list_length_after_seeding();

    ensure_parent_directories((d + L"\\a\\b\\c").c_str());
    EXPECT_EQ(listed_since(before), (std::vector<std::wstring>{d, d + L"\\a", d + L"\\a\\b"}));
    EXPECT_TRUE(is_directory(d + L"\\a\\b"));

    // A further file in D\a\b finds it listed and asks the system for nothing: a directory
    // removed behind the list's back is not created again.
    RemoveDirectoryW((d + L"\\a\\b").c_str());
    ensure_parent_directories((d + L"\\a\\b\\d").c_str());
    EXPECT_EQ(known_directory_count(), before + 3);
    EXPECT_FALSE(path_exists(d + L"\\a\\b"));
}

TEST(DirectoryCreation, AnExistingAncestorStopsTheWalk) {
    ScratchDirectory scratch;
    ASSERT_TRUE(make_directories(scratch / L"x\\y"));
    const int before = list_length_after_seeding();
    ensure_parent_directories((scratch / L"x\\y\\z\\w\\file").c_str());
    // x\y\z\w fails, x\y\z is created, then x\y\z\w. The walk never reached x\y, which
    // would have been listed as existing had it been asked for.
    EXPECT_EQ(listed_since(before),
              (std::vector<std::wstring>{scratch / L"x\\y\\z", scratch / L"x\\y\\z\\w"}));
}

struct EnsureCase {
    const char* what;
    std::wstring path;
    bool result;
    bool listed;
};

TEST(DirectoryCreation, EnsureDirectoryDecidesByListDriveAndSystem) {
    ScratchDirectory scratch;
    ASSERT_TRUE(make_directories(scratch / L"Mixed"));
    ASSERT_TRUE(write_file(scratch / L"plain-file", "x"));
    const EnsureCase cases[] = {
        // A bare drive counts as existing without a system call, even one that is not there.
        {"bare drive", L"Q:", true, false},
        {"new directory", scratch / L"new", true, true},
        {"existing directory", scratch / L"Mixed", true, true},
        // Exact comparison: another spelling is not found in the list; the system then
        // reports that it exists, and that spelling is listed too.
        {"other letter case", scratch / L"MIXED", true, true},
        {"missing parent", scratch / L"none\\child", false, false},
        // The system's "already exists" counts as success, whatever the path names.
        {"existing file", scratch / L"plain-file", true, true},
    };
    for (const auto& c : cases) {
        const int before = list_length_after_seeding();
        EXPECT_EQ(ensure_directory(c.path.c_str()), c.result) << c.what;
        EXPECT_EQ(known_directory_count(), before + (c.listed ? 1 : 0)) << c.what;
        if (c.listed) EXPECT_EQ(std::wstring(known_directory(before)), c.path) << c.what;
        // A second call finds a listed path without adding it again.
        if (c.listed) ensure_directory(c.path.c_str());
        EXPECT_EQ(known_directory_count(), before + (c.listed ? 1 : 0)) << c.what;
    }
}

TEST(DirectoryCreation, ABareDriveParentNeedsNoCreation) {
    const int before = list_length_after_seeding();
    ensure_parent_directories(L"Q:\\file");
    EXPECT_EQ(known_directory_count(), before);
}

// 512 one-letter components joined by backslashes: a 1023-unit entry name. Run on a thread
// with a 256 KiB stack: a walk that took a 4096-unit buffer per level would need some 4 MB.
constexpr size_t deep_components = 512;

std::wstring deep_name() {
    std::wstring name = L"a";
    for (size_t index = 1; index < deep_components; ++index)
        name += L"\\a";
    return name;
}

/*! Ends the probe at once with the overflow's code instead of waiting for a debugger. */
LONG CALLBACK end_on_stack_overflow(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
        TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
    return EXCEPTION_CONTINUE_SEARCH;
}

VELKOR_PROBE(deep_parent_walk) {
    AddVectoredExceptionHandler(1, end_on_stack_overflow);
    static std::wstring target;
    target = std::wstring(argv[0]) + L"\\" + deep_name();
    const HANDLE thread = CreateThread(
        nullptr, 256 * 1024,
        [](void*) -> DWORD {
            ensure_parent_directories(target.c_str());
            return 0;
        },
        nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD status = 1;
    GetExitCodeThread(thread, &status);
    for (int index = 1; index < known_directory_count(); ++index)
        printf("%s\n", narrow(known_directory(index)).c_str());
    return int(status);
}

TEST(DirectoryCreation, ADeepNameNeedsNoStackPerLevel) {
    ScratchDirectory scratch;
    const std::wstring root = scratch / L"deep";
    const ProcessResult run = run_probe("deep_parent_walk", {root});
    ASSERT_EQ(run.exit_code, 0u) << run.err;

    std::string expected;
    std::wstring level = root;
    expected += narrow(level) + "\n";
    for (size_t index = 1; index < deep_components; ++index) {
        level += L"\\a";
        expected += narrow(level) + "\n";
    }
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(is_directory(level));
    remove_tree(root);
}

} // namespace
