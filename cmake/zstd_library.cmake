# The whole of zstd as the target zstd_library (compression with its worker threads, and
# decoding; no legacy formats, no dictionary builder) for the Windows packer, from the same
# Debian sources as the launcher's decoder (zstd_decoder.cmake, which sets zstd_lib). Beside it
# packer_compression, what the packer's sources link: zstd_library and zstd's own copy of
# xxHash, header-only, for the payload identity's XXH3.

file(GLOB zstd_library_sources
  ${zstd_lib}/common/*.c ${zstd_lib}/compress/*.c ${zstd_lib}/decompress/*.c)
add_library(zstd_library STATIC ${zstd_library_sources})
target_include_directories(zstd_library PUBLIC ${zstd_lib})
# ZSTD_MULTITHREAD: zstd's own Windows thread wrappers (lib/common/threading.c).
target_compile_definitions(zstd_library PRIVATE ZSTD_MULTITHREAD ZSTD_LEGACY_SUPPORT=0
                           XXH_NAMESPACE=ZSTD_)

# zstd's xxhash.h is xxHash 0.8.1 whole, but it switches XXH3 off in its first lines, since zstd
# needs only XXH64. The copy here lacks that switch, and nothing else.
set(xxhash_folder ${CMAKE_BINARY_DIR}/zstd_xxhash)
file(READ ${zstd_lib}/common/xxhash.h xxhash_text)
set(xxh3_switch "#ifndef XXH_NO_XXH3\n# define XXH_NO_XXH3\n#endif\n")
string(FIND "${xxhash_text}" "${xxh3_switch}" xxh3_switch_at)
if(xxh3_switch_at EQUAL -1)
  message(FATAL_ERROR "${zstd_lib}/common/xxhash.h: the line that switches XXH3 off is not there")
endif()
string(REPLACE "${xxh3_switch}" "" xxhash_text "${xxhash_text}")
file(WRITE ${xxhash_folder}/xxhash.h.new "${xxhash_text}")
configure_file(${xxhash_folder}/xxhash.h.new ${xxhash_folder}/xxhash.h COPYONLY)
configure_file(${zstd_lib}/common/zstd_deps.h ${xxhash_folder}/zstd_deps.h COPYONLY)

add_library(packer_compression INTERFACE)
target_include_directories(packer_compression INTERFACE ${xxhash_folder})
target_compile_definitions(packer_compression INTERFACE XXH_INLINE_ALL)
target_link_libraries(packer_compression INTERFACE zstd_library)
