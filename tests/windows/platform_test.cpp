// Bounded UTF-16 buffers, environment access and failure reporting.
#include "platform/environment.h"
#include "platform/failure.h"
#include "platform/text_buffer.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct FitCase {
    const wchar_t* existing;
    const wchar_t* added;
    bool fits;
    const wchar_t* expected;
};

// Capacity 4: three units of text and the terminator.
const FitCase append_cases[] = {
    {L"", L"abc", true, L"abc"},    // exact fit
    {L"", L"abcd", false, L""},     // one over: untouched
    {L"a", L"bc", true, L"abc"},    // exact fit behind text
    {L"ab", L"cd", false, L"ab"},   // one over behind text
    {L"abc", L"", true, L"abc"},    // empty append on a full buffer
    {L"", L"", true, L""},
};

TEST(TextBuffer, AppendFitsExactlyAndRefusesOneOver) {
    for (const auto& c : append_cases) {
        TextBuffer<4 + 1> guarded; // one guard unit behind a 4-unit buffer
        guarded.units[4] = L'#';
        wchar_t* buffer = guarded.units;
        ASSERT_TRUE(copy_text(buffer, 4, c.existing));
        EXPECT_EQ(append_text_bounded(buffer, 4, c.added), c.fits) << c.existing << "+" << c.added;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(guarded.units[4], L'#') << "wrote past the capacity";
    }
}

struct AsciiCase {
    const wchar_t* existing;
    const char* added;
    bool fits;
    const wchar_t* expected;
};

// Capacity 4 again; a byte above 0x7F does not widen to one unit and changes nothing.
const AsciiCase ascii_cases[] = {
    {L"", "123", true, L"123"},     // exact fit
    {L"", "1234", false, L""},      // one over: untouched
    {L"1", "23", true, L"123"},     // exact fit behind text
    {L"1", "2\xe9", false, L"1"},  // not ASCII: untouched
    {L"", "\x7f", true, L"\x7f"}, // the highest ASCII byte
};

TEST(TextBuffer, AsciiWidensByteByByteWithinTheCapacity) {
    for (const auto& c : ascii_cases) {
        TextBuffer<4 + 1> guarded;
        guarded.units[4] = L'#';
        ASSERT_TRUE(copy_text(guarded.units, 4, c.existing));
        EXPECT_EQ(append_ascii(guarded.units, 4, c.added), c.fits) << c.added;
        EXPECT_STREQ(guarded.units, c.expected) << c.added;
        EXPECT_EQ(guarded.units[4], L'#') << "wrote past the capacity";
    }
}

TEST(TextBuffer, CopyAndUnitAppendTestTheCapacity) {
    TextBuffer<4> text;
    EXPECT_TRUE(text.assign(L"abc"));
    EXPECT_FALSE(text.append_unit(L'd'));
    EXPECT_STREQ(text.data(), L"abc");
    EXPECT_FALSE(text.assign(L"wxyz"));
    EXPECT_STREQ(text.data(), L"abc");
    text.truncate(1);
    EXPECT_TRUE(text.append(L"bcdef", 2));
    EXPECT_STREQ(text.data(), L"abc");
    EXPECT_FALSE(text.append(L"bcdef", 1));
}

TEST(Environment, SetGetUnsetRoundTrip) {
    EXPECT_TRUE(set_env("VELKOR_TEST_VALUE", L"x y \u00e9 \U0001F600"));
    wchar_t* value = get_env("VELKOR_TEST_VALUE");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, L"x y \u00e9 \U0001F600");
    free(value);
    EXPECT_TRUE(unset_env("VELKOR_TEST_VALUE"));
    EXPECT_EQ(get_env("VELKOR_TEST_VALUE"), nullptr);
}

TEST(Environment, EmptyValueCountsAsUnset) {
    SetEnvironmentVariableW(L"VELKOR_TEST_EMPTY", L"");
    EXPECT_EQ(get_env("VELKOR_TEST_EMPTY"), nullptr);
}

// Values near the 32767-unit limit come back whole. (Wine stores at most 32766 units, so the
// case stays a little below the limit to hold on both systems.)
TEST(Environment, LongValueIsReturnedWhole) {
    const std::wstring longest(32000, L'v');
    ASSERT_TRUE(set_env("VELKOR_TEST_LONG", longest.c_str()));
    wchar_t* value = get_env("VELKOR_TEST_LONG");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(wcslen(value), longest.size());
    EXPECT_TRUE(std::wstring(value) == longest);
    free(value);
}

TEST(Environment, ChangesReachStartedProcesses) {
    set_env("VELKOR_TEST_INHERITED", L"handed down");
    const ProcessResult result = run_probe("print_inherited");
    EXPECT_EQ(result.out, "handed down");
    unset_env("VELKOR_TEST_INHERITED");
}

VELKOR_PROBE(print_inherited) {
    wchar_t* value = get_env("VELKOR_TEST_INHERITED");
    printf("%ls", value ? value : L"<unset>");
    return 0;
}

VELKOR_PROBE(env_name) {
    get_env(narrow(argv[0]).c_str());
    return 0;
}

// The longest name in use has 24 characters; 39 is the most that fits 40 units.
struct NameCase {
    std::string name;
    DWORD status;
};

TEST(Environment, NameLimitsAreLimitStops) {
    const NameCase cases[] = {
        {std::string(39, 'N'), 0},
        {std::string(40, 'N'), 2},
        {"VELKOR_\xC3\xA9", 2}, // a byte above 0x7F does not widen to one unit
    };
    for (const auto& c : cases) {
        const ProcessResult result = run_probe("env_name", {widen(c.name)});
        EXPECT_EQ(result.exit_code, c.status) << c.name.size();
        if (c.status != 0) EXPECT_NE(result.err.find("Error, limit exceeded"), std::string::npos);
    }
}

VELKOR_PROBE(fatal) { fatal_error("Error, something broke."); }
VELKOR_PROBE(system_error) { exit_with_system_error("Error, load DLL.", ERROR_FILE_NOT_FOUND); }
VELKOR_PROBE(expansion_error) { report_expansion_error(L"{TEMP}\\x_{NOPE}"); }

struct FailureCase {
    const char* probe;
    const char* out;
    const char* err_prefix;
};

TEST(FailureReporting, TextsStreamsAndStatuses) {
    const FailureCase cases[] = {
        {"fatal", "Error, something broke.\n", ""},
        {"system_error", "", "Error, load DLL. ([Error 2] "},
        {"expansion_error", "", "Error, couldn't runtime expand spec '{TEMP}\\x_{NOPE}'.\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = run_probe(c.probe);
        EXPECT_EQ(result.exit_code, 2u) << c.probe;
        EXPECT_EQ(result.out, c.out) << c.probe;
        EXPECT_EQ(result.err.rfind(c.err_prefix, 0), 0u) << c.probe << ": " << result.err;
    }
}

TEST(FailureReporting, SystemErrorLineEndsWithOneLineBreak) {
    const ProcessResult result = run_probe("system_error");
    ASSERT_GE(result.err.size(), 3u);
    EXPECT_EQ(result.err.substr(result.err.size() - 2), ")\n");
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
}

} // namespace
