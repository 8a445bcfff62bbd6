// {HOME} and {CACHE_DIR} over a user-folder query that this program supplies itself: the
// linker takes it in place of the library's, so the query can fail on demand, which the real
// one does not do on a working system.
#include "naming/template_expansion.h"
#include "naming/user_folder.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

namespace {

HRESULT next_result = S_OK;
const wchar_t* next_path = L"";
int asked_folder = -1;

struct FolderCase {
    const wchar_t* template_text;
    HRESULT result;
    const wchar_t* path;
    int folder;
    bool succeeds;
    const wchar_t* text;
};

TEST(ExpandTemplate, UserFolderQueryResultAndTrailingBackslashes) {
    const FolderCase cases[] = {
        {L"x{HOME}y", E_FAIL, L"D:\\Home", CSIDL_PROFILE, false, L"x"},
        {L"x{CACHE_DIR}y", E_FAIL, L"D:\\Local", CSIDL_LOCAL_APPDATA, false, L"x"},
        {L"x{HOME}y", S_FALSE, L"D:\\Home", CSIDL_PROFILE, false, L"x"}, // not S_OK: fails
        {L"{HOME}\\y", S_OK, L"D:\\Home\\", CSIDL_PROFILE, true, L"D:\\Home\\y"},
        {L"{cache_dir}\\y", S_OK, L"D:\\Local\\\\", CSIDL_LOCAL_APPDATA, true, L"D:\\Local\\y"},
        {L"{HOME}", S_OK, L"C:\\", CSIDL_PROFILE, true, L"C:"},
        {L"a\\{HOME}b", S_OK, L"\\", CSIDL_PROFILE, true, L"ab"},
        {L"a\\{Home}b", S_OK, L"", CSIDL_PROFILE, true, L"ab"},
    };
    for (const auto& c : cases) {
        next_result = c.result;
        next_path = c.path;
        asked_folder = -1;
        wchar_t output[64 + 1];
        output[64] = L'#';
        EXPECT_EQ(expand_template(output, c.template_text, 64), c.succeeds) << c.template_text;
        EXPECT_STREQ(output, c.text) << c.template_text;
        EXPECT_EQ(asked_folder, c.folder) << c.template_text;
        EXPECT_EQ(output[64], L'#');
    }
}

} // namespace

HRESULT query_user_folder(int folder, wchar_t* value) {
    asked_folder = folder;
    wcscpy(value, next_path);
    return next_result;
}
