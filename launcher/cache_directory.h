/*! The cache mode: the payload unpacked once into a directory named after its identity, and
 *  every start run from there in this one process.
 *
 *  name_cache_directory: extraction_directory (already expanded and absolute) gets a
 *      backslash and the payload identity appended; main_library_path becomes that directory,
 *      a backslash and the first entry's name, both taken from the entry index. A path that
 *      does not fit is a limit stop.
 *  make_cache_complete: checks every entry of the index in the cache directory with one
 *      attribute query (it exists, is a file and has its size). All present: nothing else
 *      happens, nothing is decoded (a warm start). Otherwise (a cold start, or a cache in which
 *      files were deleted or cut short) the missing entries are unpacked into a staging
 *      directory beside the cache directory, named "<cache>.staging-<pid>-<process creation
 *      time>", and the frame is decoded to its end, so that its checksum is verified before
 *      anything moves. Then:
 *      - no cache directory yet: the staging directory becomes it with one rename, so that the
 *        cache directory is complete whenever it exists under its name;
 *      - otherwise (a damaged cache, or another start renamed its staging directory first):
 *        each entry still missing is moved into the cache directory, and the staging
 *        directory is removed.
 *      Staging directories of starts that no longer run (killed while unpacking) are removed
 *      first; one whose process still runs is left alone.
 *      Failures end the run as in the default mode ("Error, " and status 2); a failure that
 *      ends a cold start never leaves a directory under the cache directory's name. Moving a
 *      file or the staging directory into place fails with
 *      "Error, couldn't move unpacked files into the cache directory." and the system code.
 */
#pragma once

void name_cache_directory();
void make_cache_complete();
