// The process entry: the whole run of every mode and role, step by step.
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
#include "launcher/launch_mode.h"
#include "launcher/run_state.h"
#include "payload/payload_reader.h"

#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase; // this executable's image, placed by the linker

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    load_launcher_configuration(&__ImageBase);
    take_runtime_arguments();
    SetDllDirectoryW(L""); // no library is ever looked for in the current directory
    // Only a second copy of the launcher is a child: an executable main that starts this exe
    // again gets a parent run of its own, and in the cache mode every start runs the
    // application itself.
    const bool child_role = !executable_main() && !cache_mode() && verify_parent();
    if (!child_role) reset_environment();
    name_extraction_directory();
    if (cache_mode()) {
        name_cache_directory();
        make_cache_complete();
        // No clean-up: the cache stays for the next start.
        if (executable_main())
            return static_cast<int>(start_program_and_wait(main_library_path.data()));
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
    // The child: the executable main itself, or this executable again to load the main library.
    const wchar_t* const program =
        executable_main() ? main_library_path.data() : own_module_file_name();
    const DWORD exit_status = start_program_and_wait(program);
    cleanup_extraction();
    return static_cast<int>(exit_status);
}
