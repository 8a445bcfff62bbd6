#include "naming/user_folder.h"

#include <shlobj.h>

HRESULT query_user_folder(int folder, wchar_t* value) {
    return SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, value);
}
