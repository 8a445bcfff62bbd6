/*! Files and directories for tests: a fresh directory per test that is deleted afterwards,
 *  and small helpers to write, read and list files. */
#pragma once

#include <string>
#include <vector>

class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  private:
    std::wstring path_;
};

bool write_file(const std::wstring& path, const std::string& bytes);
std::string read_file(const std::wstring& path);
bool path_exists(const std::wstring& path);
bool is_directory(const std::wstring& path);
bool make_directories(const std::wstring& path);
/*! Every file and directory below `root`, relative with backslashes, sorted; directories end
 *  with a backslash. */
std::vector<std::wstring> list_tree(const std::wstring& root);
void remove_tree(const std::wstring& path);
