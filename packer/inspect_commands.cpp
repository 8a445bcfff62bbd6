#include "packer/commands.h"

#include "build/launch_flags.h"
#include "packer/file_io.h"
#include "packer/packer_error.h"
#include "packer/payload_inspect.h"
#include "packer/pe_file.h"
#include "packer/system.h"
#include "packer/text_encoding.h"

#include <cstdio>
#include <vector>

namespace {

std::string subsystem_name(uint16_t subsystem) {
    if (subsystem == subsystem_windows_gui) return "windows (GUI)";
    if (subsystem == subsystem_windows_console) return "console";
    return "other (" + std::to_string(subsystem) + ")";
}

std::string utf8_or_mark(const std::u16string& text) {
    return utf16_to_utf8(text).value_or("(not valid UTF-16)");
}

void print_field(const char* name, const std::string& value) {
    std::printf("%-15s %s\n", name, value.c_str());
}

std::string byte_count(uint64_t bytes) {
    return std::to_string(bytes) + " bytes";
}

} // namespace

void run_info(const std::string& exe_path) {
    const ConfigurationRecord record = read_configuration_record(exe_path);
    const PayloadSizes payload = read_payload_sizes(exe_path);
    uint64_t entries = 0, unpacked = 0;
    std::u16string main_name;
    read_payload_entries(exe_path,
                         [&](const std::u16string& name, uint64_t size, EntryDataReader&) {
                             if (entries++ == 0) main_name = name;
                             unpacked += size;
                         });
    const InputFile file(exe_path);
    std::string problem;
    const std::optional<PeImage> image = read_pe_image(file, problem);
    if (!image) fail("'" + exe_path + "': " + problem);

    const bool executable = record.launch_flags & launch_flags::executable_main;
    print_field("subsystem:", subsystem_name(image->subsystem));
    print_field("main program:", std::string(executable ? "executable " : "library (run_code) ") +
                                     utf8_or_mark(main_name));
    print_field("unpacking:", record.launch_flags & launch_flags::cache
                                  ? "once into a cache directory, reused by later starts"
                                  : "into a fresh directory on every start, removed at the end");
    print_field("template:", utf8_or_mark(record.directory_template));
    print_field("company:", utf8_or_mark(record.company));
    print_field("product:", utf8_or_mark(record.product));
    print_field("version:", utf8_or_mark(record.version));
    print_field("entries:", std::to_string(entries));
    print_field("unpacked size:", byte_count(unpacked));
    print_field("packed size:", byte_count(payload.block_length));
    print_field("launcher stub:", byte_count(file.size() - payload.section_file_size));
    if (std::fflush(stdout) != 0) fail_system("cannot write the description");
}

void run_list(const std::string& exe_path) {
    // The listing itself stays "size<TAB>name" lines; the mode is a note beside it. An exe
    // packed before the configuration had a section of its own still lists.
    const std::optional<ConfigurationRecord> configuration = find_configuration_record(exe_path);
    if (configuration && (configuration->launch_flags & launch_flags::cache))
        std::fprintf(stderr,
                     "velkor-onefile: '%s' uses the cache mode: unpacked once into %s\\%s\n",
                     exe_path.c_str(),
                     utf16_to_utf8(configuration->directory_template).value_or("?").c_str(),
                     utf16_to_utf8(configuration->identity).value_or("?").c_str());
    read_payload_entries(exe_path, [](const std::u16string& name, uint64_t size, EntryDataReader&) {
        std::printf("%llu\t%s\n", (unsigned long long)size,
                    utf16_to_utf8(name).value_or("(name is not valid UTF-16)").c_str());
    });
    if (std::fflush(stdout) != 0) fail_system("cannot write the listing");
}

void run_extract(const std::string& exe_path, const std::string& directory) {
    create_directories(directory);
    std::vector<char> chunk(1 << 16);
    read_payload_entries(
        exe_path, [&](const std::u16string& name, uint64_t size, EntryDataReader& data) {
            const std::string path = extraction_path(directory, name);
            if (path.empty())
                fail("'" + exe_path + "': entry '" + utf16_to_utf8(name).value_or("?") +
                     "' would be written outside '" + directory + "'");
            create_directories(path.substr(0, path.rfind(path_separator)));
            OutputFile out(path);
            for (uint64_t left = size; left > 0;) {
                const size_t take = size_t(std::min<uint64_t>(left, chunk.size()));
                data.read(chunk.data(), take);
                out.write(chunk.data(), take);
                left -= take;
            }
            out.close();
        });
}
