/*
 * Builds a VS_VERSION_INFO resource as raw bytes. node lays out one record and its children, and
 * string_node and fixed_file_info supply its two kinds of value. build_version_block nests them
 * into a root, a StringFileInfo with one string table, and a VarFileInfo holding a Translation. It
 * then checks the root's total size against the 16-bit length field.
 */
#include "packer/version_block.h"

#include "packer/file_io.h"
#include "packer/packer_error.h"
#include "packer/text_encoding.h"

#include <optional>
#include <vector>

namespace {

// These are the wType values: 0 for binary data, 1 for text.
constexpr uint16_t binary_value = 0, text_value = 1;
constexpr size_t longest_block = 0xFFFF;

void pad_to_4(std::string& out) {
    // Rounds the size up to a multiple of 4 with zero bytes: 13 becomes 16, and 16 stays 16.
    out.resize((out.size() + 3) & ~size_t(3), '\0');
}

/*! One node: wLength, wValueLength, wType, the key and its NUL, padding to 4, the value, then
 *  each child at a 4-byte boundary. wLength ends with the last child, without padding after
 *  it, as windres counts. Every node lies inside the root, whose length is checked. */
std::string node(const std::string& key, uint16_t value_length, uint16_t type,
                 const std::string& value, const std::vector<std::string>& children = {}) {
    // Six zero bytes hold the header's place until the total length is known, and replace swaps in
    // the real header at the end.
    std::string out(6, '\0');
    out += utf16le_bytes(*utf8_to_utf16(key) + u'\0');
    pad_to_4(out);
    out += value;
    for (const std::string& child : children) {
        pad_to_4(out);
        out += child;
    }
    std::string header;
    // wLength is cut to 16 bits here. Only the root's size is checked, and the root contains every
    // other node, so a child that is too long also makes the root too long.
    append_u16(header, uint16_t(out.size()));
    append_u16(header, value_length);
    append_u16(header, type);
    return out.replace(0, 6, header);
}

/*! A String node, whose wValueLength counts UTF-16 units with the NUL. */
std::string string_node(const std::string& key, const std::string& text) {
    const std::optional<std::u16string> value = utf8_to_utf16(text);
    if (!value) fail("version block: the text of " + key + " is not valid UTF-8");
    const std::u16string units = *value + u'\0';
    return node(key, uint16_t(units.size()), text_value, utf16le_bytes(units));
}

std::string fixed_file_info(const std::array<uint16_t, 4>& numbers) {
    const uint32_t most = uint32_t(numbers[0]) << 16 | numbers[1];
    const uint32_t least = uint32_t(numbers[2]) << 16 | numbers[3];
    std::string info;
    for (const uint32_t field :
         {0xFEEF04BDu, 0x00010000u, most, least, most, least, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
        append_u32(info, field);
    return info;
}

} // namespace

std::string build_version_block(const ResourceTexts& texts) {
    const std::string strings = node(
        "040904b0", 0, text_value, "",
        {string_node("CompanyName", texts.company), string_node("FileDescription", texts.product),
         string_node("FileVersion", texts.version), string_node("InternalName", texts.product),
         string_node("OriginalFilename", texts.product + ".exe"),
         string_node("ProductName", texts.product), string_node("ProductVersion", texts.version)});
    std::string translation;
    // Language 0x0409 and code page 1200 (UTF-16) match the "040904b0" key of the string table,
    // since 0x04b0 is 1200.
    append_u16(translation, 0x0409);
    append_u16(translation, 1200);
    const std::string fixed = fixed_file_info(texts.version_numbers);
    const std::string block = node(
        "VS_VERSION_INFO", uint16_t(fixed.size()), binary_value, fixed,
        {node("StringFileInfo", 0, text_value, "", {strings}),
         node("VarFileInfo", 0, text_value, "",
              {node("Translation", uint16_t(translation.size()), binary_value, translation)})});
    if (block.size() > longest_block)
        fail("the company, product and version texts are too long for the version block: " +
             std::to_string(block.size()) + " bytes, its 16-bit length counts at most " +
             std::to_string(longest_block));
    return block;
}
