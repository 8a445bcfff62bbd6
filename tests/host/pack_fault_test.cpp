// Faults of the packer's inputs and output: unreadable files, files that change size while they
// are packed, output paths that are folders or inputs, and a full volume. Each is refused with
// status 1 and a message naming the file; the scratch folder is exactly as before (no output,
// no temporary file, inputs untouched).
//
// Real mechanisms, also as root (as CI runs): the packer runs as the unprivileged user nobody
// (setpriv) where a permission must stop it; a file that grows is procfs' /proc/version (size 0,
// content behind it) and one that shrinks sysfs' uevent_seqnum (size 4096, a few bytes), each
// bind-mounted over an app file; a full volume is a small tmpfs mounted on the output folder.
// The mounts live in a private mount namespace (unshare) that ends with the run.
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct FaultCase {
    const char* label;
    std::function<void(const std::string& scratch)> prepare; // after app/ holds main.dll, data.txt
    std::vector<std::string> mounts;  // shell lines run in the private namespace before the pack
    std::vector<std::string> options; // after "pack @/app --main main.dll"
    bool unprivileged;                // run as nobody
    const char* message;
    const char* left_in_out = ""; // what `ls -A @/out` shows after the run, inside the namespace
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.label;
}

// Every file and folder below `directory`: relative path -> content, "/" for a folder.
std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> items;
    for (const auto& item :
         fs::recursive_directory_iterator(directory, fs::directory_options::skip_permission_denied))
        items[fs::relative(item.path(), directory).string()] =
            item.is_directory() ? "/" : read_file(item.path().string());
    return items;
}

std::string expand(std::string text, const std::string& scratch) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
        text.replace(at, 1, scratch);
    return text;
}

std::string random_bytes(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 2463534242u;
    for (char& byte : bytes)
        byte = char((state ^= state << 13, state ^= state >> 17, state ^= state << 5));
    return bytes;
}

class PackerFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(PackerFaults, AreRefusedNamingTheFileAndLeaveNothing) {
    const InstallTree tree;
    if (!tree.can_pack()) GTEST_SKIP() << "launcher stubs not installed";
    const bool root = ::geteuid() == 0;
    if (!GetParam().mounts.empty() && !root) GTEST_SKIP() << "mounts need root";
    ScratchDirectory scratch_directory;
    const std::string scratch = scratch_directory.path();
    make_app_folder(scratch + "/app", {{"data.txt", "data"}});
    fs::create_directories(scratch + "/out");
    GetParam().prepare(scratch);
    // nobody must reach the packer, the app and the output folder.
    fs::permissions(fs::path(tree.program()).parent_path().parent_path(), fs::perms(0755));
    fs::permissions(scratch, fs::perms(0755));
    fs::permissions(scratch + "/out", fs::perms(0777));
    const std::map<std::string, std::string> before = snapshot(scratch);

    std::string script = "set -e\n";
    for (const std::string& line : GetParam().mounts)
        script += expand(line, scratch) + "\n";
    script += "set +e\n";
    if (GetParam().unprivileged && root)
        script += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    std::vector<std::string> command = {tree.program(), "pack", "@/app", "--main", "main.dll"};
    command.insert(command.end(), GetParam().options.begin(), GetParam().options.end());
    for (const std::string& argument : command)
        script += "'" + expand(argument, scratch) + "' ";
    script += "\nstatus=$?\nls -A '" + scratch + "/out'\nexit $status\n";
    const RunResult result =
        run_program(root ? std::vector<std::string>{"unshare", "--mount", "sh", "-c", script}
                         : std::vector<std::string>{"sh", "-c", script});

    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find(expand(GetParam().message, scratch)), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, GetParam().left_in_out) << "output or temporaries left";
    EXPECT_EQ(snapshot(scratch), before);
}

void unreadable_file(const std::string& scratch) {
    write_file(scratch + "/app/secret.bin", "secret");
    fs::permissions(scratch + "/app/secret.bin", fs::perms::none);
}

void unreadable_folder(const std::string& scratch) {
    write_file(scratch + "/app/locked/inside.txt", "inside");
    fs::permissions(scratch + "/app/locked", fs::perms::none);
}

void empty_files(const std::string& scratch) {
    write_file(scratch + "/app/grows.txt", "");
    write_file(scratch + "/app/shrinks.txt", "");
}

void noise(const std::string& scratch, size_t size) {
    write_file(scratch + "/app/noise.bin", random_bytes(size));
}

const std::vector<std::string> to_out = {"-o", "@/out/app.exe"};

INSTANTIATE_TEST_SUITE_P(
    Table, PackerFaults,
    testing::Values(
        FaultCase{"unreadable_file",
                  unreadable_file,
                  {},
                  to_out,
                  true,
                  "'@/out/app.exe' not written: cannot open '@/app/secret.bin': Permission denied"},
        FaultCase{"unreadable_folder",
                  unreadable_folder,
                  {},
                  to_out,
                  true,
                  "cannot read directory '@/app/locked': Permission denied"},
        FaultCase{"file_grows",
                  empty_files,
                  {"mount --bind /proc/version @/app/grows.txt"},
                  to_out,
                  false,
                  "'@/out/app.exe' not written: '@/app/grows.txt' grew while it was packed"},
        FaultCase{"file_shrinks",
                  empty_files,
                  {"mount --bind /sys/kernel/uevent_seqnum @/app/shrinks.txt"},
                  to_out,
                  false,
                  "'@/app/shrinks.txt' became shorter while it was packed"},
        FaultCase{"output_is_folder",
                  [](const std::string& s) { fs::create_directories(s + "/out/app.exe"); },
                  {},
                  to_out,
                  false,
                  "output '@/out/app.exe' is a directory",
                  "app.exe\n"},
        FaultCase{"output_is_input",
                  [](const std::string&) {},
                  {},
                  {"-o", "@/app/data.txt"},
                  false,
                  "output '@/app/data.txt' is the input file '@/app/data.txt'"},
        FaultCase{"output_is_main_library",
                  [](const std::string&) {},
                  {},
                  {"-o", "@/app/./main.dll"},
                  false,
                  "output '@/app/./main.dll' is the input file '@/app/main.dll'"},
        FaultCase{"output_links_to_input",
                  [](const std::string& s) {
                      fs::create_hard_link(s + "/app/data.txt", s + "/out/app.exe");
                  },
                  {},
                  to_out,
                  false,
                  "output '@/out/app.exe' is the input file '@/app/data.txt'",
                  "app.exe\n"},
        FaultCase{"output_is_icon",
                  [](const std::string& s) {
                      fs::copy_file(std::string(SHARE_SOURCE_DIR) + "/default.ico", s + "/my.ico");
                  },
                  {},
                  {"--icon", "@/my.ico", "-o", "@/my.ico"},
                  false,
                  "output '@/my.ico' is the input file '@/my.ico'"},
        FaultCase{"full_volume_in_payload",
                  [](const std::string& s) { noise(s, 1 << 20); },
                  {"mount -t tmpfs -o size=256k tmpfs @/out"},
                  to_out,
                  false,
                  "'@/out/app.exe' not written: cannot write"},
        FaultCase{"full_volume_in_stub",
                  [](const std::string& s) { noise(s, 1 << 10); },
                  {"mount -t tmpfs -o size=64k tmpfs @/out"},
                  to_out,
                  false,
                  "'@/out/app.exe' not written: cannot write"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

} // namespace
