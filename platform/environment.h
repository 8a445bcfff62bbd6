/*! Environment access for the launcher's own variables.
 *
 *  Names are ASCII text; each byte widens to exactly one UTF-16 unit in a 40-unit buffer.
 *  A name with a byte above 0x7F or one that does not fit is a limit stop.
 *  get_env   : a newly allocated copy of the value (never freed by the launcher), or nullptr
 *              when the variable is unset or empty. Values have at most 32767 units.
 *  set_env, unset_env : change the variable for this process and every process it starts
 *              later. They return the system's result, which no caller needs to examine.
 */
#pragma once

wchar_t* get_env(const char* name);
bool set_env(const char* name, const wchar_t* value);
bool unset_env(const char* name);
