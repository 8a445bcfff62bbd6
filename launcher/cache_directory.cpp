#include "launcher/cache_directory.h"

#include "build/launcher_config.h"
#include "launcher/directory_creation.h"
#include "launcher/entry_unpacking.h"
#include "launcher/run_state.h"
#include "payload/entry_index.h"
#include "payload/payload_reader.h"
#include "platform/directory_tree.h"
#include "platform/failure.h"
#include "platform/unique_handle.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr wchar_t staging_marker[] = L".staging-";
constexpr int rename_attempts = 20;
constexpr DWORD rename_pause_ms = 100;

TextBuffer<path_capacity> staging_directory;
TextBuffer<path_capacity> entry_path; // scratch: one entry below some directory
TextBuffer<path_capacity> other_path; // scratch: the same entry below another directory

bool* missing_entries; // one flag per index entry
int entry_count;

void join_or_stop(TextBuffer<path_capacity>& path, const wchar_t* directory, const wchar_t* name) {
    path.clear();
    if (!path.append(directory) || !path.append_unit(L'\\') || !path.append(name))
        stop_at_limit("cache entry path");
}

bool entry_is_intact(const wchar_t* directory, const IndexEntry& entry) {
    join_or_stop(entry_path, directory, entry.name);
    WIN32_FILE_ATTRIBUTE_DATA found;
    if (!GetFileAttributesExW(entry_path.data(), GetFileExInfoStandard, &found)) return false;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    const uint64_t size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    return size == entry.size;
}

/*! Flags every entry that is not intact below `directory`. @return : how many. */
int mark_missing_entries(const wchar_t* directory) {
    const bool exists = directory_exists(directory);
    const unsigned char* cursor = launcher_configuration.entry_index;
    IndexEntry entry;
    int missing = 0;
    for (int index = 0; next_index_entry(cursor, entry); ++index) {
        missing_entries[index] = !exists || !entry_is_intact(directory, entry);
        missing += missing_entries[index];
    }
    return missing;
}

uint64_t own_creation_time() {
    FILETIME created, unused;
    GetProcessTimes(GetCurrentProcess(), &created, &unused, &unused, &unused);
    return uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

/*! "<cache>.staging-<pid>-<creation time>": unique to this process, and enough for a later
 *  start to tell whether the process that writes it still runs. */
void name_staging_directory() {
    char suffix[64];
    snprintf(suffix, sizeof suffix, "%lu-%llu", (unsigned long)GetCurrentProcessId(),
             (unsigned long long)own_creation_time());
    if (!staging_directory.assign(extraction_directory.data()) ||
        !staging_directory.append(staging_marker) || !staging_directory.append_ascii(suffix))
        stop_at_limit("staging directory path");
}

/*! Whether the process that a staging directory's name (the part after the marker) names may
 *  still be writing it: a process with that id and creation time that has not ended. A
 *  process that cannot be asked counts as alive: its directory is left alone. */
bool writer_may_still_run(const wchar_t* suffix) {
    wchar_t* end = nullptr;
    const unsigned long process_id = wcstoul(suffix, &end, 10);
    if (end == suffix || *end != L'-') return true;
    const unsigned long long created = wcstoull(end + 1, &end, 10);
    if (*end != 0) return true;

    const ProcessHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(process_id)));
    if (!process.valid()) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD status = 0;
    if (GetExitCodeProcess(process.get(), &status) && status != STILL_ACTIVE) return false;
    FILETIME start, unused;
    if (!GetProcessTimes(process.get(), &start, &unused, &unused, &unused)) return true;
    return (uint64_t(start.dwHighDateTime) << 32 | start.dwLowDateTime) == created;
}

