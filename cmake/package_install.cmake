# The CMake package that lets Windows-target projects call the installed packer, and its tests.
# Installed beside the toolchain file under <prefix>/share, where find_package(VelkorOnefile)
# looks (<prefix>/share/cmake/VelkorOnefile/).

include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VelkorOnefileConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  ${PROJECT_SOURCE_DIR}/cmake/VelkorOnefileConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VelkorOnefileConfigVersion.cmake
  DESTINATION share/cmake/VelkorOnefile)

add_subdirectory(${PROJECT_SOURCE_DIR}/tests/package ${CMAKE_BINARY_DIR}/tests/package)
