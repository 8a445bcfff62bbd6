// The packer's system calls on Windows (system.h): UTF-8 paths become UTF-16 at each call.
#include "packer/system.h"

#include "packer/packer_error.h"
#include "packer/text_encoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <windows.h>

namespace {

// Paths this long get the \\?\ form, which lifts the MAX_PATH limit of the plain one.
constexpr size_t plain_path_limit = 240;
constexpr DWORD largest_transfer = 1u << 30;

std::wstring wide_text(const std::string& text) {
    const std::optional<std::u16string> units = utf8_to_utf16(text);
    if (!units) fail("'" + text + "' is not valid UTF-8");
    return std::wstring(units->begin(), units->end());
}

std::string utf8_text(const wchar_t* text, size_t length) {
    const std::u16string units(reinterpret_cast<const char16_t*>(text), length);
    return utf16_to_utf8(units).value_or("?");
}

std::wstring wide_path(const std::string& path) {
    std::wstring text = wide_text(path);
    if (text.size() < plain_path_limit || text.rfind(L"\\\\?\\", 0) == 0) return text;
    // GetFullPathNameW returns the size it needs, terminator included, when the buffer is short.
    std::wstring full(GetFullPathNameW(text.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD length = GetFullPathNameW(text.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return text;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Opens a file or a directory for its attributes alone, following links unless told not to.
HANDLE open_for_attributes(const std::string& path, DWORD flags) {
    return CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

struct HandleCloser {
    void operator()(HANDLE handle) const {
        // Closing keeps the error of the call that failed before it.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

OwnedHandle owned(HANDLE handle) {
    return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

std::string without_long_prefix(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

// The console's code page before prepare_standard_streams, 0 when it was not changed.
UINT original_output_code_page = 0;

void restore_output_code_page() {
    if (original_output_code_page != 0) SetConsoleOutputCP(original_output_code_page);
}

// Fixed copies of the paths: the console handler runs on a thread of its own while the packer
// goes on, and must not wait for a lock the packer holds.
constexpr size_t removable_units = 32768;
wchar_t removable_file[removable_units];
wchar_t removable_directory[removable_units];
volatile LONG removal_armed = 0;
volatile LONG interrupted = 0;
bool handler_installed = false;
// The file last created for writing. An open file is only marked for deletion and keeps its
// folder from being removed (Wine, and Windows before POSIX-style deletion), so the handler
// closes it first.
void* volatile written_file = nullptr;

BOOL WINAPI remove_on_console_event(DWORD) {
    if (removal_armed) {
        InterlockedExchange(&interrupted, 1);
        if (void* const file = InterlockedExchangePointer(&written_file, nullptr)) CloseHandle(file);
        DeleteFileW(removable_file);
        RemoveDirectoryW(removable_directory);
        restore_output_code_page(); // ExitProcess runs no atexit function
        // What the default handler does on Windows; Wine's ends with status 0, which would
        // tell a build script that the pack succeeded.
        ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    return FALSE;
}

void copy_removable(wchar_t (&copy)[removable_units], const std::string& path) {
    const std::wstring wide = wide_path(path);
    if (wide.size() >= removable_units) fail("path is too long: '" + path + "'");
    wide.copy(copy, wide.size());
    copy[wide.size()] = L'\0';
}

bool fail_if_interrupted() {
    if (!interrupted) return false;
    SetLastError(ERROR_OPERATION_ABORTED);
    return true;
}

bool is_console(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

FileKind kind_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::directory;
    return attributes & FILE_ATTRIBUTE_DEVICE ? FileKind::other : FileKind::regular;
}

} // namespace

void fail_system(const std::string& what) {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? utf8_text(text, length) : "system error";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    fail(what + ": " + message + " (error " + std::to_string(code) + ")");
}

bool is_path_separator(char c) {
    return c == '/' || c == '\\';
}

NativeFile open_file_for_reading(const std::string& path) {
    return NativeFile(CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

NativeFile create_file_for_writing(const std::string& path) {
    const HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) InterlockedExchangePointer(&written_file, file);
    return NativeFile(file);
}

bool read_file_size(NativeFile file, uint64_t& size) {
    LARGE_INTEGER result{};
    if (!GetFileSizeEx(HANDLE(file), &result)) return false;
    size = uint64_t(result.QuadPart);
    return true;
}

int64_t read_file_at(NativeFile file, void* buffer, size_t count, uint64_t offset) {
    OVERLAPPED place{};
    place.Offset = DWORD(offset);
    place.OffsetHigh = DWORD(offset >> 32);
    DWORD done = 0;
    const DWORD want = count < largest_transfer ? DWORD(count) : largest_transfer;
    if (ReadFile(HANDLE(file), buffer, want, &done, &place)) return done;
    // A synchronous read that starts at or past the end reports ERROR_HANDLE_EOF.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool write_file_at(NativeFile file, const void* data, size_t count, uint64_t offset) {
    if (fail_if_interrupted()) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        OVERLAPPED place{};
        place.Offset = DWORD(offset);
        place.OffsetHigh = DWORD(offset >> 32);
        DWORD done = 0;
        const DWORD want = count < largest_transfer ? DWORD(count) : largest_transfer;
        if (!WriteFile(HANDLE(file), bytes, want, &done, &place)) return false;
        bytes += done, offset += done, count -= done;
    }
    return true;
}

bool close_file(NativeFile file) {
    // After an interrupt the handler may have closed the file already, and the process ends.
    if (InterlockedCompareExchangePointer(&written_file, nullptr, HANDLE(file)) != HANDLE(file) &&
        interrupted)
        return false;
    return CloseHandle(HANDLE(file)) != 0;
}

bool read_file_status(const std::string& path, bool follow_links, FileStatus& status) {
    if (!follow_links) {
        // The directory entry itself: its attributes and, for a reparse point, the tag that
        // says whether it names another file (a symbolic link or a junction).
        WIN32_FIND_DATAW entry;
        const HANDLE search = FindFirstFileExW(wide_path(path).c_str(), FindExInfoBasic, &entry,
                                               FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        const bool reparse = entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        status.link = reparse && IsReparseTagNameSurrogate(entry.dwReserved0);
        status.kind = kind_of(entry.dwFileAttributes);
        status.size = uint64_t(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow;
        return true;
    }
    const OwnedHandle handle = owned(open_for_attributes(path, 0));
    BY_HANDLE_FILE_INFORMATION information;
    if (!handle || !GetFileInformationByHandle(handle.get(), &information)) return false;
    status.link = false;
    status.kind = kind_of(information.dwFileAttributes);
    status.size = uint64_t(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    return true;
}

std::string canonical_path(const std::string& path) {
    const OwnedHandle handle = owned(open_for_attributes(path, 0));
    if (!handle) return "";
    // GetFinalPathNameByHandleW returns the size it needs, terminator included, when the
    // buffer is short, and the length it wrote otherwise.
    std::wstring final_path(MAX_PATH, L'\0');
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD length = GetFinalPathNameByHandleW(handle.get(), final_path.data(),
                                             DWORD(final_path.size()), flags);
    if (length >= final_path.size()) {
        final_path.resize(length);
        length = GetFinalPathNameByHandleW(handle.get(), final_path.data(),
                                           DWORD(final_path.size()), flags);
    }
    if (length == 0 || length >= final_path.size()) return "";
    return without_long_prefix(utf8_text(final_path.data(), length));
}

std::vector<std::string> directory_names(const std::string& directory) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileExW(wide_path(directory + "\\*").c_str(), FindExInfoBasic,
                                           &entry, FindExSearchNameMatch, nullptr, 0);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return names; // a drive's empty root
        fail_system("cannot read directory '" + directory + "'");
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::optional<std::string> text =
            utf16_to_utf8(std::u16string(reinterpret_cast<const char16_t*>(name.data()),
                                         name.size()));
        if (!text) {
            FindClose(search);
            fail("'" + directory + "': holds a file name that is not valid UTF-16");
        }
        names.push_back(*text);
    } while (FindNextFileW(search, &entry));
    const DWORD error = GetLastError();
    FindClose(search);
    SetLastError(error);
    if (error != ERROR_NO_MORE_FILES) fail_system("cannot read directory '" + directory + "'");
    return names;
}

bool read_file_identity(const std::string& path, FileIdentity& identity) {
    const OwnedHandle handle = owned(open_for_attributes(path, 0));
    BY_HANDLE_FILE_INFORMATION information;
    if (!handle || !GetFileInformationByHandle(handle.get(), &information)) return false;
    identity = {information.dwVolumeSerialNumber,
                uint64_t(information.nFileIndexHigh) << 32 | information.nFileIndexLow,
                (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
    return true;
}

void create_directories(const std::string& path) {
    // From the end backwards: a drive, a share or a \\?\ prefix is never created itself.
    const std::wstring wide = wide_path(path);
    if (CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
    if (GetLastError() == ERROR_PATH_NOT_FOUND) {
        size_t end = path.size();
        while (end > 0 && is_path_separator(path[end - 1]))
            --end;
        while (end > 0 && !is_path_separator(path[end - 1]))
            --end;
        while (end > 1 && is_path_separator(path[end - 1]))
            --end;
        if (end > 0 && end < path.size()) {
            create_directories(path.substr(0, end));
            if (CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
                return;
        }
    }
    fail_system("cannot create directory '" + path + "'");
}

bool replace_file(const std::string& from, const std::string& to) {
    if (fail_if_interrupted()) return false;
    return MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
}

void remove_file(const std::string& path) {
    DeleteFileW(wide_path(path).c_str());
}

std::string create_unique_directory(const std::string& prefix) {
    // CreateDirectoryW fails on a name that exists, so a taken name is only a reason to try
    // the next one.
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    uint64_t seed = GetCurrentProcessId() * 0x9E3779B97F4A7C15ull ^ GetTickCount64();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix;
        for (int i = 0; i < 6; ++i, seed /= 36)
            path.push_back(digits[seed % 36]);
        if (CreateDirectoryW(wide_path(path).c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
        seed = seed * 6364136223846793005ull + 1442695040888963407ull + uint64_t(attempt);
    }
    return "";
}

void remove_directory(const std::string& path) {
    RemoveDirectoryW(wide_path(path).c_str());
}

std::string own_executable_path() {
    // GetModuleFileNameW fills the buffer and truncates: a full buffer may be a cut path.
    std::wstring own(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, own.data(), DWORD(own.size()));
        if (length == 0) fail_system("cannot find the packer's own location");
        if (length < own.size()) return without_long_prefix(utf8_text(own.data(), length));
        own.resize(own.size() * 2);
    }
}

bool standard_error_is_terminal() {
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) &&
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void prepare_standard_streams() {
    // Binary mode: '\n' stays one byte, as the Linux packer writes it.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if ((is_console(STD_OUTPUT_HANDLE) || is_console(STD_ERROR_HANDLE)) &&
        GetConsoleOutputCP() != CP_UTF8) {
        // The code page belongs to the console, which outlives the packer: it gets its own back.
        original_output_code_page = GetConsoleOutputCP();
        if (SetConsoleOutputCP(CP_UTF8)) std::atexit(restore_output_code_page);
    }
}

void set_interrupt_removal(const std::string& file, const std::string& directory) {
    InterlockedExchange(&removal_armed, 0);
    copy_removable(removable_file, file);
    copy_removable(removable_directory, directory);
    InterlockedExchange(&removal_armed, 1);
    if (!handler_installed) handler_installed = SetConsoleCtrlHandler(remove_on_console_event, TRUE);
}

void clear_interrupt_removal() {
    InterlockedExchange(&removal_armed, 0);
}

char32_t upper_case(char32_t point) {
    std::u16string units;
    append_utf16(units, point);
    wchar_t upper[2];
    const int length =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE,
                      reinterpret_cast<const wchar_t*>(units.data()), int(units.size()), upper,
                      2, nullptr, nullptr, 0);
    bool valid = true;
    const std::vector<char32_t> points = decode_utf16(
        std::u16string(reinterpret_cast<const char16_t*>(upper), size_t(std::max(length, 0))),
        valid);
    return valid && points.size() == 1 ? points[0] : point;
}
