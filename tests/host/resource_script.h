/*! The resource script that windres compiles into the resources the packer now builds itself:
 *  the tests' reference for the resource section.
 *
 *  fill_resource_script : replaces the @FIELD@ markers of fixtures/resources.rc.in:
 *      @VERSION_NUMBERS@ (1,2,3,4 form), @VERSION@, @COMPANY@, @PRODUCT@, @INTERNAL_NAME@,
 *      @ORIGINAL_FILENAME@. Texts are escaped for an .rc string read as UTF-8 (windres -c 65001):
 *      a quote doubled, a backslash doubled.
 */
#pragma once

#include "packer/resource_texts.h"

#include <string>

std::string fill_resource_script(const std::string& script_template, const ResourceTexts& texts);
