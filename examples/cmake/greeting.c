/* The example application: a DLL whose run_code prints its arguments, the name of the folder it
 * was unpacked into and the two text files packed beside it, and returns the number of
 * arguments after argument 0 as the exit status. */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static void print_wide(const char* label, const wchar_t* text) {
    char utf8[4096];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    printf("%s%s\n", label, bytes > 0 ? utf8 : "?");
}

/* Prints the first line of `name` from the folder that holds this library. */
static void print_packed_file(const wchar_t* library_path, const wchar_t* name) {
    wchar_t path[4096];
    const wchar_t* last_separator = wcsrchr(library_path, L'\\');
    const int folder_length = last_separator ? (int)(last_separator - library_path) : 0;
    if (swprintf(path, 4096, L"%.*ls\\%ls", folder_length, library_path, name) < 0) return;
    char line[256] = "(missing)";
    FILE* file = _wfopen(path, L"rb");
    if (file != NULL) {
        if (fgets(line, sizeof line, file) == NULL) line[0] = 0;
        fclose(file);
        line[strcspn(line, "\r\n")] = 0;
    }
    print_wide("file: ", name);
    printf("  %s\n", line);
}

/* Prints the last component of the folder that holds this library. */
static void print_folder_name(const wchar_t* library_path) {
    wchar_t folder[4096];
    if (wcslen(library_path) >= 4096) return;
    wcscpy(folder, library_path);
    wchar_t* separator = wcsrchr(folder, L'\\');
    if (separator == NULL) return;
    *separator = 0;
    separator = wcsrchr(folder, L'\\');
    print_wide("folder: ", separator ? separator + 1 : folder);
}

__declspec(dllexport) int run_code(int argc, wchar_t** argv, const wchar_t* library_path) {
    for (int i = 1; i < argc; ++i)
        print_wide("argument: ", argv[i]);
    print_folder_name(library_path);
    print_packed_file(library_path, L"greeting.txt");
    print_packed_file(library_path, L"farewell.txt");
    fflush(stdout); /* the launcher may end the process without flushing our stream */
    return argc - 1;
}
