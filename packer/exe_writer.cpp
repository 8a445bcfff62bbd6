/*
 * Extends a PE32+ launcher stub with three new sections (configuration record, payload and
 * resources) and rewrites the stub's headers to describe them. read_layout checks the stub and
 * measures where its headers, section table and section data end; check_stub runs those checks
 * alone. write_packed_exe copies the stub and appends each section on fresh pages through
 * append_section. It then edits a copy of the headers (three new section headers, the section
 * count, the data size, the image size, the resource directory) and writes it back over offset 0.
 * Last, the block length and the identity, unknown until the payload is streamed, are patched into
 * their placeholders.
 */
#include "packer/exe_writer.h"

#include "build/launcher_config.h"
#include "packer/packer_error.h"
#include "packer/pe_file.h"
#include "packer/text_encoding.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t page = 4096;
constexpr uint32_t section_header_size = 40;
constexpr uint32_t added_sections = 3;
constexpr int resource_directory = 2;
constexpr int security_directory = 4;
// Initialised data, readable only.
constexpr uint32_t read_only_data = 0x00000040 | 0x40000000;

// Offsets in the headers: of the COFF header's fields from its start, of the optional
// header's from the optional header's start.
constexpr size_t coff_section_count = 2;
constexpr size_t coff_optional_size = 16;
constexpr size_t optional_initialized_data = 8;
constexpr size_t optional_section_alignment = 32;
constexpr size_t optional_file_alignment = 36;
constexpr size_t optional_image_size = 56;
constexpr size_t optional_headers_size = 60;
constexpr size_t optional_checksum = 64;
constexpr size_t optional_directory_count = 108;
constexpr size_t optional_directories = 112;

/*! Where the fields of a stub's headers stand, and what they hold. */
struct StubLayout {
    // File offsets of the COFF header, of the optional header and of the section table.
    size_t coff = 0;
    size_t optional = 0;
    size_t section_table = 0;
    uint16_t section_count = 0;
    uint32_t headers_size = 0;
    uint32_t image_end = 0;  // first page behind every section in memory
    uint64_t file_end = 0;   // first byte behind every section's data in the file
    uint32_t first_data = 0; // file offset of the first section's data
};

