/*! Runs a tool (windres, the mingw compiler driver) and waits for it.
 *
 *  run_tool : starts `arguments[0]`, found on PATH, with the given arguments in `directory`
 *             (empty: the current one), with SOURCE_DATE_EPOCH set to 0 so that any time the
 *             tool records is fixed. Its output streams are ours.
 *             Throws PackerError naming the tool when it cannot start or does not exit 0.
 *  run_tool_for_errors : the same, but returns what the tool wrote to its standard error
 *             instead of letting it through (for `gcc -###`, which reports there).
 *  find_on_path : @return : the first executable `name` in PATH (a name with a slash is taken
 *             as it is), or "".
 */
#pragma once

#include <string>
#include <vector>

void run_tool(const std::vector<std::string>& arguments, const std::string& directory = "");
std::string run_tool_for_errors(const std::vector<std::string>& arguments,
                                const std::string& directory = "");
std::string find_on_path(const std::string& name);
