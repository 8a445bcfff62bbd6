// Feeds arbitrary files to the packer's reading of an exe (the main-program checks, `list`,
// `info` and `extract`) to ensure that a malformed file ends in PackerError, never in a crash
// or a read past a buffer, and that `extract` writes nothing outside its target folder whatever
// the entry names say.
#include "fuzz_helpers.h"
#include "packer/commands.h"
#include "packer/main_library_check.h"
#include "packer/packer_error.h"
#include "packer/payload_inspect.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// What one input may make `extract` write; a tiny frame can decode to gigabytes.
constexpr uint64_t extraction_limit = 1 << 20;
constexpr uint64_t entry_limit = 1000;

struct TooLarge {};

// A fresh folder for the whole run: the input file and the extraction target live in it.
const fs::path& scratch_folder() {
    // Never destroyed: the exit handler that removes it runs after static destructors.
    static const fs::path* const folder = [] {
        std::string pattern = (fs::temp_directory_path() / "velkor-exe-fuzz-XXXXXX").string();
        FUZZ_ASSERT(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { fs::remove_all(scratch_folder()); });
        // `list` and `info` print to stdout; the fuzzer's own reports go to stderr.
        FUZZ_ASSERT(std::freopen("/dev/null", "w", stdout) != nullptr);
        return new fs::path(pattern);
    }();
    return *folder;
}

// Whether the payload stays within the limits, read as `list` reads it.
bool small_enough(const std::string& exe) {
    uint64_t total = 0, entries = 0;
    try {
        read_payload_entries(exe, [&](const std::u16string&, uint64_t size, EntryDataReader&) {
            total += size;
            if (total > extraction_limit || ++entries > entry_limit) throw TooLarge();
        });
    } catch (const PackerError&) {
    } catch (const TooLarge&) {
        return false;
    }
    return true;
}

void check_main_library(const std::string& exe, uint64_t size) {
    try {
        check_main_program(exe);
        missing_libraries({{u"main.dll", "main.dll", exe, size}});
    } catch (const PackerError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& folder = scratch_folder();
    const std::string exe = folder / "input.exe";
    const fs::path output = folder / "output";
    const fs::path target = output / "target";
    {
        std::ofstream file(exe, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        FUZZ_ASSERT(file.good());
    }
    fs::remove_all(output);
    fs::create_directory(output);

    check_main_library(exe, size);
    if (!small_enough(exe)) return 0;
    for (void (*const command)(const std::string&) : {run_list, run_info}) {
        try {
            command(exe);
        } catch (const PackerError&) {
        }
    }
    try {
        run_extract(exe, target.string());
    } catch (const PackerError&) {
    }

    // Nothing beside the input and the output folder, and nothing in it but the target.
    for (const auto& item : fs::directory_iterator(folder))
        FUZZ_ASSERT(item.path() == exe || item.path() == output);
    for (const auto& item : fs::directory_iterator(output))
        FUZZ_ASSERT(item.path() == target);
    if (fs::exists(target))
        for (const auto& item : fs::recursive_directory_iterator(target))
            FUZZ_ASSERT(!item.is_symlink() && (item.is_regular_file() || item.is_directory()));
    return 0;
}
