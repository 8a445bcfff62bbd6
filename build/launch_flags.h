/*! Mode flags of the launcher configuration (velkor_launch_flags), shared by the launcher and
 *  the packer. A flag that is not set keeps the default run: a fresh directory, a second copy
 *  of the launcher that loads the main library, clean-up at the end.
 */
#pragma once

#include <cstdint>

namespace launch_flags {

/*! Unpack once into a cache directory named after the payload's identity, then start the main
 *  program from there in this process on every start. */
inline constexpr uint32_t cache = 1u << 0;
/*! The main program is an executable, started as the child in place of a second launcher. */
inline constexpr uint32_t executable_main = 1u << 1;

} // namespace launch_flags
