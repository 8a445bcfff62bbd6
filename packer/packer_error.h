/*! Failures of the packer. Every failure is final for the command that meets it.
 *
 *  PackerError carries the message (one line, naming the file and the problem) and the exit
 *  status: usage_status for a malformed command line, failure_status for everything else.
 *  The commands throw it; main() prints "velkor-onefile: <message>" to stderr and exits
 *  with the status. Temporary files are removed by their owners' destructors on the way.
 */
#pragma once

#include <stdexcept>
#include <string>

inline constexpr int usage_status = 2;
inline constexpr int failure_status = 1;

class PackerError : public std::runtime_error {
  public:
    PackerError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

[[noreturn]] inline void fail(const std::string& message) {
    throw PackerError(failure_status, message);
}

[[noreturn]] inline void fail_usage(const std::string& message) {
    throw PackerError(usage_status, message);
}

/*! "<what>: <strerror(errno)>", read from errno at the moment of the call. */
[[noreturn]] void fail_system(const std::string& what);
