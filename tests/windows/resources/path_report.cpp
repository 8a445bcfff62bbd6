/*! Main library of the resource test exes: writes the path it was loaded from (as run_code
 *  received it) to standard output in UTF-8, without a line break, and returns 0. */
#include <windows.h>

extern "C" __declspec(dllexport) int run_code(int, wchar_t**, const wchar_t* library_path) {
    char utf8[16384];
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, library_path, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (bytes <= 1) return 3;
    DWORD written = 0;
    // Straight to the handle: nothing is left in a C runtime buffer when the process ends.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8, DWORD(bytes - 1), &written, nullptr);
    return 0;
}
