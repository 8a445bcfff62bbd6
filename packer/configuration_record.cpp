#include "packer/configuration_record.h"

#include "build/launch_flags.h"
#include "packer/file_io.h"
#include "packer/text_encoding.h"

namespace {

void align_to_8(std::string& data) {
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
