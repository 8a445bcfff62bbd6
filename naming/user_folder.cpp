/*
 * Looks SHGetFolderPathW up by name at every call and returns E_FAIL when the lookup yields null.
 */
#include "naming/user_folder.h"

#include "platform/shell_library.h"

#include <shlobj.h>

HRESULT query_user_folder(int folder, wchar_t* value) {
    const auto folder_path = find_shell_function<decltype(&SHGetFolderPathW)>("SHGetFolderPathW");
    if (folder_path == nullptr) return E_FAIL;
    return folder_path(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, value);
}
