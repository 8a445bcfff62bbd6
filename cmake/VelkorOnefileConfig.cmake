# find_package(VelkorOnefile) for projects that build Windows applications.
#
# velkor_add_onefile(<name> MAIN <dll or executable target, or file> [DIRECTORY <dir>]
#                    [FILES <file>...] [COMPANY <text>] [PRODUCT <text>] [VERSION <N.N.N.N>]
#                    [ICON <file.ico>] [TEMPLATE <text>] [CACHE] [CONSOLE | WINDOWS]
#                    [EXECUTION_LEVEL asInvoker|highestAvailable|requireAdministrator])
#
# Makes <name>.exe in the current binary directory and a target <name> (built by default) for
# it, whose property VELKOR_ONEFILE_EXECUTABLE holds the exe's path. MAIN names a target
# defined before the call, or a file: a DLL exporting run_code, or an executable that the exe
# starts with its arguments. CONSOLE builds the exe for the console subsystem, WINDOWS for the
# GUI one; without either it is the executable main's own, or GUI for a DLL. EXECUTION_LEVEL
# is the level the exe's manifest requests (default asInvoker). The application folder is staged from scratch on every
# pack: the contents of DIRECTORY, then each of FILES, then the main program, all at the top of
# the folder, a later file replacing an earlier one of the same name. The exe is packed again
# whenever the main program, the packer or its runtime files, the icon, one of FILES or a file
# below DIRECTORY changes; a file added to or removed from DIRECTORY, or a changed option, is seen at the next
# build through a re-glob and a list of the inputs that is rewritten only when it differs.
#
# CACHE packs with --cache: the exe unpacks once into a cache directory and starts from there.
#
# The packer is found relative to this file, so a copied install tree keeps working.

cmake_minimum_required(VERSION 3.21)

get_filename_component(velkor_onefile_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
# The packer for the machine that builds: the Windows one on Windows, where it needs no toolchain.
if(CMAKE_HOST_WIN32)
  set(VELKOR_ONEFILE_PACKER "${velkor_onefile_prefix}/bin/velkor-onefile.exe")
else()
  set(VELKOR_ONEFILE_PACKER "${velkor_onefile_prefix}/bin/velkor-onefile")
endif()
set(VELKOR_ONEFILE_TOOLCHAIN_FILE
    "${velkor_onefile_prefix}/share/velkor-onefile/cmake/mingw-w64-x86_64.cmake")
if(NOT EXISTS "${VELKOR_ONEFILE_PACKER}")
  set(VelkorOnefile_FOUND FALSE)
  set(VelkorOnefile_NOT_FOUND_MESSAGE "packer missing: ${VELKOR_ONEFILE_PACKER}")
  return()
endif()

# What the packer puts into every exe: the launcher stubs, the manifest and the default icon.
file(GLOB velkor_onefile_runtime_files LIST_DIRECTORIES false
  "${velkor_onefile_prefix}/lib/velkor-onefile/*" "${velkor_onefile_prefix}/share/velkor-onefile/*")

function(velkor_add_onefile name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CACHE;CONSOLE;WINDOWS"
    "MAIN;DIRECTORY;COMPANY;PRODUCT;VERSION;ICON;TEMPLATE;EXECUTION_LEVEL" "FILES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velkor_add_onefile(${name}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_MAIN)
    message(FATAL_ERROR "velkor_add_onefile(${name}): MAIN is required")
  endif()
  if(arg_CONSOLE AND arg_WINDOWS)
    message(FATAL_ERROR "velkor_add_onefile(${name}): CONSOLE and WINDOWS exclude each other")
  endif()

  set(stage "${CMAKE_CURRENT_BINARY_DIR}/${name}.onefile")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.exe")
  set(depends "${VELKOR_ONEFILE_PACKER}" ${velkor_onefile_runtime_files})
  set(directory_files)

  # The main program: a target's file as built, or a file given by path.
  if(TARGET ${arg_MAIN})
    if(NOT WIN32)
      message(FATAL_ERROR "velkor_add_onefile(${name}): MAIN target ${arg_MAIN} must be built "
                          "for Windows: configure with -DCMAKE_TOOLCHAIN_FILE=${VELKOR_ONEFILE_TOOLCHAIN_FILE}")
    endif()
    set(main_file "$<TARGET_FILE:${arg_MAIN}>")
    set(main_name "$<TARGET_FILE_NAME:${arg_MAIN}>")
    list(APPEND depends ${arg_MAIN})
  else()
    get_filename_component(main_file "${arg_MAIN}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(main_name "${main_file}" NAME)
    list(APPEND depends "${main_file}")
  endif()

  set(staging
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}")
  if(arg_DIRECTORY)
    get_filename_component(directory "${arg_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(GLOB_RECURSE directory_files CONFIGURE_DEPENDS "${directory}/*")
    list(APPEND depends ${directory_files})
    list(APPEND staging COMMAND "${CMAKE_COMMAND}" -E copy_directory "${directory}" "${stage}")
  endif()
  foreach(file IN LISTS arg_FILES)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND depends "${file}")
    list(APPEND staging COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${stage}")
  endforeach()
  # Copied last, so that no other file of the same name can take the main program's place.
  list(APPEND staging COMMAND "${CMAKE_COMMAND}" -E copy "${main_file}" "${stage}/${main_name}")

  set(options)
  foreach(option COMPANY PRODUCT VERSION TEMPLATE EXECUTION_LEVEL)
    if(DEFINED arg_${option})
      string(TOLOWER "${option}" flag)
      string(REPLACE "_" "-" flag "${flag}")
      list(APPEND options "--${flag}" "${arg_${option}}")
    endif()
  endforeach()
  foreach(option CACHE CONSOLE WINDOWS)
    if(arg_${option})
      string(TOLOWER "${option}" flag)
      list(APPEND options "--${flag}")
    endif()
  endforeach()
  if(arg_ICON)
    get_filename_component(icon "${arg_ICON}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND depends "${icon}")
    list(APPEND options --icon "${icon}")
  endif()

  # Make-based generators do not compare command lines, so the options and the file list go
  # into a file that changes exactly when they do.
  string(JOIN "\n" inputs_text ${options} "${arg_MAIN}" ${arg_FILES} ${directory_files})
  file(WRITE "${stage}-inputs.new" "${inputs_text}\n")
  file(COPY_FILE "${stage}-inputs.new" "${stage}-inputs.txt" ONLY_IF_DIFFERENT)
  list(APPEND depends "${stage}-inputs.txt")

  add_custom_command(OUTPUT "${output}"
    ${staging}
    COMMAND "${VELKOR_ONEFILE_PACKER}" pack "${stage}" --main "${main_name}" -o "${output}" ${options}
    DEPENDS ${depends}
    COMMENT "Packing ${name}.exe"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
  set_target_properties(${name} PROPERTIES VELKOR_ONEFILE_EXECUTABLE "${output}")
endfunction()
