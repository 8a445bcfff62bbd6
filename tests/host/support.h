/*! Helpers for the packer tests: scratch folders, files, and runs of the packer program
 *  from an install tree that the test lays out itself (bin/, lib/, share/ as installed).
 */
#pragma once

#include <map>
#include <string>
#include <vector>

class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  private:
    std::string path_;
};

/*! Writes `content` to `path`, creating its directories. */
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
/*! Every regular file below `directory`: relative path with '/' -> content. */
std::map<std::string, std::string> files_below(const std::string& directory);
/*! Names of every entry directly in `directory`, hidden ones included. */
std::vector<std::string> names_in(const std::string& directory);

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
/*! Runs a program found on PATH or by path, with stdin empty, collecting its output. */
RunResult run_program(const std::vector<std::string>& arguments);

/*! Path of a Windows fixture built by the test build; "" when the mingw compiler is absent. */
std::string fixture(const std::string& name);

/*! A copied install tree of the packer. Its lib/ is filled only when the launcher stubs
 *  exist, so tests that pack skip themselves otherwise. */
class InstallTree {
  public:
    InstallTree();
    bool can_pack() const { return can_pack_; }
    RunResult run(const std::vector<std::string>& arguments) const;
    std::string program() const { return root_ / "bin/velkor-onefile"; }

  private:
    ScratchDirectory root_;
    bool can_pack_ = false;
};

/*! Checks a checker's answer: "" when `fragment` is empty, else a text holding `fragment`. */
void expect_problem(const std::string& problem, const char* fragment);

/*! A fresh application folder: main.dll (the good fixture) and the given files. */
void make_app_folder(const std::string& directory, const std::map<std::string, std::string>& files);
