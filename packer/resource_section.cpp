/*
 * Builds the bytes of the .rsrc section directly. build_resource_section gathers the resources in
 * type and ID order, and lay_out_section, which relies on that order, first computes every table,
 * data entry and data offset, then appends the bytes in the same order, so each offset written
 * into a table matches where its bytes later land.
 */
#include "packer/resource_section.h"

#include "packer/file_io.h"
#include "packer/icon_group.h"
#include "packer/packer_error.h"
#include "packer/version_block.h"

#include <vector>

namespace {

constexpr uint16_t rt_icon = 3, rt_group_icon = 14, rt_version = 16, rt_manifest = 24;
constexpr uint16_t us_english = 0x409;
// Set in an entry's offset when it points to another directory table; language entries leave it
// clear because they point to a data entry.
constexpr uint32_t subdirectory_flag = 0x80000000;
constexpr uint64_t data_entry_size = 16;

struct Resource {
    uint16_t type;
    uint16_t id;
    std::string data;
};

/*! IMAGE_RESOURCE_DIRECTORY (16 bytes) and its IMAGE_RESOURCE_DIRECTORY_ENTRY records (8 each). */
uint64_t table_size(size_t entries) {
    return 16 + 8 * uint64_t(entries);
}

void append_table_header(std::string& out, size_t id_entries) {
    append_u32(out, 0); // characteristics
    append_u32(out, 0); // time stamp: none, for a reproducible image
    append_u32(out, 0); // major and minor version
    append_u16(out, 0); // named entries
    append_u16(out, uint16_t(id_entries));
}

void append_table_entry(std::string& out, uint16_t id, uint64_t offset) {
    append_u32(out, id);
    append_u32(out, uint32_t(offset));
}

/*! The resources grouped by type, as indices into `resources`, which is sorted by type and ID. */
std::vector<std::vector<size_t>> group_by_type(const std::vector<Resource>& resources) {
    std::vector<std::vector<size_t>> types;
    for (size_t index = 0; index < resources.size(); ++index) {
        // A new group starts whenever the type changes, which puts each type in one group only
        // because the input is sorted.
        if (types.empty() || resources[types.back().front()].type != resources[index].type)
            types.emplace_back();
        types.back().push_back(index);
    }
    return types;
}

/*! Offsets first (tables, data entries, 8-byte aligned data), then one pass that writes them.
 *  `resources` is sorted by type, then ID; each has the one language. */
std::string lay_out_section(const std::vector<Resource>& resources, uint32_t section_rva) {
    const std::vector<std::vector<size_t>> types = group_by_type(resources);
    // A type's ID table plus one single-entry language table per ID.
    const auto type_tables_size = [](const std::vector<size_t>& members) {
        return table_size(members.size()) + members.size() * table_size(1);
    };
    // Example with two icon images: root 48 bytes, icon type 32 + 2*24 = 80, three single-ID types
    // 48 each, so data entries start at 272 and data at 272 + 5*16 = 352.
    uint64_t entries_offset = table_size(types.size());
    for (const std::vector<size_t>& members : types)
        entries_offset += type_tables_size(members);
    std::vector<uint64_t> data_offsets;
    uint64_t end = entries_offset + data_entry_size * resources.size();
    for (const Resource& resource : resources) {
        // Rounds up to a multiple of 8, e.g. 357 to 360.
        end = (end + 7) & ~uint64_t(7);
        data_offsets.push_back(end);
        end += resource.data.size();
    }
    // Computed in 64 bits, so the sum cannot wrap; passing it also keeps every uint32_t cast below
    // exact.
    if (section_rva + end > uint64_t(1) << 32)
        fail("the resource section (" + std::to_string(end) + " bytes) at RVA " +
             std::to_string(section_rva) + " would reach past the image's 4 GiB");

    std::string section;
    append_table_header(section, types.size());
    uint64_t next_table = table_size(types.size());
    for (const std::vector<size_t>& members : types) {
        append_table_entry(section, resources[members.front()].type,
                           subdirectory_flag | next_table);
        next_table += type_tables_size(members);
    }
    for (const std::vector<size_t>& members : types) {
        append_table_header(section, members.size());
        // section.size() is now just past this table's header, so adding 8 bytes per entry gives
        // the offset of the first language table.
        uint64_t language_table = section.size() + 8 * members.size();
        for (const size_t index : members) {
            append_table_entry(section, resources[index].id, subdirectory_flag | language_table);
            language_table += table_size(1);
        }
        for (const size_t index : members) {
            append_table_header(section, 1);
            // Data entries follow the order of resources, so the entry for index sits at
            // entries_offset + 16 * index.
            append_table_entry(section, us_english, entries_offset + data_entry_size * index);
        }
    }
    for (size_t index = 0; index < resources.size(); ++index) {
        append_u32(section, uint32_t(section_rva + data_offsets[index]));
        append_u32(section, uint32_t(resources[index].data.size()));
        append_u32(section, 0); // code page
        append_u32(section, 0); // reserved
    }
    for (size_t index = 0; index < resources.size(); ++index) {
        // Only grows the section, padding with zeros up to the aligned offset computed above.
        section.resize(data_offsets[index], '\0');
        section += resources[index].data;
    }
    return section;
}

} // namespace

std::string build_resource_section(uint32_t section_rva, const std::string& icon_file,
                                   const ResourceTexts& texts, const std::string& manifest) {
    IconResources icon = split_icon_file(icon_file);
    std::vector<Resource> resources;
    for (size_t index = 0; index < icon.images.size(); ++index)
        resources.push_back({rt_icon, uint16_t(index + 1), std::move(icon.images[index])});
    resources.push_back({rt_group_icon, 1, std::move(icon.group)});
    resources.push_back({rt_version, 1, build_version_block(texts)});
    resources.push_back({rt_manifest, 1, manifest});
    return lay_out_section(resources, section_rva);
}
