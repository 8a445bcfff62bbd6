/*! What the executable's resources say: the version block's texts and numbers, and the
 *  manifest with the execution level it requests.
 *
 *  fill_manifest : replaces @EXECUTION_LEVEL@ in the installed app.manifest with the level
 *      (asInvoker, highestAvailable or requireAdministrator, checked by the command line).
 *      Throws PackerError for any other marker.
 */
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

struct ResourceTexts {
    std::array<uint16_t, 4> version_numbers{};
    std::string version;
    std::string company;
    std::string product;
};

std::string fill_manifest(const std::string& manifest_template, const std::string& execution_level);

/*! Replaces every @NAME@ of `text` by fields[NAME]; an unknown or unpaired marker is an error
 *  of the installed file named `what`. */
std::string fill_fields(const std::string& text, const std::map<std::string, std::string>& fields,
                        const std::string& what);
