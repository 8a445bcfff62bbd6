/*! The temporary directory a pack builds in, beside the output file, and the final rename.
 *
 *  WorkDirectory creates "<output's directory>/.velkor-onefile-XXXXXX". The exe is written in
 *  it under the fixed name below, so no temporary name can reach the exe.
 *  The destructor removes them and the directory; so does SIGINT, SIGTERM or SIGHUP (on
 *  Windows Ctrl+C, Ctrl+Break or the console closing) while the directory exists (the handler
 *  then ends the process as the interrupt would; system.h's set_interrupt_removal).
 *  publish() renames the written exe onto the output path, in one step, on the same file
 *  system: the output either keeps its old content or gets the whole new exe.
 */
#pragma once

#include <string>

inline constexpr const char* work_file_names[] = {"packed.exe"};

class WorkDirectory {
  public:
    explicit WorkDirectory(const std::string& output_path);
    ~WorkDirectory();
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;

    const std::string& path() const { return path_; }
    /*! Path of one of work_file_names in the directory. */
    std::string file(const char* name) const { return path_ + "/" + name; }
    void publish(const std::string& output_path);

  private:
    std::string path_;
};
