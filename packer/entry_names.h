/*! Rules for payload entry names, so that every name can be created on Windows.
 *
 *  A name is a relative path with backslash separators, 1 to 1023 UTF-16 units. Each component
 *  must not be a reserved device name (CON PRN AUX NUL COM1-9 LPT1-9, also with superscript
 *  1-3, with or without an extension, in any case), must not contain < > : " | ? * /
 *  or a control character, and must not end with a dot or a space.
 *
 *  name_problem   : @return : the first broken rule as a short text, or "" for a good name.
 *  case_conflicts : names that Windows would see as the same file, or where a file would
 *                   stand in place of a directory, compared without regard to case.
 *                   @return : pairs of indexes into `names`, the earlier one first.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

std::string name_problem(const std::u16string& name);
std::vector<std::pair<size_t, size_t>> case_conflicts(const std::vector<std::u16string>& names);
