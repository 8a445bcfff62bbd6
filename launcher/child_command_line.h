/*! The child's command line, rebuilt from the launcher's own split arguments.
 *
 *  build_child_command_line(arguments, count): empties child_command_line and appends each
 *      element in order, separated by one space (the separator depends on the index alone).
 *      An element without space, tab, line feed, vertical tab or double quote is appended
 *      unchanged, so an empty one adds nothing and the child does not see it; any other is
 *      quoted so that CommandLineToArgvW gives it back exactly.
 *  child_command_line: 32768 units, at most 32767 of text; writable, as CreateProcessW needs.
 *  A command line that would not fit is a limit stop; nothing is written past the buffer.
 */
#pragma once

#include "platform/text_buffer.h"

inline constexpr size_t command_line_capacity = 32768;

extern TextBuffer<command_line_capacity> child_command_line;

void build_child_command_line(wchar_t* const* arguments, int count);
