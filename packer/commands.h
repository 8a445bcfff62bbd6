/*! The packer's commands. Each throws PackerError on failure; warnings go to stderr.
 *
 *  run_pack    : checks the folder, the main program, the template, the icon and the output
 *                path (not a directory, not one of the inputs), then writes the exe from the
 *                launcher stub (exe_writer.h) in a work directory beside the output and
 *                renames it into place. Nothing is left behind when it fails, and a
 *                failure after the checks names the output ("'OUT' not written: ...").
 *  run_list    : one line per entry on stdout: size, a tab, the name (UTF-8).
 *  run_info    : what the exe is, one "name: value" line each on stdout: subsystem, kind of
 *                main program, unpacking mode, template, company, product, version, entries,
 *                unpacked size, packed size (the block) and the launcher stub (the exe without
 *                its payload section).
 *  run_extract : writes every entry below `directory`, creating directories as needed.
 */
#pragma once

#include "packer/command_line.h"

void run_pack(const PackOptions& options);
void run_list(const std::string& exe_path);
void run_info(const std::string& exe_path);
void run_extract(const std::string& exe_path, const std::string& directory);

/*! Prints "velkor-onefile: warning: <text>" to stderr. */
void warn(const std::string& text);
