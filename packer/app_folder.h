/*! Collects the files of an application folder as payload entries.
 *
 *  collect_app_folder walks `app_dir` and returns one entry per regular file: the main
 *  library (`main_path`, relative, with / or \ separators) first, then every other file in
 *  ascending byte order of its UTF-8 name with backslash separators. Directories are not
 *  entries. Symbolic links are followed when their target lies inside `app_dir`; a link that
 *  leads outside, and every broken name rule (entry_names.h), is listed in `problems` (the
 *  caller refuses them unless forced), and a link outside is then followed all the same.
 *  Throws PackerError for a missing or empty folder, a main library that is not one of its
 *  files, a name that is not valid UTF-8, a broken link, a directory loop, or a special file.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SourceEntry {
    std::u16string name;      // entry name: relative, backslash-separated UTF-16
    std::string display_name; // the same name in UTF-8, for messages and listings
    std::string path;         // host path the data is read from
    uint64_t size = 0;
};

struct AppFolder {
    std::vector<SourceEntry> entries;
    std::vector<std::string> problems;
};

AppFolder collect_app_folder(const std::string& app_dir, const std::string& main_path);
