/*! The RT_VERSION resource, as windres compiles the equivalent VERSIONINFO statement.
 *
 *  build_version_block : @return : the VS_VERSIONINFO block: VS_FIXEDFILEINFO with
 *      `version_numbers` as file and product version, flags mask 0x3f, OS 0x40004 (NT,
 *      Windows32), file type 1 (application); StringFileInfo "040904b0" with CompanyName,
 *      FileDescription, FileVersion, InternalName, OriginalFilename, ProductName and
 *      ProductVersion in UTF-16; VarFileInfo Translation 0x409, 1200.
 *      Throws PackerError when a text is not UTF-8, or when the texts make the block longer
 *      than the 65535 bytes its 16-bit length field can count.
 */
#pragma once

#include "packer/resource_texts.h"

#include <string>

std::string build_version_block(const ResourceTexts& texts);
