/*
 * Parses compiled resources into a map from (type, name, language) to data bytes, either from the
 * consecutive records of a .res file or from the three directory levels of a .rsrc section. Bytes
 * wraps the input and checks every little-endian read against its end, and check turns any false
 * condition into a std::runtime_error naming the fault. resources_in_section walks type, name and
 * language tables through table_entries, using subtable to follow each entry's offset down a
 * level.
 */
#include "resource_reader.h"

#include <stdexcept>
#include <vector>

namespace {

/*! Little-endian fields of `bytes`, every read checked against its end. */
class Bytes {
  public:
    explicit Bytes(const std::string& bytes) : bytes_(bytes) {}
    void need(uint64_t offset, uint64_t count, const std::string& what) const {
        // Compares count with the room left instead of adding it to offset, so a huge count cannot
        // wrap; with 10 bytes, offset 8 and count 4 throws because 4 > 2.
        if (offset > bytes_.size() || count > bytes_.size() - offset)
            throw std::runtime_error(what + " at " + std::to_string(offset) + " (" +
                                     std::to_string(count) + " bytes) passes the end, " +
                                     std::to_string(bytes_.size()));
    }
    uint32_t u16(uint64_t offset) const {
        need(offset, 2, "field");
        return uint8_t(bytes_[offset]) | uint32_t(uint8_t(bytes_[offset + 1])) << 8;
    }
    // Two checked 16-bit reads, so a u32 at the last two bytes fails on the second read.
    uint32_t u32(uint64_t offset) const { return u16(offset) | u16(offset + 2) << 16; }
    std::string range(uint64_t offset, uint64_t count, const std::string& what) const {
        need(offset, count, what);
        return bytes_.substr(offset, count);
    }

  private:
    // Only a reference: the string passed in must outlive this object.
    const std::string& bytes_;
};

void check(bool condition, const std::string& fault) {
    if (!condition) throw std::runtime_error(fault);
}

/*! A .res name or type at `offset`: 0xFFFF and an ID; a text name is not expected here. */
uint32_t res_id(const Bytes& res, uint64_t offset) {
    // An ID is stored as 0xFFFF followed by a 16-bit number; any other leading value is a text
    // name and is refused.
    check(res.u16(offset) == 0xFFFF, "named resource or type at " + std::to_string(offset));
    return res.u16(offset + 2);
}

/*! The ID entries of the table at `offset`, in file order: (ID, offset field). */
std::vector<std::pair<uint32_t, uint32_t>> table_entries(const Bytes& section, uint64_t offset,
                                                         const std::string& level) {
    // A table is a 16-byte header whose 16-bit fields at +12 and +14 count named and ID entries,
    // followed by 8-byte entries of ID and offset field.
    check(offset % 4 == 0, level + " table at " + std::to_string(offset) + " is not aligned");
    section.need(offset, 16, level + " table");
    check(section.u16(offset + 12) == 0, level + " table has named entries");
    const uint32_t count = section.u16(offset + 14);
    section.need(offset + 16, 8 * uint64_t(count), level + " table entries");
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (uint32_t index = 0; index < count; ++index) {
        const uint64_t entry = offset + 16 + 8 * uint64_t(index);
        const uint32_t id = section.u32(entry);
        check(id < 0x80000000, level + " entry " + std::to_string(index) + " is named");
        // Strictly ascending, so a repeated ID is refused as well as a descending one.
        check(entries.empty() || entries.back().first < id,
              level + " table at " + std::to_string(offset) + " is not sorted by ascending ID");
        entries.emplace_back(id, section.u32(entry + 4));
    }
    return entries;
}

// A set high bit marks a subtable, and the low 31 bits are its offset in the section; 0x80000018
// leads to offset 0x18.
uint64_t subtable(uint32_t field, const std::string& level) {
    check((field & 0x80000000) != 0, level + " entry does not lead to a table");
    return field & 0x7FFFFFFF;
}

} // namespace

ResourceTable resources_in_res_file(const std::string& res) {
    const Bytes bytes(res);
    ResourceTable table;
    for (uint64_t record = 0; record < res.size();) {
        const uint32_t data_size = bytes.u32(record), header_size = bytes.u32(record + 4);
        // Anything under 32 bytes could not hold the type, name and language read below.
        check(header_size >= 32, "short .res header at " + std::to_string(record));
        // The type and name IDs, then DataVersion and MemoryFlags before the language.
        const ResourceKey key{res_id(bytes, record + 8), res_id(bytes, record + 12),
                              bytes.u16(record + 22)};
        const std::string data = bytes.range(record + header_size, data_size, ".res data");
        // Type 0 is the leading empty record, skipped; a key seen twice throws.
        if (key.type != 0) check(table.emplace(key, data).second, "resource given twice");
        // Records start on 4-byte boundaries: a record at 0 with a 32-byte header and 5 data bytes
        // puts the next record at 40.
        record = (record + header_size + data_size + 3) & ~uint64_t(3);
    }
    return table;
}

ResourceTable resources_in_section(const std::string& section, uint32_t section_rva) {
    const Bytes bytes(section);
    ResourceTable table;
    for (const auto& [type, type_field] : table_entries(bytes, 0, "type"))
        for (const auto& [name, name_field] :
             table_entries(bytes, subtable(type_field, "type"), "name"))
            for (const auto& [language, entry] :
                 table_entries(bytes, subtable(name_field, "name"), "language")) {
                check((entry & 0x80000000) == 0, "language entry leads to a table");
                check(entry % 4 == 0, "data entry at " + std::to_string(entry) + " not aligned");
                bytes.need(entry, 16, "data entry");
                // A data entry holds an RVA and a size; subtracting section_rva turns the RVA into
                // an offset in the section.
                const uint64_t rva = bytes.u32(entry), size = bytes.u32(entry + 4);
                check(rva >= section_rva,
                      "data RVA " + std::to_string(rva) + " lies before the section");
                check((rva - section_rva) % 8 == 0,
                      "data at RVA " + std::to_string(rva) + " is not 8-byte aligned");
                const ResourceKey key{type, name, language};
                table[key] = bytes.range(rva - section_rva, size, "data");
            }
    return table;
}
