/*! Child start and wait, the last stretch of the parent role.
 *
 *  start_program_and_wait(program): sets VELKOR_ONEFILE_DIRECTORY (the launcher's own directory
 *      in plain form, without its final backslash) and VELKOR_ORIGINAL_ARGV0 (argument 0 as the
 *      runtime parsed it), rebuilds the command line with `program` (a full path) as argument
 *      0, starts `program` as the child with inherited handles, environment and current
 *      directory, waits for it without a time limit and returns the child's exit status with
 *      all 32 bits, or 1 when it cannot be read. The program is this executable again (the
 *      child that loads the main library) or an executable main. The extraction directory is
 *      not touched: removing it is the caller's step (cleanup_extraction).
 *      CreateProcessW failing is reported as "Error, couldn't launch child" with the system
 *      code (status 2), and so is CommandLineToArgvW failing, which happens only when memory
 *      runs out: without the split arguments no child can be started. Neither path runs the
 *      clean-up, so the extraction directory stays on disk.
 *  own_module_file_name: GetModuleFileNameW of this executable (4096 units), asked once and
 *      cached. A result of 0 is a limit stop; a truncated path is used as it is.
 */
#pragma once

#include <windows.h>

DWORD start_program_and_wait(const wchar_t* program);
/*! Sets VELKOR_ONEFILE_DIRECTORY and VELKOR_ORIGINAL_ARGV0 for the application. */
void hand_over_environment();
/*! This process's command line split as CommandLineToArgvW splits it, argument 0 replaced by
 *  `argument0`. @return : the array (never released), or nullptr when the split fails (memory
 *  ran out), with GetLastError set. */
wchar_t** split_own_command_line(const wchar_t* argument0, int& count);
const wchar_t* own_module_file_name();
