/*! Functions of the shell library (shell32.dll), looked up on first use.
 *
 *  The launcher does not import shell32: under Wine, loading it (and user32, gdi32 and ole32
 *  behind it) costs tens of milliseconds in every process, and a child whose template names no
 *  user folder never calls into it. The library is loaded from the system directory only.
 *
 *  find_shell_function<F>(name): the address of `name`, or null when the library or the
 *  function cannot be found; GetLastError then tells why. Callers treat null like a failed call.
 *  Safe from any thread: the loader counts the references, nothing is cached here.
 */
#pragma once

#include <windows.h>

FARPROC shell_function(const char* name);

template <typename Function> Function find_shell_function(const char* name) {
    // Through void*: GetProcAddress's generic type says nothing about the real signature.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(shell_function(name)));
}
