#include "child_role/parent_verification.h"

#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/text_buffer.h"
#include "platform/unique_handle.h"

#include <windows.h>

#include <psapi.h>

#include <cerrno>
#include <cwchar>

namespace {

// The parent's path gets the same capacity as the own path: a smaller buffer would cut the
// parent's path short in a deep directory, the comparison would always fail, and every child
// would take the parent role and start a child of its own.
TextBuffer<executable_path_capacity> parent_path;

/*! The id in `value` when it is a decimal number in the signed 32-bit range with nothing
 *  after its digits; wcstol accepts leading white space and a sign before them. */
bool read_process_id(const wchar_t* value, DWORD& process_id) {
    wchar_t* end = nullptr;
    errno = 0;
    const long number = wcstol(value, &end, 10);
    if (errno == ERANGE || end == value || *end != 0) return false;
    process_id = static_cast<DWORD>(number);
    return true;
}

} // namespace

bool verify_parent() {
    const wchar_t* const value = get_env("VELKOR_ONEFILE_PARENT"); // never released
    DWORD process_id = 0;
    if (value == nullptr || !read_process_id(value, process_id)) return false;
    // A process is never its own parent: its own id is a stale or forged value, and taking
    // the child role on it would load the library from a directory no parent unpacked.
    if (process_id == GetCurrentProcessId()) return false;

    const ProcessHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
    if (!process.valid()) return false;
    // K32GetModuleFileNameExW truncates a longer path silently; 0 means it could not be read.
    if (K32GetModuleFileNameExW(process.get(), nullptr, parent_path.data(),
                                static_cast<DWORD>(parent_path.capacity)) == 0)
        return false;
    resolve_final_path(parent_path.data(), parent_path.capacity);
    return wcscmp(parent_path.data(), get_own_executable_path(true)) == 0;
}
