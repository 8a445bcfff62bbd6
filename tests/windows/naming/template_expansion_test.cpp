// Template expansion on the real system calls: literal text and capacity, names, {TEMP} and
// trailing backslashes, values taken verbatim from the environment, generated and stored
// values, argument 0, the user folders, and the limit stops (in probes).
#include "build/launcher_config.h"
#include "naming/template_expansion.h"
#include "support/process_run.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

using Settings = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// GetTempPathW reads TMP first, then TEMP, from this process's environment.
void set_temp(const wchar_t* path) {
    SetEnvironmentVariableW(L"TMP", path);
    SetEnvironmentVariableW(L"TEMP", path);
}

void apply(const Settings& settings) {
    for (const auto& [name, value] : settings)
        SetEnvironmentVariableW(name, value);
}

// Values that the expansion must take verbatim, none of them in the form a generator makes.
const Settings stored_values = {
    {L"VELKOR_ONEFILE_PARENT", L"084"},
    {L"VELKOR_ONEFILE_TIME_US", L"7"},
    {L"VELKOR_ONEFILE_RANDOM", L"r4nd"},
    {L"VELKOR_ONEFILE_START", L"12"},
};

const Settings nothing_stored = {
    {L"VELKOR_ONEFILE_PARENT", L"836"},
    {L"VELKOR_ONEFILE_TIME_US", nullptr},
    {L"VELKOR_ONEFILE_RANDOM", nullptr},
    {L"VELKOR_ONEFILE_START", nullptr},
};

std::wstring env_value(const wchar_t* name) {
    wchar_t value[256] = L"";
    const DWORD length = GetEnvironmentVariableW(name, value, 256);
    return length == 0 || length >= 256 ? L"<unset>" : value;
}

struct Expansion {
    bool succeeded;
    std::wstring text;
};

// The output sits between two guard units that must stay untouched: a backslash in front, which
// trailing-backslash removal must not reach, and one unit behind the capacity.
Expansion expand(const std::wstring& template_text, size_t capacity) {
    std::vector<wchar_t> buffer(capacity + 2, L'#');
    buffer[0] = L'\\';
    const bool succeeded = expand_template(buffer.data() + 1, template_text.c_str(), capacity);
    EXPECT_EQ(buffer[0], L'\\') << "wrote in front of the output: " << template_text;
    EXPECT_EQ(buffer[capacity + 1], L'#') << "wrote past the capacity: " << template_text;
    return {succeeded, buffer.data() + 1};
}

struct ExpansionCase {
    std::wstring template_text;
    size_t capacity;
    const wchar_t* temp;
    bool succeeds;
    const wchar_t* text;
};

TEST(ExpandTemplate, TextAndResultOnTheRealSystem) {
    const wchar_t* const temp = L"C:\\Temp"; // reported as C:\Temp\ (8 units)
    const ExpansionCase cases[] = {
        // literal text and the capacity
        {L"abc", 4, temp, true, L"abc"},
        {L"abcd", 4, temp, false, L"abc"},
        {L"", 1, temp, true, L""},
        {L"a\\b\\", 5, temp, true, L"a\\b\\"}, // a backslash is literal text
        // names that fail, with the text expanded so far kept
        {L"x{FOO}y", 64, temp, false, L"x"},
        {L"x{}y", 64, temp, false, L"x"},
        {L"x{PI}", 64, temp, false, L"x"},
        {L"x{PIDS}", 64, temp, false, L"x"},
        {L"x{ PID}", 64, temp, false, L"x"},
        {L"x{" + std::wstring(5000, L'A') + L"}", 64, temp, false, L"x"},
        {L"x}y", 64, temp, false, L"x"}, // a "}" with no name open
        // open names
        {L"x{PID", 64, temp, true, L"x"},
        {L"{A{PID}", 64, temp, true, L"084"},
        {L"{" + std::wstring(5000, L'A') + L"{PID}", 64, temp, true, L"084"},
        {L"{PID}{pid}{Pid}", 64, temp, true, L"084084084"},
        // {TEMP} and the backslashes in front of the position
        {L"{TEMP}\\a", 64, temp, true, L"C:\\Temp\\a"},
        {L"{temp}|{Temp}|{tEMP}", 64, temp, true, L"C:\\Temp|C:\\Temp|C:\\Temp"},
        {L"{TEMP}\\onefile", 64, L"C:\\", true, L"C:\\onefile"},
        {L"{TEMP}", 9, temp, true, L"C:\\Temp"}, // the path and its NUL fit exactly
        {L"\\{TEMP}", 8, temp, true, L""},       // 7 units left: no path, "\" removed
        {L"a\\\\{TEMP}b", 9, temp, true, L"ab"}, // both backslashes go
        {L"{TEMP}a", 8, temp, true, L"a"},
        // values taken verbatim from the environment
        {L"{PID}|{TIME_US}|{RANDOM}|{TIME}", 64, temp, true, L"084|7|r4nd|12"},
        {L"{PID}", 4, temp, true, L"084"}, // a variable's text and its NUL fit exactly
        // configured texts
        {L"{VERSION}|{FILE_VERSION}|{PRODUCT_VERSION}", 64, temp, true, L"2.0.0.0|2.0.0.0|2.0.0.0"},
        {L"{COMPANY}|{product}", 64, temp, true, L"Velkor Test Company|Velkor Test Product"},
    };
    apply(stored_values);
    for (const auto& c : cases) {
        set_temp(c.temp);
        const Expansion result = expand(c.template_text, c.capacity);
        EXPECT_EQ(result.succeeded, c.succeeds) << c.template_text.substr(0, 40);
        EXPECT_EQ(result.text, c.text) << c.template_text.substr(0, 40);
    }
}

