// The launcher configuration read from an image's sections: every field where the packer put
// it, and a failure, never a read past a section, for each way a section can be cut short.
#include "build/launcher_config.h"
#include "support/process_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each section's content starts on an offset that is a multiple of this size, which matches how
// image_of lays out the mapped image.
constexpr uint32_t page = 4096;

void append_bytes(std::string& bytes, const void* data, size_t size) {
    bytes.append(static_cast<const char*>(data), size);
}

void append_text(std::string& record, const std::wstring& text) {
    // Pads the record with zero bytes to the next multiple of 8, so a record of 30 bytes grows to
    // 32 and one of 8 stays 8. The text then follows as UTF-16 with its terminating zero unit.
    record.resize((record.size() + 7) & ~size_t(7), '\0');
    append_bytes(record, text.c_str(), 2 * (text.size() + 1));
}

struct Sections {
    std::string record;  // .qxjc
    std::string payload; // .qxj
};

/*! A record as the packer writes it: flags, the five texts, then the index. */
std::string record_of(uint32_t flags, const std::vector<std::wstring>& texts,
                      const std::vector<std::pair<std::wstring, uint64_t>>& index) {
    std::string record;
    append_bytes(record, &flags, 4);
    // Flags take 4 bytes, followed by 4 zero bytes, so the first text starts at offset 8.
    record.append(4, '\0');
    for (const std::wstring& text : texts)
        append_text(record, text);
    // The index also starts on an 8-byte boundary. Each entry is the UTF-16 name with its
    // terminator, then its 64-bit size, with no padding between entries.
    record.resize((record.size() + 7) & ~size_t(7), '\0');
    for (const auto& [name, size] : index) {
        append_bytes(record, name.c_str(), 2 * (name.size() + 1));
        append_bytes(record, &size, 8);
    }
    // Two zero bytes end the index, where the reader sees an empty name.
    record.append(2, '\0');
    return record;
}

std::string payload_of(uint64_t length, const std::string& block) {
    std::string payload;
    // The payload section starts with an 8-byte length ahead of the block. Because that length is
    // set separately from the block's real size, damaged sections can be built.
    append_bytes(payload, &length, 8);
    return payload + block;
}

/*! An image as the loader maps it: headers in the first page, then each named section on a
 *  page of its own; a section's virtual size is its content's size. */
std::vector<unsigned char>
image_of(const std::vector<std::pair<const char*, std::string>>& sections) {
    size_t pages = 1;
    for (const auto& section : sections)
        pages += (section.second.size() + page - 1) / page + 1;
    std::vector<unsigned char> image(pages * page);
    auto* const dos = reinterpret_cast<IMAGE_DOS_HEADER*>(image.data());
    dos->e_magic = IMAGE_DOS_SIGNATURE;
    // The NT headers go at 0x40, directly after the 64-byte DOS header.
    dos->e_lfanew = 0x40;
    auto* const nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(image.data() + 0x40);
    nt->Signature = IMAGE_NT_SIGNATURE;
    nt->FileHeader.Machine = IMAGE_FILE_MACHINE_AMD64;
    nt->FileHeader.NumberOfSections = WORD(sections.size());
    nt->FileHeader.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER64);
    nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    IMAGE_SECTION_HEADER* header = IMAGE_FIRST_SECTION(nt);
    uint32_t address = page;
    for (const auto& [name, content] : sections) {
        // Names are copied without their terminator. The image was zeroed on creation, so it
        // supplies the padding of the eight-byte Name field.
        std::memcpy(header->Name, name, std::strlen(name));
        header->Misc.VirtualSize = DWORD(content.size());
        header->VirtualAddress = address;
        std::memcpy(image.data() + address, content.data(), content.size());
        // Advances by the same page count used when sizing the image, so every section fits within
        // the pages counted for it.
        address += DWORD((content.size() + page - 1) / page + 1) * page;
        ++header;
    }
    return image;
}

// The five texts in record order: directory template, company, product, version and payload
// identity.
const std::vector<std::wstring> texts = {L"{TEMP}\\t_{PID}", L"Company \u00e9", L"Product",
                                         L"1.2.3.4", L"0123456789abcdef0123456789abcdef"};
// The payload block is "QXJ" followed by 13 zero bytes, 16 bytes in all.
const std::string block = std::string("QXJ") + std::string(13, '\0');

