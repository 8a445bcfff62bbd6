/*! Interruption handling and removal of the extraction directory, parent role only.
 *
 *  register_console_control_handler: adds console_control_handler to the process's console
 *      control routines (never removed). A refusal ends the run with
 *      fatal_error("Error, failed to register signal handler.").
 *  console_control_handler(type): for Ctrl+C (0), Ctrl+Break (1), close (2), log-off (5) and
 *      shutdown (6) runs cleanup_extraction; other types do nothing. Always returns FALSE, so
 *      the event goes on to the next routine (by default the system's, which ends the process).
 *  cleanup_extraction: first a child that is still running (see child_handle.h) gets 5000 ms
 *      to end and is then ended with exit code 0. Then, once extraction_done is set, the
 *      extraction directory is deleted outright: one attempt, and up to 20 times an existence
 *      test, a 100 ms pause and another attempt. Reports nothing. May run on the main thread
 *      and on routine threads at the same time; failed attempts are simply retried or ignored.
 */
#pragma once

#include <windows.h>

void register_console_control_handler();
BOOL WINAPI console_control_handler(DWORD control_type);
void cleanup_extraction();
