/*! Host stand-in for the launcher's failure reporting, for the fuzz and replay builds of the
 *  launcher's payload reader, which reports every failure through fatal_error. The reader's
 *  code is compiled unchanged; only the end of a run differs: instead of ending the process,
 *  fatal_error throws LauncherFailure with the message, so the fuzz target returns normally
 *  and the next input starts with a fresh reader.
 */
#pragma once

#include <stdexcept>

struct LauncherFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fatal_error(const char* message);
