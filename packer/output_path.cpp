/*
 * Refuses an output path that is an existing directory or is, by volume and file index, the same
 * file as any input; a path whose identity cannot be read passes as a new file.
 */
#include "packer/output_path.h"

#include "packer/packer_error.h"
#include "packer/system.h"

void check_output_path(const std::string& output_path, const std::vector<std::string>& inputs) {
    FileIdentity output;
    if (!read_file_identity(output_path, output)) return; // a new file: nothing to protect
    if (output.directory) fail("output '" + output_path + "' is a directory");
    for (const std::string& input : inputs) {
        FileIdentity identity;
        if (read_file_identity(input, identity) && identity.volume == output.volume &&
            identity.index == output.index)
            fail("output '" + output_path + "' is the input file '" + input + "'");
    }
}
