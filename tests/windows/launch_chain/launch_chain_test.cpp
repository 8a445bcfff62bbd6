// The whole chain under Wine: packed applications started as real processes. The parent
// unpacks, starts its child and waits; the child loads reporter.dll, whose run_code reports
// what it received, or is the executable main program_reporter.exe, which reports the same;
// the parent removes the directory and passes the status on.
#include "chain_support.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Unpacking, TheTreeArrivesByteExactInAFreshlyNamedDirectory) {
    ScratchDirectory temp;
    const ProcessResult run = launch(beside_this_test(L"chain_app.exe"), {}, temp.path(),
                                     {{L"VELKOR_ONEFILE_START", L"123"},
                                      {L"VELKOR_ONEFILE_TIME_US", L"7"},
                                      {L"VELKOR_ONEFILE_RANDOM", L"staleRANDOM"},
                                      {L"VELKOR_ONEFILE_PARENT", L"1"}});
    ASSERT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    const Report report = parse_report(run.out);

    // Every file byte-exact, written by the parent before the child started.
    std::vector<std::string> expected_files;
    for (const auto& file : fixture_files)
        expected_files.push_back(expected_file_line(file));
    std::vector<std::string> seen_files;
    for (const auto& line : report.files)
        if (line.rfind("reporter.dll|", 0) != 0) seen_files.push_back(line);
    std::sort(seen_files.begin(), seen_files.end());
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(seen_files, expected_files);
    std::vector<std::string> directories = report.directories;
    std::sort(directories.begin(), directories.end());
    EXPECT_EQ(directories, (std::vector<std::string>{"name with spaces", "nested", "nested\\deeper",
                                                     "nested\\deeper\\deepest",
                                                     "\xC3\xBCn\xC3\xAF"
                                                     "c\xC3\xB8"
                                                     "d\xC3\xA9"}));

    // Stale stored values were replaced by fresh ones; the parent's id names the directory.
    const std::string time_us = report.variable("VELKOR_ONEFILE_TIME_US");
    const std::string random = report.variable("VELKOR_ONEFILE_RANDOM");
    const std::string parent = report.variable("VELKOR_ONEFILE_PARENT");
    EXPECT_EQ(report.variable("VELKOR_ONEFILE_START"), "(unset)");
    EXPECT_TRUE(time_us.size() == 6 && all_of_class(time_us, "0123456789")) << time_us;
    EXPECT_TRUE(random.size() == 11 &&
                all_of_class(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                     "0123456789-_"))
        << random;
    EXPECT_EQ(parent, std::to_string(report.parent_pid));
    EXPECT_EQ(report.directory(),
              narrow(temp.path()) + "\\onefile_" + parent + "_" + time_us + "_" + random);
    EXPECT_FALSE(path_exists(widen(report.directory())));
}

std::wstring current_directory() {
    wchar_t current[4096];
    GetCurrentDirectoryW(4096, current);
    return current;
}

/*! Makes `directory` the current one for the life of the object. */
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::wstring& directory) : previous_(current_directory()) {
        SetCurrentDirectoryW(directory.c_str());
    }
    ~CurrentDirectory() { SetCurrentDirectoryW(previous_.c_str()); }

  private:
    std::wstring previous_;
};