/*! Removes the staging directories beside the cache directory whose writers have ended. */
void remove_abandoned_staging_directories() {
    // The pattern and the paths found share a prefix: the cache directory's own path.
    TextBuffer<path_capacity> pattern;
    if (!pattern.assign(extraction_directory.data()) || !pattern.append(staging_marker) ||
        !pattern.append_unit(L'*'))
        stop_at_limit("staging directory path");
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.data(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    const wchar_t* const parent_end = wcsrchr(extraction_directory.data(), L'\\');
    if (search == INVALID_HANDLE_VALUE) return;
    const size_t parent_length = size_t(parent_end - extraction_directory.data());
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const wchar_t* const suffix = wcsstr(found.cFileName, staging_marker);
        if (suffix == nullptr || writer_may_still_run(suffix + wcslen(staging_marker))) continue;
        other_path.clear();
        if (other_path.append(extraction_directory.data(), parent_length + 1) &&
            other_path.append(found.cFileName))
            remove_directory_tree(other_path.data());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

[[noreturn]] void fail_to_move(DWORD code) {
    exit_with_system_error("Error, couldn't move unpacked files into the cache directory.", code);
}

/*! Renames the staging directory to the cache directory's name. A directory is renamed only
 *  onto a name that is free, so when another start got there first this fails and the caller
 *  takes over what is missing file by file. A scanner that still holds a freshly written file
 *  makes the rename fail for a moment: it is retried for up to two seconds.
 *  @return : true when renamed; false when the cache directory exists (another start's). */
bool rename_staging_directory() {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(staging_directory.data(), extraction_directory.data(), 0)) return true;
        const DWORD code = GetLastError();
        if (directory_exists(extraction_directory.data())) return false;
        if (attempt == rename_attempts ||
            (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION))
            fail_to_move(code);
        Sleep(rename_pause_ms);
    }
}

/*! Unpacks the marked entries into the staging directory and verifies the whole frame. */
void unpack_missing_entries() {
    name_staging_directory();
    ensure_parent_directories(staging_directory.data());
    ensure_directory(staging_directory.data());
    open_payload();
    unpack_marked_entries(staging_directory.data(), missing_entries, entry_count);
    finish_payload();
    close_payload();
}

/*! Moves each entry still missing in the cache directory over from the staging directory. */
void move_missing_entries_into_place() {
    mark_missing_entries(extraction_directory.data());
    const unsigned char* cursor = launcher_configuration.entry_index;
    IndexEntry entry;
    for (int index = 0; next_index_entry(cursor, entry); ++index) {
        if (!missing_entries[index]) continue;
        join_or_stop(other_path, staging_directory.data(), entry.name);
        join_or_stop(entry_path, extraction_directory.data(), entry.name);
        ensure_parent_directories(entry_path.data());
        if (!MoveFileExW(other_path.data(), entry_path.data(), MOVEFILE_REPLACE_EXISTING))
            fail_to_move(GetLastError());
    }
}

} // namespace

void name_cache_directory() {
    if (!extraction_directory.append_unit(L'\\') ||
        !extraction_directory.append(launcher_configuration.payload_identity))
        stop_at_limit("cache directory path");
    const unsigned char* cursor = launcher_configuration.entry_index;
    IndexEntry first;
    if (!next_index_entry(cursor, first)) fatal_error("Error, couldn't decode attached data.");
    main_library_path.clear();
    join_or_stop(main_library_path, extraction_directory.data(), first.name);
}

void make_cache_complete() {
    const unsigned char* cursor = launcher_configuration.entry_index;
    for (IndexEntry entry; next_index_entry(cursor, entry);)
        ++entry_count;
    missing_entries = static_cast<bool*>(calloc(size_t(entry_count), sizeof(bool)));
    if (missing_entries == nullptr) fatal_error("Error, couldn't allocate memory.");
    if (mark_missing_entries(extraction_directory.data()) == 0) return;

    remove_abandoned_staging_directories();
    const bool cache_existed = directory_exists(extraction_directory.data());
    unpack_missing_entries();
    if (!cache_existed) {
        // A directory is renamed only onto a name that is free: if another start got there
        // first, this one fails and the files are taken over one by one below.
        if (rename_staging_directory()) return;
    }
    move_missing_entries_into_place();
    remove_directory_tree(staging_directory.data());
}
