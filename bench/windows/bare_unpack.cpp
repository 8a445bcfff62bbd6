// bare_unpack: the least a program must do to write an unpacked tree, as a baseline for the
// launcher's unpacking.
//
//   bare_unpack.exe STREAM_FILE
//
// STREAM_FILE holds a decoded entry stream (names, sizes, data, end marker). Not timed: it is
// loaded and parsed, and the directories that the names need are listed, parents first. Timed:
// below a fresh directory in the temporary folder, one CreateDirectoryW per directory, then per
// entry CreateFileW, WriteFile in 32 KiB chunks and CloseHandle, with the launcher's flags.
// Prints "seconds=S delete_seconds=S files=N directories=D bytes=B". Then, timed apart as
// delete_seconds, the tree is deleted: DeleteFileW per file, RemoveDirectoryW per directory,
// children first.
#include "bench_support.h"
#include "platform/unique_handle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

struct Entry {
    std::wstring name;
    const unsigned char* data;
    uint64_t size;
};

/*! The entries of a decoded stream; false for a stream that ends early. */
bool parse_stream(const std::vector<unsigned char>& stream, std::vector<Entry>& entries) {
    size_t at = 0;
    for (;;) {
        std::wstring name;
        for (;;) {
            if (at + 2 > stream.size()) return false;
            const wchar_t unit = static_cast<wchar_t>(stream[at] | (stream[at + 1] << 8));
            at += 2;
            if (unit == 0) break;
            name += unit;
        }
        if (name.empty()) return true;
        uint64_t size = 0;
        if (at + 8 > stream.size()) return false;
        std::memcpy(&size, &stream[at], 8);
        at += 8;
        if (size > stream.size() - at) return false;
        entries.push_back({name, &stream[at], size});
        at += static_cast<size_t>(size);
    }
}

/*! Every directory that the entry names need, each once, a parent before its children. */
std::vector<std::wstring> needed_directories(const std::vector<Entry>& entries) {
    std::vector<std::wstring> directories;
    std::unordered_set<std::wstring> seen;
    for (const Entry& entry : entries)
        for (size_t cut = entry.name.find(L'\\'); cut != std::wstring::npos;
             cut = entry.name.find(L'\\', cut + 1)) {
            std::wstring directory = entry.name.substr(0, cut);
            if (seen.insert(directory).second) directories.push_back(std::move(directory));
        }
    return directories;
}

bool write_entry(const std::wstring& path, const Entry& entry) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                      CREATE_ALWAYS, 0, nullptr));
    if (!file.valid()) return false;
    for (uint64_t done = 0; done < entry.size;) {
        const DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(entry.size - done, 32768));
        DWORD written = 0;
        if (!WriteFile(file.get(), entry.data + done, chunk, &written, nullptr)) return false;
        done += chunk;
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_unpack.exe STREAM_FILE\n");
        return 2;
    }
    std::vector<unsigned char> stream;
    std::vector<Entry> entries;
    if (!read_whole_file(argv[1], stream)) return 1;
    if (!parse_stream(stream, entries)) {
        std::fprintf(stderr, "'%ls' is not a complete entry stream\n", argv[1]);
        return 1;
    }
    const std::vector<std::wstring> directories = needed_directories(entries);
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring root =
        std::wstring(temp) + L"velkor_bench_bare_" + std::to_wstring(GetCurrentProcessId());

    uint64_t bytes = 0;
    bool failed = false;
    DWORD failure = 0;
    const uint64_t start = performance_ticks();
    CreateDirectoryW(root.c_str(), nullptr);
    for (const std::wstring& directory : directories)
        CreateDirectoryW((root + L'\\' + directory).c_str(), nullptr);
    for (const Entry& entry : entries) {
        if (!write_entry(root + L'\\' + entry.name, entry)) {
            failure = GetLastError(), failed = true;
            break;
        }
        bytes += entry.size;
    }
    const uint64_t end = performance_ticks();

    for (const Entry& entry : entries)
        DeleteFileW((root + L'\\' + entry.name).c_str());
    for (auto directory = directories.rbegin(); directory != directories.rend(); ++directory)
        RemoveDirectoryW((root + L'\\' + *directory).c_str());
    RemoveDirectoryW(root.c_str());
    const uint64_t deleted = performance_ticks();
    if (failed) {
        std::fprintf(stderr, "cannot write below '%ls' (error %lu)\n", root.c_str(), failure);
        return 1;
    }
    std::printf("seconds=%.6f delete_seconds=%.6f files=%zu directories=%zu bytes=%llu\n",
                ticks_to_seconds(end - start), ticks_to_seconds(deleted - end), entries.size(),
                directories.size() + 1, static_cast<unsigned long long>(bytes));
    return 0;
}
