/*! Where the packer finds what it links into every exe, relative to its own location, so that
 *  a copied install tree works anywhere:
 *
 *    <prefix>/bin/velkor-onefile                  this program
 *    <prefix>/lib/velkor-onefile/libvelkor_launcher.a, libzstd_decompress.a
 *    <prefix>/share/velkor-onefile/resources.rc.in, app.manifest, default.ico
 *
 *  find_runtime_files : resolves /proc/self/exe and checks that every file is there.
 *                       Throws PackerError naming the first one missing.
 */
#pragma once

#include <string>

struct RuntimeFiles {
    std::string launcher_library;
    std::string decoder_library;
    std::string resource_template;
    std::string manifest;
    std::string default_icon;
};

RuntimeFiles find_runtime_files();
