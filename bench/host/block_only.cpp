// block_only: the compression share of a pack, alone: collects an application folder and
// writes its payload block into a file with the packer's own write_payload_block, at the
// packer's default level and with its default number of jobs (one per core). No stub, no
// sections, no resources, no rename: pack.sh sets its time beside the packer's.
//
//   block_only APP_DIR MAIN BLOCK_OUT
//
// Prints "block=L" (the block's length in bytes); status 1 with the packer's message on any
// failure.
#include "packer/app_folder.h"
#include "packer/command_line.h"
#include "packer/file_io.h"
#include "packer/packer_error.h"
#include "packer/payload_block.h"

#include <algorithm>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: block_only APP_DIR MAIN BLOCK_OUT\n");
        return 2;
    }
    try {
        const AppFolder folder = collect_app_folder(argv[1], argv[2]);
        // The packer's defaults when neither --level nor --jobs is given.
        const CompressionSettings settings = {
            default_level, std::max(1, int(std::thread::hardware_concurrency()))};
        OutputFile out(argv[3]);
        const WrittenBlock block = write_payload_block(out, folder.entries, settings, {});
        out.close();
        std::printf("block=%llu\n", static_cast<unsigned long long>(block.length));
    } catch (const PackerError& error) {
        std::fprintf(stderr, "block_only: %s\n", error.what());
        return 1;
    }
    return 0;
}
