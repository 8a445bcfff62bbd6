#include "packer/output_path.h"

#include "packer/packer_error.h"

#include <sys/stat.h>

void check_output_path(const std::string& output_path, const std::vector<std::string>& inputs) {
    struct stat output {};
    if (::stat(output_path.c_str(), &output) != 0) return; // a new file: nothing to protect
    if (S_ISDIR(output.st_mode)) fail("output '" + output_path + "' is a directory");
    for (const std::string& input : inputs) {
        struct stat status {};
        if (::stat(input.c_str(), &status) == 0 && status.st_dev == output.st_dev &&
            status.st_ino == output.st_ino)
            fail("output '" + output_path + "' is the input file '" + input + "'");
    }
}
