/*
 * Loads shell32 from the system directory on every call, then looks up `name`.
 */
#include "platform/shell_library.h"

FARPROC shell_function(const char* name) {
    const HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return shell != nullptr ? GetProcAddress(shell, name) : nullptr;
}
