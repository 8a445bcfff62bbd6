/*! Checks of the output path before a pack starts, so that a pack never ends by replacing one
 *  of its own inputs or fails only after all the work.
 *
 *  check_output_path : throws PackerError naming the output when it is an existing directory,
 *                      or when it is the same file as one of `inputs` (compared by device and
 *                      inode, on Windows by volume and file index, so a hard link or a path
 *                      through a symbolic link counts too).
 */
#pragma once

#include <string>
#include <vector>

void check_output_path(const std::string& output_path, const std::vector<std::string>& inputs);
