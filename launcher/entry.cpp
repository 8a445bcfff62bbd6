// The process entry: the whole run of both roles, step by step.
#include "child_role/main_library.h"
#include "child_role/parent_verification.h"
#include "launcher/child_start.h"
#include "launcher/entry_unpacking.h"
#include "launcher/environment_reset.h"
#include "launcher/extraction_directory.h"
#include "launcher/interruption_cleanup.h"
#include "launcher/run_state.h"
#include "payload/payload_reader.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    take_runtime_arguments();
    SetDllDirectoryW(L""); // no library is ever looked for in the current directory
    const bool child_role = verify_parent();
    if (!child_role) reset_environment();
    name_extraction_directory();
    if (!child_role) register_console_control_handler();
    open_payload();
    set_extraction_done();
    read_main_library_name();
    if (child_role)
        return start_main_library(argument_count, argument_vector, main_library_path.data(),
                                  extraction_directory.data());
    unpack_entries();
    finish_payload();
    close_payload();
    return static_cast<int>(start_child_and_wait());
}
