// attribute_loop: what a cache check costs at the least, as a baseline for the cache mode's
// warm start: one GetFileAttributesExW per file of a tree.
//
//   attribute_loop.exe DIRECTORY
//
// Lists every file below DIRECTORY first (not timed), then queries each file's attributes once
// and prints "seconds=S files=N". Exit status 1 when a query fails.
#include "bench_support.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void list_files(const std::wstring& directory, std::vector<std::wstring>& files) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            list_files(directory + L"\\" + name, files);
        else
            files.push_back(directory + L"\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: attribute_loop.exe DIRECTORY\n");
        return 2;
    }
    std::vector<std::wstring> files;
    list_files(argv[1], files);
    const uint64_t start = performance_ticks();
    for (const std::wstring& file : files) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return 1;
    }
    std::printf("seconds=%.6f files=%zu\n", ticks_to_seconds(performance_ticks() - start),
                files.size());
    return 0;
}
