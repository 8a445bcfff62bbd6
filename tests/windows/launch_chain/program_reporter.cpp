// program_reporter.exe: an executable main for end-to-end tests, built for the console and
// for the GUI subsystem. It reports what reporter.dll's run_code reports (the same code is
// linked in), with its own module path in place of the library's, after one line of its own:
// "beside <text>", the content of beside.txt in the directory of its argument 0.
#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include <cwchar>

extern "C" int run_code(int argument_count, wchar_t** argument_vector, const wchar_t* library_path);

namespace {

void report_beside(const wchar_t* argument0) {
    wchar_t path[4096];
    wcsncpy(path, argument0, 4000);
    path[4000] = 0;
    wchar_t* const last_backslash = wcsrchr(path, L'\\');
    wcscpy(last_backslash ? last_backslash + 1 : path, L"beside.txt");
    char line[512] = "beside ";
    DWORD got = 0;
    const HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE || !ReadFile(file, line + 7, 400, &got, nullptr)) got = 0;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (got == 0) {
        strcpy(line + 7, "(not found)");
        got = DWORD(strlen(line + 7));
    }
    line[7 + got] = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, 8 + got, &written, nullptr);
}

} // namespace

// The command line split here, not by the C runtime, which might expand wildcards.
int main() {
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    wchar_t own_path[4096];
    GetModuleFileNameW(nullptr, own_path, 4096);
    report_beside(arguments[0]);
    return run_code(count, arguments, own_path);
}
