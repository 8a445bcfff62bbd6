/*
 * Removes a directory tree depth first through one shared path buffer: each found name is
 * appended, real subdirectories are emptied recursively, the entry is deleted, and the buffer is
 * cut back to the parent's length.
 */
#include "platform/directory_tree.h"

#include "platform/text_buffer.h"

#include <windows.h>

namespace {

constexpr size_t tree_path_capacity = 4096;

bool is_dot_name(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

/*! Empties the directory in `path`; `path` holds it again on return. */
void remove_contents(TextBuffer<tree_path_capacity>& path) {
    const size_t length = path.length();
    // A directory whose search pattern does not fit the buffer is left untouched.
    if (!path.append(L"\\*")) return;
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(path.data(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    // The open search no longer needs the pattern, so the buffer goes back to the directory's path
    // before any names are appended.
    path.truncate(length);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (is_dot_name(found.cFileName)) continue;
        if (!path.append_unit(L'\\') || !path.append(found.cFileName)) {
            // A name too long for the buffer is skipped and stays on disk.
            path.truncate(length);
            continue;
        }
        const DWORD attributes = found.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(path.data(), attributes & ~FILE_ATTRIBUTE_READONLY);
        // Reparse points are not entered, so a junction is removed as a link and its target
        // survives.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            remove_contents(path);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectoryW(path.data());
        else
            DeleteFileW(path.data());
        path.truncate(length);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

bool directory_exists(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void remove_directory_tree(const wchar_t* path) {
    static TextBuffer<tree_path_capacity> working_path;
    if (!working_path.assign(path)) return;
    remove_contents(working_path);
    RemoveDirectoryW(working_path.data());
}
