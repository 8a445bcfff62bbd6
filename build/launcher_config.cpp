/*
 * Finds the two packer-written sections in the mapped image and points the global
 * launcher_configuration into them: flags, five texts, entry index and payload block. find_section
 * locates each section by name. take_text and check_entry_index confirm that every text and the
 * whole index end inside the record before any pointer is stored, so later walks need no bounds.
 * Any layout that does not fit ends the run through fail_to_find.
 */
#include "build/launcher_config.h"

#include "platform/failure.h"

#include <windows.h>

#include <cstring>

LauncherConfiguration launcher_configuration;

namespace {

constexpr uint64_t name_limit = 1024; // units of a name, its 0 unit included

struct SectionView {
    const unsigned char* start;
    uint64_t size;
};

[[noreturn]] void fail_to_find() {
    fatal_error("Error, couldn't find attached data header.");
}

// The 8-byte name is copied into a zeroed 9-unit buffer so that a full-length name still ends for
// strcmp. The first match wins, viewed at its VirtualAddress with VirtualSize, since the image is
// read as mapped.
bool find_section(const unsigned char* image, const char* name, SectionView& view) {
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD index = 0; index < nt->FileHeader.NumberOfSections; ++index, ++section) {
        char section_name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
        memcpy(section_name, section->Name, IMAGE_SIZEOF_SHORT_NAME);
        if (strcmp(section_name, name) != 0) continue;
        view = {image + section->VirtualAddress, section->Misc.VirtualSize};
        return true;
    }
    return false;
}

/*! Moves `offset` to the next multiple of 8. */
uint64_t aligned(uint64_t offset) {
    // Example: 13 becomes 16; 16 stays 16.
    return (offset + 7) & ~uint64_t(7);
}

/*! The NUL-terminated text at the first 8-byte boundary from `offset`, which must end inside
 *  the section; `offset` moves behind its 0 unit. */
const wchar_t* take_text(const SectionView& record, uint64_t& offset) {
    offset = aligned(offset);
    const auto* const text = reinterpret_cast<const wchar_t*>(record.start + offset);
    // A unit is read only when it and a following 0 unit would fit. For size 20 and offset 8,
    // units 0 to 5 are checked.
    for (uint64_t unit = 0; offset + 2 * unit + 2 <= record.size; ++unit) {
        if (text[unit] != 0) continue;
        offset += 2 * unit + 2;
        return text;
    }
    fail_to_find();
}

/*! Checks that the entry index from `offset` to its end marker lies inside the section, with
 *  names of at most 1023 units, so that walking it later needs no bounds. */
void check_entry_index(const SectionView& record, uint64_t offset) {
    while (true) {
        const auto* const name = reinterpret_cast<const wchar_t*>(record.start + offset);
        uint64_t units = 0;
        // Scanning stops at the section's end, at name_limit, or at the 0 unit.
        while (offset + 2 * units + 2 <= record.size && units < name_limit && name[units] != 0)
            ++units;
        if (offset + 2 * units + 2 > record.size || units == name_limit) fail_to_find();
        if (units == 0) return;
        // This skips the name, its 0 unit and the u64 size. The next name follows at once, without
        // alignment.
        offset += 2 * units + 2 + sizeof(uint64_t);
    }
}

} // namespace

void load_launcher_configuration(const void* image_base) {
    const auto* const image = static_cast<const unsigned char*>(image_base);
    SectionView record;
    SectionView payload;
    if (!find_section(image, configuration_section_name, record) ||
        !find_section(image, payload_section_name, payload))
        fail_to_find();

    LauncherConfiguration& configuration = launcher_configuration;
    // The record must hold the u32 flags and the u32 0. The payload must hold its u64 length.
    if (record.size < 8 || payload.size < payload_section_block_offset) fail_to_find();
    memcpy(&configuration.launch_flags, record.start, sizeof configuration.launch_flags);
    uint64_t offset = 8;
    configuration.directory_template = take_text(record, offset);
    configuration.company_name = take_text(record, offset);
    configuration.product_name = take_text(record, offset);
    configuration.version_text = take_text(record, offset);
    configuration.payload_identity = take_text(record, offset);
    offset = aligned(offset);
    check_entry_index(record, offset);
    configuration.entry_index = record.start + offset;

    memcpy(&configuration.payload_length, payload.start, sizeof configuration.payload_length);
    if (configuration.payload_length > payload.size - payload_section_block_offset) fail_to_find();
    configuration.payload_block = payload.start + payload_section_block_offset;
}
