/*! The cache mode's start of the main library in this process.
 *
 *  start_main_library_here: hands the application what a child of the default mode gets: the
 *      environment (VELKOR_ONEFILE_DIRECTORY, VELKOR_ORIGINAL_ARGV0) and the arguments the
 *      child's runtime would parse from the command line a parent builds (this process's
 *      command line split as CommandLineToArgvW splits it, argument 0 the module file name,
 *      empty arguments dropped). Then loads the main library from main_library_path and
 *      returns what its run_code returns. A failed split (memory ran out) ends the run like a
 *      child that cannot be launched.
 */
#pragma once

int start_main_library_here();
