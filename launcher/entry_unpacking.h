/*! The entry loop: every payload entry written below the extraction directory.
 *
 *  read_main_library_name: reads the first entry's name, builds its target path (extraction
 *      directory, a backslash, the name) and copies it into main_library_path. In the child
 *      role that is all that is read. A payload without entries breaks the format, which
 *      requires the main library as its first entry: it ends the run like any other damaged
 *      stream, with fatal_error("Error, couldn't decode attached data.").
 *  unpack_entries: parent role, after read_main_library_name. Writes the current entry and
 *      every further one up to the end marker, creating directories as needed; data moves in
 *      chunks of at most 32768 bytes through one static buffer.
 *  unpack_marked_entries: reads the whole stream from its first entry and writes below `root`
 *      each entry whose index (0 for the first) is marked in `marked`, which holds `count`
 *      flags; the others are decoded and dropped. A stream with more than `count` entries is
 *      damaged (fatal_error). The cache mode unpacks through it.
 *  Failures end the run: a target path longer than 4095 units is a limit stop; a file that
 *  cannot be created prints "Error, failed to open '<target path>' for writing." on standard
 *  error (status 2); a failed write is reported with report_system_error (status 2).
 *  Files written so far stay on disk.
 */
#pragma once

void read_main_library_name();
void unpack_entries();
void unpack_marked_entries(const wchar_t* root, const bool* marked, int count);
