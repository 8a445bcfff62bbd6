// The packer's resource section against windres as the reference: for each text, execution level
// and icon, the same resources (type, ID, language) with the same bytes as `windres -O res`
// compiles from resources.rc.in filled the way the packer filled it for windres.
#include "resource_reader.h"
#include "support.h"

#include "packer/packer_error.h"
#include "resource_script.h"
#include "packer/resource_section.h"
#include "subprocess.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

constexpr uint32_t section_rva = 0x7000;
const std::string share = SHARE_SOURCE_DIR;
const char* const execution_levels[] = {"asInvoker", "highestAvailable", "requireAdministrator"};

struct TextCase {
    const char* label;
    std::string company;
    std::string product;
    std::string version = "1.22.333.65535";
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

const TextCase text_cases[] = {
    {"plain", "Acme", "Tool"},
    {"empty_company", "", "Tool"},
    {"quotes", "Say \"hi\"", "\"\""},
    {"backslashes", "C:\\dir\\", "a\\nb\\x41\\\\"},
    {"non_ascii", "Caf\u00e9 \u00dcber \u4e2d\u6587", "\U0001F600 x"},
    {"rc_syntax", "// not a comment /* */ #define", "@PRODUCT@ %s END"},
    {"version_with_leading_zeros", "Acme", "Tool", "0001.22.0333.65535"},
    {"near_the_length_limit", std::string(32000, 'x'), "Tool"},
};

struct IconCase {
    const char* label;
    std::string path;
};

void PrintTo(const IconCase& c, std::ostream* os) {
    *os << c.label;
}

// default.ico: six PNG images. one_image.ico: one 32-bit bitmap. legacy_fields.ico: four
// bitmaps stored out of directory order; the directory leaves planes and bit count 0 for those
// of 16, 2 and 256 (written 0) colours, and one entry has a non-zero reserved byte.
const IconCase icon_cases[] = {
    {"default_icon", share + "/default.ico"},
    {"one_image", std::string(FIXTURE_SOURCE_DIR) + "/one_image.ico"},
    {"legacy_fields", std::string(FIXTURE_SOURCE_DIR) + "/legacy_fields.ico"},
};

ResourceTexts texts_for(const TextCase& text) {
    return {{1, 22, 333, 65535}, text.version, text.company, text.product};
}

std::string difference(const std::string& actual, const std::string& expected) {
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return std::to_string(actual.size()) + " bytes against " + std::to_string(expected.size()) +
           ", first difference at byte " + std::to_string(at);
}

using SectionCase = std::tuple<TextCase, const char*, IconCase>;

class ResourceSection : public testing::TestWithParam<SectionCase> {};

TEST_P(ResourceSection, HoldsWhatWindresCompilesFromTheScript) {
    if (find_on_path("x86_64-w64-mingw32-windres").empty()) GTEST_SKIP() << "no windres";
    const auto& [text, level, icon] = GetParam();
    const ResourceTexts texts = texts_for(text);
    const std::string icon_file = read_file(icon.path);
    ASSERT_FALSE(icon_file.empty()) << icon.path;
    const std::string manifest = fill_manifest(read_file(share + "/app.manifest"), level);

    ScratchDirectory scratch;
    write_file(scratch / "resources.rc",
               fill_resource_script(read_file(RESOURCE_SCRIPT_TEMPLATE), texts));
    write_file(scratch / "icon.ico", icon_file);
    write_file(scratch / "app.manifest", manifest);
    run_tool({"x86_64-w64-mingw32-windres", "-c", "65001", "-O", "res", "-i", "resources.rc", "-o",
              "resources.res"},
             scratch.path());
    const ResourceTable expected = resources_in_res_file(read_file(scratch / "resources.res"));
    const ResourceTable actual = resources_in_section(
        build_resource_section(section_rva, icon_file, texts, manifest), section_rva);

    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [key, data] : expected) {
        const auto found = actual.find(key);
        ASSERT_NE(found, actual.end())
            << "missing type " << key.type << " name " << key.name << " language " << key.language;
        EXPECT_TRUE(found->second == data) << "type " << key.type << " name " << key.name << ": "
                                           << difference(found->second, data);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ResourceSection,
                         testing::Combine(testing::ValuesIn(text_cases),
                                          testing::ValuesIn(execution_levels),
                                          testing::ValuesIn(icon_cases)),
                         [](const testing::TestParamInfo<SectionCase>& info) {
                             return std::string(std::get<0>(info.param).label) + "_" +
                                    std::get<1>(info.param) + "_" + std::get<2>(info.param).label;
                         });

std::string default_icon() {
    return read_file(share + "/default.ico");
}

std::string section_for(const TextCase& text, uint32_t rva = section_rva) {
    return build_resource_section(rva, default_icon(), texts_for(text), "<m/>");
}

// The manifest the section carries, for each level: the requested level, and nothing else of
// the template changed.
TEST(Manifest, RequestsTheExecutionLevelItIsGiven) {
    const std::string manifest_template = read_file(share + "/app.manifest");
    for (const char* level : execution_levels) {
        const ResourceTable resources = resources_in_section(
            build_resource_section(section_rva, default_icon(), texts_for(text_cases[0]),
                                   fill_manifest(manifest_template, level)),
            section_rva);
        const auto manifest = resources.find({24, 1, 0x409});
        ASSERT_NE(manifest, resources.end()) << level;
        std::string expected = manifest_template;
        const std::string marker = "@EXECUTION_LEVEL@";
        expected.replace(expected.find(marker), marker.size(), level);
        EXPECT_EQ(manifest->second, expected) << level;
        EXPECT_NE(manifest->second.find("<requestedExecutionLevel level=\"" + std::string(level) +
                                        "\" uiAccess=\"false\"/>"),
                  std::string::npos)
            << level;
    }
}

TEST(Manifest, AnUnknownMarkerIsAnError) {
    EXPECT_THROW(fill_manifest("level=\"@LEVEL@\"", "asInvoker"), PackerError);
    EXPECT_EQ(fill_manifest("level=\"@EXECUTION_LEVEL@\"", "highestAvailable"),
              "level=\"highestAvailable\"");
}

struct RefusalCase {
    const char* label;
    TextCase text;
    std::string icon_file;
    const char* fragment;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class ResourceRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ResourceRefusal, ThrowsWithAClearMessage) {
    const RefusalCase& refusal = GetParam();
    const std::string icon_file = refusal.icon_file.empty() ? default_icon() : refusal.icon_file;
    try {
        build_resource_section(section_rva, icon_file, texts_for(refusal.text), "");
        ADD_FAILURE() << "accepted";
    } catch (const PackerError& error) {
        EXPECT_NE(std::string(error.what()).find(refusal.fragment), std::string::npos)
            << error.what();
    }
}

std::string repeated(const std::string& text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// Texts of about 65600 bytes in UTF-16 in the version block: once for the company, twice for
// the version text, four times for the product. The two icons: a one-image directory whose
// 64-byte image starts at the file's end, and a header announcing two entries with room for one.
const char* const too_long = "too long for the version block";
INSTANTIATE_TEST_SUITE_P(
    Table, ResourceRefusal,
    testing::Values(
        RefusalCase{"long_company", {"", std::string(32800, 'x'), "Tool"}, "", too_long},
        RefusalCase{"long_product", {"", "Acme", repeated("\u00e9", 8200)}, "", too_long},
        RefusalCase{
            "long_astral_product", {"", "Acme", repeated("\U0001F600", 4100)}, "", too_long},
        RefusalCase{"long_version_text",
                    {"", "Acme", "Tool", std::string(16400, '0') + "1.0.0.0"},
                    "",
                    too_long},
        RefusalCase{"company_not_utf8", {"", "\xff", "Tool"}, "", "CompanyName is not valid UTF-8"},
        RefusalCase{"icon_image_outside",
                    {"", "Acme", "Tool"},
                    std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x40\0\0\0\x16\0\0\0", 22),
                    "image 1 lies outside the file"},
        RefusalCase{"icon_directory_truncated",
                    {"", "Acme", "Tool"},
                    std::string("\0\0\1\0\2\0\x10\x10\0\0\1\0\x20\0\x40\0\0\0\x16\0\0\0", 22),
                    "icon directory is truncated"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

// The longest company that fits brings the block to within one step (a UTF-16 unit and its
// padding) of the 65535 bytes its length counts; one more unit is refused.
TEST(VersionBlockLength, TheLongestTextThatFitsIsAccepted) {
    const auto version_block_size = [](size_t company_length) {
        const ResourceTable resources = resources_in_section(
            section_for({"", std::string(company_length, 'x'), "Tool"}), section_rva);
        return resources.at({16, 1, 0x409}).size();
    };
    size_t length = (0xFFFF - version_block_size(1)) / 2 - 4;
    size_t accepted_size = 0;
    for (int step = 0; step < 16; ++step, ++length) {
        try {
            accepted_size = version_block_size(length);
        } catch (const PackerError&) {
            break;
        }
    }
    EXPECT_LE(accepted_size, 0xFFFFu);
    EXPECT_GT(accepted_size + 4, 0xFFFFu);
    EXPECT_THROW(section_for({"", std::string(length, 'x'), "Tool"}), PackerError);
}

// The data entries hold RVAs: the same resources wherever the section lies, up to the last
// RVA a section of this size can start at.
TEST(SectionPlacement, DataEntriesFollowTheSectionsRva) {
    const TextCase text = text_cases[0];
    const ResourceTable reference = resources_in_section(section_for(text, 0), 0);
    const uint32_t highest = uint32_t((uint64_t(1) << 32) - section_for(text, 0).size());
    for (const uint32_t rva : {0x1000u, 0x7FFFF000u, highest})
        EXPECT_EQ(resources_in_section(section_for(text, rva), rva), reference) << rva;
    EXPECT_THROW(section_for(text, highest + 1), PackerError);
}

} // namespace
