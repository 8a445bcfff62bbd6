/*
 * Helpers for starting a packed exe and checking what reporter.dll printed. launch builds a quoted
 * command line and passes it to run_process, with TEMP and TMP overrides added. parse_report turns
 * the captured output into a Report. The fixture table, expected_file_line and chain_cases supply
 * the values a test compares that Report against. None of the functions keep state, and both
 * tables are constant.
 */
#include "chain_report.h"

#include <cstdio>

std::wstring beside_this_test(const std::wstring& name) {
    const std::wstring self = own_executable_path();
    // Keeps everything up to and including the last backslash, so C:\t\x.exe with app.exe gives
    // C:\t\app.exe. With no backslash, npos plus one wraps to 0 and only the name comes back.
    return self.substr(0, self.rfind(L'\\') + 1) + name;
}

namespace {

/*! Undoes the reporter's escapes: \\ for a backslash, \n and \r for line breaks. */
std::string unescape(const std::string& value) {
    std::string text;
    for (size_t index = 0; index < value.size(); ++index) {
        // A backslash as the last character has nothing to escape and is copied as it is. Any
        // other escaped character, a second backslash included, stands for itself.
        if (value[index] == '\\' && index + 1 < value.size()) {
            const char next = value[++index];
            text += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            text += value[index];
        }
    }
    return text;
}

} // namespace

Report parse_report(const std::string& out) {
    Report report;
    size_t start = 0;
    // Splits on '\n'. A last line without one still counts, a trailing '\n' adds no empty line,
    // and an empty line has an empty key that matches nothing.
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        // A line without a space is all key, with an empty value.
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value =
            unescape(space == std::string::npos ? "" : line.substr(space + 1));
        if (key == "arg") report.arguments.push_back(value);
        if (key == "library") report.library = value;
        if (key == "module") report.module = value;
        // std::stoul throws when a pid line holds no number, so the parse fails there rather than
        // storing 0.
        if (key == "own_pid") report.own_pid = std::stoul(value);
        if (key == "parent_pid") report.parent_pid = std::stoul(value);
        if (key == "file") report.files.push_back(value);
        if (key == "directory") report.directories.push_back(value);
        if (key == "env") {
            const size_t equals = value.find('=');
            // Splits at the first '=', so a value may itself contain '='. With no '=', npos plus
            // one wraps to 0 and the whole text becomes both name and value. A repeated name keeps
            // its last value.
            report.variables[value.substr(0, equals)] = value.substr(equals + 1);
        }
    }
    return report;
}

ProcessResult launch(const std::wstring& exe, const std::vector<std::wstring>& arguments,
                     const std::wstring& temp, EnvironmentChanges changes,
                     const std::wstring& argument0) {
    // These are appended after the caller's own changes. changes is a copy, so the caller's list
    // stays as it was.
    changes.push_back({L"TEMP", temp});
    changes.push_back({L"TMP", temp});
    // An empty argument0 puts the exe path in argument 0. Each argument is quoted on its own and
    // joined with single spaces.
    std::wstring line = quote_for_test(argument0.empty() ? exe : argument0);
    for (const auto& argument : arguments)
        line += L" " + quote_for_test(argument);
    return run_process(exe, line, changes);
}

const FixtureFile fixture_files[8] = {
    {"chunk_plus_one.bin", 32769, 2},
    {"empty.bin", 0, 1},
    {"emoji \xF0\x9F\x98\x80.bin", 30, 8},
    {"megabyte.bin", 1048576, 3},
    {"name with spaces\\file with spaces.bin", 10, 6},
    {"nested\\deeper\\deepest\\leaf.bin", 100, 4},
    {"nested\\side.bin", 32768, 5},
    {"\xC3\xBCn\xC3\xAF"
     "c\xC3\xB8"
     "d\xC3\xA9\\\xE6\x97\xA5\xE6\x9C\xAC.bin",
     20, 7},
};

std::string expected_file_line(const FixtureFile& file) {
    uint64_t hash = 1469598103934665603ull;
    for (uint64_t i = 0; i < file.size; ++i)
        hash = (hash ^ (((i * 2654435761ull + file.seed) >> 13) & 255)) * 1099511628211ull;
    char line[512];
    // Gives name|decimal size|hash as 16 hex digits|before-child, the same shape as the reporter's
    // file line.
    snprintf(line, sizeof line, "%s|%llu|%016llx|before-child", file.name,
             (unsigned long long)file.size, (unsigned long long)hash);
    return line;
}

bool all_of_class(const std::string& text, const char* allowed) {
    // True when every character of text is in allowed, and so also true for empty text.
    return text.find_first_not_of(allowed) == std::string::npos;
}

// Each case lists the arguments passed, the ones expected after argument 0, and the status. The
// last case asks for 2147483651, which is 0x80000003, so bit 31 is set.
const ChainCase chain_cases[4] = {
    {"status 0", {L"status=0"}, {L"status=0"}, 0},
    {"empty arguments dropped", {L"", L"status=1", L""}, {L"status=1"}, 1},
    {"hostile arguments",
     {L"status=7", L"two words", L"*.txt", L"quo\"te", L"back\\slash\\", L"end \\\\",
      L"tab\tand\nnewline", L"\u00fcn\u00ef \U0001F600"},
     {L"status=7", L"two words", L"*.txt", L"quo\"te", L"back\\slash\\", L"end \\\\",
      L"tab\tand\nnewline", L"\u00fcn\u00ef \U0001F600"},
     7},
    {"bit 31 of the status", {L"status=2147483651"}, {L"status=2147483651"}, 0x80000003u},
};
