/*
 * Gives each test a fresh directory under the temporary path, named from the process id and a
 * process-wide counter. The constructor first removes any leftover tree of that name and then
 * creates the directory, and the destructor deletes it recursively. The free helpers write, read
 * and test files, create chains of directories, and list or remove trees. list_tree collects
 * entries through the recursive list_below and then sorts them.
 */
#include "support/scratch_directory.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

// Being atomic, the counter gives each instance in this process a distinct number even across
// threads; the process id keeps names apart between processes.
std::atomic<unsigned> scratch_counter{0};

// Walks the tree depth-first, and the prefix holds the relative path. A directory "a" holding file
// "b" yields "a\" and then "a\b".
void list_below(const std::wstring& root, const std::wstring& prefix,
                std::vector<std::wstring>& found) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((root + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        // Skipping "." and ".." keeps the recursion from revisiting the same directory.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            found.push_back(prefix + name + L"\\");
            list_below(root + L"\\" + name, prefix + name + L"\\", found);
        } else {
            found.push_back(prefix + name);
        }
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

} // namespace

ScratchDirectory::ScratchDirectory() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    path_ = std::wstring(temp) + L"velkor-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(scratch_counter++);
    // Clears a stale directory that could remain from an earlier process with the same id and
    // counter.
    remove_tree(path_);
    make_directories(path_);
}

ScratchDirectory::~ScratchDirectory() { remove_tree(path_); }

bool write_file(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Empty content counts as success without writing, since CREATE_ALWAYS has already left an
    // empty file.
    const bool ok = bytes.empty() || (WriteFile(file, bytes.data(), DWORD(bytes.size()), &written,
                                                nullptr) &&
                                      written == bytes.size());
    CloseHandle(file);
    return ok;
}

std::string read_file(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing file reads as the text "<missing>", so a comparison of contents shows the absence.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

bool path_exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool make_directories(const std::wstring& path) {
    // The search starts at index 3 to pass over a drive prefix such as "C:\". For "C:\a\b" it
    // creates "C:\a" and then "C:\a\b". Failures on the way are ignored, and only the last
    // directory decides the result, with an existing one counting as success.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::vector<std::wstring> list_tree(const std::wstring& root) {
    std::vector<std::wstring> found;
    list_below(root, L"", found);
    std::sort(found.begin(), found.end());
    return found;
}

void remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(child);
            } else {
                // The read-only attribute is cleared first, because DeleteFileW does not delete
                // read-only files.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    // The directory is removed only after its contents. For a path that does not exist, the search
    // and this call both fail quietly, which the constructor relies on.
    RemoveDirectoryW(path.c_str());
}
