#include "packer/work_directory.h"

#include "packer/packer_error.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t file_count = sizeof work_file_names / sizeof work_file_names[0];
constexpr size_t path_capacity = 4096;
// Fixed copies of the paths, so that the signal handler needs no allocation.
char removable_paths[file_count + 1][path_capacity];
volatile sig_atomic_t removable_armed = 0;
const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

void remove_work_files() {
    for (size_t i = 0; i < file_count; ++i)
        ::unlink(removable_paths[i]);
    ::rmdir(removable_paths[file_count]);
}

void remove_on_signal(int signal_number) {
    if (removable_armed) remove_work_files();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

WorkDirectory::WorkDirectory(const std::string& output_path) {
    std::string pattern = directory_of(output_path) + "/.velkor-onefile-XXXXXX";
    if (pattern.size() + 32 >= path_capacity)
        fail("output path is too long: '" + output_path + "'");
    if (!::mkdtemp(pattern.data()))
        fail_system("cannot create a temporary directory beside '" + output_path + "'");
    path_ = pattern;
    for (size_t i = 0; i < file_count; ++i)
        std::snprintf(removable_paths[i], path_capacity, "%s/%s", path_.c_str(),
                      work_file_names[i]);
    std::snprintf(removable_paths[file_count], path_capacity, "%s", path_.c_str());
    removable_armed = 1;
    for (const int signal_number : cleanup_signals)
        std::signal(signal_number, remove_on_signal);
}

WorkDirectory::~WorkDirectory() {
    removable_armed = 0;
    for (const int signal_number : cleanup_signals)
        std::signal(signal_number, SIG_DFL);
    remove_work_files();
}

void WorkDirectory::publish(const std::string& output_path) {
    if (::rename(file("packed.exe").c_str(), output_path.c_str()) != 0)
        fail_system("cannot write '" + output_path + "'");
}
