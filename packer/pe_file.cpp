/*
 * Parses a PE file's headers into a PeImage and reads its exported names and imported library
 * names. read_pe_image reports a non-PE or truncated file through problem and nullopt. The table
 * readers, given an image from it, throw PackerError on a malformed table. Addresses are mapped to
 * file offsets through the section table, and counts and total name text are capped so a malformed
 * file cannot make the loops or memory grow without bound.
 */
#include "packer/pe_file.h"

#include "packer/packer_error.h"

#include <algorithm>

namespace {

// Indexes into the image's data directory list.
constexpr size_t export_directory = 0;
constexpr size_t import_directory = 1;
// Upper bound on the export names read and on the import descriptors visited.
constexpr uint32_t max_names = 1 << 20;

[[noreturn]] void fail_malformed(const InputFile& file, const char* what) {
    fail("'" + file.path() + "': malformed PE file (" + what + ")");
}

uint64_t offset_of_rva(const InputFile& file, const PeImage& image, uint32_t rva) {
    for (const PeSection& section : image.sections) {
        // Compared as rva - virtual_address < raw_size so no sum can overflow; the first matching
        // section wins, and only bytes backed by raw data map, so an address in a section's
        // zero-filled tail fails.
        if (rva >= section.virtual_address && rva - section.virtual_address < section.raw_size)
            return uint64_t(section.raw_offset) + (rva - section.virtual_address);
    }
    fail_malformed(file, "address outside every section");
}

template <size_t N>
void read_rva(const InputFile& file, const PeImage& image, uint32_t rva, unsigned char (&out)[N]) {
    // The N bytes are read from the file offset of rva's first byte and must all lie within the
    // file.
    if (!file.read_at(offset_of_rva(file, image, rva), out, N))
        fail_malformed(file, "table past the end of the file");
}

std::string read_name(const InputFile& file, const PeImage& image, uint32_t rva) {
    const uint64_t offset = offset_of_rva(file, image, rva);
    std::string name;
    char buffer[64];
    // Reads 64-byte pieces, the last cut at the file's end, and gives up at end of file or once
    // the name holds 4096 or more characters at a piece boundary.
    for (uint64_t at = offset; name.size() < 4096; at += sizeof buffer) {
        const uint64_t left = file.size() > at ? file.size() - at : 0;
        const size_t count = size_t(std::min<uint64_t>(sizeof buffer, left));
        if (count == 0 || !file.read_at(at, buffer, count)) break;
        for (size_t i = 0; i < count; ++i) {
            if (buffer[i] == '\0') return name;
            name.push_back(buffer[i]);
        }
    }
    fail_malformed(file, "unterminated name");
}

// Adds the name at `rva`. The names' text may not exceed the file's size: names that overlap
// or repeat one text could otherwise grow memory to a thousand times the file.
void add_name(const InputFile& file, const PeImage& image, uint32_t rva,
              std::vector<std::string>& names, uint64_t& text_size) {
    names.push_back(read_name(file, image, rva));
    // The +1 counts each name's terminator.
    text_size += names.back().size() + 1;
    if (text_size > file.size()) fail_malformed(file, "names larger than the file");
}

} // namespace

const PeSection* PeImage::find_section(const std::string& name) const {
    // Returns the first section whose name matches exactly; stored names hold at most 8
    // characters.
    for (const PeSection& section : sections)
        if (section.name == name) return &section;
    return nullptr;
}

