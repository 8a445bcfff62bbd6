/*! Process-wide values of one launcher run, shared by the launcher's steps.
 *
 *  argument_count, argument_vector : the command line as the runtime library parsed it
 *                          (__argc, __wargv), taken once by take_runtime_arguments.
 *  extraction_directory  : absolute path of this run's extraction directory (4096 units).
 *                          Complete before the console control routine is registered and
 *                          only read afterwards, so that routine may read it without a lock.
 *  main_library_path     : the first entry's target path (4096 units): the main library, or
 *                          the executable main that the parent starts; empty until its name
 *                          has been read.
 *  extraction_done       : set once, when the payload is open and before the first entry is
 *                          read; from then on clean-up treats the directory as this run's own.
 *                          Atomic because the console control routine reads it from a thread
 *                          of the system's making.
 */
#pragma once

#include "platform/text_buffer.h"

#include <atomic>

inline constexpr size_t path_capacity = 4096;

extern int argument_count;
extern wchar_t** argument_vector;
extern TextBuffer<path_capacity> extraction_directory;
extern TextBuffer<path_capacity> main_library_path;
extern std::atomic<bool> extraction_done;

/*! Takes the argument count and vector that the runtime library parsed at start-up. */
void take_runtime_arguments();

/*! Marks the extraction directory as this run's own (see extraction_done). */
void set_extraction_done();