bool all_in(const std::wstring& text, const wchar_t* alphabet) {
    return text.find_first_not_of(alphabet) == std::wstring::npos;
}

const wchar_t digits[] = L"0123456789";
const wchar_t url_safe[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

TEST(ExpandTemplate, DirectoryTemplateGeneratesStoresAndReusesItsValues) {
    apply(nothing_stored);
    set_temp(L"C:\\Temp");
    const Expansion first = expand(VELKOR_DEFAULT_DIRECTORY_TEMPLATE, 4096);
    ASSERT_TRUE(first.succeeded);
    const std::wstring prefix = L"C:\\Temp\\onefile_836_";
    ASSERT_EQ(first.text.size(), prefix.size() + 6 + 1 + 11) << first.text;
    EXPECT_EQ(first.text.substr(0, prefix.size()), prefix);
    const std::wstring microseconds = first.text.substr(prefix.size(), 6);
    const std::wstring random = first.text.substr(prefix.size() + 7);
    EXPECT_TRUE(all_in(microseconds, digits)) << first.text;
    EXPECT_EQ(first.text[prefix.size() + 6], L'_');
    EXPECT_TRUE(all_in(random, url_safe)) << first.text;
    EXPECT_EQ(env_value(L"VELKOR_ONEFILE_TIME_US"), microseconds);
    EXPECT_EQ(env_value(L"VELKOR_ONEFILE_RANDOM"), random);
    EXPECT_EQ(env_value(L"VELKOR_ONEFILE_START"), L"<unset>");

    EXPECT_EQ(expand(VELKOR_DEFAULT_DIRECTORY_TEMPLATE, 4096).text, first.text);
    // A started process inherits the stored values; TMP and TEMP are handed over explicitly
    // because Wine gives a new process its own.
    const ProcessResult child = run_probe("expand", {VELKOR_DEFAULT_DIRECTORY_TEMPLATE, L"4096"},
                                          {{L"TMP", L"C:\\Temp"}, {L"TEMP", L"C:\\Temp"}});
    EXPECT_EQ(child.exit_code, 0u) << child.err;
    EXPECT_EQ(child.out, "1|" + narrow(first.text));
}

struct GeneratedCase {
    const wchar_t* variable;
    const wchar_t* template_text;
    const wchar_t* alphabet;
    size_t length;
};

// Unset and empty both count as unset: a new text is made, stored, and used again by a second
// occurrence of the variable in the same template.
TEST(ExpandTemplate, UnsetOrEmptyStoredValueIsGeneratedAndStored) {
    const GeneratedCase cases[] = {
        {L"VELKOR_ONEFILE_RANDOM", L"{RANDOM}|{random}", url_safe, 11},
        {L"VELKOR_ONEFILE_TIME_US", L"{TIME_US}|{TIME_US}", digits, 6},
        {L"VELKOR_ONEFILE_START", L"{TIME}|{TIME}", digits, 18}, // present-day clock
    };
    for (const auto& c : cases) {
        for (const wchar_t* before : {static_cast<const wchar_t*>(nullptr), L""}) {
            apply(nothing_stored);
            SetEnvironmentVariableW(c.variable, before);
            const Expansion result = expand(c.template_text, 64);
            ASSERT_TRUE(result.succeeded) << c.template_text;
            const std::wstring value = result.text.substr(0, result.text.find(L'|'));
            EXPECT_EQ(value.size(), c.length) << result.text;
            EXPECT_TRUE(all_in(value, c.alphabet)) << result.text;
            EXPECT_EQ(result.text, value + L"|" + value);
            EXPECT_EQ(env_value(c.variable), value);
        }
    }
}

TEST(ExpandTemplate, PidWithoutParentIsTheOwnProcessId) {
    apply(nothing_stored);
    SetEnvironmentVariableW(L"VELKOR_ONEFILE_PARENT", nullptr);
    EXPECT_EQ(expand(L"{PID}", 64).text, std::to_wstring(GetCurrentProcessId()));
}

struct ProgramCase {
    const wchar_t* argument; // nullptr: no wide argument vector at all
    const wchar_t* base;
    const wchar_t* directory;
};

// The runtime library's argument vector is set for each case; the "|" behind each variable
// shows that the position moved to the end of the shortened text.
TEST(ExpandTemplate, ProgramBaseAndDirectoryFromArgumentZero) {
    const ProgramCase cases[] = {
        {L"C:\\Apps\\Tool.EXE", L"C:\\Apps\\Tool", L"C:\\Apps"},
        {L"C:\\Apps\\Tool.exe", L"C:\\Apps\\Tool", L"C:\\Apps"},
        {L"tool.exe.exe", L"tool.exe", L"tool.exe.exe"},
        {L".exe", L"", L".exe"},
        {L"exe", L"exe", L"exe"},
        {L"abc", L"abc", L"abc"},
        {L"Tool.exe", L"Tool", L"Tool.exe"},
        {L"\\Tool.exe", L"\\Tool", L""},
        {L"C:/Apps/Tool.exe", L"C:/Apps/Tool", L"C:/Apps/Tool.exe"},
        {L"C:\\Apps.exe\\Tool", L"C:\\Apps.exe\\Tool", L"C:\\Apps.exe"},
        {nullptr, L"", L""},
    };
    wchar_t** const saved = __wargv;
    for (const auto& c : cases) {
        wchar_t* vector[] = {const_cast<wchar_t*>(c.argument), nullptr};
        __wargv = c.argument ? vector : nullptr;
        const Expansion result = expand(L"{PROGRAM}|{PROGRAM_BASE}|{program_dir}|", 64);
        __wargv = saved;
        const std::wstring argument = c.argument ? c.argument : L"";
        EXPECT_TRUE(result.succeeded) << argument;
        EXPECT_EQ(result.text, argument + L"|" + c.base + L"|" + c.directory + L"|");
    }
}

// The system's answer with its trailing backslashes removed.
std::wstring user_folder(int folder) {
    wchar_t path[MAX_PATH] = L"";
    EXPECT_EQ(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    std::wstring text = path;
    while (!text.empty() && text.back() == L'\\')
        text.pop_back();
    return text;
}

TEST(ExpandTemplate, HomeAndCacheDirAreTheUserFolders) {
    const Expansion result = expand(L"{HOME}|{CACHE_DIR}", 4096);
    EXPECT_TRUE(result.succeeded);
    const std::wstring home = user_folder(CSIDL_PROFILE);
    EXPECT_FALSE(home.empty());
    EXPECT_EQ(result.text, home + L"|" + user_folder(CSIDL_LOCAL_APPDATA));
}

struct AppendCase {
    const wchar_t* existing;
    const char* narrow_text;
    size_t capacity;
    const wchar_t* text;
};

TEST(AppendText, AddsBehindTheTextAtThePosition) {
    const AppendCase cases[] = {
        {L"", "836", 4, L"836"},
        {L"ab", "836", 6, L"ab836"},
        {L"ab", "", 3, L"ab"},
    };
    for (const auto& c : cases) {
        wchar_t narrow_output[16];
        wcscpy(narrow_output, c.existing);
        append_narrow_text(narrow_output, c.narrow_text, c.capacity);
        EXPECT_STREQ(narrow_output, c.text);
        wchar_t wide_output[16];
        wcscpy(wide_output, c.existing);
        append_text(wide_output, widen(c.narrow_text).c_str(), c.capacity);
        EXPECT_STREQ(wide_output, c.text);
    }
}

// Prints "<1 or 0>|<output>" for template argv[0] and capacity argv[1].
VELKOR_PROBE(expand) {
    const size_t capacity = wcstoul(argv[1], nullptr, 10);
    std::vector<wchar_t> output(capacity + 1, 0);
    const bool succeeded = expand_template(output.data(), argv[0], capacity);
    printf("%d|%ls", succeeded ? 1 : 0, output.data());
    return 0;
}

// A byte that is only the first half of a double-byte character widens to no unit by itself.
VELKOR_PROBE(append_lead_byte) {
    if (setlocale(LC_CTYPE, ".932") == nullptr) return 3;
    wchar_t output[16] = L"";
    append_narrow_text(output, "1\x81", 16);
    printf("%ls", output);
    return 0;
}

struct StopCase {
    const wchar_t* template_text;
    const wchar_t* capacity;
    const wchar_t* parent; // nullptr: unset
    DWORD status;
    const char* out;
};

TEST(ExpandTemplate, LimitStops) {
    const StopCase cases[] = {
        {L"{PID}", L"64", L"836", 0, "1|836"},
        {L"{PID}", L"64", L" 836", 2, ""},
        {L"{PID}", L"64", L"+836", 2, ""},
        {L"{PID}", L"64", L"83a", 2, ""},
        {L"{PID}", L"3", L"836", 2, ""},  // the text and its NUL need 4 units
        {L"{PID}", L"1", nullptr, 2, ""}, // the own id does not fit either
        {L"{COMPANY}", L"20", L"836", 0, "1|Velkor Test Company"},
        {L"{COMPANY}", L"19", L"836", 2, ""},
    };
    for (const auto& c : cases) {
        std::optional<std::wstring> parent;
        if (c.parent != nullptr) parent = c.parent;
        const ProcessResult result = run_probe("expand", {c.template_text, c.capacity},
                                               {{L"VELKOR_ONEFILE_PARENT", parent}});
        const std::string what = narrow(c.template_text) + " cap " + narrow(c.capacity);
        EXPECT_EQ(result.exit_code, c.status) << what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << what;
        if (c.status != 0)
            EXPECT_EQ(result.err.rfind("Error, limit exceeded: ", 0), 0u) << what << result.err;
    }
    const ProcessResult lead_byte = run_probe("append_lead_byte");
    EXPECT_EQ(lead_byte.exit_code, 2u) << lead_byte.out;
    EXPECT_EQ(lead_byte.err.rfind("Error, limit exceeded: ", 0), 0u) << lead_byte.err;
}

struct StoredValueCase {
    const wchar_t* template_text;
    const wchar_t* variable;
    const wchar_t* value;
    const char* out;   // the probe's output when the value is used
    const char* limit; // otherwise the limit that stops the expansion
};

constexpr const char* time_us_digits = "digits of VELKOR_ONEFILE_TIME_US";
constexpr const char* start_digits = "digits of VELKOR_ONEFILE_START";
constexpr const char* random_units = "Base64 units of VELKOR_ONEFILE_RANDOM";

// A stored value is used verbatim as long as each unit is one its generator writes: digits for
// {TIME} and {TIME_US}, the URL-safe Base64 alphabet for {RANDOM}. Any other unit (a path
// separator, a dot, a drive colon, a sign) is a limit stop.
const StoredValueCase stored_value_cases[] = {
    {L"{TIME_US}", L"VELKOR_ONEFILE_TIME_US", L"7", "1|7", nullptr},
    {L"{TIME_US}", L"VELKOR_ONEFILE_TIME_US", L"0123456789", "1|0123456789", nullptr},
    {L"{TIME_US}", L"VELKOR_ONEFILE_TIME_US", L"..\\..\\elsewhere", "", time_us_digits},
    {L"{TIME_US}", L"VELKOR_ONEFILE_TIME_US", L"12 ", "", time_us_digits},
    {L"{TIME_US}", L"VELKOR_ONEFILE_TIME_US", L"\u0661", "", time_us_digits}, // Arabic-Indic 1
    {L"{TIME}", L"VELKOR_ONEFILE_START", L"133456789012345678", "1|133456789012345678", nullptr},
    {L"{TIME}", L"VELKOR_ONEFILE_START", L"-5", "", start_digits},
    {L"{TIME}", L"VELKOR_ONEFILE_START", L"1/2", "", start_digits},
    {L"{RANDOM}", L"VELKOR_ONEFILE_RANDOM", L"AZaz09-_", "1|AZaz09-_", nullptr},
    {L"{RANDOM}", L"VELKOR_ONEFILE_RANDOM", L"x\\..\\y", "", random_units},
    {L"{RANDOM}", L"VELKOR_ONEFILE_RANDOM", L"a.b", "", random_units},
    {L"{RANDOM}", L"VELKOR_ONEFILE_RANDOM", L"C:", "", random_units},
    {L"{RANDOM}", L"VELKOR_ONEFILE_RANDOM", L"abc=", "", random_units},
};

TEST(ExpandTemplate, StoredValuesOutsideTheirGeneratorsUnitsStop) {
    for (const auto& c : stored_value_cases) {
        const ProcessResult result =
            run_probe("expand", {c.template_text, L"64"}, {{c.variable, c.value}});
        const std::string what = narrow(c.variable) + "=" + narrow(c.value);
        EXPECT_EQ(result.exit_code, c.limit == nullptr ? 0u : 2u) << what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << what;
        EXPECT_EQ(result.err, c.limit == nullptr
                                  ? ""
                                  : "Error, limit exceeded: " + std::string(c.limit) + ".\n")
            << what;
    }
}

} // namespace
