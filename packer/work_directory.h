/*! The temporary directory a pack builds in, beside the output file, and the final rename.
 *
 *  WorkDirectory creates "<output's directory>/.velkor-onefile-XXXXXX". The exe is written in
 *  it under a fixed name (exe_path), so no temporary name can reach the exe.
 *  The destructor removes the exe and the directory; so does SIGINT, SIGTERM or SIGHUP (on
 *  Windows Ctrl+C, Ctrl+Break or the console closing) while the directory exists (the handler
 *  then ends the process as the interrupt would; system.h's set_interrupt_removal).
 *  publish() renames the written exe onto the output path, in one step, on the same file
 *  system: the output either keeps its old content or gets the whole new exe.
 */
#pragma once

#include <string>

class WorkDirectory {
  public:
    explicit WorkDirectory(const std::string& output_path);
    ~WorkDirectory();
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;

    const std::string& path() const { return path_; }
    /*! Where the exe is written until publish() moves it onto the output. */
    std::string exe_path() const { return path_ + "/packed.exe"; }
    void publish(const std::string& output_path);

  private:
    std::string path_;
};
