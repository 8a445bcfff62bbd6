# Cross-build for 64-bit Windows with Debian's mingw-w64; Windows programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(toolchain_prefix x86_64-w64-mingw32)

# The -posix variants carry std::mutex (GoogleTest needs it); static links still import only
# system DLLs.
find_program(CMAKE_C_COMPILER NAMES ${toolchain_prefix}-gcc-posix ${toolchain_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${toolchain_prefix}-g++-posix ${toolchain_prefix}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${toolchain_prefix}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${toolchain_prefix})

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages are looked for outside the mingw root too: the VelkorOnefile package of an install
# tree given in CMAKE_PREFIX_PATH lives there (ONLY would re-root that path and miss it).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(wine_program NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_program})
