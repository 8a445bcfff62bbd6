/*! The launcher's own executable path, plain and resolved, and path canonicalisation.
 *
 *  get_own_executable_path(resolved): the cached path of the running executable (4097 units).
 *      Plain form: exactly what GetModuleFileNameW reports. Resolved form: that text put
 *      through resolve_final_path. Each form is computed once, independently of the other.
 *  resolve_final_path(path, capacity): rewrites the path of an existing file in place into
 *      its final path, without an extended-length prefix for drive and UNC paths, with the
 *      directory part in short (8.3) form.
 *  shorten_directory_part(path, capacity): rewrites the directory part into its short form
 *      and keeps the last component as written.
 *  Nothing is reported; a text that does not fit its capacity is a limit stop.
 */
#pragma once

#include <cstddef>

const wchar_t* get_own_executable_path(bool resolved);
void resolve_final_path(wchar_t* path, size_t capacity);
void shorten_directory_part(wchar_t* path, size_t capacity);
