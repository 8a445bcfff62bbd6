#include "launcher/directory_creation.h"

#include "launcher/run_state.h"
#include "naming/template_expansion.h"
#include "platform/failure.h"

#include <windows.h>

#include <cwchar>

namespace {

constexpr int known_directory_limit = 1024;

const wchar_t* known_directories[known_directory_limit];
int known_count = 0;
TextBuffer<path_capacity> home_directory;

void remember_directory(const wchar_t* path) {
    if (known_count >= known_directory_limit) return; // a full list simply forgets
    wchar_t* const copy = _wcsdup(path);
    if (copy != nullptr) known_directories[known_count++] = copy;
}

bool is_known_directory(const wchar_t* path) {
    for (int index = 0; index < known_count; ++index)
        if (wcscmp(known_directories[index], path) == 0) return true;
    return false;
}

/*! Ends the text in `units` (now `end` units long) at its last backslash at index 1 or later,
 *  leaving the parent directory. A backslash in the very first unit is never taken.
 *  @return : false when there is no such backslash; the text is then unchanged. */
bool cut_at_parent(wchar_t* units, size_t& end) {
    for (size_t index = end; index-- > 1;) {
        if (units[index] == L'\\') {
            units[index] = 0;
            end = index;
            return true;
        }
    }
    return false;
}

/*! Undoes the last cut above `end`: the backslash returns and the text reaches the next cut
 *  (every cut point holds a 0 unit until it is undone). */
void undo_cut(wchar_t* units, size_t& end) {
    units[end] = L'\\';
    end += wcslen(units + end);
}

} // namespace

bool ensure_directory(const wchar_t* path) {
    if (known_count == 0) {
        if (!expand_template(home_directory.data(), L"{HOME}", path_capacity))
            report_expansion_error(L"{HOME}");
        remember_directory(home_directory.data());
    }
    if (is_known_directory(path)) return true;
    if (path[0] != 0 && path[1] == L':' && path[2] == 0) return true;
    if (!CreateDirectoryW(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    remember_directory(path);
    return true;
}

// The same calls, in the same order, as the plain recursive walk "if the parent cannot be
// ensured, ensure its parents first, then try the parent once more", but with the chain of
// ancestors kept as cut points in one buffer instead of one stack frame per level.
void ensure_parent_directories(const wchar_t* path) {
    TextBuffer<path_capacity> chain;
    if (!chain.assign(path)) stop_at_limit("target path");
    wchar_t* const units = chain.data();
    size_t end = chain.length();
    if (!cut_at_parent(units, end)) return;
    const size_t parent_end = end;

    // Upwards: stop at the first ancestor that can be ensured, or at the topmost one.
    bool found = ensure_directory(units);
    while (!found && cut_at_parent(units, end))
        found = ensure_directory(units);

    // Downwards: an ancestor that was found needs no second call; a topmost one that was not
    // is tried once more, and so is every failed one below it, ending with the parent.
    if (found) {
        if (end == parent_end) return;
        undo_cut(units, end);
    }
    for (;;) {
        ensure_directory(units);
        if (end == parent_end) return;
        undo_cut(units, end);
    }
}

int known_directory_count() {
    return known_count;
}

const wchar_t* known_directory(int index) {
    return known_directories[index];
}
