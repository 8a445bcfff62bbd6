/*! The executable's .rsrc section, built by the packer itself.
 *
 *  build_resource_section : @return : the bytes of a .rsrc section whose first byte sits at
 *      RVA `section_rva`, holding what windres compiles from the equivalent resource script
 *      (the tests' reference, tests/host/fixtures/resources.rc.in): the images of `icon_file` as RT_ICON 1..n and their group as
 *      RT_GROUP_ICON 1 (split_icon_file), the version block as RT_VERSION 1
 *      (build_version_block), `manifest` as it is given as RT_MANIFEST 1; all in language
 *      0x409, US English, windres's language for a script without a LANGUAGE statement.
 *      `icon_file` holds the bytes of an icon file that icon_problem accepted; `manifest` is
 *      the text fill_manifest returned.
 *      Layout: the directory tables depth first (the types, then per type its IDs followed by
 *      one language table per ID; every table sorted by ascending ID), the data entries, whose
 *      OffsetToData are RVAs, then each resource's data at an 8-byte boundary. The same input
 *      gives the same bytes.
 *      Throws PackerError as its two builders do, and when the section would reach past the
 *      last RVA (4 GiB).
 */
#pragma once

#include "packer/resource_texts.h"

#include <cstdint>
#include <string>

std::string build_resource_section(uint32_t section_rva, const std::string& icon_file,
                                   const ResourceTexts& texts, const std::string& manifest);