TEST(LauncherConfig, PointsEveryFieldIntoTheSections) {
    const std::vector<unsigned char> image =
        image_of({{".text", "code"},
                  {".qxjc", record_of(3, texts, {{L"main.dll", 70000}, {L"data\\a.txt", 4}})},
                  {".qxj", payload_of(block.size(), block)}});
    // The loader fills the global launcher_configuration, which the checks below read back.
    load_launcher_configuration(image.data());
    const LauncherConfiguration& c = launcher_configuration;
    EXPECT_EQ(c.launch_flags, 3u);
    EXPECT_STREQ(c.directory_template, texts[0].c_str());
    EXPECT_STREQ(c.company_name, texts[1].c_str());
    EXPECT_STREQ(c.product_name, texts[2].c_str());
    EXPECT_STREQ(c.version_text, texts[3].c_str());
    EXPECT_STREQ(c.payload_identity, texts[4].c_str());
    // entry_index points at the first index entry, and that entry begins with its name.
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(c.entry_index), L"main.dll");
    EXPECT_EQ(c.payload_length, block.size());
    // Before comparing bytes, this makes sure payload_block points inside this image.
    ASSERT_GE(c.payload_block, image.data());
    ASSERT_LT(c.payload_block, image.data() + image.size());
    EXPECT_EQ(std::memcmp(c.payload_block, block.data(), block.size()), 0);
    for (const wchar_t* text :
         {c.directory_template, c.company_name, c.product_name, c.version_text, c.payload_identity})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(text) % 8, 0u) << "texts start on 8 bytes";
}

// Each row is an image the loader must refuse: "Error, couldn't find attached data header."
// and status 2, from a probe process that loads it.
struct DamageCase {
    const char* label;
    std::vector<std::pair<const char*, std::string>> sections;
};

const std::string good_record = record_of(0, texts, {});
const std::string good_payload = payload_of(block.size(), block);

std::vector<DamageCase> damage_cases() {
    // The good record is 170 bytes: 8 of flags, the texts ending at 162, padding to 168 and the
    // 2-byte end marker. Cutting 12 bytes leaves 158, which ends inside the last text, before its
    // terminating zero at bytes 160 and 161.
    std::string unterminated = good_record.substr(0, good_record.size() - 2 - 8 - 2);
    // The single index entry has a name of 1024 units, which the loader must refuse.
    std::string long_name = record_of(1, texts, {{std::wstring(1024, L'n'), 1}});
    std::string index_cut = record_of(1, texts, {{L"main.dll", 1}});
    // Dropping the two-byte end marker leaves the last index entry followed by nothing.
    index_cut.resize(index_cut.size() - 2);
    return {
        {"no_payload_section", {{".qxjc", good_record}}},
        {"no_configuration_section", {{".qxj", good_payload}}},
        {"text_without_its_end", {{".qxjc", unterminated}, {".qxj", good_payload}}},
        {"record_shorter_than_flags", {{".qxjc", std::string(4, '\0')}, {".qxj", good_payload}}},
        {"index_name_of_1024_units", {{".qxjc", long_name}, {".qxj", good_payload}}},
        {"index_without_end_marker", {{".qxjc", index_cut}, {".qxj", good_payload}}},
        {"length_past_the_section",
         {{".qxjc", good_record}, {".qxj", payload_of(block.size() + 1, block)}}},
        {"payload_without_length", {{".qxjc", good_record}, {".qxj", std::string(7, '\0')}}},
    };
}

TEST(LauncherConfig, RefusesSectionsThatAreCutShort) {
    const std::vector<DamageCase> cases = damage_cases();
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].label);
        // Each damaged image is loaded in its own probe process, because the loader is expected to
        // end the process with status 2.
        const ProcessResult run = run_probe("load_damaged", {std::to_wstring(index)});
        EXPECT_EQ(run.exit_code, 2u);
        EXPECT_EQ(run.out, "Error, couldn't find attached data header.\n");
    }
}

// The stub as built, before the packer gives it sections: a clear refusal, not a crash.
TEST(LauncherConfig, TheBareStubRefusesToStart) {
    std::wstring stub = own_executable_path();
    stub = stub.substr(0, stub.find_last_of(L'\\') + 1) + L"bare_stub.exe";
    const ProcessResult run = run_process(stub, L"bare_stub.exe first");
    EXPECT_EQ(run.exit_code, 2u);
    EXPECT_EQ(run.out, "Error, couldn't find attached data header.\n");
}

VELKOR_PROBE(load_damaged) {
    // The probe's first argument is the index of the case, and at() throws on an index outside the
    // list.
    const DamageCase damage = damage_cases().at(size_t(_wtoi(argv[0])));
    const std::vector<unsigned char> image = image_of(damage.sections);
    load_launcher_configuration(image.data());
    return 0;
}

} // namespace
