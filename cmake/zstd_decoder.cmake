# zstd's decoding half as the target zstd_decompress, from Debian's zstd sources that
# scripts/install-deps.sh unpacks into .cache/zstd-src: the launcher's decoder, and in a fuzzing
# build the payload reader's, so that the fuzzer sees into the decoder. No legacy formats, no
# dictionary builder.

set(zstd_lib ${PROJECT_SOURCE_DIR}/.cache/zstd-src/lib)
if(NOT EXISTS ${zstd_lib}/zstd.h)
  message(FATAL_ERROR "zstd sources missing in ${zstd_lib}: run scripts/install-deps.sh")
endif()

add_library(zstd_decompress STATIC
  ${zstd_lib}/common/debug.c
  ${zstd_lib}/common/entropy_common.c
  ${zstd_lib}/common/error_private.c
  ${zstd_lib}/common/fse_decompress.c
  ${zstd_lib}/common/xxhash.c
  ${zstd_lib}/common/zstd_common.c
  ${zstd_lib}/decompress/huf_decompress.c
  ${zstd_lib}/decompress/zstd_ddict.c
  ${zstd_lib}/decompress/zstd_decompress.c
  ${zstd_lib}/decompress/zstd_decompress_block.c)
target_include_directories(zstd_decompress PUBLIC ${zstd_lib})
target_compile_definitions(zstd_decompress PRIVATE ZSTD_LEGACY_SUPPORT=0 XXH_NAMESPACE=ZSTD_)
