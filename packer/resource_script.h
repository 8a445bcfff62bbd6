/*! The executable's resources: icon group, version block and manifest.
 *
 *  fill_manifest : replaces @EXECUTION_LEVEL@ in the installed app.manifest with the level
 *      (asInvoker, highestAvailable or requireAdministrator, checked by the command line).
 *      Throws PackerError for any other marker.
 *  fill_resource_script : replaces the @FIELD@ markers of the installed resources.rc.in:
 *      @VERSION_NUMBERS@ (1,2,3,4 form), @VERSION@, @COMPANY@, @PRODUCT@, @INTERNAL_NAME@,
 *      @ORIGINAL_FILENAME@. Texts are escaped for an .rc string read as UTF-8 (windres -c 65001):
 *      a quote doubled, a backslash doubled; texts hold no control characters (the command
 *      line refuses them). Throws PackerError for an unknown marker.
 *  compile_resources : writes the script, the icon and the filled manifest into the work directory
 *      under fixed names and compiles them with x86_64-w64-mingw32-windres into a COFF object.
 */
#pragma once

#include "packer/work_directory.h"

#include <array>
#include <cstdint>
#include <string>

struct ResourceTexts {
    std::array<uint16_t, 4> version_numbers{};
    std::string version;
    std::string company;
    std::string product;
    std::string execution_level = "asInvoker";
};

std::string fill_resource_script(const std::string& script_template, const ResourceTexts& texts);
std::string escape_resource_text(const std::string& text);
std::string fill_manifest(const std::string& manifest_template, const std::string& execution_level);
/*! @return : path of the compiled object. */
std::string compile_resources(const WorkDirectory& work, const std::string& script_template_path,
                              const ResourceTexts& texts, const std::string& icon_path,
                              const std::string& manifest_path);
