// Entry names: what Windows can create, what collides without regard to case, and which names
// extraction refuses because they would leave the target folder.
#include "support.h"

#include "packer/entry_names.h"
#include "packer/payload_inspect.h"
#include "packer/text_encoding.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    std::u16string name;
    // The expected problem is matched only against a fragment of the reported message, not the
    // whole text.
    const char* problem; // fragment of the expected problem, "" for a good name
};

// This is how gtest prints a parameter in failure output. A name with a lone surrogate fails
// conversion, so a placeholder is printed, and long names are cut to 40 bytes so the 1023-unit
// cases stay readable.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << utf16_to_utf8(c.name).value_or("(lone surrogate)").substr(0, 40);
}

class EntryNameRules : public testing::TestWithParam<NameCase> {};

TEST_P(EntryNameRules, ReportsTheBrokenRule) {
    const std::string problem = name_problem(GetParam().name);
    expect_problem(problem, GetParam().problem);
}

// Device names are reserved only as a whole component or before its first dot, after trailing
// spaces are dropped: "nul .log" and "Aux.tar.gz" are refused. Longer or different stems such as
// CONSOLE, COM10 and LPT0 are accepted, but a superscript digit as in COM¹ counts as reserved. The
// limit sits between 1023 units, accepted, and 1024, refused. Every component is checked, not just
// the last, as "dir.\\file" and "prn\\ok" show.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryNameRules,
    testing::Values(
        NameCase{u"main.dll", ""}, NameCase{u"sub dir\\with space.txt", ""},
        NameCase{u"d\u00e9j\u00e0\\\U0001F600.bin", ""}, NameCase{u"CONSOLE.txt", ""},
        NameCase{u"COM10", ""}, NameCase{u"LPT0.x", ""}, NameCase{u".hidden", ""},
        NameCase{std::u16string(1023, u'a'), ""},
        NameCase{std::u16string(1024, u'a'), "longer than 1023"},
        NameCase{u"CON", "reserved device name"}, NameCase{u"dir\\con.txt", "reserved device name"},
        NameCase{u"Aux.tar.gz", "reserved device name"},
        NameCase{u"nul .log", "reserved device name"}, NameCase{u"com7", "reserved device name"},
        NameCase{u"LPT9.dat\\x", "reserved device name"},
        NameCase{u"COM\u00b9", "reserved device name"},
        NameCase{u"prn\\ok", "reserved device name"}, NameCase{u"a<b", "'<'"},
        NameCase{u"a>b", "'>'"}, NameCase{u"c:d", "':'"}, NameCase{u"say\"hi\"", "'\"'"},
        NameCase{u"a|b", "'|'"}, NameCase{u"why?", "'?'"}, NameCase{u"all*", "'*'"},
        NameCase{u"a/../../climb", "'/'"}, NameCase{u"dir\\sub/file", "'/'"},
        NameCase{u"tab\there", "control character U+0009"},
        NameCase{u"dir\\line\nbreak", "control character U+000A"},
        NameCase{u"trailing.", "ends with a dot or a space"},
        NameCase{u"dir.\\file", "ends with a dot or a space"},
        NameCase{u"space \\file", "ends with a dot or a space"},
        NameCase{u"a\\\\b", "empty path component"},
        NameCase{std::u16string(u"lone\xD800"), "not valid UTF-16"}));

struct ConflictCase {
    std::vector<std::u16string> names;
    // Each pair holds the index of the earlier name and then the later one. The later name is the
    // one that collides with a name before it.
    std::vector<std::pair<size_t, size_t>> conflicts;
};

void PrintTo(const ConflictCase& c, std::ostream* os) {
    *os << c.names.size() << " names";
}

class CaseConflicts : public testing::TestWithParam<ConflictCase> {};

TEST_P(CaseConflicts, FindsNamesWindowsWouldMerge) {
    EXPECT_EQ(case_conflicts(GetParam().names), GetParam().conflicts);
}

// Names collide when they are equal after case folding, including non-ASCII letters like é and É,
// or when one names a file that the other treats as a folder. Two files in folders whose names
// differ only in case, as in "Dir\\one" and "dir\\two", are not reported.
INSTANTIATE_TEST_SUITE_P(Table, CaseConflicts,
                         testing::Values(ConflictCase{{u"a.txt", u"b.txt", u"dir\\a.txt"}, {}},
                                         ConflictCase{{u"Readme", u"README"}, {{0, 1}}},
                                         ConflictCase{{u"x", u"Dir\\f", u"dir\\F"}, {{1, 2}}},
                                         ConflictCase{{u"\u00e9t\u00e9", u"\u00c9T\u00c9"},
                                                      {{0, 1}}},
                                         ConflictCase{{u"data", u"DATA\\inner"}, {{0, 1}}},
                                         ConflictCase{{u"Dir\\inner", u"dir"}, {{0, 1}}},
                                         ConflictCase{{u"Dir\\one", u"dir\\two"}, {}}));

struct PathCase {
    std::u16string name;
    // A refused name must yield an empty path rather than any path outside the target.
    const char* relative; // nullptr: refused
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << utf16_to_utf8(c.name).value_or("(lone surrogate)");
}

class ExtractionPaths : public testing::TestWithParam<PathCase> {};

TEST_P(ExtractionPaths, StayInsideTheTargetFolder) {
    const std::string path = extraction_path("/target", GetParam().name);
    if (GetParam().relative == nullptr)
        EXPECT_EQ(path, "");
    else
        EXPECT_EQ(path, std::string("/target/") + GetParam().relative);
}

// Backslashes become '/' under the target. A component is refused only when it is exactly "." or
// "..", so "..x" and "y.." pass. Absolute paths, drive-letter forms, empty names, empty
// components, forward slashes and lone surrogates all yield "".
INSTANTIATE_TEST_SUITE_P(
    Table, ExtractionPaths,
    testing::Values(PathCase{u"main.dll", "main.dll"}, PathCase{u"a\\b\\c.txt", "a/b/c.txt"},
                    PathCase{u"\u00e9\\\U0001F600", "\u00e9/\U0001F600"},
                    PathCase{u"..x\\y..", "..x/y.."}, PathCase{u"..\\evil", nullptr},
                    PathCase{u"a\\..\\..\\evil", nullptr}, PathCase{u"a/../../evil", nullptr},
                    PathCase{u"\\absolute", nullptr}, PathCase{u"/absolute", nullptr},
                    PathCase{u"C:\\Windows\\x", nullptr}, PathCase{u"C:relative", nullptr},
                    PathCase{u"a\\\\b", nullptr}, PathCase{u".\\a", nullptr},
                    PathCase{u"", nullptr}, PathCase{std::u16string(u"\xDC00"), nullptr}));

} // namespace
