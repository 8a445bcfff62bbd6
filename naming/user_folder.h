/*! The user's shell folders for {HOME} and {CACHE_DIR}.
 *
 *  query_user_folder(folder, value): SHGetFolderPathW for the current user (no window, no
 *      token, the current path) of the CSIDL `folder` into `value`, which holds at least
 *      user_folder_capacity units.
 *      @return : the query's result; only S_OK (0) leaves a path in `value`.
 *  Kept alone in this file so that a test program can link its own query in its place and
 *  reach the failure path, which a working system does not offer.
 */
#pragma once

#include <windows.h>

#include <cstddef>

// The query writes at most MAX_PATH units; the value buffer of an expansion holds 1024.
inline constexpr size_t user_folder_capacity = 1024;

HRESULT query_user_folder(int folder, wchar_t* value);
