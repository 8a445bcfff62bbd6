// The process entry: the whole run of every mode and role, step by step.
#include "build/launch_flags.h"
#include "build/launcher_config.h"
#include "child_role/main_library.h"
#include "child_role/parent_verification.h"
#include "launcher/cache_directory.h"
#include "launcher/child_start.h"
#include "launcher/entry_unpacking.h"
#include "launcher/environment_reset.h"
#include "launcher/extraction_directory.h"
#include "launcher/in_process_start.h"
#include "launcher/interruption_cleanup.h"
#include "launcher/run_state.h"
#include "payload/payload_reader.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    take_runtime_arguments();
    SetDllDirectoryW(L""); // no library is ever looked for in the current directory
    const bool cache_mode = (velkor_launch_flags & launch_flags::cache) != 0;
    // In the cache mode every start runs the application itself: there is no second copy.
    const bool child_role = !cache_mode && verify_parent();
    if (!child_role) reset_environment();
    name_extraction_directory();
    if (cache_mode) {
        name_cache_directory();
        make_cache_complete();
        return start_main_library_here();
    }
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
