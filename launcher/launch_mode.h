/*! The run's mode, read from the launch flags compiled into the exe (build/launch_flags.h).
 *
 *  executable_main : the first entry is an executable that the parent starts as its child in
 *                    place of a second copy of the launcher; the launcher then never takes the
 *                    child role.
 */
#pragma once

#include "build/launch_flags.h"
#include "build/launcher_config.h"

inline bool executable_main() {
    return (velkor_launch_flags & launch_flags::executable_main) != 0;
}
