#include "platform/executable_path.h"

#include "platform/failure.h"
#include "platform/text_buffer.h"
#include "platform/unique_handle.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace {

// Static storage starts zeroed: an empty text means "not computed yet".
TextBuffer<executable_path_capacity> plain_path;
TextBuffer<executable_path_capacity> resolved_path;

using FinalPathQuery = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

/*! GetFinalPathNameByHandleW, looked up at run time; nullptr where the system lacks it. */
FinalPathQuery find_final_path_query() {
    const HMODULE kernel = GetModuleHandleA("Kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<FinalPathQuery>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetFinalPathNameByHandleW")));
}

/*! Fills `path` with the running executable's module file name. GetModuleFileNameW fills the
 *  buffer and truncates a longer name; its result is not needed. */
void read_module_file_name(wchar_t* path, size_t capacity) {
    GetModuleFileNameW(nullptr, path, static_cast<DWORD>(capacity));
    path[capacity - 1] = 0;
}

/*! Replaces the text in `path` by its short form. GetShortPathNameW returns the units needed
 *  (terminator included) when the buffer is too small, the units written (terminator
 *  excluded) on success and 0 on failure. A text the system cannot shorten stays as it was. */
void replace_by_short_form(wchar_t* path, size_t capacity) {
    const DWORD needed = GetShortPathNameW(path, nullptr, 0);
    if (needed == 0) return;
    auto* const short_form = static_cast<wchar_t*>(malloc((needed + 1) * sizeof(wchar_t)));
    if (short_form == nullptr) stop_at_limit("short path allocation");
    const DWORD written = GetShortPathNameW(path, short_form, needed);
    if (written > needed) stop_at_limit("short path");
    // 0 here means the path vanished after the size query: it stays as it was.
    if (written != 0 && !copy_text(path, capacity, short_form)) stop_at_limit("short path");
    free(short_form);
}

bool starts_with(const wchar_t* text, const wchar_t* prefix) {
    return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

} // namespace

const wchar_t* get_own_executable_path(bool resolved) {
    auto& path = resolved ? resolved_path : plain_path;
    if (!path.empty()) return path.data();
    read_module_file_name(path.data(), path.capacity);
    if (resolved) resolve_final_path(path.data(), path.capacity);
    return path.data();
}

void resolve_final_path(wchar_t* path, size_t capacity) {
    // Access 0 opens for querying only, and full sharing lets the open succeed on a file that
    // is running or held open by anyone.
    FileHandle file(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) {
        const FinalPathQuery query_final_path = find_final_path_query();
        if (query_final_path == nullptr) {
            file.reset();
        } else {
            // Flags 0: the normalised path with a drive letter. The result is the units
            // written (terminator excluded), the units needed (terminator included) when the
            // buffer is too small, or 0 on failure, which leaves the text as it stands.
            const DWORD length =
                query_final_path(file.get(), path, static_cast<DWORD>(capacity), 0);
            file.reset();
            if (length > capacity - 1) stop_at_limit("final path");
        }
        remove_extended_length_prefix(path);
    }
    shorten_directory_part(path, capacity);
}

void remove_extended_length_prefix(wchar_t* path) {
    // Both tests are case-sensitive; the drive test reads index 5 only when index 4 is text.
    if (starts_with(path, L"\\\\?\\") && path[4] != 0 && path[5] == L':') {
        wmemmove(path, path + 4, wcslen(path + 4) + 1);
    } else if (starts_with(path, L"\\\\?\\UNC\\")) {
        wmemmove(path + 2, path + 8, wcslen(path + 8) + 1);
    }
}

void shorten_directory_part(wchar_t* path, size_t capacity) {
    wchar_t* const last_backslash = wcsrchr(path, L'\\');
    if (last_backslash == nullptr) {
        replace_by_short_form(path, capacity);
        return;
    }
    wchar_t* const last_component = _wcsdup(last_backslash + 1);
    if (last_component == nullptr) stop_at_limit("short path allocation");
    *last_backslash = 0;
    // An empty directory part (a path that starts with its only backslash) gets size 0 from
    // the system and stays empty.
    replace_by_short_form(path, capacity);
    if (!append_text_bounded(path, capacity, L"\\") ||
        !append_text_bounded(path, capacity, last_component))
        stop_at_limit("short path");
    free(last_component);
}
