/*! A reader for the headers, exports and imports of PE files (Windows executables and DLLs),
 *  enough to check a main library before packing and to find sections in a packed exe.
 *
 *  read_pe_image : parses the DOS stub, the COFF header, the optional header and the section
 *                  table. @return : nullopt when the file is not a PE image (`problem` says
 *                  why); the data directories are present only for a known optional header.
 *  exported_names, imported_libraries : names from the export and import directories.
 *                  Malformed tables throw PackerError naming the file.
 */
#pragma once

#include "packer/file_io.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr uint16_t machine_amd64 = 0x8664;
inline constexpr uint16_t optional_magic_pe32_plus = 0x20B;
inline constexpr uint16_t characteristic_dll = 0x2000;
inline constexpr uint16_t characteristic_executable_image = 0x0002;
inline constexpr uint16_t subsystem_windows_gui = 2;
inline constexpr uint16_t subsystem_windows_console = 3;

struct PeSection {
    std::string name;
    uint32_t virtual_size = 0;
    uint32_t virtual_address = 0;
    uint32_t raw_size = 0;
    uint32_t raw_offset = 0;
};

struct PeDirectory {
    uint32_t virtual_address = 0;
    uint32_t size = 0;
};

struct PeImage {
    uint16_t machine = 0;
    uint16_t characteristics = 0;
    uint16_t optional_magic = 0;
    uint16_t subsystem = 0; // 0 when the optional header is too short to hold it
    std::vector<PeSection> sections;
    std::vector<PeDirectory> directories;

    const PeSection* find_section(const std::string& name) const;
};

std::optional<PeImage> read_pe_image(const InputFile& file, std::string& problem);
std::vector<std::string> exported_names(const InputFile& file, const PeImage& image);
std::vector<std::string> imported_libraries(const InputFile& file, const PeImage& image);
