// Export and import tables whose names overlap: the names read from a file may not add up to
// more text than the file holds, however often a table repeats one name.
#include "support.h"

#include "packer/app_folder.h"
#include "packer/main_library_check.h"
#include "packer/packer_error.h"

#include <gtest/gtest.h>

namespace {

void put_u16(std::string& image, size_t at, uint16_t value) {
    image[at] = char(value), image[at + 1] = char(value >> 8);
}

void put_u32(std::string& image, size_t at, uint32_t value) {
    put_u16(image, at, uint16_t(value)), put_u16(image, at + 2, uint16_t(value >> 16));
}

constexpr uint32_t section_rva = 0x1000;
constexpr size_t section_offset = 0x200;

// A PE32+ x86-64 DLL with one section at file offset 0x200 holding `section`, whose export
// (directory 0) or import (directory 1) table stands at the section's start.
std::string dll_image(const std::string& section, size_t directory) {
    std::string image(section_offset, '\0');
    image[0] = 'M', image[1] = 'Z';
    put_u32(image, 0x3C, 0x40);
    const size_t coff = 0x40, optional = coff + 24, table = optional + 240;
    put_u32(image, coff, 0x00004550);
    put_u16(image, coff + 4, 0x8664);
    put_u16(image, coff + 6, 1);
    put_u16(image, coff + 20, 240);
    put_u16(image, coff + 22, 0x2022);
    put_u16(image, optional, 0x20B);
    put_u32(image, optional + 108, 16);
    put_u32(image, optional + 112 + 8 * directory, section_rva);
    put_u32(image, optional + 112 + 8 * directory + 4, 40);
    image.replace(table, 6, ".names");
    put_u32(image, table + 8, uint32_t(section.size()));
    put_u32(image, table + 12, section_rva);
    put_u32(image, table + 16, uint32_t(section.size()));
    put_u32(image, table + 20, section_offset);
    return image + section;
}

// `count` exports or imports that all name one text of `length` letters.
std::string repeated_names(size_t directory, uint32_t count, size_t length) {
    const bool exports = directory == 0;
    const size_t pointers = exports ? 40 : 20 * (count + 1); // import descriptors end with zeros
    const uint32_t name_rva = uint32_t(section_rva + pointers + (exports ? 4 * count : 0));
    std::string section(name_rva - section_rva, '\0');
    if (exports) {
        put_u32(section, 24, count);
        put_u32(section, 32, section_rva + 40);
    }
    for (uint32_t i = 0; i < count; ++i)
        put_u32(section, exports ? 40 + 4 * i : 20 * i + 12, name_rva);
    return dll_image(section + std::string(length, 'n') + '\0', directory);
}

struct NameCase {
    const char* label;
    size_t directory;
    uint32_t count;
    size_t length;
    const char* outcome; // fragment of the problem or of the error
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

class RepeatedNames : public testing::TestWithParam<NameCase> {};

TEST_P(RepeatedNames, MayNotOutgrowTheFile) {
    ScratchDirectory scratch;
    const NameCase& c = GetParam();
    write_file(scratch / "m.dll", repeated_names(c.directory, c.count, c.length));
    std::string outcome;
    try {
        outcome = check_main_program(scratch / "m.dll").problem;
        const std::vector<std::string> missing =
            missing_libraries({{u"m.dll", "m.dll", scratch / "m.dll", 0}});
        outcome += " missing " + std::to_string(missing.size());
    } catch (const PackerError& error) {
        outcome = error.what();
    }
    EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RepeatedNames,
    testing::Values(
        NameCase{"few_exports", 0, 3, 100, "does not export run_code missing 0"},
        NameCase{"exports_beyond_the_file", 0, 1000, 4000, "names larger than the file"},
        NameCase{"few_imports", 1, 3, 100, "missing 1"},
        NameCase{"imports_beyond_the_file", 1, 1000, 4000, "names larger than the file"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

} // namespace
