/*! The packer's calls into the operating system, one implementation per system:
 *  system_posix.cpp (Linux) and system_windows.cpp (Windows). Everything else in packer/ is
 *  the same source on both.
 *
 *  Paths are UTF-8 std::string on both sides; the Windows side converts them to UTF-16 at the
 *  call and takes both '\' and '/' as separators. Functions that return bool or no_file leave
 *  the reason where fail_system (packer_error.h) reads it, so that the caller names the file;
 *  the others throw PackerError themselves.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/*! The separator the packer puts between a directory and a name it found in it. */
#ifdef _WIN32
inline constexpr char path_separator = '\\';
#else
inline constexpr char path_separator = '/';
#endif

/*! @return : whether `c` separates path components on this system ('/' everywhere, and '\'
 *  on Windows too). */
bool is_path_separator(char c);

// ---- Open files ----

/*! An open file: a descriptor on Linux, a HANDLE on Windows. */
using NativeFile = intptr_t;
inline constexpr NativeFile no_file = -1;

/*! Opens for reading, shared with other readers and writers. @return : no_file on failure. */
NativeFile open_file_for_reading(const std::string& path);
/*! Creates or truncates for writing. @return : no_file on failure. */
NativeFile create_file_for_writing(const std::string& path);
/*! @return : false on failure. */
bool read_file_size(NativeFile file, uint64_t& size);
/*! Reads up to `count` bytes at `offset`. @return : the bytes read, 0 at the end, -1 on failure. */
int64_t read_file_at(NativeFile file, void* buffer, size_t count, uint64_t offset);
/*! Writes all `count` bytes at `offset`. @return : false on failure. */
bool write_file_at(NativeFile file, const void* data, size_t count, uint64_t offset);
/*! @return : false when closing reports a failure (a delayed write error). */
bool close_file(NativeFile file);

// ---- Names in the file system ----

enum class FileKind { regular, directory, other };

struct FileStatus {
    FileKind kind = FileKind::other;
    bool link = false;  // a symbolic link (on Windows also a junction), when not followed
    uint64_t size = 0;  // of a regular file
};

/*! The status of `path`, or of the link itself when `follow_links` is false.
 *  @return : false when it cannot be read (a dangling link, when followed). */
bool read_file_status(const std::string& path, bool follow_links, FileStatus& status);

/*! The absolute path with every link resolved, in the system's own spelling.
 *  @return : empty when the path does not lead to an existing file or directory. */
std::string canonical_path(const std::string& path);

/*! The names in `directory`, without "." and "..", in the order the system lists them.
 *  Throws PackerError naming the directory when it cannot be read, and, on Windows, a name
 *  that is not valid UTF-16. */
std::vector<std::string> directory_names(const std::string& directory);

/*! What tells two names of one file apart from two files: device and inode on Linux, volume
 *  serial number and file index on Windows. */
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool directory = false;
};

/*! @return : false when `path` cannot be opened or queried (for example, it does not exist). */
bool read_file_identity(const std::string& path, FileIdentity& identity);

/*! Creates `path` and its missing ancestors. Throws PackerError naming the first directory
 *  that cannot be created. */
void create_directories(const std::string& path);

/*! Renames `from` onto `to` in one step, replacing a file `to` that exists.
 *  @return : false on failure; `to` then keeps its old content. */
bool replace_file(const std::string& from, const std::string& to);

/*! Removes a file when it is there; failures are ignored (clean-up). */
void remove_file(const std::string& path);

/*! Creates a new directory named `prefix` followed by six characters.
 *  @return : its path, or "" on failure. */
std::string create_unique_directory(const std::string& prefix);
/*! Removes an empty directory when it is there; failures are ignored (clean-up). */
void remove_directory(const std::string& path);

// ---- The process ----

/*! The full path of the running packer. Throws PackerError when the system cannot tell. */
std::string own_executable_path();

/*! Whether standard error is a terminal that understands the progress line's escapes
 *  (on Windows: a console, switched to processing them). */
bool standard_error_is_terminal();

/*! Prepares standard output and error for UTF-8 text with '\n' line ends: on Windows both
 *  streams are switched to binary mode (the bytes are those of the Linux packer), and a
 *  console is switched to the UTF-8 code page until the process exits. Nothing on Linux. */
void prepare_standard_streams();

/*! Until clear_interrupt_removal, an interrupt (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl+C,
 *  Ctrl+Break or the console closing) removes `file`, then `directory`, before the process
 *  ends as the interrupt would end it. The paths are copied into fixed buffers here, so that
 *  the handler allocates nothing. Throws PackerError for a path too long to copy.
 *  On Windows the handler runs on a thread of its own while the pack goes on: it makes every
 *  later write_file_at and replace_file fail (ERROR_OPERATION_ABORTED) and closes the file
 *  last created for writing before it removes the paths, since an open file would keep its
 *  folder from going; the process then ends with STATUS_CONTROL_C_EXIT. */
void set_interrupt_removal(const std::string& file, const std::string& directory);
/*! Called after the clean-up of the paths, which an interrupt then no longer touches. */
void clear_interrupt_removal();

// ---- Text ----

/*! The upper-case form of one code point: the C library's simple mapping in the C.UTF-8 locale
 *  on Linux, the system's invariant-locale mapping on Windows (the one closest to how its file
 *  systems compare names). */
char32_t upper_case(char32_t point);
