// The configuration object as the linker reads it: sections, symbols, texts and the length.
#include "support.h"

#include "packer/configuration_object.h"
#include "packer/text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// Copies sizeof(T) bytes from the given offset with memcpy, so fields at unaligned offsets in the
// object read without alignment faults. The value starts zeroed, and nothing checks that the
// offset lies inside the bytes.
template <typename T> T field(const std::string& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// One COFF symbol as the test needs it. The section number is signed because COFF uses negative
// numbers for special sections. It is 1-based, so 1 and 2 below mean the first and second section
// headers.
struct ObjectSymbol {
    int16_t section;
    uint32_t value;
    uint8_t storage_class;
};

// Reads the symbol table of a COFF object written by the packer, independently of it.
std::map<std::string, ObjectSymbol> symbols_of(const std::string& object) {
    // Offset 8 of the COFF file header holds the symbol table's file offset, and offset 12 holds
    // the symbol count. Each record is 18 bytes, and the string table follows the last record.
    const uint32_t table = field<uint32_t>(object, 8);
    const uint32_t count = field<uint32_t>(object, 12);
    const size_t strings = table + 18 * size_t(count);
    std::map<std::string, ObjectSymbol> symbols;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = table + 18 * size_t(i);
        // A name whose first four bytes are zero is a long name: the next four bytes give its
        // offset in the string table. Any other name is stored inline in up to 8 bytes, with no
        // terminator when it fills all 8.
        std::string name =
            field<uint32_t>(object, at) == 0
                ? std::string(object.c_str() + strings + field<uint32_t>(object, at + 4))
                : std::string(object.c_str() + at, strnlen(object.c_str() + at, 8));
        symbols[name] = {field<int16_t>(object, at + 12), field<uint32_t>(object, at + 8),
                         uint8_t(object[at + 16])};
    }
    return symbols;
}

// Collects UTF-16 units from the offset up to, but not including, the first zero unit.
std::u16string text_at(const std::string& object, size_t offset) {
    std::u16string text;
    for (char16_t unit; (unit = field<char16_t>(object, offset)) != 0; offset += 2)
        text.push_back(unit);
    return text;
}

TEST(ConfigurationObject, DefinesEveryLauncherSymbolOverReadOnlyData) {
    ScratchDirectory scratch;
    write_file(scratch / "a.bin", std::string(5000, 'a'));
    const std::vector<SourceEntry> entries = {{u"a.bin", "a.bin", scratch / "a.bin", 5000}};
    // The texts cover a backslash and braces, a quote and an accented letter, and a character
    // outside the Basic Multilingual Plane. This last one needs a surrogate pair, so the object's
    // UTF-16 encoding is tested past single units.
    const LauncherConfiguration texts = {u"{TEMP}\\x_{PID}", u"Caf\u00e9 \"Q\"", u"Prod \U0001F600",
                                         u"1.2.3.4", 0x80000003u};
    const WrittenBlock block =
        write_configuration_object(scratch / "c.o", texts, entries, {3, 1}, nullptr);
    const uint64_t length = block.length;
    const std::string object = read_file(scratch / "c.o");

    ASSERT_GE(object.size(), 100u);
    // 0x8664 is the AMD64 machine type; exactly two section headers follow.
    EXPECT_EQ(field<uint16_t>(object, 0), 0x8664);
    ASSERT_EQ(field<uint16_t>(object, 2), 2);
    EXPECT_EQ(field<uint32_t>(object, 4), 0u) << "time stamp";
    struct Section {
        std::string name;
        uint32_t size, offset, flags;
    };
    std::vector<Section> sections;
    for (size_t i = 0; i < 2; ++i) {
        // Section headers start right after the 20-byte file header, with no optional header, and
        // take 40 bytes each. Within a header, offset 16 holds the raw data size, 20 its file
        // offset and 36 its characteristics.
        const size_t at = 20 + 40 * i;
        sections.push_back({std::string(object.c_str() + at, strnlen(object.c_str() + at, 8)),
                            field<uint32_t>(object, at + 16), field<uint32_t>(object, at + 20),
                            field<uint32_t>(object, at + 36)});
        // Initialised, readable, not writable, not code.
        EXPECT_EQ(sections[i].flags & 0xE00000E0u, 0x40000040u) << sections[i].name;
    }
    EXPECT_EQ(sections[0].name, ".qxjc");
    EXPECT_EQ(sections[1].name, ".qxj");
    // The second section holds an 8-byte length followed by the block itself. For a block of
    // length N, its size is therefore N + 8.
    EXPECT_EQ(uint64_t(sections[1].size), 8 + length);
    // The block's section must be the last thing in the file, with nothing after it.
    EXPECT_EQ(uint64_t(sections[1].offset) + sections[1].size, object.size());

    const std::map<std::string, ObjectSymbol> symbols = symbols_of(object);
    const std::map<std::string, std::u16string> expected_texts = {
        {"velkor_directory_template", texts.directory_template},
        {"velkor_company_name", texts.company},
        {"velkor_product_name", texts.product},
        {"velkor_version_text", texts.version},
        {"velkor_payload_identity", std::u16string(block.identity.begin(), block.identity.end())}};
    ASSERT_EQ(block.identity.size(), 32u);
    EXPECT_EQ(block.identity.find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_EQ(symbols.count("velkor_launch_flags"), 1u);
    EXPECT_EQ(symbols.at("velkor_launch_flags").section, 1);
    // The flags are checked as a raw 32-bit value at the symbol's offset inside the first section.
    EXPECT_EQ(field<uint32_t>(object, sections[0].offset + symbols.at("velkor_launch_flags").value),
              0x80000003u);
    for (const auto& [name, text] : expected_texts) {
        ASSERT_EQ(symbols.count(name), 1u) << name;
        const ObjectSymbol& symbol = symbols.at(name);
        EXPECT_EQ(symbol.section, 1) << name;
        // Storage class 2 is the COFF external class, so the linker can resolve these names from
        // other objects.
        EXPECT_EQ(symbol.storage_class, 2) << name; // external
        EXPECT_EQ(symbol.value % 8, 0u) << name;
        EXPECT_EQ(text_at(object, sections[0].offset + symbol.value), text) << name;
    }
    ASSERT_EQ(symbols.count("velkor_payload_length"), 1u);
    ASSERT_EQ(symbols.count("velkor_payload_block"), 1u);
    const ObjectSymbol length_symbol = symbols.at("velkor_payload_length");
    const ObjectSymbol block_symbol = symbols.at("velkor_payload_block");
    EXPECT_EQ(length_symbol.section, 2);
    EXPECT_EQ(block_symbol.section, 2);
    EXPECT_EQ(length_symbol.value % 8, 0u);
    EXPECT_EQ(field<uint64_t>(object, sections[1].offset + length_symbol.value), length);
    // The block symbol points at the block's start, which begins with the "QXJ" bytes. The next
    // check confirms the block runs exactly to the section's end.
    EXPECT_EQ(object.substr(sections[1].offset + block_symbol.value, 3), "QXJ");
    EXPECT_EQ(block_symbol.value + length, sections[1].size);
    // Symbols are expected without the underscore prefix that 32-bit x86 C names carry, matching
    // the AMD64 machine type.
    for (const auto& [name, symbol] : symbols)
        EXPECT_NE(name[0], '_') << "no leading underscore";
}

} // namespace
