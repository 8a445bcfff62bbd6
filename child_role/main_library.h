/*! Main-library start, in the child role.
 *
 *  start_main_library: adds the extraction directory to the library search directories,
 *  loads the main library (dependencies only from its own directory, the added directories
 *  and the system directory), looks up "run_code" and calls it with the argument count, the
 *  argument vector and the library's path.
 *  @return : run_code's result, which becomes the process exit status.
 *  Fails with "Error, load DLL." (standard error, system code) or "Error, DLL entry point not
 *  found." (standard output), both with status 2.
 */
#pragma once

/*! The main library's entry point. */
using RunCode = int (*)(int argument_count, wchar_t** argument_vector, const wchar_t* library_path);

int start_main_library(int argument_count, wchar_t** argument_vector,
                       const wchar_t* main_library_path, const wchar_t* extraction_directory);
