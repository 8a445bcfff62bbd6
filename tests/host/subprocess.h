/*! Runs a tool of the cross toolchain (windres, the tests' reference for the resources) and
 *  waits for it.
 *
 *  run_tool : starts `arguments[0]`, found on PATH, with the given arguments in `directory`
 *             (empty: the current one), with SOURCE_DATE_EPOCH set to 0 so that any time the
 *             tool records is fixed. Its output streams are ours.
 *             Throws PackerError naming the tool when it cannot start or does not exit 0.
 *  find_on_path : @return : the first executable `name` in PATH (a name with a slash is taken
 *             as it is), or "".
 */
#pragma once

#include <string>
#include <vector>

void run_tool(const std::vector<std::string>& arguments, const std::string& directory = "");
std::string find_on_path(const std::string& name);
