/*
 * Builds and parses the configuration record the launcher reads: flags, five UTF-16LE texts and an
 * entry index, with each text on an 8-byte boundary. configuration_record returns the bytes
 * together with the offset of the placeholder identity, so a writer can overwrite it once the
 * payload hash is known. parse_configuration_record walks the same layout back and rejects any
 * field that runs past the end.
 */
#include "packer/configuration_record.h"

#include "build/launch_flags.h"
#include "packer/file_io.h"
#include "packer/text_encoding.h"

namespace {

void align_to_8(std::string& data) {
    // Rounds the size up to a multiple of 8 with zero bytes: 13 becomes 16, and 16 stays 16.
    data.resize((data.size() + 7) & ~size_t(7), '\0');
}

void append_text(std::string& data, const std::u16string& text) {
    align_to_8(data);
    data += utf16le_bytes(text);
    append_u16(data, 0);
}

} // namespace

ConfigurationRecordBytes configuration_record(const ConfigurationValues& values,
                                              const std::vector<SourceEntry>& entries) {
    ConfigurationRecordBytes record;
    std::string& data = record.bytes;
    append_u32(data, values.launch_flags);
    append_u32(data, 0);
    append_text(data, values.directory_template);
    append_text(data, values.company);
    append_text(data, values.product);
    append_text(data, values.version);
    // Aligned before the offset is taken, so identity_offset points at the first '0' and not at
    // padding; the alignment inside append_text is then a no-op.
    align_to_8(data);
    record.identity_offset = data.size();
    append_text(data, std::u16string(identity_units, u'0'));
    // The entry stream without its data: what a cache-mode start checks on disk without
    // decoding. Other modes carry the end marker alone.
    align_to_8(data);
    if (values.launch_flags & launch_flags::cache) {
        for (const SourceEntry& entry : entries) {
            data += utf16le_bytes(entry.name);
            append_u16(data, 0);
            append_u64(data, entry.size);
        }
    }
    append_u16(data, 0);
    return record;
}

std::optional<ConfigurationRecord> parse_configuration_record(const std::string& bytes) {
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Parsing starts past the flags and the zero u32.
    size_t at = 8;
    const auto next_text = [&](std::u16string& text) {
        text.clear();
        // A text counts only when its zero unit lies inside the bytes. If the bytes run out first,
        // this returns false and the caller gives up with nullopt.
        for (; at + 2 <= bytes.size(); at += 2) {
            const char16_t unit = char16_t(load_u16(data + at));
            if (unit == 0) {
                at += 2;
                return true;
            }
            text.push_back(unit);
        }
        return false;
    };
    const auto align = [&] { at = (at + 7) / 8 * 8; };
    if (bytes.size() < 8) return std::nullopt;
    ConfigurationRecord record;
    record.launch_flags = load_u32(data);
    for (std::u16string* text : {&record.directory_template, &record.company, &record.product,
                                 &record.version, &record.identity}) {
        align();
        if (!next_text(*text)) return std::nullopt;
    }
    align();
    while (true) {
        std::u16string name;
        if (!next_text(name)) return std::nullopt;
        // An empty name is the lone 0 unit that ends the index, and at that point the record is
        // complete.
        if (name.empty()) return record;
        // Every name must be followed by its full u64 size.
        if (at + 8 > bytes.size()) return std::nullopt;
        record.entry_index.emplace_back(std::move(name), load_u64(data + at));
        at += 8;
    }
}
