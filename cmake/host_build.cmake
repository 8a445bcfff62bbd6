# The packer and its tests, for the machine that builds.

find_package(PkgConfig REQUIRED)
pkg_check_modules(libzstd REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(libxxhash REQUIRED IMPORTED_TARGET libxxhash)
# What the packer's sources link for compression and the payload identity's hash.
add_library(packer_compression INTERFACE)
target_link_libraries(packer_compression INTERFACE PkgConfig::libzstd PkgConfig::libxxhash)

add_subdirectory(packer)

install(FILES build/app.manifest build/default.ico DESTINATION share/velkor-onefile)
install(FILES cmake/mingw-w64-x86_64.cmake DESTINATION share/velkor-onefile/cmake)
include(cmake/package_install.cmake)

# The fuzz targets: libFuzzer programs in a fuzzing build (make fuzz, VELKOR_FUZZ), replays
# of their corpus in the normal one.
add_subdirectory(tests/fuzz)
find_package(GTest)
if(GTest_FOUND AND NOT VELKOR_FUZZ)
  add_subdirectory(tests/host)
endif()
