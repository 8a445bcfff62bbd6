/*! The run's mode, read from the launch flags the packer wrote into the exe (build/launch_flags.h).
 *
 *  cache_mode      : the payload is unpacked once into a cache directory and every start runs
 *                    the main program from there itself; the launcher then never takes the
 *                    child role either.
 *  executable_main : the first entry is an executable that the parent starts as its child in
 *                    place of a second copy of the launcher; the launcher then never takes the
 *                    child role.
 */
#pragma once

#include "build/launch_flags.h"
#include "build/launcher_config.h"

inline bool executable_main() {
    return (launcher_configuration.launch_flags & launch_flags::executable_main) != 0;
}

inline bool cache_mode() {
    return (launcher_configuration.launch_flags & launch_flags::cache) != 0;
}
