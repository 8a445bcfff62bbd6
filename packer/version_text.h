/*! The version given with --version: four dot-separated decimal numbers, each 0 to 65535,
 *  such as 2.0.0.0. The text itself is kept as given for the configuration and the version
 *  block's strings; the numbers go to FILEVERSION and PRODUCTVERSION.
 *
 *  parse_version : @return : the four numbers, or nullopt for anything else.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

std::optional<std::array<uint16_t, 4>> parse_version(const std::string& text);
