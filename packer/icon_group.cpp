#include "packer/icon_group.h"

#include "packer/file_io.h"
#include "packer/packer_error.h"

namespace {

/*! windres's stand-in for a zero bit count: the fewest bits that index `colour_count` colours. */
uint16_t bits_for_colours(uint8_t colour_count) {
    uint16_t bits = 0;
    while ((1u << bits) < colour_count)
        ++bits;
    return bits;
}

} // namespace

IconResources split_icon_file(const std::string& icon_file) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(icon_file.data());
    if (icon_file.size() < 6) fail("icon: too short for an icon header");
    const uint16_t count = load_u16(bytes + 4);
    if (icon_file.size() < 6 + 16 * uint64_t(count)) fail("icon: icon directory is truncated");
    IconResources resources;
    append_u16(resources.group, 0); // reserved
    append_u16(resources.group, 1); // type: icons
    append_u16(resources.group, count);
    for (uint16_t index = 0; index < count; ++index) {
        // 16-byte ICONDIRENTRY: width, height, colours, reserved, planes, bits, size, offset.
        const unsigned char* entry = bytes + 6 + 16 * index;
        const uint16_t planes = load_u16(entry + 4), bits = load_u16(entry + 6);
        const uint32_t size = load_u32(entry + 8), offset = load_u32(entry + 12);
        if (uint64_t(offset) + size > icon_file.size())
            fail("icon: image " + std::to_string(index + 1) + " lies outside the file");
        resources.images.push_back(icon_file.substr(offset, size));
        resources.group.append(reinterpret_cast<const char*>(entry), 3);
        resources.group.push_back('\0');
        append_u16(resources.group, planes != 0 ? planes : 1);
        append_u16(resources.group, bits != 0 ? bits : bits_for_colours(entry[2]));
        append_u32(resources.group, size);
        append_u16(resources.group, uint16_t(index + 1));
    }
    return resources;
}
