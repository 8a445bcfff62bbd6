#include "launcher/child_start.h"

#include "launcher/child_command_line.h"
#include "launcher/child_handle.h"
#include "launcher/run_state.h"
#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/failure.h"

#include "platform/shell_library.h"

#include <shellapi.h>

#include <cwchar>

namespace {

constexpr size_t launcher_directory_capacity = 4097;

TextBuffer<launcher_directory_capacity> launcher_directory;
TextBuffer<path_capacity> module_file_name;

} // namespace

void hand_over_environment() {
    if (!launcher_directory.assign(get_own_executable_path(false)))
        stop_at_limit("launcher directory");
    // C:\Apps\tool.exe gives C:\Apps, and C:\tool.exe gives C: alone.
    if (wchar_t* const last_backslash = wcsrchr(launcher_directory.data(), L'\\'))
        *last_backslash = 0;
    set_env("VELKOR_ONEFILE_DIRECTORY", launcher_directory.data());
    set_env("VELKOR_ORIGINAL_ARGV0", argument_count > 0 ? argument_vector[0] : L"");
}

namespace {

STARTUPINFOW inherited_standard_handles() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // Passed on as they are, also when the launcher has none.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    return startup;
}

void build_command_line_from_own(const wchar_t* program) {
    int count = 0;
    wchar_t** const arguments = split_own_command_line(program, count);
    if (arguments == nullptr)
        exit_with_system_error("Error, couldn't launch child", GetLastError());
    build_child_command_line(arguments, count);
}

} // namespace

wchar_t** split_own_command_line(const wchar_t* argument0, int& count) {
    // The array is never released; element 0 is replaced, the others only read.
    const auto split = find_shell_function<decltype(&CommandLineToArgvW)>("CommandLineToArgvW");
    wchar_t** const arguments = split ? split(GetCommandLineW(), &count) : nullptr;
    if (arguments != nullptr && count > 0) arguments[0] = const_cast<wchar_t*>(argument0);
    return arguments;
}

const wchar_t* own_module_file_name() {
    if (module_file_name.empty() &&
        GetModuleFileNameW(nullptr, module_file_name.data(), path_capacity) == 0)
        stop_at_limit("module file name");
    return module_file_name.data();
}

DWORD start_program_and_wait(const wchar_t* program) {
    hand_over_environment();
    STARTUPINFOW startup = inherited_standard_handles();
    build_command_line_from_own(program);

    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program,                   // by its full path, never searched for
                        child_command_line.data(), // writable, as CreateProcessW requires
                        nullptr, nullptr,          // default process and thread security
                        TRUE,                      // inherit the standard handles
                        NORMAL_PRIORITY_CLASS,     // same console and process group, so a
                                                   // console event reaches the child too
                        nullptr,                   // this environment, as it is now
                        nullptr,                   // this current directory
                        &startup, &process))
        exit_with_system_error("Error, couldn't launch child", GetLastError());
    CloseHandle(process.hThread);

    DWORD exit_status = 0;
    share_child_process(process.hProcess);
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &exit_status)) exit_status = 1;
    CloseHandle(process.hProcess);
    if (const HANDLE shared = take_shared_child_process()) CloseHandle(shared);
    return exit_status;
}
