// Resource texts survive the trip through the .rc script and windres unchanged.
#include "support.h"

#include "packer/packer_error.h"
#include "packer/resource_script.h"
#include "packer/subprocess.h"
#include "packer/text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The value of a version-block string: its UTF-16 key and NUL, padding to 4 bytes, the value.
std::string version_string(const std::string& resources, const std::string& key) {
    const std::string needle = utf16le_bytes(*utf8_to_utf16(key)) + std::string(2, '\0');
    const size_t at = resources.find(needle);
    if (at == std::string::npos || at < 6) return "(missing)";
    const size_t record = at - 6; // length, value length and type stand in front of the key
    size_t value = at + needle.size();
    value += (4 - (value - record) % 4) % 4;
    std::u16string text;
    for (char16_t unit; std::memcpy(&unit, resources.data() + value, 2), unit != 0; value += 2)
        text.push_back(unit);
    return utf16_to_utf8(text).value_or("(invalid)");
}

struct TextCase {
    const char* label;
    std::string company;
    std::string product;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

class ResourceTexts_ : public testing::TestWithParam<TextCase> {};

TEST_P(ResourceTexts_, ReachTheVersionBlockUnchanged) {
    if (find_on_path("x86_64-w64-mingw32-windres").empty()) GTEST_SKIP() << "no windres";
    ScratchDirectory scratch;
    const WorkDirectory work(scratch / "out.exe");
    const ResourceTexts texts = {
        {1, 22, 333, 65535}, "1.22.333.65535", GetParam().company, GetParam().product};
    const std::string share = SHARE_SOURCE_DIR;
    const std::string object = read_file(compile_resources(
        work, share + "/resources.rc.in", texts, share + "/default.ico", share + "/app.manifest"));

    EXPECT_EQ(version_string(object, "CompanyName"), GetParam().company);
    EXPECT_EQ(version_string(object, "ProductName"), GetParam().product);
    EXPECT_EQ(version_string(object, "FileDescription"), GetParam().product);
    EXPECT_EQ(version_string(object, "InternalName"), GetParam().product);
    EXPECT_EQ(version_string(object, "OriginalFilename"), GetParam().product + ".exe");
    EXPECT_EQ(version_string(object, "FileVersion"), "1.22.333.65535");
    EXPECT_EQ(version_string(object, "ProductVersion"), "1.22.333.65535");

    // VS_FIXEDFILEINFO: signature, structure version, then file and product version words.
    const std::string fixed = std::string("\xBD\x04\xEF\xFE", 4);
    const size_t at = object.find(fixed);
    ASSERT_NE(at, std::string::npos);
    uint32_t words[4];
    std::memcpy(words, object.data() + at + 8, sizeof words);
    EXPECT_EQ(words[0], (1u << 16) | 22u);
    EXPECT_EQ(words[1], (333u << 16) | 65535u);
    EXPECT_EQ(words[2], words[0]);
    EXPECT_EQ(words[3], words[1]);
    EXPECT_NE(object.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(object.find("Microsoft.Windows.Common-Controls"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourceTexts_,
    testing::Values(TextCase{"plain", "Acme", "Tool"}, TextCase{"empty_company", "", "Tool"},
                    TextCase{"quotes", "Say \"hi\"", "\"\""},
                    TextCase{"backslashes", "C:\\dir\\", "a\\nb\\x41\\\\"},
                    TextCase{"non_ascii", "Caf\u00e9 \u00dcber \u4e2d\u6587", "\U0001F600 x"},
                    TextCase{"rc_syntax", "// not a comment /* */ #define", "@PRODUCT@ %s END"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.label); });

// The manifest that the compiled resources carry, for each level: the requested level, and
// nothing else of the template changed.
TEST(Manifest, RequestsTheExecutionLevelItIsGiven) {
    if (find_on_path("x86_64-w64-mingw32-windres").empty()) GTEST_SKIP() << "no windres";
    const std::string share = SHARE_SOURCE_DIR;
    const std::string manifest_template = read_file(share + "/app.manifest");
    for (const char* level : {"asInvoker", "highestAvailable", "requireAdministrator"}) {
        ScratchDirectory scratch;
        const WorkDirectory work(scratch / "out.exe");
        ResourceTexts texts = {{1, 0, 0, 0}, "1.0.0.0", "Acme", "Tool"};
        texts.execution_level = level;
        const std::string object =
            read_file(compile_resources(work, share + "/resources.rc.in", texts,
                                        share + "/default.ico", share + "/app.manifest"));
        std::string expected = manifest_template;
        const std::string marker = "@EXECUTION_LEVEL@";
        expected.replace(expected.find(marker), marker.size(), level);
        EXPECT_NE(object.find(expected), std::string::npos) << level;
        EXPECT_NE(object.find("<requestedExecutionLevel level=\"" + std::string(level) +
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

} // namespace