TEST(WholeChain, RunCodeGetsTheArgumentsThePathAndTheVariables) {
    const std::wstring exe = beside_this_test(L"chain_app.exe");
    const std::wstring exe_directory = exe.substr(0, exe.rfind(L'\\'));
    // A current directory where *.txt would match, should anything expand it.
    ScratchDirectory current;
    ASSERT_TRUE(write_file(current / L"a.txt", "a"));
    wchar_t previous[4096];
    GetCurrentDirectoryW(4096, previous);
    SetCurrentDirectoryW(current.path().c_str());
    for (const auto& c : chain_cases) {
        ScratchDirectory temp;
        const ProcessResult run = launch(exe, c.arguments, temp.path(), {}, L"typed-name");
        EXPECT_EQ(run.exit_code, c.status) << c.what << run.err;
        const Report report = parse_report(run.out);

        std::vector<std::string> expected = {narrow(exe)};
        for (const auto& argument : c.seen_after_argument0)
            expected.push_back(narrow(argument));
        EXPECT_EQ(report.arguments, expected) << c.what;
        EXPECT_EQ(report.library, report.module) << c.what;
        EXPECT_EQ(report.variable("VELKOR_ONEFILE_DIRECTORY"), narrow(exe_directory));
        EXPECT_EQ(report.variable("VELKOR_ORIGINAL_ARGV0"), "typed-name");
        // The child kept its parent's environment and wrote nothing.
        EXPECT_EQ(report.variable("VELKOR_ONEFILE_PARENT"), std::to_string(report.parent_pid));
        EXPECT_NE(report.own_pid, report.parent_pid);
        for (const auto& file : report.files)
            EXPECT_NE(file.find("|before-child"), std::string::npos) << file;
        EXPECT_FALSE(report.library.empty()) << c.what;
        EXPECT_FALSE(path_exists(widen(report.directory()))) << c.what;
        EXPECT_EQ(list_tree(temp.path()), std::vector<std::wstring>{}) << c.what;
    }
    SetCurrentDirectoryW(previous);
}

TEST(WholeChain, AnInstallDirectoryWithASpaceReachesTheChild) {
    ScratchDirectory place;
    ASSERT_TRUE(make_directories(place / L"dir with space"));
    const std::wstring exe = place / L"dir with space\\chain app.exe";
    ASSERT_TRUE(CopyFileW(beside_this_test(L"chain_app.exe").c_str(), exe.c_str(), FALSE));
    ScratchDirectory temp;
    const ProcessResult run = launch(exe, {L"status=3"}, temp.path());
    EXPECT_EQ(run.exit_code, 3u) << run.err;
    const Report report = parse_report(run.out);
    EXPECT_EQ(report.arguments, (std::vector<std::string>{narrow(exe), "status=3"}));
    EXPECT_EQ(report.variable("VELKOR_ONEFILE_DIRECTORY"), narrow(place / L"dir with space"));
}

struct FailureCase {
    const wchar_t* exe;
    const char* out;
    const char* err_start;
};

const FailureCase failure_cases[] = {
    {L"not_library_app.exe", "", "Error, load DLL. ([Error "},
    {L"no_entry_app.exe", "Error, DLL entry point not found.\n", ""},
};

TEST(Failures, TheChildReportsAMainLibraryItCannotUse) {
    for (const auto& c : failure_cases) {
        ScratchDirectory temp;
        const ProcessResult run = launch(beside_this_test(c.exe), {}, temp.path());
        EXPECT_EQ(run.exit_code, 2u) << narrow(c.exe);
        EXPECT_EQ(run.out, c.out) << narrow(c.exe);
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << narrow(c.exe) << ": " << run.err;
        if (*c.err_start != 0) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.err.back(), '\n');
        } else {
            EXPECT_EQ(run.err, "");
        }
        // The parent still cleaned up after its child.
        EXPECT_EQ(list_tree(temp.path()), std::vector<std::wstring>{}) << narrow(c.exe);
    }
}

TEST(Failures, AFileThatCannotBeCreatedEndsTheRunAndKeepsEarlierFiles) {
    ScratchDirectory temp;
    const std::wstring directory = temp / L"velkor_blocked";
    ASSERT_TRUE(make_directories(directory + L"\\z_blocked.bin")); // a directory in its place
    const ProcessResult run = launch(beside_this_test(L"blocked_app.exe"), {}, temp.path());
    EXPECT_EQ(run.exit_code, 2u);
    EXPECT_EQ(run.err,
              "Error, failed to open '" + narrow(directory) + "\\z_blocked.bin' for writing.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(list_tree(directory),
              (std::vector<std::wstring>{L"a_first.bin", L"reporter.dll", L"z_blocked.bin\\"}));
}

/*! Starts `exe` suspended, renames its file, then lets it run: its own path no longer names
 *  a file when it starts its child. Returns the status and what it wrote to standard error. */
