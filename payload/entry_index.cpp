/*
 * Steps through the index one entry per call, without copying the names.
 */
#include "payload/entry_index.h"

#include <cstring>
#include <cwchar>

bool next_index_entry(const unsigned char*& cursor, IndexEntry& entry) {
    const auto* const name = reinterpret_cast<const wchar_t*>(cursor);
    if (name[0] == 0) return false;
    // The size follows the name's 0 unit: a 3-unit name puts it 8 bytes on.
    const unsigned char* const size_field = cursor + (wcslen(name) + 1) * sizeof(wchar_t);
    entry.name = name;
    memcpy(&entry.size, size_field, sizeof entry.size); // not aligned in the index
    cursor = size_field + sizeof entry.size;
    return true;
}
