/*
 * Runs an external build tool: find_on_path resolves its name through PATH, and run_tool forks,
 * runs it in the given directory, waits, and turns a missing program, a nonzero status or a signal
 * into PackerError.
 */
#include "packer/subprocess.h"

#include "packer/packer_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        // An empty PATH entry, including one left by a trailing colon, stands for the current
        // directory, which is why the loop also runs when start equals the size.
        const std::string directory = end > start ? directories.substr(start, end - start) : ".";
        const std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

void run_tool(const std::vector<std::string>& arguments, const std::string& directory) {
    const std::string program = find_on_path(arguments.at(0));
    if (program.empty()) fail("'" + arguments[0] + "' not found on PATH (install mingw-w64)");
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) fail_system("cannot start '" + program + "'");
    if (child == 0) {
        // SOURCE_DATE_EPOCH is set to 0 only in the child. On failure the child calls only _exit,
        // running none of the parent's exit handlers, and the 127 surfaces as a failure with
        // status 127.
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
        ::setenv("SOURCE_DATE_EPOCH", "0", 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) fail_system("cannot wait for '" + program + "'");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("'" + arguments[0] + "' failed" +
             (WIFEXITED(status) ? " with status " + std::to_string(WEXITSTATUS(status))
                                : std::string(" (killed by a signal)")));
}
