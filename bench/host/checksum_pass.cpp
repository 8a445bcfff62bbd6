// checksum_pass: the work that the content checksum adds to unpacking, alone: one XXH64 pass
// over a decoded entry stream, in the 128 KiB pieces in which zstd's decoder hashes its
// blocks, with zstd's own xxhash.c (the decoder's copy is built from the same source).
//
//   checksum_pass STREAM
//
// Loads the file first (not timed), then prints "seconds=S cpu_seconds=S": the pass on the
// clock and in processor time.
#define XXH_STATIC_LINKING_ONLY
#include "xxhash.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

double processor_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: checksum_pass STREAM\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<char> stream((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
    if (stream.empty()) {
        std::fprintf(stderr, "checksum_pass: cannot read %s\n", argv[1]);
        return 1;
    }
    constexpr size_t piece = 128 << 10;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = processor_seconds();
    XXH64_state_t state;
    XXH64_reset(&state, 0);
    for (size_t offset = 0; offset < stream.size(); offset += piece)
        XXH64_update(&state, stream.data() + offset, std::min(piece, stream.size() - offset));
    const unsigned long long digest = XXH64_digest(&state);
    const double cpu = processor_seconds() - cpu_start;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("seconds=%.6f cpu_seconds=%.6f digest=%016llx\n", seconds.count(), cpu, digest);
    return 0;
}
