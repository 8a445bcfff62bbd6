// timing_probe.dll: a main library for benchmarks. run_code takes the performance counter at
// its first instruction, then appends one record to the file that VELKOR_BENCH_REPORT names:
//
//   run_code=TICKS created=FILETIME own_peak=BYTES parent_peak=BYTES
//
// TICKS: QueryPerformanceCounter at entry. FILETIME: this process's creation time (100 ns
// units). own_peak: this process's peak working set. parent_peak: that of the process named by
// VELKOR_ONEFILE_PARENT (the launcher's parent role, still running), 0 when there is none.
// It returns 0 at once. Without VELKOR_BENCH_REPORT it records nothing.
#include <windows.h>

#include <psapi.h> // after windows.h, whose types it uses

#include <cstdio>
#include <cstdlib>

namespace {

unsigned long long peak_working_set(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PeakWorkingSetSize
                                                                     : 0;
}

unsigned long long parent_peak_working_set() {
    wchar_t text[32];
    const DWORD length = GetEnvironmentVariableW(L"VELKOR_ONEFILE_PARENT", text, 32);
    if (length == 0 || length >= 32) return 0;
    const HANDLE parent = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE,
                                      static_cast<DWORD>(wcstoul(text, nullptr, 10)));
    if (parent == nullptr) return 0;
    const unsigned long long peak = peak_working_set(parent);
    CloseHandle(parent);
    return peak;
}

unsigned long long own_creation_time() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

} // namespace

extern "C" __declspec(dllexport) int run_code(int, wchar_t**, const wchar_t*) {
    LARGE_INTEGER entered;
    QueryPerformanceCounter(&entered);

    wchar_t report_path[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableW(L"VELKOR_BENCH_REPORT", report_path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return 0;
    char record[256];
    const int size = std::snprintf(
        record, sizeof record, "run_code=%lld created=%llu own_peak=%llu parent_peak=%llu\n",
        entered.QuadPart, own_creation_time(), peak_working_set(GetCurrentProcess()),
        parent_peak_working_set());
    const HANDLE file = CreateFileW(report_path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    WriteFile(file, record, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return 0;
}
