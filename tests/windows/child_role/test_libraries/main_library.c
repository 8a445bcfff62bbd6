/* A main library that reports what run_code received: the argument count and vector, the
 * path it was given, the path it was really loaded from, and its dependency's answer. Its
 * result is the number in its last argument. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

__declspec(dllimport) int dependency_answer(void);

__declspec(dllexport) int run_code(int argument_count, wchar_t** argument_vector,
                                   const wchar_t* library_path) {
    HMODULE self = NULL;
    wchar_t loaded_from[4096] = L"";
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (const wchar_t*)(void*)run_code, &self);
    GetModuleFileNameW(self, loaded_from, 4096);
    printf("count=%d\n", argument_count);
    for (int i = 0; i < argument_count; ++i)
        printf("argument=%ls\n", argument_vector[i]);
    printf("path=%ls\nloaded from=%ls\ndependency=%d\n", library_path, loaded_from,
           dependency_answer());
    fflush(stdout);
    return argument_count > 0 ? (int)wcstoul(argument_vector[argument_count - 1], NULL, 0) : 0;
}
