/*
 * Thin wrappers for the bench programs: counter ticks and their conversion to seconds, system and
 * processor time in 100 ns units, and loading a whole file.
 */
#include "bench_support.h"

#include "platform/unique_handle.h"

#include <algorithm>
#include <cstdio>

uint64_t performance_ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

double ticks_to_seconds(uint64_t ticks) {
    LARGE_INTEGER frequency;
    // The frequency is queried on every call; at 10,000,000 ticks per second, a difference of
    // 25,000,000 ticks gives 2.5 seconds.
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

uint64_t filetime_now() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

double cpu_seconds(void* process) {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
    auto units = [](const FILETIME& time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // Kernel and user times count 100 ns units, so 1e7 units make one second; a failed query
    // yields 0.
    return static_cast<double>(units(kernel) + units(user)) / 1e7;
}

bool read_whole_file(const wchar_t* path, std::vector<unsigned char>& bytes) {
    const FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size;
    if (!file.valid() || !GetFileSizeEx(file.get(), &size)) {
        std::fprintf(stderr, "cannot open '%ls' (error %lu)\n", path, GetLastError());
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        // ReadFile takes a DWORD count, so the file is read in pieces of at most 16 MiB.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        DWORD got = 0;
        // A read that returns zero bytes before the reported size is reached counts as a failure,
        // so the loop cannot spin forever.
        if (!ReadFile(file.get(), bytes.data() + done, piece, &got, nullptr) || got == 0) {
            std::fprintf(stderr, "cannot read '%ls' (error %lu)\n", path, GetLastError());
            return false;
        }
        done += got;
    }
    return true;
}