ProcessResult run_after_renaming(const std::wstring& exe, const std::wstring& temp,
                                 DWORD& process_id) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE err_read = nullptr, err_write = nullptr;
    CreatePipe(&err_read, &err_write, &inheritable, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err_write;
    const ChildTempFolder child_temp(temp);
    PROCESS_INFORMATION process{};
    std::wstring line = quote_for_test(exe);
    ProcessResult result;
    result.exit_code = 0xDEADBEEF;
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                       nullptr, &startup, &process)) {
        process_id = process.dwProcessId;
        EXPECT_TRUE(MoveFileW(exe.c_str(), (exe + L".moved").c_str())) << GetLastError();
        ResumeThread(process.hThread);
        CloseHandle(err_write);
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(err_read, chunk, sizeof chunk, &got, nullptr) && got > 0)
            result.err.append(chunk, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.exit_code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        CloseHandle(err_write);
    }
    CloseHandle(err_read);
    return result;
}

TEST(Failures, AChildThatCannotBeStartedLeavesTheDirectory) {
    ScratchDirectory place;
    ScratchDirectory temp;
    const std::wstring exe = place / L"renamed.exe";
    ASSERT_TRUE(CopyFileW(beside_this_test(L"chain_app.exe").c_str(), exe.c_str(), FALSE));
    DWORD process_id = 0;
    const ProcessResult run = run_after_renaming(exe, temp.path(), process_id);

    EXPECT_EQ(run.exit_code, 2u);
    EXPECT_EQ(run.err.rfind("Error, couldn't launch child ([Error ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // No clean-up on this path: the unpacked directory of this launcher stays.
    const std::vector<std::wstring> left = list_tree(temp.path());
    ASSERT_FALSE(left.empty());
    const std::wstring prefix = L"onefile_" + std::to_wstring(process_id) + L"_";
    EXPECT_EQ(left.front().rfind(prefix, 0), 0u) << narrow(left.front());
    EXPECT_TRUE(path_exists(temp / left.front() + L"reporter.dll"));
}

/*! A probe of this test program in the background: started without waiting, ended by its
 *  own course; the destructor waits for it. */
class BackgroundProbe {
  public:
    BackgroundProbe(const std::string& name, const std::vector<std::wstring>& arguments) {
        const std::wstring self = own_executable_path();
        std::vector<std::wstring> all{L"--probe", widen(name)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::wstring line = command_line_of(self, all);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process_);
    }
    ~BackgroundProbe() {
        WaitForSingleObject(process_.hProcess, 60000);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    BackgroundProbe(const BackgroundProbe&) = delete;
    BackgroundProbe& operator=(const BackgroundProbe&) = delete;

  private:
    PROCESS_INFORMATION process_{};
};

HANDLE open_event(const wchar_t* name) {
    return OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name);
}

/*! "hold_file PATH READY STARTED HOLD RELEASE": creates PATH and holds it open without delete
 *  sharing; sets READY; once the application has signalled STARTED it keeps the file HOLD ms
 *  more ("until-released": until RELEASE is set), then closes it. */
VELKOR_PROBE(hold_file) {
    const HANDLE file = CreateFileW(argv[0], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    const HANDLE ready = open_event(argv[1]), started = open_event(argv[2]),
                 release = open_event(argv[4]);
    SetEvent(ready);
    WaitForSingleObject(started, 60000);
    const DWORD hold =
        wcscmp(argv[3], L"until-released") == 0 ? 60000 : wcstoul(argv[3], nullptr, 10);
    WaitForSingleObject(release, hold);
    CloseHandle(file);
    for (HANDLE event : {ready, started, release})
        CloseHandle(event);
    return 0;
}

// The clean-up makes 21 delete attempts with 20 pauses of 100 ms between them.
constexpr ULONGLONG retry_pauses_ms = 2000;
// How long the launcher may take from its application's start to its own end: the pauses,
// the attempts and a generous margin for a loaded machine.
constexpr ULONGLONG cleanup_bound_ms = 15000;

struct HeldCase {
    const char* what;
    const wchar_t* hold; // after the application has started
    bool directory_removed;
    ULONGLONG at_least_ms; // from the application's start to the launcher's end
};

const HeldCase held_cases[] = {
    // The directory can go only once the file is released: a later attempt removed it.
    {"released after 1 s", L"1000", true, 1000},
    // Every pause was made before the launcher gave up.
    {"held until the launcher has ended", L"until-released", false, retry_pauses_ms},
};

TEST(Cleanup, AFileHeldByAnotherProcessGetsTheRetriesAndTheStatusStillPasses) {
    for (const auto& c : held_cases) {
        ScratchDirectory temp;
        const std::wstring directory = temp / L"velkor_held";
        ASSERT_TRUE(make_directories(directory));
        const std::wstring held_file = directory + L"\\held.txt";
        NamedEvent ready, started, release;
        ULONGLONG started_at = 0, ended_at = 0;
        ProcessResult run;
        {
            BackgroundProbe holder(
                "hold_file", {held_file, ready.name(), started.name(), c.hold, release.name()});
            ASSERT_TRUE(ready.wait(60000)) << c.what;
            std::thread watch([&] {
                started.wait(60000);
                started_at = GetTickCount64();
            });
            run = launch(beside_this_test(L"held_app.exe"),
                         {L"signal=" + started.name(), L"status=9"}, temp.path());
            ended_at = GetTickCount64();
            watch.join();
            release.set();
        }
        EXPECT_EQ(run.exit_code, 9u) << c.what << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.what;
        EXPECT_EQ(parse_report(run.out).directory(), narrow(directory)) << c.what;
        EXPECT_EQ(path_exists(directory), !c.directory_removed) << c.what;
        EXPECT_GE(ended_at - started_at, c.at_least_ms) << c.what;
        EXPECT_LT(ended_at - started_at, cleanup_bound_ms) << c.what;
        // How much else the attempts removed is the system's affair; the held file stays.
        if (!c.directory_removed) EXPECT_TRUE(path_exists(held_file)) << c.what;
    }
}

// Twenty starts released at the same moment, each with arguments and a status of its own.
TEST(Concurrency, TwentyLaunchesAtOnceKeepToThemselves) {
    constexpr int launches = 20;
    ScratchDirectory temp;
    const std::wstring exe = beside_this_test(L"chain_app.exe");
    const HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<ProcessResult> runs(launches);
    std::vector<std::thread> threads;
    for (int index = 0; index < launches; ++index)
        threads.emplace_back([&, index] {
            WaitForSingleObject(go, INFINITE);
            runs[index] = launch(exe,
                                 {L"status=" + std::to_wstring(20 + index),
                                  L"run " + std::to_wstring(index), L"sleep=300"},
                                 temp.path());
        });
    SetEvent(go);
    for (auto& thread : threads)
        thread.join();
    CloseHandle(go);

    const std::vector<std::string> exact_files = expected_tree_lines();
    std::vector<std::string> directories;
    for (int index = 0; index < launches; ++index) {
        EXPECT_EQ(runs[index].exit_code, DWORD(20 + index)) << runs[index].err;
        EXPECT_EQ(runs[index].err, "") << index;
        const Report report = parse_report(runs[index].out);
        EXPECT_EQ(report.arguments,
                  (std::vector<std::string>{narrow(exe), "status=" + std::to_string(20 + index),
                                            "run " + std::to_string(index), "sleep=300"}));
        EXPECT_EQ(sorted(report.files), exact_files) << index;
        directories.push_back(report.directory());
    }
    std::sort(directories.begin(), directories.end());
    EXPECT_EQ(std::unique(directories.begin(), directories.end()), directories.end());
    EXPECT_EQ(list_tree(temp.path()), std::vector<std::wstring>{});
}

/*! The subsystem field of an exe's optional header (2 GUI, 3 console), or 0 when unreadable. */
unsigned subsystem_of(const std::wstring& exe) {
    const std::string image = read_file(exe);
    if (image.size() < 0x40) return 0;
    uint32_t pe = 0;
    std::memcpy(&pe, image.data() + 0x3C, 4);
    uint16_t subsystem = 0;
    if (image.size() < size_t(pe) + 24 + 70) return 0;
    std::memcpy(&subsystem, image.data() + pe + 24 + 68, 2);
    return subsystem;
}

struct SubsystemCase {
    const wchar_t* exe;
    unsigned subsystem;
};

constexpr unsigned gui = IMAGE_SUBSYSTEM_WINDOWS_GUI;
constexpr unsigned console = IMAGE_SUBSYSTEM_WINDOWS_CUI;

const SubsystemCase subsystem_cases[] = {
    {L"chain_app.exe", gui},               // a main library, by default
    {L"console_app.exe", console},         // a main library, --console
    {L"program_console_app.exe", console}, // the executable main's own subsystem
    {L"program_gui_app.exe", gui},         // the same for a GUI program
    {L"program_forced_gui_app.exe", gui},  // a console program, --windows
};

TEST(Subsystem, TheExeIsMarkedForTheSubsystemItWasPackedFor) {
    for (const auto& c : subsystem_cases)
        EXPECT_EQ(subsystem_of(beside_this_test(c.exe)), c.subsystem) << narrow(c.exe);
}

TEST(ConsoleApplication, ItsOutputReachesThePipeAndItsStatusPassesWithAll32Bits) {
    const std::wstring exe = beside_this_test(L"console_app.exe");
    for (const auto& c : chain_cases) {
        ScratchDirectory temp;
        const ProcessResult run = launch(exe, c.arguments, temp.path());
        EXPECT_EQ(run.exit_code, c.status) << c.what << run.err;
        EXPECT_EQ(run.err, "") << c.what;
        const Report report = parse_report(run.out);
        std::vector<std::string> expected = {narrow(exe)};
        for (const auto& argument : c.seen_after_argument0)
            expected.push_back(narrow(argument));
        EXPECT_EQ(report.arguments, expected) << c.what;
        EXPECT_EQ(list_tree(temp.path()), std::vector<std::wstring>{}) << c.what;
    }
}

// The executable main, as a console and as a GUI program: started by the parent itself from
// the extraction directory, with argument 0 its own full path there.
const wchar_t* const program_exes[] = {L"program_console_app.exe", L"program_gui_app.exe"};

TEST(ExecutableMain, GetsEveryArgumentItsOwnPathAndTheVariablesAndFindsItsFiles) {
    ScratchDirectory current;
    ASSERT_TRUE(write_file(current / L"a.txt", "a")); // *.txt would match here
    const CurrentDirectory inside(current.path());
    for (const wchar_t* name : program_exes) {
        const std::wstring exe = beside_this_test(name);
        const std::string exe_directory = narrow(exe.substr(0, exe.rfind(L'\\')));
        for (const auto& c : chain_cases) {
            const std::string what = narrow(name) + ": " + c.what;
            ScratchDirectory temp;
            const ProcessResult run = launch(exe, c.arguments, temp.path(), {}, L"typed-name");
            EXPECT_EQ(run.exit_code, c.status) << what << run.err;
            EXPECT_EQ(run.err, "") << what;
            const Report report = parse_report(run.out);

            // Argument 0 is the program's path in the directory, the others arrive unchanged.
            const std::string program = report.library;
            EXPECT_EQ(program, report.module) << what;
            EXPECT_EQ(program.rfind(narrow(temp.path()) + "\\onefile_", 0), 0u) << program;
            EXPECT_EQ(program.substr(program.rfind('\\')), "\\program.exe") << what;
            std::vector<std::string> expected = {program};
            for (const auto& argument : c.seen_after_argument0)
                expected.push_back(narrow(argument));
            EXPECT_EQ(report.arguments, expected) << what;
            EXPECT_EQ(report.beside, "found beside the program") << what;

            // Started by the parent itself: no second launcher in between.
            EXPECT_EQ(report.variable("VELKOR_ONEFILE_PARENT"), std::to_string(report.parent_pid))
                << what;
            EXPECT_EQ(report.variable("VELKOR_ONEFILE_DIRECTORY"), exe_directory) << what;
            EXPECT_EQ(report.variable("VELKOR_ORIGINAL_ARGV0"), "typed-name") << what;
            EXPECT_EQ(report.current, narrow(current.path())) << what;
            for (const auto& file : report.files)
                EXPECT_NE(file.find("|before-child"), std::string::npos) << file;
            EXPECT_FALSE(path_exists(widen(report.directory()))) << what;
            EXPECT_EQ(list_tree(temp.path()), std::vector<std::wstring>{}) << what;
        }
    }
}

// An application may start its own packed exe again (an updater, a second window). The
// environment then names a live parent running the same exe, which for a main library means a
// child; with an executable main there is no launcher child, so the start is a parent run.
TEST(ExecutableMain, TheExeStartedAgainFromTheApplicationRunsAsAParent) {
    const std::wstring exe = beside_this_test(L"program_console_app.exe");
    ScratchDirectory temp;
    ScratchDirectory marks;
    const std::wstring go_on = marks / L"go-on";
    std::wstring line = command_line_of(exe, {L"wait_for=" + go_on, L"status=4"});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION first{};
    BOOL started = FALSE;
    {
        const ChildTempFolder child_temp(temp.path());
        started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE,
                                 CREATE_NO_WINDOW, nullptr, nullptr, &startup, &first);
    }
    ASSERT_TRUE(started);
    CloseHandle(first.hThread);

    const ProcessResult second =
        launch(exe, {L"status=5"}, temp.path(),
               {{L"VELKOR_ONEFILE_PARENT", std::to_wstring(first.dwProcessId)}});
    write_file(go_on, "");
    WaitForSingleObject(first.hProcess, 60000);
    DWORD first_status = 0;
    GetExitCodeProcess(first.hProcess, &first_status);
    CloseHandle(first.hProcess);

    EXPECT_EQ(second.exit_code, 5u) << second.err;
    EXPECT_EQ(second.err, "");
    const Report report = parse_report(second.out);
    EXPECT_EQ(report.variable("VELKOR_ONEFILE_PARENT"), std::to_string(report.parent_pid));
    EXPECT_NE(report.parent_pid, first.dwProcessId);
    EXPECT_EQ(report.beside, "found beside the program");
    EXPECT_EQ(first_status, 4u);
    EXPECT_EQ(list_tree(temp.path()), std::vector<std::wstring>{});
}

// A real console event while an executable main runs: this probe takes a console of its own,
// starts the packed exe on it in a new process group (its output to NUL), and once the program
// runs sends the group Ctrl+Break. The launcher's routine gives the program its grace period
// (the program gets the event too, and the system's handler ends it), deletes the directory
// and passes the event on, which ends the launcher. Prints what happened, for the test.
VELKOR_PROBE(console_break) {
    const std::wstring exe = argv[0], temp = argv[1], marks = argv[2];
    FreeConsole();
    if (!AllocConsole()) {
        printf("not sent: no console (error %lu)\n", GetLastError());
        return 0;
    }
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    const std::wstring runs = marks + L"\\runs";
    std::wstring line = command_line_of(exe, {L"mark=" + runs, L"wait_for=" + marks + L"\\never"});
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &process)) {
        printf("not started\n");
        return 0;
    }
    while (!path_exists(runs) && WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    }
    const BOOL sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId);
    const DWORD error = GetLastError();
    const bool ended = sent && WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 99);
    // A program that the event did not end stops waiting now.
    write_file(marks + L"\\never", "");
    if (!sent)
        printf("not sent: GenerateConsoleCtrlEvent failed (error %lu)\n", error);
    else
        printf("launcher ended %d, left %d\n", ended ? 1 : 0, int(list_tree(temp).size()));
    return 0;
}

// Wine 8 without a display refuses GenerateConsoleCtrlEvent (ERROR_INVALID_HANDLE), so there
// the event cannot be sent and the test says so; the console routine itself is exercised with
// an executable main in launcher_cleanup_test, called the way the system's event thread calls
// it.
TEST(ExecutableMain, AConsoleBreakWhileItRunsStillRemovesTheDirectory) {
    ScratchDirectory temp;
    ScratchDirectory marks;
    const ProcessResult run = run_probe(
        "console_break", {beside_this_test(L"program_console_app.exe"), temp.path(), marks.path()});
    if (run.out.rfind("not sent: ", 0) == 0) GTEST_SKIP() << run.out;
    EXPECT_EQ(run.out, "launcher ended 1, left 0\n") << run.err;
}

} // namespace
