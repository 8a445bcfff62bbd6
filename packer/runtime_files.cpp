#include "packer/runtime_files.h"

#include "packer/packer_error.h"

#include <climits>
#include <unistd.h>

namespace {

std::string parent_directory(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

RuntimeFiles find_runtime_files() {
    char own[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", own, sizeof own - 1);
    if (length <= 0) fail_system("cannot find the packer's own location");
    const std::string prefix = parent_directory(parent_directory(std::string(own, size_t(length))));
    const std::string lib = prefix + "/lib/velkor-onefile/";
    const std::string share = prefix + "/share/velkor-onefile/";
    const RuntimeFiles files = {lib + "velkor-stub-windows.exe", lib + "velkor-stub-console.exe",
                                share + "app.manifest", share + "default.ico"};
    for (const std::string* path :
         {&files.windows_stub, &files.console_stub, &files.manifest, &files.default_icon})
        if (::access(path->c_str(), R_OK) != 0)
            fail("runtime file '" + *path +
                 "' is missing: the packer's install tree is incomplete");
    return files;
}
