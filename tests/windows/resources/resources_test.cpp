// Resources and configuration texts of packed exes, read back through the Windows API: the icon
// group against the .ico it came from, the version block, the manifest, and the company,
// product and version texts as the launcher expands them into the extraction directory's name.
#include "support/process_run.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One packed exe and the options it was packed with; `version` is the text form and `numbers` the
// same four parts, compared with the fixed version fields.
struct PackedExe {
    const wchar_t* file;
    const wchar_t* icon;
    const wchar_t* company; // nullptr: the packer's default, taken from the version block
    const wchar_t* product;
    const wchar_t* version;
    WORD numbers[4];
};

// googletest calls this to print a parameter, so failure messages name the exe file only.
void PrintTo(const PackedExe& exe, std::ostream* out) {
    *out << narrow(exe.file);
}

// Packed by CMakeLists.txt with these options.
// clang-format off
const PackedExe packed_exes[] = {
    {L"resources_default.exe", L"default.ico", nullptr, nullptr, L"2.0.0.0", {2, 0, 0, 0}},
    {L"resources_custom.exe", L"custom.ico", L"Acme Widgets", L"Widget Maker", L"3.1.4.15", {3, 1, 4, 15}},
    {L"resources_wide.exe", L"default.ico", L"Soci\u00e9t\u00e9 G\u00e9n\u00e9rale",
     L"\u00c6r\u00f8 \u88fd\u54c1 \U0001D11E", L"65535.0.65534.1", {65535, 0, 65534, 1}},
};
// clang-format on

std::wstring beside_test(const std::wstring& name) {
    const std::wstring self = own_executable_path();
    // Keeps everything up to and including the last backslash of the test's own path; with no
    // backslash, npos + 1 wraps to 0 and `name` is returned alone.
    return self.substr(0, self.find_last_of(L'\\') + 1) + name;
}

/*! The exe mapped for reading its resources only; nothing of it runs. */
class ResourceModule {
  public:
    // Mapped as a data file and image resource, so the exe's code is never run; on failure module_
    // stays nullptr, which every test asserts against before use.
    explicit ResourceModule(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourceModule() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // Copies are deleted because two copies would both free the same handle.
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;
    HMODULE get() const { return module_; }

  private:
    HMODULE module_;
};

std::optional<std::string> resource_bytes(HMODULE module, const wchar_t* name,
                                          const wchar_t* type) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) return std::nullopt;
    // The bytes are copied out, so the result stays valid after the module is freed.
    return std::string(static_cast<const char*>(bytes), SizeofResource(module, found));
}

