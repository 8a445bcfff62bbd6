#include "naming/template_expansion.h"

#include "build/launcher_config.h"
#include "naming/generated_values.h"
#include "naming/program_names.h"
#include "naming/user_folder.h"
#include "platform/environment.h"
#include "platform/failure.h"
#include "platform/text_buffer.h"

#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>

namespace {

constexpr size_t name_capacity = 1024;

enum class Variable {
    temp,
    program,
    program_base,
    program_dir,
    pid,
    home,
    cache_dir,
    company,
    product,
    version,
    file_version,
    product_version,
    random,
    time_us,
    time,
};

struct VariableName {
    const wchar_t* name;
    Variable variable;
    bool removes_trailing_backslashes;
};

// The first match decides; names are compared without regard to ASCII case.
constexpr VariableName variable_names[] = {
    {L"TEMP", Variable::temp, true},
    {L"PROGRAM", Variable::program, false},
    {L"PROGRAM_BASE", Variable::program_base, false},
    {L"PROGRAM_DIR", Variable::program_dir, false},
    {L"PID", Variable::pid, false},
    {L"HOME", Variable::home, true},
    {L"CACHE_DIR", Variable::cache_dir, true},
    {L"COMPANY", Variable::company, false},
    {L"PRODUCT", Variable::product, false},
    {L"VERSION", Variable::version, false},
    {L"FILE_VERSION", Variable::file_version, false},
    {L"PRODUCT_VERSION", Variable::product_version, false},
    {L"RANDOM", Variable::random, false},
    {L"TIME_US", Variable::time_us, false},
    {L"TIME", Variable::time, false},
};

/*! The output of one expansion: its first unit, the current position (always on a NUL) and
 *  the units available from the position, terminator included. */
struct Output {
    wchar_t* first;
    wchar_t* position;
    size_t remaining;
};

const VariableName* find_variable(const wchar_t* name) {
    for (const VariableName& entry : variable_names)
        if (_wcsicmp(name, entry.name) == 0) return &entry;
    return nullptr;
}

bool put_literal(Output& output, wchar_t unit) {
    if (output.remaining < 2) return false;
    *output.position++ = unit;
    *output.position = 0;
    --output.remaining;
    return true;
}

/*! GetTempPathW returns the units written without the terminator, or the size it needs when
 *  the path does not fit, or 0 on failure. In the last two cases the variable adds nothing. */
void put_temp_path(wchar_t* position, size_t remaining) {
    const DWORD length = remaining > MAXDWORD ? MAXDWORD : static_cast<DWORD>(remaining);
    const DWORD written = GetTempPathW(length, position);
    if (written == 0 || written >= length) position[0] = 0;
}

bool put_user_folder(int folder, wchar_t* position, size_t remaining) {
    wchar_t value[user_folder_capacity] = L"";
    if (query_user_folder(folder, value) != S_OK) return false;
    append_text(position, value, remaining);
    return true;
}

/*! The parent's id from the environment it handed down, used verbatim (leading zeros stay);
 *  without it, this process's own id. */
void put_process_id(wchar_t* position, size_t remaining) {
    const wchar_t* parent = get_env("VELKOR_ONEFILE_PARENT");
    if (parent == nullptr) {
        char digits[16];
        snprintf(digits, sizeof digits, "%ld", static_cast<long>(GetCurrentProcessId()));
        append_narrow_text(position, digits, remaining);
        return;
    }
    for (const wchar_t* unit = parent; *unit != 0; ++unit)
        if (!iswctype(*unit, _DIGIT)) stop_at_limit("digits of VELKOR_ONEFILE_PARENT");
    append_text(position, parent, remaining);
}

bool is_decimal_digit(wchar_t unit) {
    return unit >= L'0' && unit <= L'9';
}

bool is_url_safe_base64(wchar_t unit) {
    return (unit >= L'A' && unit <= L'Z') || (unit >= L'a' && unit <= L'z') ||
           is_decimal_digit(unit) || unit == L'-' || unit == L'_';
}

/*! A persisted value: its environment variable, its generator, the units the generator
 *  writes, and the limit named when a stored text holds any other unit. */
struct PersistedValue {
    const char* variable;
    void (*generate)(wchar_t*);
    bool (*unit_allowed)(wchar_t);
    const char* limit;
};

constexpr PersistedValue random_value = {"VELKOR_ONEFILE_RANDOM", generate_random_text,
                                         is_url_safe_base64,
                                         "Base64 units of VELKOR_ONEFILE_RANDOM"};
constexpr PersistedValue time_us_value = {"VELKOR_ONEFILE_TIME_US", generate_time_us_text,
                                          is_decimal_digit, "digits of VELKOR_ONEFILE_TIME_US"};
constexpr PersistedValue time_value = {"VELKOR_ONEFILE_START", generate_time_text, is_decimal_digit,
                                       "digits of VELKOR_ONEFILE_START"};

/*! A stored text is reused verbatim; otherwise a new one is generated and stored, so that a
 *  later expansion here or in a child gets the same text. A failed store changes nothing.
 *  A stored text with a unit that its generator never writes did not come from a parent
 *  launcher: a separator or a dot in it would move the directory to a place no parent
 *  created, and a child would load its library from there. That is a limit stop, like a
 *  non-digit in VELKOR_ONEFILE_PARENT. */
void put_persisted_value(const PersistedValue& value, wchar_t* position, size_t remaining) {
    const wchar_t* stored = get_env(value.variable);
    wchar_t generated[generated_text_capacity];
    if (stored != nullptr) {
        for (const wchar_t* unit = stored; *unit != 0; ++unit)
            if (!value.unit_allowed(*unit)) stop_at_limit(value.limit);
    } else {
        value.generate(generated);
        set_env(value.variable, generated);
        stored = generated;
    }
    append_text(position, stored, remaining);
}

/*! {PROGRAM_BASE} and {PROGRAM_DIR}: the text of "{PROGRAM}", then shortened in place. */
bool put_program_part(void (*shorten)(wchar_t*), wchar_t* position, size_t remaining) {
    if (!expand_template(position, L"{PROGRAM}", remaining)) return false;
    shorten(position);
    return true;
}

/*! Writes the variable's text at the position, which holds a NUL. False: the expansion fails. */
bool put_variable(Variable variable, wchar_t* position, size_t remaining) {
    switch (variable) {
    case Variable::temp:
        put_temp_path(position, remaining);
        return true;
    case Variable::program:
        append_text(position, program_argument(), remaining);
        return true;
    case Variable::program_base:
        return put_program_part(remove_exe_suffix, position, remaining);
    case Variable::program_dir:
        return put_program_part(cut_at_last_backslash, position, remaining);
    case Variable::pid:
        put_process_id(position, remaining);
        return true;
    case Variable::home:
        return put_user_folder(CSIDL_PROFILE, position, remaining);
    case Variable::cache_dir:
        return put_user_folder(CSIDL_LOCAL_APPDATA, position, remaining);
    case Variable::company:
        append_text(position, launcher_configuration.company_name, remaining);
        return true;
    case Variable::product:
        append_text(position, launcher_configuration.product_name, remaining);
        return true;
    case Variable::version:
    case Variable::file_version:
    case Variable::product_version:
        append_text(position, launcher_configuration.version_text, remaining);
        return true;
    case Variable::random:
        put_persisted_value(random_value, position, remaining);
        return true;
    case Variable::time_us:
        put_persisted_value(time_us_value, position, remaining);
        return true;
    case Variable::time:
        put_persisted_value(time_value, position, remaining);
        return true;
    }
    return false;
}

/*! Looks at the output as it stands, so backslashes in front of a variable that added none go
 *  too; never before the output's first unit. */
void remove_trailing_backslashes(Output& output) {
    while (output.position > output.first && output.position[-1] == L'\\') {
        *--output.position = 0;
        ++output.remaining;
    }
}

bool expand_variable(const wchar_t* name, Output& output) {
    const VariableName* const entry = find_variable(name);
    if (entry == nullptr) return false;
    if (!put_variable(entry->variable, output.position, output.remaining)) return false;
    const size_t length = wcslen(output.position);
    output.position += length;
    output.remaining -= length;
    if (entry->removes_trailing_backslashes) remove_trailing_backslashes(output);
    return true;
}

} // namespace

