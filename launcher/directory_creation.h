/*! Directory creation for unpacked entries, with a process-wide list of directories known to
 *  exist, so that each directory is created (or found to exist) once per run.
 *
 *  ensure_directory(path): true when the directory exists afterwards or counts as existing:
 *      a listed path (exact, case-sensitive comparison), a bare drive such as "C:" (never
 *      listed), or a path that CreateDirectoryW creates or finds existing (listed while the
 *      list holds fewer than 1024 entries). False when it can be neither found nor created.
 *      The first call seeds the list with the expansion of "{HOME}", which thus counts as
 *      existing; a failed expansion ends the run with report_expansion_error("{HOME}").
 *  ensure_parent_directories(path): path of at most 4095 units. Walks the ancestors of `path`
 *      upwards until one is known, exists or is a bare drive, then ensures the missing ones
 *      top-down. Works in one local buffer, so stack use does not grow with the depth.
 *      Failures are not reported here; they show up when the file is opened.
 *  known_directory_count, known_directory: read-only view of the list, oldest first.
 *  Entries are heap copies that are never freed.
 */
#pragma once

bool ensure_directory(const wchar_t* path);
void ensure_parent_directories(const wchar_t* path);

int known_directory_count();
const wchar_t* known_directory(int index);
