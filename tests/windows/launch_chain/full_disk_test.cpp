// Unpacking onto a volume without room: the drive named by the first argument is a small
// size-limited volume (small_volume.sh mounts one before this test), too small for
// chain_app's tree. The launcher must end with its own write-failure line, the system's
// code for a full disk, and status 2, and leave nothing on the volume but its own directory.
#include "chain_support.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::wstring drive; // "Q:", from the command line

TEST(FullDisk, UnpackingOntoAFullVolumeEndsWithTheWriteFailure) {
    ASSERT_FALSE(drive.empty()) << "usage: full_disk_test DRIVE";
    const std::wstring root = drive + L"\\";
    ULARGE_INTEGER free_bytes{}, total_bytes{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(root.c_str(), &free_bytes, &total_bytes, nullptr))
        << narrow(drive) << " is no volume: " << GetLastError();
    ASSERT_LT(total_bytes.QuadPart, 1048576u) << "the volume must be smaller than megabyte.bin";
    ASSERT_EQ(list_tree(root), std::vector<std::wstring>{}) << "the volume must start empty";

    const ProcessResult run = launch(beside_this_test(L"chain_app.exe"), {}, root);
    EXPECT_EQ(run.exit_code, 2u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Error, couldn't unpack file to target path. ([Error " +
                                std::to_string(ERROR_DISK_FULL) + "] ",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    // Only the launcher's own directory, which a failed run leaves as it is.
    const std::vector<std::wstring> left = list_tree(root);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front().rfind(L"onefile_", 0), 0u) << narrow(left.front());
    for (const auto& entry : left)
        EXPECT_EQ(entry.rfind(left.front(), 0), 0u) << narrow(entry);
    remove_tree(root + left.front());
}

} // namespace

// Runs after the probe dispatch of test_main: a plain argument names the drive.
static const bool drive_taken = [] {
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int index = 1; index < count; ++index)
        if (arguments[index][0] != L'-') drive = arguments[index];
    return true;
}();
