/*
 * Test helpers that lay out files in throwaway directories and run programs as separate processes,
 * capturing their output in files. A ScratchDirectory owns a fresh directory under the system temp
 * path for as long as it lives. run_program uses one to hold the child's stdout and stderr, and
 * InstallTree uses one as the root of a copied install of the packer. The build macros
 * FIXTURE_DIR, PACKER_PROGRAM, SHARE_SOURCE_DIR and LAUNCHER_STUB_DIR give the places the pieces
 * are copied from.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "velkor-packer-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why pattern must be a mutable
    // string. If the directory cannot be created, the whole test program aborts.
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // The error_code overload keeps the destructor from throwing when the removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    // ASSERT_TRUE in a void function only returns from write_file. The calling test goes on unless
    // it checks for a fatal failure itself.
    ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const std::string& path) {
    // A missing or unreadable file yields "" rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::map<std::string, std::string> files_below(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(directory))
        if (item.is_regular_file())
            files[fs::relative(item.path(), directory).string()] = read_file(item.path().string());
    return files;
}

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory))
        names.push_back(item.path().filename().string());
    return names;
}

RunResult run_program(const std::vector<std::string>& arguments) {
    ScratchDirectory streams;
    const std::string out_path = streams / "out", err_path = streams / "err";
    const pid_t child = ::fork();
    if (child == 0) {
        // stdin reads /dev/null, so a program that waits for input sees end of file at once.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives status -1. The scratch directory with both files is removed
    // only as this function returns, after both files have been read.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out_path), read_file(err_path)};
}

std::string fixture(const std::string& name) {
    const std::string path = std::string(FIXTURE_DIR) + "/" + name;
    // Returns "" when the fixture was not built, so callers test for emptiness to decide whether
    // to skip.
    return fs::exists(path) ? path : "";
}

InstallTree::InstallTree() {
    fs::create_directories(root_ / "bin");
    fs::copy_file(PACKER_PROGRAM, root_ / "bin/velkor-onefile");
    fs::create_directories(root_ / "share/velkor-onefile");
    for (const char* name : {"app.manifest", "default.ico"})
        fs::copy_file(std::string(SHARE_SOURCE_DIR) + "/" + name,
                      root_ / ("share/velkor-onefile/" + std::string(name)));
    const std::string stubs = LAUNCHER_STUB_DIR;
    // Packing needs both launcher stubs, a packer path and the main_library.dll fixture. Without
    // all of them lib/ is left out and can_pack_ stays false.
    can_pack_ = fs::exists(stubs + "/velkor-stub-windows.exe") &&
                fs::exists(stubs + "/velkor-stub-console.exe") &&
                !fs::path(PACKER_PROGRAM).empty() && !fixture("main_library.dll").empty();
    if (can_pack_) {
        fs::create_directories(root_ / "lib/velkor-onefile");
        for (const char* name : {"velkor-stub-windows.exe", "velkor-stub-console.exe"})
            fs::copy_file(stubs + "/" + name, root_ / ("lib/velkor-onefile/" + std::string(name)));
    }
}

RunResult InstallTree::run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {root_ / "bin/velkor-onefile"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command);
}

void make_app_folder(const std::string& directory,
                     const std::map<std::string, std::string>& files) {
    fs::create_directories(directory);
    // Every app folder starts with main.dll copied from the fixture. An entry named main.dll in
    // files replaces it, because the entries are written afterwards.
    write_file(directory + "/main.dll", read_file(fixture("main_library.dll")));
    for (const auto& [name, content] : files)
        write_file(directory + "/" + name, content);
}

void expect_problem(const std::string& problem, const char* fragment) {
    // An empty fragment means the checker must have found no problem at all.
    if (*fragment == '\0')
        EXPECT_EQ(problem, "");
    else
        EXPECT_NE(problem.find(fragment), std::string::npos) << problem;
}
