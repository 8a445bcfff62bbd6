/*! Argument 0 of the launcher's command line and the two texts derived from it.
 *
 *  program_argument(): argument 0 as the runtime library parsed it (__wargv[0]), not the
 *      module's file name; an empty text when the process has no wide argument vector (a
 *      program with a narrow entry point). The pointer belongs to the runtime library.
 *  remove_exe_suffix(text): cuts a final ".exe" (any ASCII case) from a text longer than
 *      3 units: C:\Apps\Tool.EXE becomes C:\Apps\Tool, ".exe" becomes empty.
 *  cut_at_last_backslash(text): ends the text just before its last backslash; a text without
 *      one stays whole. Only the backslash separates, "/" does not.
 *  Both work in place and only ever shorten the text.
 */
#pragma once

const wchar_t* program_argument();
void remove_exe_suffix(wchar_t* text);
void cut_at_last_backslash(wchar_t* text);
