/*
 * Support code shared by the end-to-end launch tests. It starts packed applications as child
 * processes, parses the reporter's key-value output into a Report, and computes the file lines
 * expected for the fixture tree and for reporter.dll. frame_offset finds the compressed frame
 * inside a packed exe by walking its PE section table. NamedEvent and ChildTempFolder are RAII
 * holders for a named event and for this process's TEMP and TMP. The only shared mutable state is
 * event_counter, which keeps event names unique within this process.
 */
#include "chain_support.h"

#include "support/scratch_directory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

/*! Undoes the reporter's escapes: \\ for a backslash, \n and \r for line breaks. */
std::string unescape(const std::string& value) {
    std::string text;
    for (size_t index = 0; index < value.size(); ++index) {
        if (value[index] == '\\' && index + 1 < value.size()) {
            const char next = value[++index];
            // A lone trailing backslash is kept. After a backslash, n and r become line breaks and
            // every other character stands for itself, so a double backslash gives one backslash.
            text += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            text += value[index];
        }
    }
    return text;
}

/*! The reporter's "file" line for `bytes` under `name`: size and FNV-1a 64 of the content. */
std::string file_line(const std::string& name, const std::string& bytes) {
    uint64_t hash = 1469598103934665603ull;
    // Each byte is mixed in as unsigned char, so bytes above 127 hash the same whether char is
    // signed or not.
    for (const unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    char line[512];
    // The line the reporter's output is compared with: name, decimal size, the hash as 16 hex
    // digits, then before-child.
    snprintf(line, sizeof line, "%s|%llu|%016llx|before-child", name.c_str(),
             (unsigned long long)bytes.size(), (unsigned long long)hash);
    return line;
}

// Shared by every NamedEvent so that names made in one process never repeat. It is atomic so
// events built at the same time cannot get the same number.
std::atomic<unsigned> event_counter{0};

} // namespace

std::wstring beside_this_test(const std::wstring& name) {
    const std::wstring self = own_executable_path();
    // Keeps the path up to its last backslash. With no backslash, npos plus one wraps to 0 and the
    // result is just name.
    return self.substr(0, self.rfind(L'\\') + 1) + name;
}

std::string Report::variable(const std::string& name) const {
    const auto found = variables.find(name);
    // An absent name gives the text (not reported), which shows up in a failed comparison instead
    // of quietly matching an empty value.
    return found == variables.end() ? "(not reported)" : found->second;
}

Report parse_report(const std::string& out) {
    Report report;
    size_t start = 0;
    // A last line without '\n' still counts, and a trailing '\n' adds no empty line. An empty
    // line, or a line without a space, gets an empty value.
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value =
            unescape(space == std::string::npos ? "" : line.substr(space + 1));
        if (key == "arg") report.arguments.push_back(value);
        if (key == "library") report.library = value;
        if (key == "module") report.module = value;
        if (key == "current") report.current = value;
        if (key == "beside") report.beside = value;
        if (key == "own_pid") report.own_pid = std::stoul(value);
        if (key == "parent_pid") report.parent_pid = std::stoul(value);
        if (key == "file") report.files.push_back(value);
        if (key == "directory") report.directories.push_back(value);
        if (key == "env") {
            const size_t equals = value.find('=');
            // Splits at the first '=', so a value may contain '='. With no '=', npos plus one
            // wraps to 0 and the whole text is both name and value. A repeated name keeps its last
            // value.
            report.variables[value.substr(0, equals)] = value.substr(equals + 1);
        }
    }
    return report;
}

ProcessResult launch(const std::wstring& exe, const std::vector<std::wstring>& arguments,
                     const std::wstring& temp, EnvironmentChanges changes,
                     const std::wstring& argument0, const BeforeStart& before_start) {
    changes.push_back({L"TEMP", temp});
    changes.push_back({L"TMP", temp});
    // TEMP and TMP follow the caller's changes in the list. An empty argument0 puts the exe path
    // in argument 0, and each argument is quoted separately.
    std::wstring line = quote_for_test(argument0.empty() ? exe : argument0);
    for (const auto& argument : arguments)
        line += L" " + quote_for_test(argument);
    return run_process(exe, line, changes, before_start);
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
    // Builds the whole file in memory, so megabyte.bin allocates 1048576 bytes. It shares
    // file_line with reporter_file_line so both kinds of line are formatted alike.
    std::string bytes(file.size, '\0');
    for (uint64_t i = 0; i < file.size; ++i)
        bytes[i] = static_cast<char>(((i * 2654435761ull + file.seed) >> 13) & 255);
    return file_line(file.name, bytes);
}