/*! Names of every resource of `type`, as integer ids (string names are kept as -1). */
std::vector<int> resource_ids(HMODULE module, const wchar_t* type) {
    std::vector<int> ids;
    // The lambda captures nothing, so it converts to the plain callback pointer; the vector
    // travels through the LONG_PTR context, and returning TRUE continues the enumeration. The
    // call's result is not checked: a type with no resources just leaves `ids` empty.
    EnumResourceNamesW(
        module, type,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) -> BOOL {
            reinterpret_cast<std::vector<int>*>(context)->push_back(
                IS_INTRESOURCE(name) ? int(reinterpret_cast<ULONG_PTR>(name)) : -1);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

unsigned read_u16(const std::string& bytes, size_t at) {
    // Little-endian: the bytes 01 02 read as 0x0201.
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

unsigned read_u32(const std::string& bytes, size_t at) {
    return read_u16(bytes, at) | read_u16(bytes, at + 2) << 16;
}

/*! The version block of an exe and the string table of its first translation. */
class VersionBlock {
  public:
    explicit VersionBlock(const std::wstring& path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        // A size of 0 means no version resource could be read; data_ then stays empty and
        // present() is false.
        if (size == 0) return;
        data_.resize(size);
        if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) data_.clear();
    }
    bool present() const { return !data_.empty(); }

    const VS_FIXEDFILEINFO* fixed() const {
        void* value = nullptr;
        UINT length = 0;
        if (!present() || !VerQueryValueW(data_.data(), L"\\", &value, &length) ||
            length < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        // Points into data_, so it is valid only as long as this VersionBlock lives.
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    std::optional<std::wstring> text(const std::wstring& key) const {
        void* value = nullptr;
        UINT length = 0;
        if (!present() ||
            !VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
            length < 4)
            return std::nullopt;
        const WORD* translation = static_cast<const WORD*>(value);
        wchar_t sub_block[64];
        swprintf(sub_block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
        if (!VerQueryValueW(data_.data(), (sub_block + key).c_str(), &value, &length))
            return std::nullopt;
        return std::wstring(static_cast<const wchar_t*>(value));
    }

  private:
    std::vector<char> data_;
};

/*! The tag "<...>" that contains `needle`, or "" when there is none. */
std::string tag_containing(const std::string& xml, const std::string& needle) {
    const size_t at = xml.find(needle);
    if (at == std::string::npos) return {};
    // The nearest '<' before the match and the first '>' after it bound the tag, so `<a id="x"/>`
    // with needle `id=` yields the whole tag.
    const size_t open = xml.rfind('<', at);
    const size_t close = xml.find('>', at);
    if (open == std::string::npos || close == std::string::npos) return {};
    return xml.substr(open, close - open + 1);
}

/*! The text between the first element named `name` (any namespace prefix) and its end tag. */
std::string element_text(const std::string& xml, const std::string& name) {
    const std::string tag = tag_containing(xml, name);
    if (tag.empty()) return {};
    // find(tag) meets the first copy of that tag, which is the start tag found above; the text
    // runs to the next '<', so `<ws:longPathAware>true</ws:longPathAware>` gives "true".
    const size_t start = xml.find(tag) + tag.size();
    return xml.substr(start, xml.find('<', start) - start);
}

class PackedExeTest : public testing::TestWithParam<PackedExe> {
  protected:
    std::wstring path() const { return beside_test(GetParam().file); }
    // A default company or product is read back from the exe's own version block; "?" when it is
    // missing, which then cannot match the directory name.
    std::wstring company() const {
        return GetParam().company ? GetParam().company
                                  : VersionBlock(path()).text(L"CompanyName").value_or(L"?");
    }
    std::wstring product() const {
        return GetParam().product ? GetParam().product
                                  : VersionBlock(path()).text(L"ProductName").value_or(L"?");
    }
};

TEST_P(PackedExeTest, IconGroupHoldsEveryImageOfItsIconFile) {
    const std::string icon = read_file(beside_test(GetParam().icon));
    ASSERT_GE(icon.size(), 6u);
    // An .ico file starts with reserved, type and count as three 16-bit fields, so the image count
    // sits at offset 4.
    const unsigned count = read_u16(icon, 4);
    ResourceModule module(path());
    ASSERT_NE(module.get(), nullptr);

    const std::vector<int> groups = resource_ids(module.get(), RT_GROUP_ICON);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_GT(groups[0], 0) << "the icon group has an integer id";
    const auto group = resource_bytes(module.get(), MAKEINTRESOURCEW(groups[0]), RT_GROUP_ICON);
    ASSERT_TRUE(group.has_value());
    // File entries are 16 bytes and group entries 14, since a 2-byte resource id replaces the
    // 4-byte file offset: three images give 6 + 42 = 48 bytes.
    ASSERT_EQ(group->size(), 6 + 14 * size_t(count));
    EXPECT_EQ(group->substr(0, 6), icon.substr(0, 6)) << "reserved, type 1 and the count";
    EXPECT_EQ(resource_ids(module.get(), RT_ICON).size(), count);

    for (unsigned i = 0; i < count; ++i) {
        const size_t file_entry = 6 + 16 * size_t(i), group_entry = 6 + 14 * size_t(i);
        // Width, height, colours, reserved, planes, bit count and size are kept as they are;
        // the file offset becomes the id of an icon resource with the same bytes.
        EXPECT_EQ(group->substr(group_entry, 12), icon.substr(file_entry, 12)) << "image " << i;
        const unsigned id = read_u16(*group, group_entry + 12);
        const auto image = resource_bytes(module.get(), MAKEINTRESOURCEW(id), RT_ICON);
        ASSERT_TRUE(image.has_value()) << "image " << i << " id " << id;
        // Each file entry holds the image's byte size at offset 8 and its file offset at 12; the
        // icon resource must equal exactly that slice of the file.
        EXPECT_EQ(*image,
                  icon.substr(read_u32(icon, file_entry + 12), read_u32(icon, file_entry + 8)))
            << "image " << i;
    }
}

TEST_P(PackedExeTest, VersionBlockCarriesTheConfiguredTexts) {
    const VersionBlock block(path());
    ASSERT_TRUE(block.present());
    const PackedExe& exe = GetParam();
    const auto expect_text = [&](const wchar_t* key, const wchar_t* expected) {
        const std::optional<std::wstring> text = block.text(key);
        ASSERT_TRUE(text.has_value()) << narrow(key);
        if (expected != nullptr) EXPECT_EQ(*text, std::wstring(expected)) << narrow(key);
    };
    expect_text(L"CompanyName", exe.company);
    expect_text(L"ProductName", exe.product);
    expect_text(L"FileVersion", exe.version);
    expect_text(L"ProductVersion", exe.version);

    const VS_FIXEDFILEINFO* fixed = block.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD most = DWORD(exe.numbers[0]) << 16 | exe.numbers[1];
    const DWORD least = DWORD(exe.numbers[2]) << 16 | exe.numbers[3];
    EXPECT_EQ(fixed->dwFileVersionMS, most);
    EXPECT_EQ(fixed->dwFileVersionLS, least);
    EXPECT_EQ(fixed->dwProductVersionMS, most);
    EXPECT_EQ(fixed->dwProductVersionLS, least);
}

TEST_P(PackedExeTest, ManifestAsksForInvokerLongPathsAndCommonControls6) {
    ResourceModule module(path());
    ASSERT_NE(module.get(), nullptr);
    // Id 1 is the manifest Windows reads when it starts a process from an exe.
    const auto manifest = resource_bytes(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_NE(tag_containing(*manifest, "requestedExecutionLevel").find("\"asInvoker\""),
              std::string::npos)
        << *manifest;
    EXPECT_EQ(element_text(*manifest, "longPathAware"), "true") << *manifest;
    // The quoted assembly name selects its identity tag, and the version is then looked for inside
    // that same tag only.
    const std::string controls = tag_containing(*manifest, "\"Microsoft.Windows.Common-Controls\"");
    EXPECT_NE(controls.find("version=\"6.0.0.0\""), std::string::npos) << *manifest;
}

TEST_P(PackedExeTest, TemplateTextsReachTheExtractionDirectory) {
    const ScratchDirectory temp;
    const std::wstring exe = path();
    // TMP and TEMP both point at the scratch directory, so the template's {TEMP} expands inside it
    // whichever variable is read.
    const ProcessResult run =
        run_process(exe, command_line_of(exe, {}), {{L"TMP", temp.path()}, {L"TEMP", temp.path()}});
    const std::wstring version = GetParam().version;
    // The template is {TEMP}\res-{COMPANY}-{PRODUCT}-{VERSION}-{FILE_VERSION}-{PRODUCT_VERSION}.
    const std::wstring directory = temp.path() + L"\\res-" + company() + L"-" + product() + L"-" +
                                   version + L"-" + version + L"-" + version;
    EXPECT_EQ(run.exit_code, 0u) << run.err;
    // path_report.dll prints the path it was loaded from, which must lie inside the expanded
    // directory.
    EXPECT_EQ(widen(run.out), directory + L"\\path_report.dll") << run.err;
    EXPECT_FALSE(path_exists(directory)) << "the launcher removes its directory after the run";
}

INSTANTIATE_TEST_SUITE_P(Packed, PackedExeTest, testing::ValuesIn(packed_exes),
                         [](const testing::TestParamInfo<PackedExe>& info) {
                             // Test names come from the file's stem, so "resources_custom.exe"
                             // becomes "resources_custom".
                             std::string name = narrow(info.param.file);
                             return name.substr(0, name.find('.'));
                         });

} // namespace
