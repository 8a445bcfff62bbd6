// bare_launch: the least a launcher that runs its application in a second process must do, as
// a baseline for the launcher's fixed overhead. A GUI program like the launcher.
//
//   bare_launch.exe LIBRARY          starts its own executable as "bare_launch.exe --copy
//                                    LIBRARY" with inherited handles, waits for it and returns
//                                    its exit status.
//   bare_launch.exe --copy LIBRARY   loads LIBRARY from disk and returns what its run_code
//                                    returns for this process's arguments and the path: alone,
//                                    the baseline of a launcher that runs its application in
//                                    its own process.
//   bare_launch.exe --copy-after-shell32 LIBRARY
//                                    the same after loading shell32.dll, which the launcher
//                                    needs for the command line and the folder queries.
//   bare_launch.exe --program PROGRAM  starts PROGRAM (argument 0 its path) with inherited
//                                    handles, waits for it and returns its exit status: the
//                                    baseline of an executable main.
// Nothing is checked beyond what the run needs: a failure returns 2.
#include "startup_record.h"

#include <windows.h>

#include <cwchar>

namespace {

using RunCode = int (*)(int argument_count, wchar_t** argument_vector, const wchar_t* library_path);

int run_library(const wchar_t* library_path) {
    const HMODULE library = LoadLibraryW(library_path);
    const auto run_code = library ? reinterpret_cast<RunCode>(reinterpret_cast<void*>(
                                        GetProcAddress(library, "run_code")))
                                  : nullptr;
    return run_code ? run_code(__argc, __wargv, library_path) : 2;
}

int start_and_wait(const wchar_t* program, wchar_t* command_line) {
    STARTUPINFOW startup = inherited_standard_handles();
    PROCESS_INFORMATION copy{};
    if (!CreateProcessW(program, command_line, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &copy))
        return 2;
    CloseHandle(copy.hThread);
    WaitForSingleObject(copy.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(copy.hProcess, &status);
    CloseHandle(copy.hProcess);
    return static_cast<int>(status);
}

int run_copy(const wchar_t* library_path) {
    wchar_t own_path[MAX_PATH + 1];
    GetModuleFileNameW(nullptr, own_path, MAX_PATH + 1);
    static wchar_t command_line[2 * MAX_PATH + 32];
    _snwprintf(command_line, sizeof command_line / sizeof *command_line, L"\"%ls\" --copy \"%ls\"",
               own_path, library_path);
    return start_and_wait(own_path, command_line);
}

int run_program(const wchar_t* program) {
    static wchar_t command_line[MAX_PATH + 8];
    _snwprintf(command_line, sizeof command_line / sizeof *command_line, L"\"%ls\"", program);
    return start_and_wait(program, command_line);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (__argc == 3 && std::wcscmp(__wargv[1], L"--copy") == 0) return run_library(__wargv[2]);
    if (__argc == 3 && std::wcscmp(__wargv[1], L"--copy-after-shell32") == 0) {
        LoadLibraryW(L"shell32.dll");
        return run_library(__wargv[2]);
    }
    if (__argc == 3 && std::wcscmp(__wargv[1], L"--program") == 0) return run_program(__wargv[2]);
    if (__argc == 2) return run_copy(__wargv[1]);
    return 2;
}
