/*! The resources an .ico file becomes, as windres compiles `1 ICON "icon.ico"`.
 *
 *  split_icon_file : @return : each image's bytes, in the order of the file's directory (they
 *      become RT_ICON 1, 2, ...), and the RT_GROUP_ICON data that names them: a GRPICONDIR
 *      header, then per image width, height, colour count, a zero reserved byte, planes, bit
 *      count, byte count and its RT_ICON ID. `icon_file` holds the bytes of a file that
 *      icon_problem accepted; a directory that leaves the buffer throws PackerError all the same.
 */
#pragma once

#include <string>
#include <vector>

struct IconResources {
    std::vector<std::string> images;
    std::string group;
};

IconResources split_icon_file(const std::string& icon_file);
