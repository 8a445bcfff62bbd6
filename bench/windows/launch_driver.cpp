// launch_driver: starts one program whose main library is timing_probe.dll, waits for it, and
// reports how long the steps of the run took and how much memory it used.
//
//   launch_driver.exe PROGRAM [ARGUMENTS...]
//
// Prints one line:
//   to_run_code=S parent_phase=S end_to_end=S parent_peak=B child_peak=B exit=N
// to_run_code  : from just before CreateProcessW to the first instruction of run_code (the
//                probe's performance counter value; the counter is system-wide).
// parent_phase : from just before CreateProcessW to the creation of the process that ran
//                run_code: everything the first process does before it starts the second.
// end_to_end   : until the started process has ended (its clean-up included).
// parent_peak  : the started process's peak working set: the larger of what the probe saw at
//                run_code and what this driver saw while polling every 10 ms.
// child_peak   : the peak working set of the process that ran run_code, at run_code's entry.
// The probe's record travels through the file that VELKOR_BENCH_REPORT names, set here.
// Exit status 1 when the program cannot be started or left no record.
#include "bench_support.h"
#include "platform/unique_handle.h"
#include "startup_record.h"

#include <windows.h>

#include <psapi.h> // after windows.h, whose types it uses

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The arguments here are paths and plain words without double quotes: quoting a text that has
// a blank (or is empty) is enough for CommandLineToArgvW to give it back unchanged.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t") == std::wstring::npos) return argument;
    return L'"' + argument + L'"';
}

unsigned long long peak_working_set(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PeakWorkingSetSize
                                                                     : 0;
}

struct ProbeRecord {
    long long run_code_ticks = 0;
    unsigned long long created = 0, own_peak = 0, parent_peak = 0;
};

bool read_probe_record(const std::wstring& path, ProbeRecord& record) {
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path.c_str(), bytes)) return false;
    bytes.push_back(0);
    return std::sscanf(reinterpret_cast<const char*>(bytes.data()),
                       "run_code=%lld created=%llu own_peak=%llu parent_peak=%llu",
                       &record.run_code_ticks, &record.created, &record.own_peak,
                       &record.parent_peak) == 4;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: launch_driver.exe PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    std::wstring command_line = quoted(argv[1]);
    for (int i = 2; i < argc; ++i)
        command_line += L' ' + quoted(argv[i]);
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring report_path =
        std::wstring(temp) + L"velkor_bench_report_" + std::to_wstring(GetCurrentProcessId());
    DeleteFileW(report_path.c_str());
    SetEnvironmentVariableW(L"VELKOR_BENCH_REPORT", report_path.c_str());

    STARTUPINFOW startup = inherited_standard_handles();
    PROCESS_INFORMATION started{};
    const uint64_t start_time = filetime_now();
    const uint64_t start = performance_ticks();
    if (!CreateProcessW(argv[1], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
        std::fprintf(stderr, "cannot start '%ls' (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    CloseHandle(started.hThread);
    const ProcessHandle process(started.hProcess);
    unsigned long long polled_peak = 0;
    while (WaitForSingleObject(process.get(), 10) == WAIT_TIMEOUT)
        polled_peak = std::max(polled_peak, peak_working_set(process.get()));
    const uint64_t end = performance_ticks();
    DWORD exit_code = 1;
    GetExitCodeProcess(process.get(), &exit_code);

    ProbeRecord record;
    const bool recorded = read_probe_record(report_path, record);
    DeleteFileW(report_path.c_str());
    if (!recorded) {
        std::fprintf(stderr, "'%ls' left no probe record (exit status %lu)\n", argv[1], exit_code);
        return 1;
    }
    std::printf("to_run_code=%.6f parent_phase=%.6f end_to_end=%.6f parent_peak=%llu "
                "child_peak=%llu exit=%lu\n",
                ticks_to_seconds(static_cast<uint64_t>(record.run_code_ticks) - start),
                static_cast<double>(record.created - start_time) / 1e7,
                ticks_to_seconds(end - start), std::max(polled_peak, record.parent_peak),
                record.own_peak, exit_code);
    return 0;
}
