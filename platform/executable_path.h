/*! The launcher's own executable path, plain and resolved, and path canonicalisation.
 *
 *  get_own_executable_path(resolved): the cached path of the running executable, in a
 *      process-wide buffer of executable_path_capacity units that lives until the process ends.
 *      Plain form: exactly what GetModuleFileNameW reports. Resolved form: that text put
 *      through resolve_final_path. Each form is computed once, independently of the other; a
 *      form whose computation left its buffer empty is computed again on the next request.
 *  resolve_final_path(path, capacity): rewrites the path of an existing file in place into
 *      its final path, without an extended-length prefix for drive and UNC paths, with the
 *      directory part in short (8.3) form. A file that cannot be opened keeps its text (and
 *      prefix); its directory part is still shortened.
 *  shorten_directory_part(path, capacity): rewrites the directory part into its short form
 *      and keeps the last component as written. A text without a backslash is shortened as a
 *      whole. A part the system cannot shorten stays as it was.
 *  remove_extended_length_prefix(path): "\\?\C:\..." becomes "C:\...", "\\?\UNC\server\..."
 *      becomes "\\server\..."; any other text (a volume path such as "\\?\Volume{...}") stays.
 *  `path` always holds a NUL-terminated text within `capacity` units. Nothing is reported to
 *  the caller; a text that would not fit its capacity, and a failed allocation while a path
 *  is shortened, are limit stops.
 */
#pragma once

#include <cstddef>

/*! Units of every buffer that holds a launcher's executable path, its own or its parent's. */
inline constexpr size_t executable_path_capacity = 4097;

const wchar_t* get_own_executable_path(bool resolved);
void resolve_final_path(wchar_t* path, size_t capacity);
void shorten_directory_part(wchar_t* path, size_t capacity);
void remove_extended_length_prefix(wchar_t* path);
