/*! Where the packer finds what goes into every exe besides the application, relative to its
 *  own location, so that a copied install tree works anywhere:
 *
 *    <prefix>/bin/velkor-onefile                  this program
 *    <prefix>/lib/velkor-onefile/velkor-stub-windows.exe, velkor-stub-console.exe
 *                                                 the launcher for each subsystem
 *    <prefix>/share/velkor-onefile/app.manifest, default.ico
 *
 *  find_runtime_files : finds the packer's own path and checks that every file is there.
 *                       Throws PackerError naming the first one missing.
 */
#pragma once

#include <string>

struct RuntimeFiles {
    std::string windows_stub;
    std::string console_stub;
    std::string manifest;
    std::string default_icon;
};

RuntimeFiles find_runtime_files();
