#include "launcher/interruption_cleanup.h"

#include "launcher/child_handle.h"
#include "launcher/run_state.h"
#include "platform/directory_tree.h"
#include "platform/failure.h"

#include "platform/shell_library.h"

#include <shellapi.h>

namespace {

constexpr DWORD child_grace_ms = 5000;
constexpr int existence_tests = 20;
constexpr DWORD retry_pause_ms = 100;

/*! A child still running when clean-up starts gets its grace period, then is ended. */
void end_child() {
    const HANDLE child = take_shared_child_process();
    if (child == nullptr) return;
    if (WaitForSingleObject(child, child_grace_ms) != WAIT_OBJECT_0) TerminateProcess(child, 0);
    CloseHandle(child);
}

/*! One delete attempt; its result is not examined, only the existence test decides. */
void delete_extraction_directory() {
    // A list of exactly one path: the directory, its terminator and a second 0 unit. Local,
    // because two clean-ups may run at once on different threads.
    wchar_t one_path_list[path_capacity + 1];
    const size_t length = extraction_directory.length();
    wmemcpy(one_path_list, extraction_directory.data(), length);
    one_path_list[length] = 0;
    one_path_list[length + 1] = 0;

    SHFILEOPSTRUCTW request{};
    request.hwnd = nullptr;
    request.wFunc = FO_DELETE;
    request.pFrom = one_path_list;
    request.pTo = L"";
    // Silent, no confirmation, no error dialog; without FOF_ALLOWUNDO the directory is
    // deleted outright instead of going to the recycle bin.
    request.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    request.fAnyOperationsAborted = FALSE;
    request.hNameMappings = nullptr;
    request.lpszProgressTitle = L"";
    const auto file_operation =
        find_shell_function<decltype(&SHFileOperationW)>("SHFileOperationW");
    if (file_operation != nullptr) file_operation(&request);
}

} // namespace

void register_console_control_handler() {
    if (!SetConsoleCtrlHandler(console_control_handler, TRUE))
        fatal_error("Error, failed to register signal handler.");
}

BOOL WINAPI console_control_handler(DWORD control_type) {
    switch (control_type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        cleanup_extraction();
        break;
    default:
        break;
    }
    return FALSE;
}

void cleanup_extraction() {
    end_child();
    if (!extraction_done.load()) return;
    delete_extraction_directory();
    for (int test = 0; test < existence_tests; ++test) {
        if (!directory_exists(extraction_directory.data())) return;
        Sleep(retry_pause_ms);
        delete_extraction_directory();
    }
}
