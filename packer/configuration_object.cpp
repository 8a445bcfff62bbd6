/*
 * Builds an x86-64 COFF object that holds the launcher configuration record and the payload, and
 * streams it straight to disk. write_configuration_object assembles the record in memory and
 * collects a symbol for each field as append_text and append_entry_index place it. It then lays
 * out the file in order: file header, two section headers, symbol and string table, record,
 * payload section. The payload section header is written with size 0, its length field with 0 and
 * the record's identity with '0' digits. Once write_payload_block has streamed the block, those
 * three fields are overwritten in place through write_at, so the block must be written before any
 * patch.
 */
#include "packer/configuration_object.h"

#include "build/launch_flags.h"
#include "packer/packer_error.h"
#include "packer/text_encoding.h"

#include <cstring>

namespace {

constexpr uint16_t machine_amd64 = 0x8664;
constexpr uint32_t file_header_size = 20;
constexpr uint32_t section_header_size = 40;
constexpr uint32_t symbol_size = 18;
constexpr uint32_t section_count = 2;
// Initialised data, readable only; 16-byte alignment keeps the u64 length naturally aligned.
constexpr uint32_t read_only_data = 0x00000040 | 0x00500000 | 0x40000000;
constexpr uint16_t storage_class_external = 2;

// One symbol to emit. Sections are numbered in section-header order, so 1 is the configuration
// section and 2 the payload section, and value is the offset inside that section.
struct Symbol {
    const char* name;
    uint16_t section; // 1-based
    uint32_t value;
};

std::string section_header(const char* name, uint32_t raw_size, uint32_t raw_offset) {
    std::string header(8, '\0');
    // The 8-byte name field starts as zeros and the name is copied over it, so the shorter section
    // names used here end in NUL padding.
    std::memcpy(header.data(), name, std::strlen(name));
    append_u32(header, 0); // virtual size: 0 in objects
    append_u32(header, 0); // virtual address
    append_u32(header, raw_size);
    append_u32(header, raw_offset);
    append_u32(header, 0); // relocations
    append_u32(header, 0); // line numbers
    append_u16(header, 0);
    append_u16(header, 0);
    append_u32(header, read_only_data);
    return header;
}

// Symbol records and the string table behind them (names longer than 8 bytes live there).
std::string symbol_table(const std::vector<Symbol>& symbols) {
    std::string records;
    std::string strings;
    for (const Symbol& symbol : symbols) {
        std::string name(8, '\0');
        const size_t length = std::strlen(symbol.name);
        if (length <= 8) {
            std::memcpy(name.data(), symbol.name, length);
        } else {
            // A long name moves to the string table: the field becomes four zero bytes and then
            // the table offset. That offset counts from the table's start, which includes its own
            // 4-byte size field, hence the 4 +. Here velkor_launch_flags (19 bytes plus NUL) lands
            // at 4 and the next long name at 24.
            name.clear();
            append_u32(name, 0);
            append_u32(name, uint32_t(4 + strings.size()));
            strings.append(symbol.name, length + 1);
        }
        records += name;
        // Each record is 8 + 4 + 2 + 2 + 1 + 1 = 18 bytes, which matches symbol_size.
        append_u32(records, symbol.value);
        append_u16(records, symbol.section);
        append_u16(records, 0); // type: data
        records.push_back(char(storage_class_external));
        records.push_back(0); // no auxiliary records
    }
    // The string table opens with its total size, the size field included, so with no long names
    // it is just 4.
    append_u32(records, uint32_t(4 + strings.size()));
    return records + strings;
}

void append_text(std::string& data, std::vector<Symbol>& symbols, const char* name,
                 const std::u16string& text) {
    // Pads so that every text starts on an 8-byte boundary of the section. The symbol points at
    // the text's first unit, and a zero unit ends it.
    while (data.size() % 8 != 0)
        data.push_back('\0');
    symbols.push_back({name, 1, uint32_t(data.size())});
    data += utf16le_bytes(text);
    append_u16(data, 0);
}

// The entry stream without its data: what a cache-mode start checks on disk without decoding.
// Other modes carry the end marker alone.
void append_entry_index(std::string& data, std::vector<Symbol>& symbols,
                        const std::vector<SourceEntry>& entries, bool with_entries) {
    while (data.size() % 8 != 0)
        data.push_back('\0');
    symbols.push_back({"velkor_entry_index", 1, uint32_t(data.size())});
    if (with_entries) {
        for (const SourceEntry& entry : entries) {
            data += utf16le_bytes(entry.name);
            append_u16(data, 0);
            append_u64(data, entry.size);
        }
    }
    // In both modes the index ends with the lone 0 unit, which a reader takes as an empty name.
    append_u16(data, 0);
}

} // namespace

