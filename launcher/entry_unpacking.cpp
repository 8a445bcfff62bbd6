#include "launcher/entry_unpacking.h"

#include "launcher/directory_creation.h"
#include "launcher/run_state.h"
#include "payload/payload_format.h"
#include "payload/payload_reader.h"
#include "platform/failure.h"
#include "platform/unique_handle.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr DWORD write_chunk_size = 32768;

TextBuffer<payload_format::name_capacity> entry_name;
TextBuffer<path_capacity> target_path;
unsigned char write_buffer[write_chunk_size];

/*! Reads the next entry's name and builds its target path below `root`.
 *  @return : false at the end marker (an empty name). */
bool read_next_entry(const wchar_t* root = extraction_directory.data()) {
    read_entry_name(entry_name.data());
    if (entry_name.empty()) return false;
    target_path.clear();
    if (!target_path.append(root) || !target_path.append_unit(L'\\') ||
        !target_path.append(entry_name.data()))
        stop_at_limit("target path");
    return true;
}

[[noreturn]] void fail_to_open_target() {
    fprintf(stderr, "Error, failed to open '%ls' for writing.\n", target_path.data());
    fflush(stderr);
    exit(failure_status);
}

/*! Creates the current entry's target file, and the directories above it. */
HANDLE create_target_file() {
    ensure_parent_directories(target_path.data());
    // Write access only; other writers may share it. An existing file is replaced.
    const HANDLE file = CreateFileW(target_path.data(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail_to_open_target();
    return file;
}

/*! Reads the current entry's size and data; writes them to its target path when `keep`,
 *  otherwise decodes and drops them. */
void take_current_entry(bool keep) {
    uint64_t remaining = 0;
    read_payload(&remaining, payload_format::size_field_bytes);
    const FileHandle file(keep ? create_target_file() : INVALID_HANDLE_VALUE);
    while (remaining > 0) {
        const DWORD chunk = remaining < write_chunk_size ? DWORD(remaining) : write_chunk_size;
        read_payload(write_buffer, chunk);
        DWORD written = 0; // a successful call counts as the whole chunk written
        if (keep && !WriteFile(file.get(), write_buffer, chunk, &written, nullptr))
            exit_with_system_error("Error, couldn't unpack file to target path.", GetLastError());
        remaining -= chunk;
    }
}

} // namespace

void read_main_library_name() {
    if (!read_next_entry()) fatal_error("Error, couldn't decode attached data.");
    if (!main_library_path.assign(target_path.data())) stop_at_limit("main library path");
}

void unpack_entries() {
    do {
        take_current_entry(true);
    } while (read_next_entry());
}

void unpack_marked_entries(const wchar_t* root, const bool* marked, int count) {
    for (int index = 0; read_next_entry(root); ++index) {
        // More entries in the stream than in the index: the block is not the one packed.
        if (index >= count) fatal_error("Error, couldn't decode attached data.");
        take_current_entry(marked[index]);
    }
}