std::string reporter_file_line() {
    // Hashes the chain_reporter.dll built beside the test but labels the line reporter.dll, the
    // name it has in the applications' tree.
    return file_line("reporter.dll", read_file(beside_this_test(L"chain_reporter.dll")));
}

std::vector<std::string> expected_tree_lines() {
    std::vector<std::string> lines{reporter_file_line()};
    for (const auto& file : fixture_files)
        lines.push_back(expected_file_line(file));
    // Nine lines, one for reporter.dll and eight for the fixtures. They are sorted so a test can
    // compare them with sorted(report.files) whatever order the reporter listed the files in.
    return sorted(lines);
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    // lines is taken by value, so the caller's vector keeps its order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool all_of_class(const std::string& text, const char* allowed) {
    return text.find_first_not_of(allowed) == std::string::npos;
}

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

// The name joins the process id and the next counter value, for example velkor-test-4242-0 and
// then velkor-test-4242-1. The event is manual-reset and starts unsignalled, so after set() every
// wait succeeds until it is closed.
NamedEvent::NamedEvent()
    : name_(L"velkor-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(event_counter++)),
      handle_(CreateEventW(nullptr, TRUE, FALSE, name_.c_str())) {}

NamedEvent::~NamedEvent() {
    CloseHandle(handle_);
}

/*! Little-endian, with 0 for bytes past the end. */
uint32_t u32_at(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // Walks from the fourth byte down to the first, shifting each one in below the others. Bytes
    // 01 02 03 04 give 0x04030201, and any byte past the end counts as 0.
    for (size_t index = 4; index-- > 0;)
        value =
            value << 8 |
            (offset + index < bytes.size() ? static_cast<unsigned char>(bytes[offset + index]) : 0);
    return value;
}

/*! The file offset of the zstd frame in a packed exe: the .qxj section holds the block's
 *  length (u64) at its offset 0 and the block at offset 8; the block is "QXJ", then the frame.
 *  0 when the exe has no such section. */
size_t frame_offset(const std::string& exe) {
    // Shorter than the DOS header through its PE-offset field at 0x3C means there is no PE header
    // to look up.
    if (exe.size() < 0x40) return 0;
    const size_t pe = u32_at(exe, 0x3C);
    if (exe.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
    // NumberOfSections is 16 bits at offset 6 of the COFF header and SizeOfOptionalHeader is 16
    // bits at offset 20. The mask drops the two extra bytes that u32_at also reads.
    const size_t sections = u32_at(exe, pe + 6) & 0xFFFF;
    const size_t optional_size = u32_at(exe, pe + 20) & 0xFFFF;
    // The section table follows the 4-byte signature, the 20-byte COFF header and the optional
    // header, and each section entry is 40 bytes long.
    const size_t table = pe + 24 + optional_size;
    for (size_t index = 0; index < sections; ++index) {
        const size_t header = table + 40 * index;
        // Comparing five bytes includes the terminating NUL, so only a section named exactly .qxj
        // matches and a longer name is skipped.
        if (exe.compare(header, 5, std::string(".qxj\0", 5)) != 0) continue;
        const size_t block = u32_at(exe, header + 20) + 8; // PointerToRawData, then the length
        // The first .qxj section decides the result. A block without the QXJ mark gives 0, and
        // later sections are not tried.
        return exe.compare(block, 3, "QXJ") == 0 ? block + 3 : 0;
    }
    return 0;
}

namespace {

std::optional<std::wstring> variable_value(const wchar_t* name) {
    wchar_t value[32768];
    // A return of 0 (not set) or a length of at least 32768 (value too long for the buffer) both
    // give nullopt.
    const DWORD length = GetEnvironmentVariableW(name, value, 32768);
    if (length == 0 || length >= 32768) return std::nullopt;
    return std::wstring(value, length);
}

} // namespace

ChildTempFolder::ChildTempFolder(const std::wstring& folder)
    : temp_(variable_value(L"TEMP")), tmp_(variable_value(L"TMP")) {
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
    SetEnvironmentVariableW(L"TMP", folder.c_str());
}

ChildTempFolder::~ChildTempFolder() {
    // A variable that was unset before gets nullptr, which removes it again instead of leaving
    // folder or an empty value behind.
    SetEnvironmentVariableW(L"TEMP", temp_ ? temp_->c_str() : nullptr);
    SetEnvironmentVariableW(L"TMP", tmp_ ? tmp_->c_str() : nullptr);
}
