#include "packer/icon_file.h"

#include "packer/file_io.h"

#include <vector>

std::string icon_problem(const std::string& path) {
    const InputFile file(path);
    unsigned char header[6];
    if (!file.read_at(0, header, sizeof header)) return "too short for an icon header";
    if (load_u16(header) != 0 || load_u16(header + 2) != 1) return "not an icon file (bad header)";
    const uint16_t count = load_u16(header + 4);
    if (count == 0) return "holds no images";
    // 16-byte directory entries; the image's byte count is at 8 and its offset at 12.
    const uint64_t directory_end = 6 + 16 * uint64_t(count);
    std::vector<unsigned char> directory(16 * size_t(count));
    if (!file.read_at(6, directory.data(), directory.size())) return "icon directory is truncated";
    for (uint16_t i = 0; i < count; ++i) {
        const unsigned char* entry = directory.data() + 16 * i;
        const uint64_t size = load_u32(entry + 8);
        const uint64_t offset = load_u32(entry + 12);
        if (size == 0 || offset < directory_end || offset + size > file.size())
            return "image " + std::to_string(i + 1) + " lies outside the file";
    }
    return "";
}