bool expand_template(wchar_t* output, const wchar_t* template_text, size_t capacity) {
    if (capacity == 0) return false; // not even the terminator fits
    Output out{output, output, capacity};
    *out.position = 0;
    wchar_t name[name_capacity];
    size_t name_length = 0;
    bool name_open = false;
    // No recognised name is near the buffer's 1023 units: a longer one is remembered as too
    // long rather than cut, and fails like any unknown name when its "}" arrives.
    bool name_too_long = false;
    for (const wchar_t* unit = template_text; *unit != 0; ++unit) {
        if (*unit == L'{') {
            name_open = true;
            name_length = 0;
            name_too_long = false;
        } else if (*unit == L'}') {
            // A "}" with no name open is refused, so that a mistyped "TEMP}" is not taken
            // for literal text and no template ever yields a brace.
            if (!name_open) return false;
            name_open = false;
            name[name_length] = 0;
            if (name_too_long || !expand_variable(name, out)) return false;
        } else if (name_open) {
            if (name_length + 1 < name_capacity)
                name[name_length++] = *unit;
            else
                name_too_long = true;
        } else if (!put_literal(out, *unit)) {
            return false;
        }
    }
    *out.position = 0;
    return true;
}

void append_text(wchar_t* position, const wchar_t* text, size_t capacity) {
    if (!append_text_bounded(position, capacity, text)) stop_at_limit("expanded template text");
}

void append_narrow_text(wchar_t* position, const char* text, size_t capacity) {
    for (const char* byte = text; *byte != 0; ++byte) {
        const char single[2] = {*byte, 0};
        wchar_t unit[2] = {0, 0};
        if (mbstowcs(unit, single, 2) != 1) stop_at_limit("narrow template text");
        append_text(position, unit, capacity);
    }
}
