// hello.dll: the main library of the demo application. The launcher loads it in its child
// process and calls run_code; it shows what it received and returns a status.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <initializer_list>

namespace {

/*! Writes UTF-8 to the inherited standard output handle directly, unbuffered, so nothing
 *  waits in a stdio buffer of this library's runtime when the process ends. */
void print(const wchar_t* format, ...) {
    wchar_t text[4096];
    va_list arguments;
    va_start(arguments, format);
    const int units = _vsnwprintf(text, 4095, format, arguments);
    va_end(arguments);
    if (units < 0) return;
    char bytes[4096 * 3];
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, units, bytes, sizeof bytes, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, DWORD(size), &written, nullptr);
}

/*! Lists the files below `directory`, relative to `root_length` units of its path. */
void list_files(const wchar_t* directory, size_t root_length) {
    wchar_t pattern[MAX_PATH * 4];
    swprintf(pattern, MAX_PATH * 4, L"%ls\\*", directory);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
        wchar_t path[MAX_PATH * 4];
        swprintf(path, MAX_PATH * 4, L"%ls\\%ls", directory, found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            list_files(path, root_length);
        } else {
            print(L"    %ls (%lu bytes)\n", path + root_length + 1, found.nFileSizeLow);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void print_variable(const wchar_t* name) {
    wchar_t value[32768];
    if (GetEnvironmentVariableW(name, value, 32768) == 0) wcscpy(value, L"(unset)");
    print(L"    %ls=%ls\n", name, value);
}

} // namespace

extern "C" __declspec(dllexport) int run_code(int argument_count, wchar_t** argument_vector,
                                              const wchar_t* library_path) {
    print(L"Hello from the packed application.\n");
    print(L"run_code got %d arguments:\n", argument_count);
    for (int index = 0; index < argument_count; ++index)
        print(L"    [%d] %ls\n", index, argument_vector[index]);
    print(L"It was loaded from:\n    %ls\n", library_path);

    wchar_t directory[MAX_PATH * 4];
    wcsncpy(directory, library_path, MAX_PATH * 4 - 1);
    directory[MAX_PATH * 4 - 1] = 0;
    if (wchar_t* const last_backslash = wcsrchr(directory, L'\\')) *last_backslash = 0;
    print(L"Files it received:\n");
    list_files(directory, wcslen(directory));

    print(L"Launcher variables:\n");
    for (const wchar_t* name :
         {L"VELKOR_ONEFILE_PARENT", L"VELKOR_ONEFILE_TIME_US", L"VELKOR_ONEFILE_RANDOM",
          L"VELKOR_ONEFILE_DIRECTORY", L"VELKOR_ORIGINAL_ARGV0"})
        print_variable(name);

    // The exit status: the number of user arguments, to show it passing through the parent.
    const int status = argument_count - 1;
    print(L"Returning %d.\n", status);
    return status;
}
