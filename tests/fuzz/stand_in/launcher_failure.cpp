// A launcher failure becomes a LauncherFailure exception on the host. The configured block,
// which open_payload reads, is empty: the fuzz targets open blocks of their own.
#include "platform/failure.h"

#include "build/launcher_config.h"

void fatal_error(const char* message) {
    throw LauncherFailure(message);
}

extern "C" {
const unsigned char velkor_payload_block[8] = {};
const uint64_t velkor_payload_length = 0;
}
