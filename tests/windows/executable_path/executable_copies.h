/*! Copies of the running test program in chosen places, and the system's view of paths, for
 *  the tests of executable paths and of parent verification.
 *
 *  copy_own_executable : copies this test program to directory\name (created as needed, deep
 *                        paths included) and returns the copy's path; empty on failure.
 *  short_path_of       : the system's short (8.3) form of an existing path; the path itself
 *                        when the system gives none.
 *  make_deep_directory : creates below `root` a chain of directories whose path is longer
 *                        than `minimum_length` units and returns that path.
 *  running_under_wine  : true under Wine, whose process start cannot reach deep paths.
 *  start_waiting_copy  : starts `executable` running the probe "wait", which only sleeps;
 *                        the returned process is ended and closed by its destructor.
 */
#pragma once

#include <windows.h>

#include <string>

std::wstring copy_own_executable(const std::wstring& directory, const std::wstring& name);
std::wstring short_path_of(const std::wstring& path);
std::wstring make_deep_directory(const std::wstring& root, size_t minimum_length);
std::wstring directory_of(const std::wstring& path);
std::wstring file_name_of(const std::wstring& path);
bool running_under_wine();

class WaitingProcess {
  public:
    explicit WaitingProcess(const std::wstring& executable);
    ~WaitingProcess();
    WaitingProcess(const WaitingProcess&) = delete;
    WaitingProcess& operator=(const WaitingProcess&) = delete;
    bool started() const { return process_.hProcess != nullptr; }
    DWORD id() const { return process_.dwProcessId; }
    /*! True once the process's executable path can be read by another process. */
    bool wait_until_readable() const;

  private:
    PROCESS_INFORMATION process_{};
};
