// Building the child's command line: the quoting table, a round trip through the system's own
// splitter, and the 32767-unit limit.
#include "launcher/child_command_line.h"
#include "support/process_run.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring built_from(std::vector<std::wstring> elements) {
    std::vector<wchar_t*> array;
    for (auto& element : elements)
        array.push_back(element.data());
    build_child_command_line(array.data(), int(array.size()));
    return child_command_line.data();
}

std::vector<std::wstring> split_by_system(const std::wstring& command_line) {
    int count = 0;
    wchar_t** const parts = CommandLineToArgvW(command_line.c_str(), &count);
    std::vector<std::wstring> result(parts, parts + count);
    LocalFree(parts);
    return result;
}

struct QuotingCase {
    const wchar_t* element;
    const wchar_t* appended;
};

const QuotingCase quoting_cases[] = {
    {L"xy", L"xy"},
    {L"x\\y", L"x\\y"},
    {L"C:\\d\\", L"C:\\d\\"}, // nothing special: the trailing backslash stays single
    {L"", L""},
    {L"x y", L"\"x y\""},
    {L"x\ty", L"\"x\ty\""},
    {L"x\\y z", L"\"x\\y z\""},
    {L"x\\\"y", L"\"x\\\\\\\"y\""},
    {L"x y\\\\", L"\"x y\\\\\\\\\""},
    {L"\"", L"\"\\\"\""},
    {L"\\\\\"", L"\"\\\\\\\\\\\"\""},
    {L"x\ny", L"\"x\ny\""},
    {L"x\vy", L"\"x\vy\""},
};

TEST(ChildCommandLine, QuotesEachElementByTheSplitterRules) {
    for (const auto& c : quoting_cases)
        EXPECT_EQ(built_from({c.element}), std::wstring(c.appended)) << narrow(c.element);
}

struct LineCase {
    std::vector<std::wstring> elements;
    const wchar_t* line;
    size_t arguments_seen;
};

const LineCase line_cases[] = {
    // An empty argument leaves only its separating space and disappears for the child.
    {{L"C:\\Apps\\tool.exe", L"one", L"", L"two words"},
     L"C:\\Apps\\tool.exe one  \"two words\"",
     3},
    {{L"C:\\Program Files\\tool.exe", L"a"}, L"\"C:\\Program Files\\tool.exe\" a", 2},
    {{L"C:\\tool.exe", L"", L""}, L"C:\\tool.exe  ", 1},
    {{L"C:\\tool.exe", L"end\\ with space\\"}, L"C:\\tool.exe \"end\\ with space\\\\\"", 2},
};

TEST(ChildCommandLine, JoinsElementsWithOneSpaceEach) {
    for (const auto& c : line_cases) {
        const std::wstring line = built_from(c.elements);
        EXPECT_EQ(line, std::wstring(c.line));
        EXPECT_EQ(split_by_system(line).size(), c.arguments_seen) << narrow(line);
    }
}

TEST(ChildCommandLine, HostileArgumentsSurviveTheSystemSplitter) {
    const std::vector<std::wstring> hostile = {
        L"a\"b",
        L"\\\"",
        L"a\\\\\\\"b",
        L"trailing\\",
        L"sp ace\\",
        L"sp ace\\\\",
        L"\\\\\\\\",
        L"tab\there",
        L"new\nline",
        L"vt\vx",
        L"\"",
        L"\"\"",
        L" ",
        L"\\\\server\\share\\",
        L"a\\\\b c",
        L"*.txt",
        L"\u00fcn\u00efc\u00f8d\u00e9 \u65e5\u672c \U0001F600",
        L"\"quoted\\\" inside\"",
        L"mid\\\"dle and end\\",
    };
    std::vector<std::wstring> elements = {L"C:\\Apps\\tool.exe"};
    elements.insert(elements.end(), hostile.begin(), hostile.end());
    const std::vector<std::wstring> seen = split_by_system(built_from(elements));
    EXPECT_EQ(seen, elements);
}

// Argument 0 "x" and one element, so that the text is exactly `size` units long:
//  plain       : x, a space, `size` - 2 units y;
//  backslashes : x, a space, then "a " and n backslashes that quoting doubles, so the text is
//                6 + 2n units while the element itself is only n + 2.
std::vector<std::wstring> line_of_kind(const std::wstring& kind, size_t size) {
    if (kind == L"plain") return {L"x", std::wstring(size - 2, L'y')};
    return {L"x", L"a " + std::wstring((size - 6) / 2, L'\\')};
}

TEST(ChildCommandLine, AcceptsExactly32767UnitsOfText) {
    EXPECT_EQ(built_from(line_of_kind(L"plain", 32767)).size(), 32767u);
    EXPECT_EQ(built_from(line_of_kind(L"backslashes", 32766)).size(), 32766u);
}

VELKOR_PROBE(build_line) {
    const std::wstring line = built_from(line_of_kind(argv[0], std::stoul(argv[1])));
    printf("%zu\n", line.size());
    return 0;
}

struct LimitCase {
    const wchar_t* kind;
    const wchar_t* size;
    bool fits;
};

const LimitCase limit_cases[] = {
    {L"plain", L"32767", true},
    {L"plain", L"32768", false},
    {L"backslashes", L"32766", true},
    {L"backslashes", L"32768", false}, // overflows while the doubled backslashes are written
};

TEST(ChildCommandLine, OneUnitMoreThanTheBufferIsALimitStop) {
    for (const auto& c : limit_cases) {
        const ProcessResult run = run_probe("build_line", {c.kind, c.size});
        if (c.fits) {
            EXPECT_EQ(run.exit_code, 0u) << run.err;
            EXPECT_EQ(run.out, narrow(c.size) + "\n");
        } else {
            EXPECT_EQ(run.exit_code, 2u) << narrow(c.kind);
            EXPECT_EQ(run.err, "Error, limit exceeded: child command line.\n");
            EXPECT_EQ(run.out, "");
        }
    }
}

} // namespace
