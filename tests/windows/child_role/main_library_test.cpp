// Loading the main library: where its dependencies are looked for, and what run_code gets.
#include "child_role/main_library.h"
#include "executable_copies.h"
#include "support/process_run.h"
#include "support/scratch_directory.h"
#include "test_libraries/dependency_answer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const std::wstring main_library_name = L"velkor_test_main_library.dll";
const std::wstring dependency_name = L"velkor_test_dependency.dll";

/*! Copies a library built beside this test program into `directory`. */
bool place_library(const std::wstring& name, const std::wstring& directory) {
    const std::wstring built = directory_of(own_executable_path()) + L"\\test_libraries\\" + name;
    return make_directories(directory) &&
           CopyFileW(built.c_str(), (directory + L"\\" + name).c_str(), FALSE);
}

std::wstring current_path_variable() {
    wchar_t value[32768] = L"";
    GetEnvironmentVariableW(L"PATH", value, 32768);
    return value;
}

// Every case puts the main library in "app\bin" below a scratch directory and its dependency
// somewhere else; the extraction directory is "app".
struct SearchCase {
    const char* where;
    const wchar_t* dependency_directory; // relative to the scratch directory
    const wchar_t* current_directory;    // relative, or empty for the test program's own
    const wchar_t* path_directory;       // relative, added in front of PATH, or empty
    bool loads;
    const wchar_t* status; // what run_code returns: its last argument
};

const SearchCase search_cases[] = {
    {"beside the main library", L"app\\bin", L"", L"", true, L"7"},
    {"in the extraction directory", L"app", L"", L"", true, L"2147483649"}, // bit 31 set
    {"in the current directory only", L"elsewhere", L"elsewhere", L"", false, L"0"},
    {"on PATH only", L"elsewhere", L"", L"elsewhere", false, L"0"},
};

TEST(MainLibraryStart, DependenciesComeFromTheLibraryAndExtractionDirectoriesOnly) {
    for (const auto& c : search_cases) {
        ScratchDirectory scratch;
        const std::wstring extraction = scratch / L"app";
        const std::wstring library = extraction + L"\\bin\\" + main_library_name;
        ASSERT_TRUE(place_library(main_library_name, extraction + L"\\bin"));
        ASSERT_TRUE(place_library(dependency_name, scratch / c.dependency_directory));

        EnvironmentChanges environment;
        if (*c.path_directory != 0)
            environment.push_back(
                {L"PATH", scratch / c.path_directory + L";" + current_path_variable()});
        const std::wstring current =
            *c.current_directory != 0 ? scratch / c.current_directory : L"";
        const ProcessResult result = run_probe(
            "start_main_library", {current, library, extraction, L"first", L"two words", c.status},
            environment);

        if (c.loads) {
            EXPECT_EQ(result.err, "") << c.where;
            EXPECT_EQ(result.out,
                      "count=3\nargument=first\nargument=two words\nargument=" + narrow(c.status) +
                          "\npath=" + narrow(library) + "\nloaded from=" + narrow(library) +
                          "\ndependency=" + std::to_string(DEPENDENCY_ANSWER) + "\n")
                << c.where;
            EXPECT_EQ(result.exit_code, wcstoul(c.status, nullptr, 10)) << c.where;
        } else {
            EXPECT_EQ(result.out, "") << c.where;
            EXPECT_EQ(result.err.rfind("Error, load DLL. ([Error 126] ", 0), 0u)
                << c.where << ": " << result.err;
            EXPECT_EQ(result.exit_code, 2u) << c.where;
        }
    }
}

} // namespace

// current-directory main-library extraction-directory arguments...: starts the main library
// with the remaining arguments as its argument vector.
VELKOR_PROBE(start_main_library) {
    if (*argv[0] != 0) SetCurrentDirectoryW(argv[0]);
    return start_main_library(argc - 3, argv + 3, argv[1], argv[2]);
}
