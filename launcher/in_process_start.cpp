/*
 * Builds the argument vector that a default-mode child would get, then runs the main library
 * inside this process instead of in a child.
 */
#include "launcher/in_process_start.h"

#include "child_role/main_library.h"
#include "launcher/child_start.h"
#include "launcher/run_state.h"
#include "platform/failure.h"

#include <windows.h>

#include <cstdlib>

int start_main_library_here() {
    hand_over_environment();
    int count = 0;
    wchar_t** const split = split_own_command_line(own_module_file_name(), count);
    // One more slot for the null that ends an argument vector.
    auto** const arguments = static_cast<wchar_t**>(calloc(size_t(count) + 1, sizeof(wchar_t*)));
    if (split == nullptr || arguments == nullptr)
        exit_with_system_error("Error, couldn't launch child", GetLastError());
    int kept = 0;
    for (int index = 0; index < count; ++index)
        if (index == 0 || split[index][0] != 0) arguments[kept++] = split[index];
    return start_main_library(kept, arguments, main_library_path.data(),
                              extraction_directory.data());
}
