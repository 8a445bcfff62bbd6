/*
 * Creates a unique directory beside the output, arranges removal of it and its exe on interrupt,
 * and undoes both on destruction; publish moves the exe onto the output.
 */
#include "packer/work_directory.h"

#include "packer/packer_error.h"
#include "packer/system.h"

namespace {

// The output's directory with a separator at its end: "./" for a bare name.
std::string directory_of(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && !is_path_separator(path[end - 1]))
        --end;
    // "out/app.exe" gives "out/"; a bare "app.exe" scans down to 0 and gets the current directory.
    return end == 0 ? std::string(".") + path_separator : path.substr(0, end);
}

} // namespace

WorkDirectory::WorkDirectory(const std::string& output_path) {
    path_ = create_unique_directory(directory_of(output_path) + ".velkor-onefile-");
    if (path_.empty())
        fail_system("cannot create a temporary directory beside '" + output_path + "'");
    try {
        set_interrupt_removal(exe_path(), path_);
    } catch (const PackerError&) {
        // A throwing constructor runs no destructor, so the directory it created must be removed
        // here.
        remove_directory(path_);
        throw;
    }
}

WorkDirectory::~WorkDirectory() {
    remove_file(exe_path());
    remove_directory(path_);
    clear_interrupt_removal();
}

void WorkDirectory::publish(const std::string& output_path) {
    if (!replace_file(exe_path(), output_path))
        fail_system("cannot write '" + output_path + "'");
}