std::optional<PeImage> read_pe_image(const InputFile& file, std::string& problem) {
    unsigned char dos[64];
    if (!file.read_at(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') {
        problem = "not a PE file (no MZ header)";
        return std::nullopt;
    }
    // The 4-byte field at 0x3C of the DOS header gives the offset of the PE signature.
    const uint32_t pe_offset = load_u32(dos + 0x3C);
    unsigned char header[24];
    // The 24 bytes are the 4-byte signature followed by the 20-byte file header, whose fields are
    // read at the offsets below.
    if (!file.read_at(pe_offset, header, sizeof header) || load_u32(header) != 0x00004550) {
        problem = "not a PE file (no PE signature)";
        return std::nullopt;
    }
    PeImage image;
    image.machine = load_u16(header + 4);
    const uint16_t section_count = load_u16(header + 6);
    const uint16_t optional_size = load_u16(header + 20);
    image.characteristics = load_u16(header + 22);

    const uint64_t optional_offset = uint64_t(pe_offset) + sizeof header;
    // optional_size comes from the file, but as a u16 it keeps this buffer at most 65535 bytes.
    std::string optional(optional_size, '\0');
    if (!file.read_at(optional_offset, optional.data(), optional.size())) {
        problem = "truncated PE headers";
        return std::nullopt;
    }
    const auto* fields = reinterpret_cast<const unsigned char*>(optional.data());
    // Fields the optional header is too short to hold keep their defaults.
    if (optional_size >= 2) image.optional_magic = load_u16(fields);
    // At the same place in PE32 and PE32+.
    if (optional_size >= 70) image.subsystem = load_u16(fields + 68);
    // The data directories start at 112 in PE32+ and at 96 in PE32; their count precedes them.
    const size_t directories_at = image.optional_magic == optional_magic_pe32_plus ? 112 : 96;
    // Directories are read only for the two accepted magic values; the loop stops at the declared
    // count or at the optional header's end, whichever comes first, so an inflated count is cut
    // short.
    if ((image.optional_magic == optional_magic_pe32_plus || image.optional_magic == 0x10B) &&
        optional_size >= directories_at) {
        const uint32_t count = load_u32(fields + directories_at - 4);
        for (uint32_t i = 0; i < count && directories_at + 8 * (i + 1) <= optional_size; ++i)
            image.directories.push_back({load_u32(fields + directories_at + 8 * i),
                                         load_u32(fields + directories_at + 8 * i + 4)});
    }

    // Section entries are 40 bytes each and start right after the optional header.
    const uint64_t table_offset = optional_offset + optional_size;
    for (uint16_t i = 0; i < section_count; ++i) {
        unsigned char entry[40];
        if (!file.read_at(table_offset + 40 * i, entry, sizeof entry)) {
            problem = "truncated section table";
            return std::nullopt;
        }
        PeSection section;
        // The 8-byte name stops at its first zero byte, since a full 8-character name has no
        // terminator.
        for (size_t k = 0; k < 8 && entry[k] != 0; ++k)
            section.name.push_back(char(entry[k]));
        section.virtual_size = load_u32(entry + 8);
        section.virtual_address = load_u32(entry + 12);
        section.raw_size = load_u32(entry + 16);
        section.raw_offset = load_u32(entry + 20);
        image.sections.push_back(section);
    }
    return image;
}

std::vector<std::string> exported_names(const InputFile& file, const PeImage& image) {
    std::vector<std::string> names;
    // No export directory, or one at address 0, gives an empty list.
    if (image.directories.size() <= export_directory ||
        image.directories[export_directory].virtual_address == 0)
        return names;
    unsigned char table[40];
    read_rva(file, image, image.directories[export_directory].virtual_address, table);
    // The export table's name count and the address of its name pointer table; each pointer is 4
    // bytes.
    const uint32_t count = load_u32(table + 24);
    const uint32_t name_pointers = load_u32(table + 32);
    if (count > max_names) fail_malformed(file, "export count");
    uint64_t text_size = 0;
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char pointer[4];
        read_rva(file, image, name_pointers + 4 * i, pointer);
        add_name(file, image, load_u32(pointer), names, text_size);
    }
    return names;
}

std::vector<std::string> imported_libraries(const InputFile& file, const PeImage& image) {
    std::vector<std::string> names;
    if (image.directories.size() <= import_directory ||
        image.directories[import_directory].virtual_address == 0)
        return names;
    // Import descriptors of 20 bytes each, ended by an all-zero one; the name is at 12.
    uint32_t rva = image.directories[import_directory].virtual_address;
    uint64_t text_size = 0;
    // A descriptor whose name field is 0 ends the list; max_names descriptors without one fail.
    for (uint32_t i = 0; i < max_names; ++i, rva += 20) {
        unsigned char descriptor[20];
        read_rva(file, image, rva, descriptor);
        const uint32_t name_rva = load_u32(descriptor + 12);
        if (name_rva == 0) return names;
        add_name(file, image, name_rva, names, text_size);
    }
    fail_malformed(file, "import table without end");
}
