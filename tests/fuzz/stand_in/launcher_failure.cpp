// A launcher failure becomes a LauncherFailure exception on the host. The configured block,
// which open_payload reads, is empty: the fuzz targets open blocks of their own.
#include "platform/failure.h"

#include "build/launcher_config.h"

void fatal_error(const char* message) {
    throw LauncherFailure(message);
}

LauncherConfiguration launcher_configuration = {};
