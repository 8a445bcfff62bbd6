// The packed exe as the loader and the inspect commands read it: the stub's own bytes kept,
// three page-aligned sections appended, and the headers patched to cover them.
#include "support.h"

#include "build/launch_flags.h"
#include "packer/exe_writer.h"
#include "packer/payload_inspect.h"
#include "packer/pe_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

const std::string stub_path = std::string(LAUNCHER_STUB_DIR) + "/velkor-stub-windows.exe";

// Reads a T at offset through memcpy, so unaligned offsets work and the bytes are taken in host
// order. Callers must keep offset + sizeof(T) within bytes, since nothing here checks it.
template <typename T> T field(const std::string& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Overwrites the bytes at offset in place, with the same host-order and bounds rules as field. The
// string's size never changes.
template <typename T> void set_field(std::string& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The optional header starts 24 bytes past the PE offset stored at 0x3C: the 4-byte "PE\0\0"
// signature, then the 20-byte COFF header. A PE offset of 0x80 gives 0x98.
size_t optional_header(const std::string& image) {
    return field<uint32_t>(image, 0x3C) + 24;
}

// Section headers follow the optional header, whose size is the COFF field at +16, and are 40
// bytes each. With COFF at 0x84 and a 240-byte optional header, header 2 starts at 0x84 + 20 + 240
// + 80 = 0x1A8.
size_t section_header(const std::string& image, size_t index) {
    const size_t coff = field<uint32_t>(image, 0x3C) + 4;
    return coff + 20 + field<uint16_t>(image, coff + 16) + 40 * index;
}

const std::string resource_bytes = "resource section bytes";

// The packed file's bytes together with the block description write_packed_exe returned, so the
// payload's length and identity can be compared with what was written.
struct WrittenExe {
    std::string bytes;
    WrittenBlock block;
};

WrittenExe write_exe(const ScratchDirectory& scratch, const std::string& stub,
                     const ConfigurationValues& values) {
    // These sizes must match the ones given in entries (70000 and 4), which the configuration
    // record's index is checked against later.
    write_file(scratch / "app/main.dll", std::string(70000, 'm'));
    write_file(scratch / "app/data.txt", "data");
    const std::vector<SourceEntry> entries = {
        {u"main.dll", "main.dll", scratch / "app/main.dll", 70000},
        {u"data.txt", "data.txt", scratch / "app/data.txt", 4}};
    OutputFile out(scratch / "packed.exe");
    // Set by the callback, which write_packed_exe calls with the address the resource section will
    // have.
    uint32_t resource_address = 0;
    const WrittenBlock block = write_packed_exe(out, stub, configuration_record(values, entries),
                                                entries, {3, 1}, nullptr, [&](uint32_t address) {
                                                    resource_address = address;
                                                    return resource_bytes;
                                                });
    out.close();
    WrittenExe written = {read_file(scratch / "packed.exe"), block};
    // NumberOfSections sits 6 bytes past the PE offset. The last section, count - 1, is .rsrc, so
    // its VirtualAddress (+12) must equal the address handed to the callback.
    const size_t count = field<uint16_t>(written.bytes, field<uint32_t>(written.bytes, 0x3C) + 6);
    EXPECT_EQ(resource_address,
              field<uint32_t>(written.bytes, section_header(written.bytes, count - 1) + 12))
        << "the resources are built for the address they end up at";
    return written;
}

TEST(ExeWriter, AppendsThreePageAlignedReadOnlySectionsBehindTheStub) {
    if (!std::ifstream(stub_path)) GTEST_SKIP() << "no launcher stub in " << stub_path;
    ScratchDirectory scratch;
    const std::string stub = read_file(stub_path);
    // The values carry a backslash, braces, quotes, an accented letter and an emoji that needs a
    // UTF-16 surrogate pair, so the record must keep text beyond ASCII intact.
    const ConfigurationValues values = {u"{TEMP}\\x_{PID}", u"Caf\u00e9 \"Q\"", u"Prod \U0001F600",
                                        u"1.2.3.4", launch_flags::cache};
    const WrittenExe exe = write_exe(scratch, stub, values);
    const std::string& image = exe.bytes;

    const size_t stub_sections = field<uint16_t>(stub, field<uint32_t>(stub, 0x3C) + 6);
    ASSERT_EQ(field<uint16_t>(image, field<uint32_t>(image, 0x3C) + 6), stub_sections + 3);
    // SizeOfHeaders sits at +60 of the optional header. Everything past it in the stub must
    // reappear at the same offsets, while the headers before it may be patched.
    const uint32_t headers_size = field<uint32_t>(stub, optional_header(stub) + 60);
    EXPECT_EQ(image.compare(headers_size, stub.size() - headers_size, stub, headers_size,
                            stub.size() - headers_size),
              0)
        << "the stub's sections are copied unchanged";
    // Each of the stub's own section headers stays byte for byte, so the writer only adds headers
    // to the table.
    for (size_t index = 0; index < stub_sections; ++index)
        EXPECT_EQ(image.substr(section_header(image, index), 40),
                  stub.substr(section_header(stub, index), 40));

    // Each added section: where the previous one ends, on a page, in the file and in memory.
    uint64_t file_end = stub.size();
    const size_t last_stub = section_header(stub, stub_sections - 1);
    // The stub's image ends at its last section's VirtualAddress plus VirtualSize, rounded up to a
    // 4096-byte page: an end of 20771 gives (20771 + 4095) / 4096 * 4096 = 24576.
    uint64_t image_end =
        field<uint32_t>(stub, last_stub + 12) + field<uint32_t>(stub, last_stub + 8);
    image_end = (image_end + 4095) / 4096 * 4096;
    // The expected order of the added sections: configuration record, payload, resources.
    const char* names[] = {".qxjc", ".qxj", ".rsrc"};
    for (size_t index = 0; index < 3; ++index) {
        const size_t header = section_header(image, stub_sections + index);
        SCOPED_TRACE(names[index]);
        // An 8-character section name fills its field with no terminator, so strnlen stops at 8.
        EXPECT_EQ(std::string(image.c_str() + header, strnlen(image.c_str() + header, 8)),
                  names[index]);
        const uint32_t virtual_size = field<uint32_t>(image, header + 8);
        const uint32_t address = field<uint32_t>(image, header + 12);
        const uint32_t raw_size = field<uint32_t>(image, header + 16);
        const uint32_t raw_offset = field<uint32_t>(image, header + 20);
        // Each added section starts exactly where the previous raw data ends in the file, and at
        // the running page-aligned end of the image in memory.
        EXPECT_EQ(raw_offset, file_end);
        EXPECT_EQ(address, image_end);
        // Raw size is a whole number of pages, at least the virtual size and less than a page
        // above it: a virtual size of 5000 gives 8192, and 5000 + 4096 > 8192 holds.
        EXPECT_EQ(raw_size % 4096, 0u);
        EXPECT_LE(virtual_size, raw_size);
        EXPECT_GT(virtual_size + 4096, raw_size);
        EXPECT_EQ(field<uint32_t>(image, header + 36), 0x40000040u) << "initialised, read-only";
        // The next section is expected right behind this one's raw size in both the file and
        // memory, since that size is already page-aligned.
        file_end = raw_offset + uint64_t(raw_size);
        image_end = address + uint64_t(raw_size);
    }
    EXPECT_EQ(image.size(), file_end) << "nothing behind the last section";
    const size_t optional = optional_header(image);
    // SizeOfImage (+56) must end at the last added section's page-aligned end, and the CheckSum
    // (+64) is expected to be zero.
    EXPECT_EQ(field<uint32_t>(image, optional + 56), image_end) << "size of the image";
    EXPECT_EQ(field<uint32_t>(image, optional + 64), 0u) << "checksum";
    // SizeOfInitializedData (+8) grows by exactly the raw bytes appended, which is file_end minus
    // the stub's size.
    EXPECT_EQ(field<uint32_t>(image, optional + 8),
              field<uint32_t>(stub, optional_header(stub) + 8) + (file_end - stub.size()))
        << "initialised data grows by the added sections";
    const size_t resources = section_header(image, stub_sections + 2);
    // Data directory entry 2 holds the resources; the directories start at +112 with 8 bytes each.
    // It points at .rsrc's address and carries the unpadded length of the callback's bytes.
    EXPECT_EQ(field<uint32_t>(image, optional + 112 + 16), field<uint32_t>(image, resources + 12));
    EXPECT_EQ(field<uint32_t>(image, optional + 112 + 20), resource_bytes.size());
    EXPECT_EQ(image.substr(field<uint32_t>(image, resources + 20), resource_bytes.size()),
              resource_bytes);

    // The payload section: the length, then the block, which the inspect code reads back.
    const size_t payload = section_header(image, stub_sections + 1);
    const uint32_t payload_offset = field<uint32_t>(image, payload + 20);
    // The payload's raw data opens with an 8-byte block length, then the block, whose first bytes
    // are "QXJ". The virtual size counts length plus block and leaves the page padding out.
    EXPECT_EQ(field<uint64_t>(image, payload_offset), exe.block.length);
    EXPECT_EQ(image.substr(payload_offset + 8, 3), "QXJ");
    EXPECT_EQ(field<uint32_t>(image, payload + 8), 8 + exe.block.length);
    // The inspect functions read the file back by path, so the length and entry names must agree
    // with what the writer reported.
    EXPECT_EQ(read_payload_sizes(scratch / "packed.exe").block_length, exe.block.length);
    std::vector<std::u16string> names_read;
    read_payload_entries(scratch / "packed.exe",
                         [&](const std::u16string& name, uint64_t, EntryDataReader&) {
                             names_read.push_back(name);
                         });
    EXPECT_EQ(names_read, (std::vector<std::u16string>{u"main.dll", u"data.txt"}));

    const ConfigurationRecord record = read_configuration_record(scratch / "packed.exe");
    EXPECT_EQ(record.launch_flags, launch_flags::cache);
    EXPECT_EQ(record.directory_template, values.directory_template);
    EXPECT_EQ(record.company, values.company);
    EXPECT_EQ(record.product, values.product);
    EXPECT_EQ(record.version, values.version);
    // The record's identity is compared unit by unit with the block's 32 identity elements, each
    // widened to a char16_t.
    ASSERT_EQ(exe.block.identity.size(), 32u);
    EXPECT_EQ(record.identity, std::u16string(exe.block.identity.begin(), exe.block.identity.end()))
        << "the identity is patched in once the block is written";
    using Index = std::vector<std::pair<std::u16string, uint64_t>>;
    // The index keeps the entries in input order, each with its size.
    EXPECT_EQ(record.entry_index, (Index{{u"main.dll", 70000}, {u"data.txt", 4}}));
}

// Stubs the writer must refuse rather than extend into a broken image: each row damages the
// real stub in one way.
struct StubCase {
    // Printed for the case and used as the test name's suffix.
    const char* label;
    // Changes a valid stub in place.
    void (*damage)(std::string& stub);
    // A fragment expected in check_stub's message.
    const char* problem;
};

void PrintTo(const StubCase& c, std::ostream* os) {
    *os << c.label;
}

class StubCheck_ : public testing::TestWithParam<StubCase> {};

TEST_P(StubCheck_, RefusesAStubItCannotExtend) {
    if (!std::ifstream(stub_path)) GTEST_SKIP() << "no launcher stub in " << stub_path;
    std::string stub = read_file(stub_path);
    // The undamaged stub must pass first, so each refusal comes from the row's damage alone.
    ASSERT_EQ(check_stub(stub), "");
    GetParam().damage(stub);
    expect_problem(check_stub(stub), GetParam().problem);
}

// Offsets follow the PE32+ layout: magic at optional +0, FileAlignment at +36, the resource
// directory's size at +112 + 20 and the certificate directory's size at +112 + 36. "signed" thus
// claims a certificate table without adding one.
INSTANTIATE_TEST_SUITE_P(
    Table, StubCheck_,
    testing::Values(
        StubCase{"text", [](std::string& s) { s = "MZ but nothing else"; }, "not a PE image"},
        StubCase{"no_signature", [](std::string& s) { s[field<uint32_t>(s, 0x3C)] = 'X'; },
                 "not a PE image"},
        StubCase{"pe32", [](std::string& s) { set_field<uint16_t>(s, optional_header(s), 0x10B); },
                 "not a PE32+ image for x86-64"},
        StubCase{
            "arm64",
            [](std::string& s) { set_field<uint16_t>(s, field<uint32_t>(s, 0x3C) + 4, 0xAA64); },
            "not a PE32+ image for x86-64"},
        StubCase{"file_alignment_512",
                 [](std::string& s) { set_field<uint32_t>(s, optional_header(s) + 36, 512); },
                 "alignment"},
        StubCase{"has_resources",
                 [](std::string& s) { set_field<uint32_t>(s, optional_header(s) + 112 + 20, 64); },
                 "it has resources"},
        StubCase{"signed",
                 [](std::string& s) { set_field<uint32_t>(s, optional_header(s) + 112 + 36, 64); },
                 "it is signed"},
        StubCase{
            "payload_section_present",
            [](std::string& s) { std::memcpy(s.data() + section_header(s, 1), ".qxj\0\0\0\0", 8); },
            "already has a .qxj section"},
        StubCase{"data_behind_the_sections", [](std::string& s) { s += std::string(4096, 'x'); },
                 "data stands behind its last section"},
        StubCase{"table_fills_the_headers",
                 [](std::string& s) {
                     const size_t coff = field<uint32_t>(s, 0x3C) + 4;
                     const size_t table = coff + 20 + field<uint16_t>(s, coff + 16);
                     // Sets NumberOfSections so the table ends 40 to 79 bytes before offset 4096.
                     // With the table at 392, (4096 - 392) / 40 - 1 = 91 headers end at 4032,
                     // leaving 64 bytes, short of the 120 that three more headers need.
                     set_field<uint16_t>(s, coff + 2, uint16_t((4096 - table) / 40 - 1));
                 },
                 "no room for three more section headers"}),
    [](const testing::TestParamInfo<StubCase>& info) { return std::string(info.param.label); });

} // namespace
