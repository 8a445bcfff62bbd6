/*! Directories as whole trees: whether one exists, and removing one that this launcher wrote
 *  itself (a staging directory).
 *
 *  directory_exists(path): the path names a directory (not a file, not nothing).
 *  remove_directory_tree(path): deletes every file and directory below `path` (at most 4095
 *      units), then `path` itself, depth first with FindFirstFileW, DeleteFileW and
 *      RemoveDirectoryW. Read-only files are made writable first; a directory link is removed
 *      as a link, never followed. Failures are skipped, not reported: what cannot be deleted
 *      stays. One working buffer serves every level, so memory does not grow with the depth
 *      beyond a search handle per level.
 */
#pragma once

bool directory_exists(const wchar_t* path);
void remove_directory_tree(const wchar_t* path);
