/*! Validation of an .ico file before it goes into the executable's icon group.
 *
 *  icon_problem : @return : "" for a well-formed icon file: header reserved 0 and type 1,
 *                 at least one image, every directory entry inside the file, after the
 *                 directory, of non-zero size. Otherwise the first fault found.
 */
#pragma once

#include <string>

std::string icon_problem(const std::string& path);
