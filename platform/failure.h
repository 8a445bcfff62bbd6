/*! Failure reporting. Every failure of the launcher is final and ends the process.
 *
 *  fatal_error          : message and a line break on standard output, status 2.
 *  report_system_error  : "<message> ([Error <code>] <system text>)" on standard error;
 *                         the system text is FormatMessageA's US-English description of code
 *                         without trailing line breaks. Returns; the caller ends the process.
 *  exit_with_system_error : report_system_error, then status 2.
 *  report_expansion_error : "Error, couldn't runtime expand spec '<template>'." on standard error,
 *                         then ends at once with status 2, without running exit handlers.
 *  stop_at_limit        : a limit stop, for a text that would not fit its buffer and the other
 *                         limits of the run: "Error, limit exceeded: <what>." on standard error,
 *                         then ends at once with status 2, without running exit handlers.
 *  Every message is flushed before the process ends.
 */
#pragma once

#include <windows.h>

[[noreturn]] void fatal_error(const char* message);
void report_system_error(const char* message, DWORD code);
[[noreturn]] void exit_with_system_error(const char* message, DWORD code);
[[noreturn]] void report_expansion_error(const wchar_t* template_text);
[[noreturn]] void stop_at_limit(const char* what);

/*! Status of every failure the launcher reports itself. */
inline constexpr int failure_status = 2;
