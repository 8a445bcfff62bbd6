# The Windows build: zstd's decoder, the launcher library and its two stubs, the packer as a
# Windows program, and the Windows test programs.

include(cmake/zstd_decoder.cmake)
# Without the run-time BMI2 twins of the hot loops and at -O2 the decoder is less than half the
# size, and decodes as fast under Wine (measured against -O3 with BMI2 on a BMI2 machine).
# Function sections let the stubs' link drop what the launcher never calls (data sections
# would not help: the PE linker turns a zero-filled .bss.* section into file data).
target_compile_definitions(zstd_decompress PRIVATE DYNAMIC_BMI2=0)
target_compile_options(zstd_decompress PRIVATE -O2 -ffunction-sections)

# One folder per subsystem; every source in them belongs to the launcher library, except the
# process entry, which only the stubs hold (test programs have their own).
file(GLOB launcher_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/build/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/*.cpp
  ${PROJECT_SOURCE_DIR}/payload/*.cpp
  ${PROJECT_SOURCE_DIR}/naming/*.cpp
  ${PROJECT_SOURCE_DIR}/child_role/*.cpp
  ${PROJECT_SOURCE_DIR}/launcher/*.cpp)
list(REMOVE_ITEM launcher_sources ${PROJECT_SOURCE_DIR}/launcher/entry.cpp)
add_library(velkor_launcher STATIC ${launcher_sources})
target_include_directories(velkor_launcher PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(velkor_launcher PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
target_compile_options(velkor_launcher PRIVATE -O2 -Wall -Wextra -fno-exceptions -fno-rtti
                       -ffunction-sections)
target_link_libraries(velkor_launcher PUBLIC zstd_decompress shell32)

# The launcher stubs: the finished launcher for each subsystem, without configuration, payload
# or resources, which the packer appends as sections of their own. The console stub keeps the
# GUI stub's wide start-up code and entry, so that the two differ in the subsystem field alone.
# A fixed time stamp keeps them reproducible; page-sized file alignment lets the packer append
# sections that map without copying.
foreach(subsystem windows console)
  set(stub velkor-stub-${subsystem})
  add_executable(${stub} WIN32 ${PROJECT_SOURCE_DIR}/launcher/entry.cpp)
  target_compile_options(${stub} PRIVATE -O2 -Wall -Wextra -fno-exceptions -fno-rtti)
  target_link_libraries(${stub} PRIVATE velkor_launcher)
  target_link_options(${stub} PRIVATE -municode -static -s -Wl,--gc-sections
    -Wl,--no-insert-timestamp -Wl,--file-alignment,4096 -Wl,--section-alignment,4096)
  install(TARGETS ${stub} RUNTIME DESTINATION lib/velkor-onefile COMPONENT launcher)
endforeach()
target_link_options(velkor-stub-console PRIVATE -Wl,--subsystem,console
  -Wl,--entry,WinMainCRTStartup)

# The packer as a Windows program (bin/velkor-onefile.exe, component packer), on the whole of
# zstd built from the same sources.
include(cmake/zstd_library.cmake)
add_subdirectory(packer)

if(VELKOR_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()

# Benchmark programs, run by bench/run.sh (not by ctest).
if(VELKOR_BUILD_TESTS)
  add_subdirectory(bench/windows)
endif()
