#include "packer/commands.h"

#include "build/launch_flags.h"
#include "packer/file_io.h"
#include "packer/packer_error.h"
#include "packer/payload_inspect.h"
#include "packer/text_encoding.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace {

// Creates `path` and its missing ancestors, like the launcher does below its directory.
void ensure_directories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            fail_system("cannot create directory '" + prefix + "'");
        if (slash == std::string::npos) return;
    }
}

} // namespace

void run_list(const std::string& exe_path) {
    // The listing itself stays "size<TAB>name" lines; the mode is a note beside it.
    const ConfigurationRecord configuration = read_configuration_record(exe_path);
    if (configuration.launch_flags & launch_flags::cache)
        std::fprintf(
            stderr, "velkor-onefile: '%s' uses the cache mode: unpacked once into %s\\%s\n",
            exe_path.c_str(), utf16_to_utf8(configuration.directory_template).value_or("?").c_str(),
            utf16_to_utf8(configuration.identity).value_or("?").c_str());
    read_payload_entries(exe_path, [](const std::u16string& name, uint64_t size, EntryDataReader&) {
        std::printf("%llu\t%s\n", (unsigned long long)size,
                    utf16_to_utf8(name).value_or("(name is not valid UTF-16)").c_str());
    });
    if (std::fflush(stdout) != 0) fail_system("cannot write the listing");
}

void run_extract(const std::string& exe_path, const std::string& directory) {
    ensure_directories(directory);
    std::vector<char> chunk(1 << 16);
    read_payload_entries(
        exe_path, [&](const std::u16string& name, uint64_t size, EntryDataReader& data) {
            const std::string path = extraction_path(directory, name);
            if (path.empty())
                fail("'" + exe_path + "': entry '" + utf16_to_utf8(name).value_or("?") +
                     "' would be written outside '" + directory + "'");
            ensure_directories(path.substr(0, path.rfind('/')));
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
