/*! Test-side readers of compiled resources, to compare the packer's .rsrc section with the
 *  .res file windres writes for the same script. Only numeric types, names and languages are
 *  expected; anything else, and every structural fault, throws std::runtime_error naming it.
 *
 *  resources_in_res_file : the records of a `windres -O res` file (32-bit header records),
 *      the leading empty record skipped.
 *  resources_in_section  : walks the three directory levels of a .rsrc section placed at
 *      `section_rva`. Checks every table and record lies inside the section at a 4-byte
 *      boundary, every table's IDs ascend strictly, levels one and two lead to tables and
 *      level three to data entries, and every data RVA with its size lies inside the section at
 *      an 8-byte boundary.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

struct ResourceKey {
    uint32_t type;
    uint32_t name;
    uint32_t language;
    auto operator<=>(const ResourceKey&) const = default;
};
using ResourceTable = std::map<ResourceKey, std::string>;

ResourceTable resources_in_res_file(const std::string& res);
ResourceTable resources_in_section(const std::string& section, uint32_t section_rva);
