// The packer's system calls on Linux (system.h).
#include "packer/system.h"

#include "packer/packer_error.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets unique_ptr close a directory stream, including when a push_back throws midway.
struct DirectoryCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

// Fixed copies of the paths, so that the signal handler needs no allocation.
char removable_file[PATH_MAX];
char removable_directory[PATH_MAX];
// Read by the signal handler; it is cleared while the paths are copied, so a signal never acts on
// half-written paths.
volatile sig_atomic_t removal_armed = 0;
const int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the file first, since rmdir only removes an empty directory, then restores the default
// action and raises the signal again so that the process ends as that signal would end it.
void remove_on_signal(int signal_number) {
    if (removal_armed) {
        ::unlink(removable_file);
        ::rmdir(removable_directory);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The copy includes the terminating NUL, so a path must be shorter than PATH_MAX.
void copy_removable(char (&copy)[PATH_MAX], const std::string& path) {
    if (path.size() >= PATH_MAX) fail("path is too long: '" + path + "'");
    std::memcpy(copy, path.c_str(), path.size() + 1);
}

} // namespace

// Reads errno at once, so it must be called before any other call can change it.
void fail_system(const std::string& what) {
    fail(what + ": " + std::strerror(errno));
}

bool is_path_separator(char c) {
    return c == '/';
}

// O_CLOEXEC keeps the descriptor out of the tools that run_tool starts with execv.
NativeFile open_file_for_reading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

NativeFile create_file_for_writing(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool read_file_size(NativeFile file, uint64_t& size) {
    struct stat status {};
    if (::fstat(int(file), &status) != 0) return false;
    size = uint64_t(status.st_size);
    return true;
}

// Retries only on EINTR; a short read is returned to the caller as it is.
int64_t read_file_at(NativeFile file, void* buffer, size_t count, uint64_t offset) {
    while (true) {
        const ssize_t done = ::pread(int(file), buffer, count, off_t(offset));
        if (done >= 0 || errno != EINTR) return done;
    }
}

// Loops over partial writes, advancing the pointer and offset by what pwrite reports, and retries
// on EINTR.
bool write_file_at(NativeFile file, const void* data, size_t count, uint64_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t done = ::pwrite(int(file), bytes, count, off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        bytes += done, offset += uint64_t(done), count -= size_t(done);
    }
    return true;
}

bool close_file(NativeFile file) {
    return ::close(int(file)) == 0;
}

bool read_file_status(const std::string& path, bool follow_links, FileStatus& status) {
    struct stat result {};
    // lstat reports the link itself, so link can be true only when follow_links is false.
    if ((follow_links ? ::stat(path.c_str(), &result) : ::lstat(path.c_str(), &result)) != 0)
        return false;
    status.link = S_ISLNK(result.st_mode);
    status.kind = S_ISREG(result.st_mode)   ? FileKind::regular
                  : S_ISDIR(result.st_mode) ? FileKind::directory
                                            : FileKind::other;
    status.size = uint64_t(result.st_size);
    return true;
}

// realpath allocates the result when given nullptr; unique_ptr releases it with std::free.
std::string canonical_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::vector<std::string> directory_names(const std::string& directory) {
    std::unique_ptr<DIR, DirectoryCloser> stream(::opendir(directory.c_str()));
    if (!stream) fail_system("cannot read directory '" + directory + "'");
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(stream.get())) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

bool read_file_identity(const std::string& path, FileIdentity& identity) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    // stat follows links, so the identity is that of the target.
    identity = {uint64_t(status.st_dev), uint64_t(status.st_ino), S_ISDIR(status.st_mode)};
    return true;
}

void create_directories(const std::string& path) {
    // Starts at index 1 so a leading '/' gives no empty prefix; /a/b/c creates /a, /a/b, then
    // /a/b/c, and a name that already exists (EEXIST) is passed over.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            fail_system("cannot create directory '" + prefix + "'");
        if (slash == std::string::npos) return;
    }
}

bool replace_file(const std::string& from, const std::string& to) {
    // rename replaces to in one step, but fails when the two names are on different file systems.
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path) {
    ::unlink(path.c_str());
}

std::string create_unique_directory(const std::string& prefix) {
    std::string pattern = prefix + "XXXXXX";
    // mkdtemp replaces the six X characters of pattern in place and creates the directory, so
    // pattern is then the new path.
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void remove_directory(const std::string& path) {
    ::rmdir(path.c_str());
}

std::string own_executable_path() {
    char own[PATH_MAX];
    // readlink writes no terminating NUL, so the returned length bounds the string.
    const ssize_t length = ::readlink("/proc/self/exe", own, sizeof own - 1);
    if (length <= 0) fail_system("cannot find the packer's own location");
    return std::string(own, size_t(length));
}

bool standard_error_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void prepare_standard_streams() {}

void set_interrupt_removal(const std::string& file, const std::string& directory) {
    removal_armed = 0;
    copy_removable(removable_file, file);
    copy_removable(removable_directory, directory);
    removal_armed = 1;
    for (const int signal_number : interrupt_signals)
        std::signal(signal_number, remove_on_signal);
}

void clear_interrupt_removal() {
    // Disarming first means a signal that arrives before the default action is restored leaves
    // both paths alone.
    removal_armed = 0;
    for (const int signal_number : interrupt_signals)
        std::signal(signal_number, SIG_DFL);
}

char32_t upper_case(char32_t point) {
    // The locale is created once, on the first call; towupper_l returns a code point with no
    // upper-case form unchanged.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return char32_t(towupper_l(wint_t(point), locale));
}
