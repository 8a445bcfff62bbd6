/*! The entry index of the launcher configuration: the entry stream's names and sizes without
 *  their data, so that a cache-mode start can check a cache directory without decoding.
 *
 *  Layout: per entry the name (UTF-16LE units, then a 0 unit) and its size (u64 LE, at any
 *  byte boundary), then a lone 0 unit. The packer writes it; it is part of the exe's image.
 *
 *  next_index_entry : reads the entry at `cursor` into `entry` (the name points into the
 *                     index itself) and moves `cursor` behind it.
 *                     @return : false at the end marker; `cursor` then stays where it was.
 */
#pragma once

#include <cstdint>

struct IndexEntry {
    const wchar_t* name;
    uint64_t size;
};

bool next_index_entry(const unsigned char*& cursor, IndexEntry& entry);
