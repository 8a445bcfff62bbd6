// The cache mode under Wine: packed applications started as real processes. The first start
// unpacks into <template>\<identity> through a staging directory; later starts find it
// complete and run reporter.dll in their own process.
#include "chain_support.h"
#include "support/process_run.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <map>
#include <thread>

namespace {

// The set of characters a cache directory name may use; is_cache_directory_below requires every
// one of its 32 characters to come from it, so uppercase hexadecimal is rejected.
constexpr const char* hex_digits = "0123456789abcdef";

/*! The reporter's file lines without the last field (written before or during the process),
 *  sorted: the modes differ only in when the files were written. */
std::vector<std::string> file_contents(const Report& report) {
    // Each reporter line is cut at its last '|', which drops the final field; a line with no '|'
    // makes rfind return npos and is kept whole. Sorting makes the comparison independent of
    // listing order.
    std::vector<std::string> files;
    for (const std::string& line : report.files)
        files.push_back(line.substr(0, line.rfind('|')));
    std::sort(files.begin(), files.end());
    return files;
}

// The lines the reporter should print for the fixture files, cut and sorted exactly like
// file_contents, so the two vectors can be compared directly.
std::vector<std::string> expected_tree_contents() {
    std::vector<std::string> files;
    for (const FixtureFile& file : fixture_files) {
        const std::string line = expected_file_line(file);
        files.push_back(line.substr(0, line.rfind('|')));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Builds the reporter's line for arbitrary bytes: name, byte count and a 64-bit FNV-1a hash as 16
// hexadecimal digits. The constants are the standard 64-bit FNV offset basis and prime. Each byte
// goes through unsigned char, so bytes above 0x7f are not sign-extended into the XOR.
std::string fnv_line(const std::string& name, const std::string& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (const char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    // snprintf truncates a line that would exceed 511 characters rather than overflowing the
    // buffer.
    char line[512];
    snprintf(line, sizeof line, "%s|%zu|%016llx", name.c_str(), bytes.size(),
             (unsigned long long)hash);
    return line;
}

/*! The reporter's line for `size` zero bytes: FNV-1a of a zero byte only multiplies, so the
 *  hash is the offset basis times the prime to the power `size`. */
std::string zeros_line(const std::string& name, uint64_t size) {
    // Raises the prime to the power `size` by repeated squaring, wrapping modulo 2^64 just as the
    // byte loop would. For size 5 (binary 101): bit 0 multiplies by p, factor becomes p^2 then
    // p^4, and bit 2 multiplies by p^4, giving basis * p^5. With size 0 the loop never runs and
    // the hash stays the basis.
    uint64_t hash = 1469598103934665603ull, factor = 1099511628211ull;
    for (uint64_t exponent = size; exponent > 0; exponent >>= 1, factor *= factor)
        if (exponent & 1) hash *= factor;
    char line[512];
    snprintf(line, sizeof line, "%s|%llu|%016llx", name.c_str(), (unsigned long long)size,
             (unsigned long long)hash);
    return line;
}

// 256 << 20 is 268435456 bytes. Its line is computed by zeros_line in logarithmic time rather than
// by hashing every byte.
constexpr uint64_t big_size = 256ull << 20;

/*! Whether `directory` is <parent>\<32 lowercase hexadecimal digits>. */
bool is_cache_directory_below(const std::string& directory, const std::string& parent) {
    // rfind(prefix, 0) == 0 is a starts-with test. Including the backslash rejects siblings such
    // as <parent>x\... that share the parent's text.
    if (directory.rfind(parent + "\\", 0) != 0) return false;
    // Whatever follows the parent's backslash must be a single name of exactly 32 characters. A
    // deeper path is longer, so it fails the size check.
    const std::string name = directory.substr(parent.size() + 1);
    return name.size() == 32 && all_of_class(name, hex_digits);
}

/*! Last-write time of every file below `root`, by relative name. */
std::map<std::wstring, ULONGLONG> write_times(const std::wstring& root) {
    std::map<std::wstring, ULONGLONG> times;
    for (const std::wstring& name : list_tree(root)) {
        // list_tree marks directories with a trailing backslash; only files carry write times
        // worth comparing.
        if (name.back() == L'\\') continue;
        // Zero-initialised, so a file whose attributes cannot be read gets time 0 rather than
        // garbage.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW((root + L"\\" + name).c_str(), GetFileExInfoStandard, &data);
        // The two FILETIME halves are joined into one 64-bit value, so map equality compares full
        // timestamps.
        times[name] = ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32 |
                      data.ftLastWriteTime.dwLowDateTime;
    }
    return times;
}

/*! The names directly below `directory`, sorted. */
std::vector<std::wstring> children(const std::wstring& directory) {
    std::vector<std::wstring> names;
    for (const std::wstring& name : list_tree(directory)) {
        // A direct child is either "name" with no backslash (a file) or "name\" with the only
        // backslash last (a directory). For "a\b.txt" the backslash is at index 1, neither npos
        // nor last, so deeper entries are skipped.
        const size_t backslash = name.find(L'\\');
        if (backslash == name.size() - 1) names.push_back(name.substr(0, backslash));
        if (backslash == std::wstring::npos) names.push_back(name);
    }
    return names;
}

// Each chain case runs once through the default-mode program and once through the cached one, each
// with its own scratch temp directory, and their reports must agree except where the cache mode is
// meant to differ.
TEST(CacheMode, TheApplicationSeesWhatItSeesInTheDefaultMode) {
    const std::wstring exe_default = beside_this_test(L"chain_app.exe");
    const std::wstring exe_cached = beside_this_test(L"cached_chain_app.exe");
    for (const auto& c : chain_cases) {
        ScratchDirectory temp_default, temp_cached;
        const ProcessResult plain =
            launch(exe_default, c.arguments, temp_default.path(), {}, L"typed-name");
        const ProcessResult cached =
            launch(exe_cached, c.arguments, temp_cached.path(), {}, L"typed-name");
        EXPECT_EQ(plain.exit_code, c.status) << c.what << plain.err;
        EXPECT_EQ(cached.exit_code, c.status) << c.what << cached.err;
        // The cached start must print nothing to stderr, even for cases with a nonzero status.
        EXPECT_EQ(cached.err, "") << c.what;
        const Report plain_report = parse_report(plain.out);
        const Report cached_report = parse_report(cached.out);

        // The same arguments after argument 0, which is each exe's own full path.
        ASSERT_FALSE(cached_report.arguments.empty()) << c.what << cached.out;
        EXPECT_EQ(cached_report.arguments[0], narrow(exe_cached)) << c.what;
        EXPECT_EQ(plain_report.arguments[0], narrow(exe_default)) << c.what;
        EXPECT_EQ(std::vector<std::string>(cached_report.arguments.begin() + 1,
                                           cached_report.arguments.end()),
                  std::vector<std::string>(plain_report.arguments.begin() + 1,
                                           plain_report.arguments.end()))
            << c.what;
        for (const char* name : {"VELKOR_ONEFILE_DIRECTORY", "VELKOR_ORIGINAL_ARGV0"})
            EXPECT_EQ(cached_report.variable(name), plain_report.variable(name)) << name;
        // The same files, byte for byte; the directory aside, which the cache keeps.
        EXPECT_EQ(file_contents(cached_report), file_contents(plain_report)) << c.what;
        // The reporter's library and module paths must be equal. The library must still exist
        // after the process has ended, because the cache directory is kept.
        EXPECT_EQ(cached_report.library, cached_report.module);
        EXPECT_TRUE(is_cache_directory_below(cached_report.directory(),
                                             narrow(temp_cached / L"velkor_cache")))
            << cached_report.directory();
        EXPECT_TRUE(path_exists(widen(cached_report.library)));
        // One process: the application runs in the process that was started.
        EXPECT_EQ(cached_report.variable("VELKOR_ONEFILE_PARENT"),
                  std::to_string(cached_report.own_pid));
    }
}

// Runs the cached program twice in one temp directory: the cold start unpacks, and the warm start
// must reuse the result without writing anything.
TEST(CacheMode, ASecondStartFindsTheCacheCompleteAndLeavesItAsItIs) {
    ScratchDirectory temp;
    const std::wstring exe = beside_this_test(L"cached_chain_app.exe");
    const ProcessResult cold = launch(exe, {L"status=3"}, temp.path());
    ASSERT_EQ(cold.exit_code, 3u) << cold.err;
    const Report cold_report = parse_report(cold.out);
    ASSERT_FALSE(cold_report.files.empty()) << "the application saw no files: " << cold.out;
    const std::wstring cache = widen(cold_report.directory());
    // Every file seen by the cold start must be tagged during-child, meaning this start unpacked
    // it.
    for (const std::string& line : cold_report.files)
        EXPECT_NE(line.find("|during-child"), std::string::npos)
            << "unpacked by this start: " << line;
    const std::map<std::wstring, ULONGLONG> times_before = write_times(cache);
    // Snapshots both the cache's file times and the whole velkor_cache listing, so that any
    // staging directory the warm start leaves behind changes the listing.
    const std::vector<std::wstring> tree_before = list_tree(temp / L"velkor_cache");

    const ProcessResult warm = launch(exe, {L"status=4"}, temp.path());
    ASSERT_EQ(warm.exit_code, 4u) << warm.err;
    const Report warm_report = parse_report(warm.out);
    EXPECT_EQ(warm_report.directory(), cold_report.directory());
    // Nothing was written: every file is older than the warm start and keeps its time, and
    // no staging directory appeared.
    for (const std::string& line : warm_report.files)
        EXPECT_NE(line.find("|before-child"), std::string::npos) << line;
    EXPECT_EQ(write_times(cache), times_before);
    EXPECT_EQ(list_tree(temp / L"velkor_cache"), tree_before);
    EXPECT_EQ(file_contents(warm_report), file_contents(cold_report));
}

// Ten cold starts race on one empty cache. Each gets its own status, 40 to 49, so every exit code
// can be traced back to its run.
TEST(CacheMode, TenFirstStartsAtOnceLeaveOneCacheDirectory) {
    ScratchDirectory temp;
    const std::wstring exe = beside_this_test(L"cached_chain_app.exe");
    ProcessResult runs[10];
    std::vector<std::thread> threads;
    for (int index = 0; index < 10; ++index)
        threads.emplace_back([&, index] {
            // Each thread writes only its own element of runs. The joins below complete before any
            // element is read.
            runs[index] = launch(exe, {L"status=" + std::to_wstring(40 + index)}, temp.path());
        });
    for (auto& thread : threads)
        thread.join();

    std::vector<std::string> directories;
    for (int index = 0; index < 10; ++index) {
        EXPECT_EQ(runs[index].exit_code, DWORD(40 + index)) << runs[index].err;
        const Report report = parse_report(runs[index].out);
        std::vector<std::string> files = file_contents(report);
        // reporter.dll lines are removed before comparing with the fixture file list.
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const std::string& line) {
                                       return line.rfind("reporter.dll|", 0) == 0;
                                   }),
                    files.end());
        EXPECT_EQ(files, expected_tree_contents()) << index;
        directories.push_back(report.directory());
    }
    // All ten reports must name the same directory, and only that one directory may remain below
    // velkor_cache, so no staging directory from a losing start survives.
    EXPECT_EQ(std::count(directories.begin(), directories.end(), directories.front()), 10);
    const std::vector<std::wstring> left = children(temp / L"velkor_cache");
    ASSERT_EQ(left.size(), 1u) << narrow(left.empty() ? L"" : left.back());
    EXPECT_EQ(narrow(temp / L"velkor_cache\\" + left.front()), directories.front());
}

/*! The staging directory below `parent` that holds a file `name`, or "". */
std::wstring staging_directory_holding(const std::wstring& parent, const std::wstring& name) {
    // Returns the first child whose name contains ".staging-" and which holds `name`.
    for (const std::wstring& child : children(parent))
        if (child.find(L".staging-") != std::wstring::npos &&
            path_exists(parent + L"\\" + child + L"\\" + name))
            return child;
    return L"";
}

// Kills a cold start in the middle of unpacking, then checks that the abandoned staging directory
// never becomes the cache and that the next start unpacks completely and removes it.
TEST(CacheMode, AStartKilledWhileUnpackingLeavesNoCacheAndTheNextStartClearsItsStaging) {
    ScratchDirectory temp;
    const std::wstring exe = beside_this_test(L"cached_large_app.exe");
    const std::wstring parent = temp / L"velkor_cache";
    const ChildTempFolder child_temp(temp.path());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The process is started directly rather than through launch, so that it can be terminated
    // while it runs.
    std::wstring line = quote_for_test(exe);
    ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    // Ended while it writes the large file: once that file exists, well before it is complete.
    std::wstring staging;
    // Polls about once a millisecond for up to 60000 rounds until big.bin appears in a staging
    // directory.
    for (int poll = 0; poll < 60000 && staging.empty(); ++poll) {
        staging = staging_directory_holding(parent, L"big.bin");
        if (staging.empty()) Sleep(1);
    }
    // Exit code 99 tells a kill apart from the program's own exit; killed_status is checked
    // against it below.
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD killed_status = 0;
    GetExitCodeProcess(process.hProcess, &killed_status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_FALSE(staging.empty()) << "the staging directory never held big.bin";
    ASSERT_EQ(killed_status, 99u) << "the start ended before it was killed";
    // No directory under the cache directory's name, only the abandoned staging directory.
    EXPECT_EQ(children(parent), std::vector<std::wstring>{staging});

    const ProcessResult next = launch(exe, {L"status=5"}, temp.path());
    EXPECT_EQ(next.exit_code, 5u) << next.err;
    const Report report = parse_report(next.out);
    // The next start must report big.bin at its full 256 MiB of zeros and tagged during-child, so
    // it unpacked the file again rather than adopting the partial copy.
    EXPECT_NE(std::find(report.files.begin(), report.files.end(),
                        zeros_line("big.bin", big_size) + "|during-child"),
              report.files.end())
        << "big.bin complete";
    const std::vector<std::wstring> left = children(parent);
    // Exactly one directory, shaped like a cache name, remains: the abandoned staging directory is
    // gone.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(is_cache_directory_below(narrow(parent + L"\\" + left.front()), narrow(parent)));
}

/*! "<pid>-<creation time>" of this test process, as a staging directory names its writer. */
std::wstring own_staging_suffix() {
    // The creation time is joined into one 64-bit number the same way write_times does, giving
    // "<pid>-<time>".
    FILETIME created{}, unused{};
    GetProcessTimes(GetCurrentProcess(), &created, &unused, &unused, &unused);
    return std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(ULONGLONG(created.dwHighDateTime) << 32 | created.dwLowDateTime);
}

// Staging directories are created beside a removed cache, so that the next start unpacks again and
// clears out abandoned writers.
TEST(CacheMode, AStartThatUnpacksRemovesAbandonedStagingDirectoriesOnly) {
    ScratchDirectory temp;
    const std::wstring exe = beside_this_test(L"cached_chain_app.exe");
    const ProcessResult first = launch(exe, {}, temp.path());
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    const std::wstring cache = widen(parse_report(first.out).directory());
    // Without the cache directory, the next start must unpack, and cleanup is tested on that path.
    remove_tree(cache); // the next start is a first start again

    const struct {
        std::wstring suffix;
        bool kept;
    } stagings[] = {
        {own_staging_suffix(), true}, // a writer that still runs: this test
        {std::to_wstring(GetCurrentProcessId()) + L"-1", false}, // its id, another start time
        {L"4294967292-1", false},                                // a process that does not exist
    };
    // Each staging directory gets a file, so that removal must delete a non-empty tree.
    for (const auto& staging : stagings) {
        const std::wstring directory = cache + L".staging-" + staging.suffix;
        ASSERT_TRUE(make_directories(directory));
        ASSERT_TRUE(write_file(directory + L"\\part.bin", "part"));
    }

    const ProcessResult next = launch(exe, {L"status=12"}, temp.path());
    EXPECT_EQ(next.exit_code, 12u) << next.err;
    // The suffix naming this still-running test process must survive. The same pid with start time
    // 1, and a pid given as not existing, must both be removed.
    for (const auto& staging : stagings)
        EXPECT_EQ(path_exists(cache + L".staging-" + staging.suffix), staging.kept)
            << narrow(staging.suffix);
    EXPECT_TRUE(path_exists(cache));
}

// Damages two cached files, one deleted and one truncated, and expects the next start to rewrite
// only those two.
TEST(CacheMode, DeletedAndTruncatedFilesAreRepairedAtTheNextStart) {
    ScratchDirectory temp;
    const std::wstring exe = beside_this_test(L"cached_chain_app.exe");
    const ProcessResult cold = launch(exe, {}, temp.path());
    ASSERT_EQ(cold.exit_code, 0u) << cold.err;
    const std::wstring cache = widen(parse_report(cold.out).directory());
    const std::map<std::wstring, ULONGLONG> times_before = write_times(cache);
    ASSERT_TRUE(DeleteFileW((cache + L"\\nested\\side.bin").c_str()));
    // Replaces megabyte.bin with 9 bytes; cut_time records this write so a later rewrite shows as
    // a new time.
    ASSERT_TRUE(write_file(cache + L"\\megabyte.bin", "cut short"));
    const ULONGLONG cut_time = write_times(cache).at(L"megabyte.bin");

    const ProcessResult repaired = launch(exe, {L"status=6"}, temp.path());
    EXPECT_EQ(repaired.exit_code, 6u) << repaired.err;
    const Report report = parse_report(repaired.out);
    std::vector<std::string> files = file_contents(report);
    files.erase(
        std::remove_if(files.begin(), files.end(),
                       [](const std::string& line) { return line.rfind("reporter.dll|", 0) == 0; }),
        files.end());
    EXPECT_EQ(files, expected_tree_contents());
    // Only the two damaged files were written again; no staging directory is left.
    std::map<std::wstring, ULONGLONG> times_after = write_times(cache);
    EXPECT_NE(times_after.at(L"megabyte.bin"), cut_time);
    times_after.erase(L"megabyte.bin");
    times_after.erase(L"nested\\side.bin");
    std::map<std::wstring, ULONGLONG> untouched = times_before;
    untouched.erase(L"megabyte.bin");
    untouched.erase(L"nested\\side.bin");
    EXPECT_EQ(times_after, untouched);
    EXPECT_EQ(children(temp / L"velkor_cache").size(), 1u);
}

// Alternates two builds over three rounds in one temp directory. Each build must keep returning to
// the same cache directory, the two directories must differ, and exactly two must exist at the
// end.
TEST(CacheMode, TwoBuildsOfOneVersionKeepACacheEach) {
    ScratchDirectory temp;
    const struct {
        const wchar_t* exe;
        const char* data;
    } builds[] = {{L"cached_build_one.exe", "contents of build one\n"},
                  {L"cached_build_two.exe", "contents of build two\n"}};
    std::map<std::wstring, std::string> directories;
    for (int round = 0; round < 3; ++round) {
        for (const auto& build : builds) {
            const ProcessResult run = launch(beside_this_test(build.exe),
                                             {L"status=" + std::to_wstring(round)}, temp.path());
            EXPECT_EQ(run.exit_code, DWORD(round)) << narrow(build.exe) << run.err;
            const Report report = parse_report(run.out);
            const std::vector<std::string> files = file_contents(report);
            EXPECT_NE(std::find(files.begin(), files.end(), fnv_line("data.txt", build.data)),
                      files.end())
                << narrow(build.exe) << " round " << round;
            // Round 0 records each build's directory, keyed by executable name; rounds 1 and 2
            // must match it.
            if (round == 0) directories[build.exe] = report.directory();
            EXPECT_EQ(report.directory(), directories[build.exe]);
        }
    }
    EXPECT_NE(directories[builds[0].exe], directories[builds[1].exe]);
    EXPECT_EQ(children(temp / L"velkor_cache").size(), 2u);
}

// Corrupts the attached data of a copy of the cached program and expects decoding to fail before
// any directory with the cache's name is created.
TEST(CacheMode, ADamagedFrameStopsTheFirstStartBeforeAnyCacheDirectoryExists) {
    ScratchDirectory temp, place;
    std::string exe_bytes = read_file(beside_this_test(L"cached_chain_app.exe"));
    const size_t frame = frame_offset(exe_bytes);
    ASSERT_NE(frame, 0u);
    // The block's length stands 8 bytes before it; one bit flipped half way into the frame.
    const size_t frame_size = u32_at(exe_bytes, frame - 3 - 8) - 3 - 8;
    exe_bytes[frame + frame_size / 2] ^= 0x10;
    const std::wstring exe = place / L"damaged.exe";
    ASSERT_TRUE(write_file(exe, exe_bytes));

    const ProcessResult run = launch(exe, {}, temp.path());
    // The decode failure must end with status 2 and its message on stdout.
    EXPECT_EQ(run.exit_code, 2u);
    EXPECT_EQ(run.out, "Error, couldn't decode attached data.\n");
    // What was unpacked stays in its staging directory; nothing carries the cache's name.
    for (const std::wstring& name : children(temp / L"velkor_cache"))
        EXPECT_NE(name.find(L".staging-"), std::wstring::npos) << narrow(name);
}

// The main is itself a program started from the cache. The test checks that arguments and argument
// 0 reach it, on both a cold and a warm start.
TEST(CacheMode, AnExecutableMainIsStartedFromTheCacheAtEveryStart) {
    ScratchDirectory temp;
    const std::wstring exe = beside_this_test(L"cached_program_app.exe");
    std::string directory;
    for (const char* start : {"cold", "warm"}) {
        // 2147483653 is 0x80000005, so the status check needs all 32 bits of the exit code to pass
        // through. "two words" must arrive as a single argument.
        const ProcessResult run =
            launch(exe, {L"status=2147483653", L"two words"}, temp.path(), {}, L"typed-name");
        EXPECT_EQ(run.exit_code, 0x80000005u) << start << run.err;
        const Report report = parse_report(run.out);
        // Argument 0 is the cached program's own path, where it finds its files.
        ASSERT_EQ(report.arguments.size(), 3u) << start << run.out;
        // Argument 0 equals the library path the reporter gives, which lies inside the cache.
        EXPECT_EQ(report.arguments[0], report.library) << start;
        EXPECT_EQ(report.arguments[2], "two words") << start;
        EXPECT_TRUE(is_cache_directory_below(report.directory(), narrow(temp / L"velkor_cache")))
            << report.directory();
        EXPECT_EQ(report.variable("VELKOR_ORIGINAL_ARGV0"), "typed-name") << start;
        const std::vector<std::string> files = file_contents(report);
        EXPECT_NE(std::find(files.begin(), files.end(),
                            fnv_line("beside.txt", "found beside the program")),
                  files.end())
            << start;
        if (directory.empty()) directory = report.directory();
        EXPECT_EQ(report.directory(), directory) << "the same cache at every start";
        // On the warm start every file must be tagged before-child, meaning none was unpacked
        // again.
        if (std::string(start) == "warm")
            for (const std::string& line : report.files)
                EXPECT_NE(line.find("|before-child"), std::string::npos) << line;
    }
    EXPECT_TRUE(path_exists(widen(directory)));
}

// Without a template, the cache must go below the local application data folder in
// onefile_cache\Velkor Cache Test, and nothing must be written under the temp directory.
TEST(CacheMode, TheDefaultTemplateNamesTheProductBelowTheLocalApplicationData) {
    wchar_t local[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local),
              S_OK);
    const std::wstring product_directory =
        std::wstring(local) + L"\\onefile_cache\\Velkor Cache Test";
    // The product directory is removed before and after the run, so this start always unpacks and
    // leaves no cache behind for later runs.
    remove_tree(product_directory);
    ScratchDirectory temp;
    const ProcessResult run =
        launch(beside_this_test(L"cached_default_app.exe"), {L"status=8"}, temp.path());
    EXPECT_EQ(run.exit_code, 8u) << run.err;
    const Report report = parse_report(run.out);
    EXPECT_TRUE(is_cache_directory_below(report.directory(), narrow(product_directory)))
        << report.directory();
    // An empty listing of the temp directory shows that neither the cache nor any staging
    // directory was placed there.
    EXPECT_EQ(list_tree(temp.path()), std::vector<std::wstring>{});
    remove_tree(product_directory);
}

} // namespace
