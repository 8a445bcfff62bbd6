#include "launcher/child_command_line.h"

#include "platform/failure.h"

#include <cwchar>

TextBuffer<command_line_capacity> child_command_line;

namespace {

// Units written so far, kept here so that an append costs only its own units.
size_t command_line_length = 0;

void append_units_or_stop(const wchar_t* units, size_t count) {
    if (!copy_units(child_command_line.data() + command_line_length,
                    command_line_capacity - command_line_length, units, count))
        stop_at_limit("child command line");
    command_line_length += count;
}

void append_unit_or_stop(wchar_t unit) {
    append_units_or_stop(&unit, 1);
}

void append_backslashes(size_t count) {
    for (size_t index = 0; index < count; ++index)
        append_unit_or_stop(L'\\');
}

bool needs_quotes(const wchar_t* element) {
    return wcspbrk(element, L" \t\n\v\"") != nullptr;
}

// Inside double quotes CommandLineToArgvW reads backslashes literally unless a run of them
// stands before a double quote (2n backslashes and a quote: n backslashes and the end of the
// quotes; 2n + 1 and a quote: n backslashes and a literal quote). Hence:
//  - a run of n backslashes before a double quote becomes 2n + 1 backslashes and the quote;
//  - a run of n at the end becomes 2n, so the closing quote stays a closing quote;
//  - a run before any other unit stays as it is.
void append_quoted(const wchar_t* element) {
    append_unit_or_stop(L'"');
    const wchar_t* unit = element;
    for (;;) {
        size_t backslashes = 0;
        while (*unit == L'\\') {
            ++backslashes;
            ++unit;
        }
        if (*unit == 0) {
            append_backslashes(2 * backslashes);
            break;
        }
        append_backslashes(*unit == L'"' ? 2 * backslashes + 1 : backslashes);
        append_unit_or_stop(*unit);
        ++unit;
    }
    append_unit_or_stop(L'"');
}

} // namespace

void build_child_command_line(wchar_t* const* arguments, int count) {
    child_command_line.clear();
    command_line_length = 0;
    for (int index = 0; index < count; ++index) {
        if (index > 0) append_unit_or_stop(L' ');
        const wchar_t* const element = arguments[index];
        if (needs_quotes(element))
            append_quoted(element);
        else
            append_units_or_stop(element, wcslen(element));
    }
}
