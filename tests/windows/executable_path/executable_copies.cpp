/*
 * File and process helpers for the executable-path tests. They place copies of the running test
 * program in new directories, make short forms and very deep paths, and start waiting processes. A
 * WaitingProcess starts a copy whose wait probe sleeps until the object's destructor terminates
 * it. Directory and copy calls use the extended form, so they also work on paths longer than
 * MAX_PATH.
 */
#include "executable_copies.h"

#include "support/process_run.h"
#include "support/scratch_directory.h"

#include <psapi.h>

namespace {

/*! The extended-length form, which lets file calls reach paths beyond MAX_PATH. */
std::wstring extended(const std::wstring& path) {
    return L"\\\\?\\" + path;
}

} // namespace

std::wstring copy_own_executable(const std::wstring& directory, const std::wstring& name) {
    // Creates each ancestor in turn. The search starts at index 3 to skip a drive root such as
    // "C:\". Failures, including directories that already exist, are ignored, and only the copy's
    // result decides what is returned.
    for (size_t at = directory.find(L'\\', 3); at != std::wstring::npos;
         at = directory.find(L'\\', at + 1))
        CreateDirectoryW(extended(directory.substr(0, at)).c_str(), nullptr);
    CreateDirectoryW(extended(directory).c_str(), nullptr);
    const std::wstring copy = directory + L"\\" + name;
    if (!CopyFileW(extended(own_executable_path()).c_str(), extended(copy).c_str(), FALSE))
        return {};
    return copy;
}

std::wstring short_path_of(const std::wstring& path) {
    const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
    // When the call fails, or the volume gives no short names, the path comes back unchanged.
    // Callers compare against the input to detect this.
    if (needed == 0) return path;
    std::wstring short_form(needed, L'\0');
    // needed counts the terminating zero and the returned length does not, so the resize drops the
    // terminator.
    const DWORD length = GetShortPathNameW(path.c_str(), short_form.data(), needed);
    short_form.resize(length);
    return length == 0 ? path : short_form;
}

std::wstring make_deep_directory(const std::wstring& root, size_t minimum_length) {
    std::wstring path = root;
    // Each level adds 201 units, a backslash and 200 copies of the next letter, until the path is
    // longer than minimum_length.
    for (wchar_t letter = L'a'; path.size() <= minimum_length; ++letter) {
        path += L"\\" + std::wstring(200, letter);
        CreateDirectoryW(extended(path).c_str(), nullptr);
    }
    return path;
}

std::wstring directory_of(const std::wstring& path) {
    return path.substr(0, path.rfind(L'\\'));
}

std::wstring file_name_of(const std::wstring& path) {
    return path.substr(path.rfind(L'\\') + 1);
}

bool running_under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

WaitingProcess::WaitingProcess(const std::wstring& executable) {
    std::wstring command_line = command_line_of(executable, {L"--probe", L"wait"});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process_))
        process_ = {};
}

WaitingProcess::~WaitingProcess() {
    if (!started()) return;
    // Ends the sleeping copy and waits for it to exit before both handles are closed.
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool WaitingProcess::wait_until_readable() const {
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t path[MAX_PATH];
        // Returns true once the main module's path can be read. It polls every 50 ms for up to 100
        // tries, about five seconds, and returns false after that.
        if (K32GetModuleFileNameExW(process_.hProcess, nullptr, path, MAX_PATH) != 0) return true;
        Sleep(50);
    }
    return false;
}

// The program that a waiting copy runs: it is ended by its owner.
VELKOR_PROBE(wait) {
    Sleep(INFINITE);
    return 0;
}
