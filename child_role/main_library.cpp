#include "child_role/main_library.h"

#include "platform/failure.h"

#include <windows.h>

int start_main_library(int argument_count, wchar_t** argument_vector,
                       const wchar_t* main_library_path, const wchar_t* extraction_directory) {
    // A failure here only narrows the search; loading goes on and reports what is missing.
    AddDllDirectory(extraction_directory);
    // Dependencies come only from the library's own directory, the added directories and the
    // system directory: never from the current directory, the launcher's directory or PATH.
    const HMODULE library =
        LoadLibraryExW(main_library_path, nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                           LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) exit_with_system_error("Error, load DLL.", GetLastError());
    const auto run_code =
        reinterpret_cast<RunCode>(reinterpret_cast<void*>(GetProcAddress(library, "run_code")));
    if (run_code == nullptr) fatal_error("Error, DLL entry point not found.");
    return run_code(argument_count, argument_vector, main_library_path);
}