WrittenBlock write_configuration_object(const std::string& path,
                                        const LauncherConfiguration& configuration,
                                        const std::vector<SourceEntry>& entries,
                                        const CompressionSettings& settings,
                                        const ProgressReport& progress) {
    std::string record;
    std::vector<Symbol> symbols;
    // The launch flags sit at offset 0. The zero u32 behind them fills the record to 8 bytes, so
    // the first text needs no padding.
    symbols.push_back({"velkor_launch_flags", 1, 0});
    append_u32(record, configuration.launch_flags);
    append_u32(record, 0);
    append_text(record, symbols, "velkor_directory_template", configuration.directory_template);
    append_text(record, symbols, "velkor_company_name", configuration.company);
    append_text(record, symbols, "velkor_product_name", configuration.product);
    append_text(record, symbols, "velkor_version_text", configuration.version);
    // Zeros for now: the identity is the hash of the stream, known once the block is written.
    append_text(record, symbols, "velkor_payload_identity", std::u16string(identity_units, u'0'));
    // The identity text was the last thing appended: 32 units plus the terminator take 66 bytes at
    // the end, so its first digit sits 66 bytes before the current size.
    const uint64_t identity_at = record.size() - 2 * (identity_units + 1);
    append_entry_index(record, symbols, entries,
                       (configuration.launch_flags & launch_flags::cache) != 0);
    // Both payload symbols point into section 2: the u64 length at offset 0 and the block right
    // behind it at offset 8.
    symbols.push_back({"velkor_payload_length", 2, 0});
    symbols.push_back({"velkor_payload_block", 2, uint32_t(payload_section_block_offset)});

    const std::string symbols_and_strings = symbol_table(symbols);
    // The symbol table follows the fixed headers at 20 + 2 × 40 = 100 bytes. The record's data
    // comes after the symbol and string table, and the payload section's data after the record.
    const uint32_t symbols_offset = file_header_size + section_count * section_header_size;
    const uint32_t record_offset = symbols_offset + uint32_t(symbols_and_strings.size());
    const uint32_t payload_offset = record_offset + uint32_t(record.size());

    std::string head;
    append_u16(head, machine_amd64);
    append_u16(head, section_count);
    append_u32(head, 0); // no time stamp: the output must not depend on the time
    append_u32(head, symbols_offset);
    append_u32(head, uint32_t(symbols.size()));
    append_u16(head, 0); // no optional header in an object
    append_u16(head, 0);
    head += section_header(configuration_section_name, uint32_t(record.size()), record_offset);
    // Kept so that the payload header's raw size, written as 0 here, can be patched later. That
    // field sits 16 bytes into the header, after the 8-byte name and two u32 fields.
    const uint64_t payload_header_at = head.size();
    head += section_header(payload_section_name, 0, payload_offset);

    OutputFile out(path);
    out.write(head);
    out.write(symbols_and_strings);
    out.write(record);
    std::string length_field;
    append_u64(length_field, 0);
    // A zero placeholder for the block length, overwritten once write_payload_block reports the
    // length.
    out.write(length_field);
    const WrittenBlock block = write_payload_block(out, entries, settings, progress);

    // The section holds the 8-byte length field plus the block. COFF section sizes are u32, so
    // anything larger fails before any header is patched.
    const uint64_t section_size = payload_section_block_offset + block.length;
    if (section_size > UINT32_MAX) fail("the payload is too large: above 4 GiB compressed");
    std::string raw_size;
    append_u32(raw_size, uint32_t(section_size));
    out.write_at(payload_header_at + 16, raw_size.data(), raw_size.size());
    length_field.clear();
    append_u64(length_field, block.length);
    out.write_at(payload_offset, length_field.data(), length_field.size());
    // The identity from the block is written over the '0' digits at the place the record reserved
    // for them; the terminator is left as it was.
    const std::string identity =
        utf16le_bytes(std::u16string(block.identity.begin(), block.identity.end()));
    out.write_at(record_offset + identity_at, identity.data(), identity.size());
    out.close();
    return block;
}
