// reader_bench: throughput of the payload reader on a block of a packed exe.
//
//   reader_bench.exe BLOCK_FILE
//
// Loads the block into memory first (not timed), then reads the whole entry stream the way the
// unpacking run does, minus the files: each name through read_entry_name, each size through
// read_payload, each entry's data through read_payload in 32 KiB pieces into one buffer that
// nothing looks at, then finish_payload (the rest of the frame and its content checksum, when
// it carries one). Prints "seconds=S cpu_seconds=S bytes=B entries=N": the time of the reads
// from open_payload_block to close_payload on the clock and in processor time, and the bytes
// of entry data read.
#include "bench_support.h"
#include "payload/payload_reader.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace {

unsigned char sink[32768];
wchar_t name[1024];

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader_bench.exe BLOCK_FILE\n");
        return 2;
    }
    std::vector<unsigned char> block;
    if (!read_whole_file(argv[1], block)) return 1;

    uint64_t data_bytes = 0, entries = 0;
    const double cpu_start = cpu_seconds(GetCurrentProcess());
    const uint64_t start = performance_ticks();
    open_payload_block(block.data(), block.size());
    for (read_entry_name(name); name[0] != 0; read_entry_name(name)) {
        uint64_t size = 0;
        read_payload(&size, sizeof size);
        data_bytes += size, ++entries;
        while (size > 0) {
            const uint64_t piece = std::min<uint64_t>(size, sizeof sink);
            read_payload(sink, piece);
            size -= piece;
        }
    }
    finish_payload();
    close_payload();
    const uint64_t end = performance_ticks();
    const double cpu = cpu_seconds(GetCurrentProcess()) - cpu_start;

    std::printf("seconds=%.6f cpu_seconds=%.6f bytes=%llu entries=%llu\n",
                ticks_to_seconds(end - start), cpu, static_cast<unsigned long long>(data_bytes),
                static_cast<unsigned long long>(entries));
    return 0;
}
