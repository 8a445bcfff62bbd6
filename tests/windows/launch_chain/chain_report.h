/*! What the end-to-end tests share: starting a packed exe with a TEMP of the test's own, and
 *  reading what reporter.dll printed about its arguments, variables and files. */
#pragma once

#include "support/process_run.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

/*! A file beside the running test program. */
std::wstring beside_this_test(const std::wstring& name);

/*! What reporter.dll printed, one "key value" line each. */
struct Report {
    std::vector<std::string> arguments;
    std::string library, module;
    unsigned long own_pid = 0, parent_pid = 0;
    std::map<std::string, std::string> variables;
    std::vector<std::string> files, directories;

    std::string directory() const { return library.substr(0, library.rfind('\\')); }
    std::string variable(const std::string& name) const {
        const auto found = variables.find(name);
        return found == variables.end() ? "(not reported)" : found->second;
    }
};

Report parse_report(const std::string& out);

/*! Starts `exe` with TEMP and TMP pointing at `temp` (set on this side: Wine would otherwise
 *  take them from its registry). `arguments` follow argument 0 (`argument0`, or the path). */
ProcessResult launch(const std::wstring& exe, const std::vector<std::wstring>& arguments,
                     const std::wstring& temp, EnvironmentChanges changes = {},
                     const std::wstring& argument0 = L"");

// The fixture tree of generate_fixture.pl: byte i of a file with seed s is
// ((i * 2654435761 + s) >> 13) & 255.
struct FixtureFile {
    const char* name;
    uint64_t size;
    uint64_t seed;
};

extern const FixtureFile fixture_files[8];

/*! The reporter's "file" line for a fixture file written before the application started. */
std::string expected_file_line(const FixtureFile& file);

bool all_of_class(const std::string& text, const char* allowed);

/*! Arguments after argument 0, what run_code sees after argument 0, and the status asked for:
 *  empty arguments dropped, and arguments that need quoting or could be expanded. */
struct ChainCase {
    const char* what;
    std::vector<std::wstring> arguments;
    std::vector<std::wstring> seen_after_argument0;
    DWORD status;
};

extern const ChainCase chain_cases[4];