uint32_t field32(const std::string& bytes, size_t offset) {
    return load_u32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

uint16_t field16(const std::string& bytes, size_t offset) {
    return load_u16(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

// Overwrites 4 bytes in place with the value in append_u32's encoding; the string keeps its size.
void put32(std::string& bytes, size_t offset, uint32_t value) {
    std::string field;
    append_u32(field, value);
    bytes.replace(offset, 4, field);
}

// round_up(5000, 4096) is 8192, and an aligned value stays as it is.
uint64_t round_up(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

/*! Reads the layout; @return : "" or the first fault that keeps the writer from extending it. */
std::string read_layout(const std::string& stub, StubLayout& layout) {
    if (stub.size() < 0x40 || stub.compare(0, 2, "MZ") != 0) return "not a PE image";
    // The u32 at 0x3C gives the offset of the PE signature; the +24 keeps the 4-byte signature and
    // the 20-byte COFF header inside the stub.
    const uint32_t signature = field32(stub, 0x3C);
    if (uint64_t(signature) + 24 > stub.size() ||
        stub.compare(signature, 4, std::string("PE\0\0", 4)) != 0)
        return "not a PE image";
    layout.coff = signature + 4;
    layout.optional = layout.coff + 20;
    const uint16_t optional_size = field16(stub, layout.coff + coff_optional_size);
    layout.section_table = layout.optional + optional_size;
    layout.section_count = field16(stub, layout.coff + coff_section_count);
    if (field16(stub, layout.coff) != machine_amd64 || optional_size < optional_directories ||
        layout.section_table > stub.size() ||
        field16(stub, layout.optional) != optional_magic_pe32_plus)
        return "not a PE32+ image for x86-64";
    // New sections are placed on page boundaries in the file and in memory, and end_of adds a
    // page-rounded size to an address, so both alignments must equal page.
    if (field32(stub, layout.optional + optional_file_alignment) != page ||
        field32(stub, layout.optional + optional_section_alignment) != page)
        return "file and section alignment are not 4096";
    const uint32_t directory_count = field32(stub, layout.optional + optional_directory_count);
    // The directory array must reach the security entry (index 4) and fit inside the optional
    // header, because the resource entry is rewritten later and the security entry is read.
    if (directory_count <= security_directory ||
        optional_directories + 8 * uint64_t(directory_count) > optional_size)
        return "no resource and certificate directories";
    const size_t directories = layout.optional + optional_directories;
    // The +4 reads each directory's size. A stub that has resources or a signature is refused, and
    // the resource directory is later pointed at the new .rsrc.
    if (field32(stub, directories + 8 * resource_directory + 4) != 0) return "it has resources";
    if (field32(stub, directories + 8 * security_directory + 4) != 0) return "it is signed";

    layout.headers_size = field32(stub, layout.optional + optional_headers_size);
    const uint64_t table_end =
        layout.section_table + uint64_t(layout.section_count) * section_header_size;
    if (table_end > stub.size()) return "its section table is cut short";
    // first_data starts at headers_size and can only shrink, down to the lowest raw offset of a
    // section that has data.
    layout.first_data = layout.headers_size;
    layout.file_end = layout.headers_size;
    uint64_t image_end = layout.headers_size;
    for (uint16_t index = 0; index < layout.section_count; ++index) {
        const size_t header = layout.section_table + index * section_header_size;
        // c_str() cuts the copy at the first NUL, so a zero-padded name compares equal to the
        // plain text; a full 8-byte name keeps all 8 bytes.
        const std::string name = stub.substr(header, 8).c_str();
        if (name == configuration_section_name || name == payload_section_name || name == ".rsrc")
            return "it already has a " + name + " section";
        const uint32_t virtual_size = field32(stub, header + 8);
        const uint32_t address = field32(stub, header + 12);
        const uint32_t raw_size = field32(stub, header + 16);
        const uint32_t raw_offset = field32(stub, header + 20);
        // A section ends in memory at its address plus the larger of its two sizes, since
        // uninitialised data can make the virtual size exceed the raw size.
        image_end =
            std::max<uint64_t>(image_end, uint64_t(address) + std::max(virtual_size, raw_size));
        if (raw_size != 0) {
            layout.file_end = std::max<uint64_t>(layout.file_end, uint64_t(raw_offset) + raw_size);
            layout.first_data = std::min(layout.first_data, raw_offset);
        }
    }
    // Example: a last section at 0x4000 with a virtual size of 0x1234 ends at 0x5234, which rounds
    // to 0x6000; the configuration section will be placed there.
    layout.image_end = uint32_t(round_up(image_end, page));
    // The three new 40-byte headers go right after the table, so 120 bytes must be free both
    // before any section's data and within the declared size of the headers.
    if (table_end + added_sections * section_header_size > layout.first_data ||
        table_end + added_sections * section_header_size > layout.headers_size)
        return "no room for three more section headers";
    // The stub must end exactly at its last section's data and on a page boundary, so the first
    // appended section starts page-aligned and nothing is moved.
    if (layout.file_end != stub.size() || stub.size() % page != 0)
        return "data stands behind its last section";
    return "";
}

struct AddedSection {
    const char* name;
    uint32_t virtual_size;
    uint32_t address;
    uint32_t raw_size;
    uint32_t raw_offset;
};

std::string section_header(const AddedSection& section) {
    std::string header(8, '\0');
    std::memcpy(header.data(), section.name, std::strlen(section.name));
    append_u32(header, section.virtual_size);
    append_u32(header, section.address);
    append_u32(header, section.raw_size);
    append_u32(header, section.raw_offset);
    append_u32(header, 0); // relocations
    append_u32(header, 0); // line numbers
    append_u32(header, 0); // their counts
    append_u32(header, read_only_data);
    return header;
}

/*! Writes zeros up to the next page boundary of the file. */
void fill_to_page(OutputFile& out) {
    // An already aligned size gets no zeros, so content that fills whole pages gets no extra page.
    const std::string zeros(size_t(round_up(out.size(), page) - out.size()), '\0');
    out.write(zeros);
}

// Uses raw_size, which is a whole number of pages, so the next section's address stays
// page-aligned.
uint32_t end_of(const AddedSection& section) {
    return section.address + section.raw_size;
}

/*! Appends one section at the end of `out`, on a page of its own, at `address` in memory:
 *  `write_content` writes its content and returns the content's size; zeros fill the rest of
 *  its last page. */
template <typename WriteContent>
AddedSection append_section(OutputFile& out, const char* name, uint32_t address,
                            WriteContent write_content) {
    const uint64_t offset = out.size();
    // The content is written first and then measured: its size becomes the virtual size, while
    // raw_size also covers the page padding.
    const uint64_t size = write_content();
    fill_to_page(out);
    const uint64_t raw_size = out.size() - offset;
    // Addresses run ahead of file offsets by the stub's uninitialised data: the image's end is
    // the first limit that a large payload reaches.
    if (uint64_t(address) + raw_size > UINT32_MAX)
        fail("the payload is too large: above 4 GiB compressed");
    // Example: 300 bytes of record at file offset 0x8000 give raw_size 4096 and a virtual size of
    // 300, and the next section starts at address + 4096.
    return {name, uint32_t(size), address, uint32_t(raw_size), uint32_t(offset)};
}

} // namespace

std::string check_stub(const std::string& stub) {
    StubLayout layout;
    return read_layout(stub, layout);
}

WrittenBlock write_packed_exe(OutputFile& out, const std::string& stub,
                              const ConfigurationRecordBytes& record,
                              const std::vector<SourceEntry>& entries,
                              const CompressionSettings& settings, const ProgressReport& progress,
                              const ResourceSectionBuilder& resource_section) {
    StubLayout layout;
    // Fails before anything is written when the stub cannot take the three sections.
    if (const std::string problem = read_layout(stub, layout); !problem.empty())
        fail("the launcher stub cannot be extended: " + problem);
    // The stub's bytes go out unchanged; its headers are overwritten at the end.
    out.write(stub);

    // Each section starts on a page in the file and in memory where the one before ends: its
    // address stays its file offset plus a constant.
    const AddedSection configuration =
        append_section(out, configuration_section_name, layout.image_end, [&] {
            out.write(record.bytes);
            return record.bytes.size();
        });
    WrittenBlock block;
    const AddedSection payload =
        append_section(out, payload_section_name, end_of(configuration), [&] {
            std::string length_field; // patched once the block is written
            append_u64(length_field, 0);
            out.write(length_field);
            block = write_payload_block(out, entries, settings, progress);
            // The content size counts the 8-byte length field in front of the block.
            return payload_section_block_offset + block.length;
        });
    const AddedSection resource = append_section(out, ".rsrc", end_of(payload), [&] {
        // The builder gets the address at which .rsrc will load. That address is known before the
        // content exists, because the section follows the payload's pages.
        const std::string resources = resource_section(end_of(payload));
        out.write(resources);
        return resources.size();
    });

    // Only the header region is copied and edited; write_at later puts it back over the stub's
    // copy at offset 0.
    std::string headers = stub.substr(0, layout.headers_size);
    const size_t table_end = layout.section_table + layout.section_count * section_header_size;
    // The new headers replace 120 bytes of the free space after the table, so the header string
    // keeps its size.
    headers.replace(table_end, added_sections * section_header_size,
                    section_header(configuration) + section_header(payload) +
                        section_header(resource));
    std::string count;
    append_u16(count, uint16_t(layout.section_count + added_sections));
    headers.replace(layout.coff + coff_section_count, 2, count);
    const size_t optional = layout.optional;
    // The image's total of initialised data grows by the raw sizes of all three sections.
    put32(headers, optional + optional_initialized_data,
          field32(headers, optional + optional_initialized_data) + configuration.raw_size +
              payload.raw_size + resource.raw_size);
    // end_of(resource) is page-aligned, which the image size must be as a multiple of the section
    // alignment.
    put32(headers, optional + optional_image_size, end_of(resource));
    // The stub's checksum no longer matches the changed file, and 0 leaves it unset.
    put32(headers, optional + optional_checksum, 0);
    const size_t resource_entry = optional + optional_directories + 8 * resource_directory;
    // The resource directory gets the section's address and its content size, not the padded size.
    put32(headers, resource_entry, resource.address);
    put32(headers, resource_entry + 4, resource.virtual_size);
    out.write_at(0, headers.data(), headers.size());

    std::string length_field;
    append_u64(length_field, block.length);
    // The length goes into the first 8 bytes of the payload section, the placeholder written
    // before the block.
    out.write_at(payload.raw_offset, length_field.data(), length_field.size());
    const std::string identity =
        utf16le_bytes(std::u16string(block.identity.begin(), block.identity.end()));
    // The identity lands on the record's '0' digits: the section's file offset plus the offset
    // that configuration_record recorded.
    out.write_at(configuration.raw_offset + record.identity_offset, identity.data(),
                 identity.size());
    return block;
}
