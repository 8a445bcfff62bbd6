/*
 * Takes argument 0 from the runtime's wide argument vector and shortens texts in place, either by
 * a final .exe or at the last backslash.
 */
#include "naming/program_names.h"

#include <cstdlib>
#include <cwchar>

const wchar_t* program_argument() {
    if (__wargv == nullptr || __wargv[0] == nullptr) return L"";
    return __wargv[0];
}

void remove_exe_suffix(wchar_t* text) {
    const size_t length = wcslen(text);
    // The check `length > 3` keeps `text + length - 4` inside the text, so ".exe" alone (length 4)
    // becomes empty.
    if (length > 3 && _wcsicmp(text + length - 4, L".exe") == 0) text[length - 4] = 0;
}

void cut_at_last_backslash(wchar_t* text) {
    wchar_t* const last = wcsrchr(text, L'\\');
    if (last != nullptr) *last = 0;
}
