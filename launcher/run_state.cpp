/*
 * Defines the run-wide values declared in run_state.h, with the two calls that fill the arguments
 * and set the done flag.
 */
#include "launcher/run_state.h"

#include <cstdlib>

int argument_count;
wchar_t** argument_vector;
TextBuffer<path_capacity> extraction_directory;
TextBuffer<path_capacity> main_library_path;
std::atomic<bool> extraction_done{false};

void take_runtime_arguments() {
    argument_count = __argc;
    argument_vector = __wargv;
}

void set_extraction_done() {
    extraction_done.store(true);
}
