/*
 * Derives the install prefix from the packer's own path by dropping two components, builds the
 * four runtime paths under it, and checks that each exists before returning them.
 */
#include "packer/runtime_files.h"

#include "packer/packer_error.h"
#include "packer/system.h"

namespace {

std::string parent_directory(const std::string& path) {
    size_t slash = path.size();
    while (slash > 0 && !is_path_separator(path[slash - 1]))
        --slash;
    // Drops the last component and its separator: /opt/p/bin/tool gives /opt/p/bin, while a name
    // with no separator, or one directly under the root, gives /.
    return slash <= 1 ? "/" : path.substr(0, slash - 1);
}

} // namespace

RuntimeFiles find_runtime_files() {
    const std::string prefix = parent_directory(parent_directory(own_executable_path()));
    const std::string lib = prefix + "/lib/velkor-onefile/";
    const std::string share = prefix + "/share/velkor-onefile/";
    const RuntimeFiles files = {lib + "velkor-stub-windows.exe", lib + "velkor-stub-console.exe",
                                share + "app.manifest", share + "default.ico"};
    for (const std::string* path :
         {&files.windows_stub, &files.console_stub, &files.manifest, &files.default_icon})
        if (FileStatus status; !read_file_status(*path, true, status))
            fail("runtime file '" + *path +
                 "' is missing: the packer's install tree is incomplete");
    return files;
}
