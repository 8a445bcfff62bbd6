// reporter.dll: a main library for end-to-end tests. run_code reports, one "key value" line
// each, what it received and what it finds, then returns the status that an argument
// "status=N" asks for (N as an unsigned 32-bit number). Before it reports, in the order of
// the arguments: "sleep=MS" waits, "signal=NAME" sets the named event NAME (the application
// has started), "wait=NAME" waits up to ten minutes for the named event NAME, "wait_for=PATH"
// waits until PATH exists, "mark=PATH" creates PATH (an empty file).
// program_reporter.exe links the same run_code.
#include <windows.h>
// Needs the types of windows.h.
#include <tlhelp32.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <initializer_list>

namespace {

/*! Writes "key value" as one UTF-8 line straight to the inherited standard output handle.
 *  In the value a backslash becomes two and a line feed or carriage return becomes \n or \r,
 *  so that every value stays on its line. */
void report(const wchar_t* key, const wchar_t* value) {
    static wchar_t line[65536];
    size_t length = 0;
    auto put = [&](wchar_t unit) {
        if (length < 65535) line[length++] = unit;
    };
    for (const wchar_t* unit = key; *unit != 0; ++unit)
        put(*unit);
    put(L' ');
    for (const wchar_t* unit = value; *unit != 0; ++unit) {
        if (*unit == L'\\' || *unit == L'\n' || *unit == L'\r') put(L'\\');
        put(*unit == L'\n' ? L'n' : *unit == L'\r' ? L'r' : *unit);
    }
    put(L'\n');
    static char bytes[65536 * 3];
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, line, int(length), bytes, sizeof bytes, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, DWORD(size), &written, nullptr);
}

void report_number(const wchar_t* key, unsigned long long number) {
    wchar_t text[32];
    swprintf(text, 32, L"%llu", number);
    report(key, text);
}

DWORD parent_process_id() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

/*! FNV-1a, 64 bits, of a whole file, and whether its last write came before `start`. */
void report_file(const wchar_t* path, const wchar_t* relative, const FILETIME& start) {
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    uint64_t hash = 1469598103934665603ull;
    uint64_t size = 0;
    static unsigned char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        for (DWORD index = 0; index < got; ++index)
            hash = (hash ^ chunk[index]) * 1099511628211ull;
        size += got;
    }
    FILETIME written{};
    GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    wchar_t value[4096];
    swprintf(value, 4096, L"%ls|%llu|%016llx|%ls", relative, size, hash,
             CompareFileTime(&written, &start) <= 0 ? L"before-child" : L"during-child");
    report(L"file", value);
}

void report_tree(const wchar_t* directory, size_t root_length, const FILETIME& start) {
    wchar_t pattern[4096];
    swprintf(pattern, 4096, L"%ls\\*", directory);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
        wchar_t path[4096];
        swprintf(path, 4096, L"%ls\\%ls", directory, found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            report(L"directory", path + root_length + 1);
            report_tree(path, root_length, start);
        } else {
            report_file(path, path + root_length + 1, start);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

extern "C" __declspec(dllexport) int run_code(int argument_count, wchar_t** argument_vector,
                                              const wchar_t* library_path) {
    unsigned long status = 0;
    for (int index = 1; index < argument_count; ++index) {
        if (wcsncmp(argument_vector[index], L"status=", 7) == 0)
            status = wcstoul(argument_vector[index] + 7, nullptr, 10);
        if (wcsncmp(argument_vector[index], L"sleep=", 6) == 0)
            Sleep(wcstoul(argument_vector[index] + 6, nullptr, 10));
        if (wcsncmp(argument_vector[index], L"mark=", 5) == 0)
            CloseHandle(CreateFileW(argument_vector[index] + 5, GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr));
        if (wcsncmp(argument_vector[index], L"wait_for=", 9) == 0)
            while (GetFileAttributesW(argument_vector[index] + 9) == INVALID_FILE_ATTRIBUTES)
                Sleep(20);
        if (wcsncmp(argument_vector[index], L"signal=", 7) == 0) {
            const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, argument_vector[index] + 7);
            SetEvent(event);
            CloseHandle(event);
        }
        if (wcsncmp(argument_vector[index], L"wait=", 5) == 0) {
            const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, argument_vector[index] + 5);
            WaitForSingleObject(event, 600000);
            CloseHandle(event);
        }
    }

    report_number(L"argc", unsigned(argument_count));
    for (int index = 0; index < argument_count; ++index)
        report(L"arg", argument_vector[index]);
    report(L"library", library_path);
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&run_code), &self);
    wchar_t module[4096];
    GetModuleFileNameW(self, module, 4096);
    report(L"module", module);
    wchar_t current[4096];
    GetCurrentDirectoryW(4096, current);
    report(L"current", current);
    report_number(L"own_pid", GetCurrentProcessId());
    report_number(L"parent_pid", parent_process_id());
    for (const wchar_t* name :
         {L"VELKOR_ONEFILE_PARENT", L"VELKOR_ONEFILE_START", L"VELKOR_ONEFILE_TIME_US",
          L"VELKOR_ONEFILE_RANDOM", L"VELKOR_ONEFILE_DIRECTORY", L"VELKOR_ORIGINAL_ARGV0"}) {
        static wchar_t value[32768];
        if (GetEnvironmentVariableW(name, value, 32768) == 0) wcscpy(value, L"(unset)");
        wchar_t line[33000];
        swprintf(line, 33000, L"%ls=%ls", name, value);
        report(L"env", line);
    }

    FILETIME created{}, unused{};
    GetProcessTimes(GetCurrentProcess(), &created, &unused, &unused, &unused);
    wchar_t directory[4096];
    wcsncpy(directory, library_path, 4095);
    directory[4095] = 0;
    if (wchar_t* const last_backslash = wcsrchr(directory, L'\\')) *last_backslash = 0;
    report_tree(directory, wcslen(directory), created);
    return int(status);
}
