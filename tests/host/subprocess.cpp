/*
 * Finds a program by searching PATH the way a shell does, then runs it in a forked child and waits
 * for it. Any failure to start, to wait or to exit with 0 becomes an error through fail_system or
 * fail. run_tool resolves arguments[0] before anything else, so a missing tool is reported before
 * any fork. start_tool returns the child's id, which wait_for_tool then reaps.
 */
#include "subprocess.h"

#include "packer/packer_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string find_on_path(const std::string& name) {
    // A name holding a slash skips the search and is only checked for execute permission, so
    // "./windres" comes back either as given or as "".
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    // When PATH is unset, the search falls back to /usr/bin and /bin.
    std::string directories = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The loop runs while start <= size, so a trailing colon still yields one last, empty entry.
    // For "/a:" it checks "/a" and then "."; start then becomes 4, which ends the loop.
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        // An empty entry, from "::" or from a leading or trailing colon, stands for the current
        // directory.
        const std::string directory = end > start ? directories.substr(start, end - start) : ".";
        const std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

namespace {

pid_t start_tool(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& directory) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) fail_system("cannot start '" + program + "'");
    if (child == 0) {
        // After a failure the child calls only _exit, so the parent's stdio buffers and
        // destructors never run twice. Status 127 marks a child that could not change directory or
        // exec, and wait_for_tool reports it as a status.
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
        ::setenv("SOURCE_DATE_EPOCH", "0", 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

void wait_for_tool(pid_t child, const std::string& program, const std::string& name) {
    int status = 0;
    // waitpid is retried when a signal interrupts it, and any other error throws.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) fail_system("cannot wait for '" + program + "'");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("'" + name + "' failed" +
             (WIFEXITED(status) ? " with status " + std::to_string(WEXITSTATUS(status))
                                : std::string(" (killed by a signal)")));
}

std::string program_on_path(const std::string& name) {
    const std::string program = find_on_path(name);
    if (program.empty()) fail("'" + name + "' not found on PATH (install mingw-w64)");
    return program;
}

} // namespace

void run_tool(const std::vector<std::string>& arguments, const std::string& directory) {
    // at(0) throws std::out_of_range on an empty argument list. The resolved path is what gets
    // executed, while the child's argv[0] stays the bare name.
    const std::string program = program_on_path(arguments.at(0));
    wait_for_tool(start_tool(program, arguments, directory), program, arguments[0]);
}
