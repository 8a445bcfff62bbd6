// The console routine and clean-up, against real directories and real child processes.
// Wine delivers no console events to a process without a console, so the routine is driven
// from a thread of the test, exactly as the system's event thread would call it.
#include "launcher/child_handle.h"
#include "launcher/child_start.h"
#include "launcher/interruption_cleanup.h"
#include "launcher/run_state.h"
#include "support/process_run.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

/*! Points the run's extraction directory at a fresh tree below `scratch`. */
std::wstring prepare_extraction_directory(const ScratchDirectory& scratch) {
    const std::wstring directory = scratch / L"onefile_test";
    EXPECT_TRUE(make_directories(directory + L"\\sub"));
    EXPECT_TRUE(write_file(directory + L"\\sub\\data.bin", "data"));
    EXPECT_TRUE(extraction_directory.assign(directory.c_str()));
    return directory;
}

struct ControlCase {
    DWORD type;
    bool cleans_up;
};

const ControlCase control_cases[] = {
    {CTRL_C_EVENT, true}, {CTRL_BREAK_EVENT, true},  {CTRL_CLOSE_EVENT, true},    {3, false},
    {4, false},           {CTRL_LOGOFF_EVENT, true}, {CTRL_SHUTDOWN_EVENT, true}, {7, false},
};

TEST(ConsoleControlHandler, CleansUpForInterruptionCloseLogoffAndShutdownOnly) {
    set_extraction_done();
    for (const auto& c : control_cases) {
        ScratchDirectory scratch;
        const std::wstring directory = prepare_extraction_directory(scratch);
        EXPECT_EQ(console_control_handler(c.type), FALSE) << c.type;
        EXPECT_EQ(path_exists(directory), !c.cleans_up) << c.type;
    }
}

VELKOR_PROBE(event_before_payload_open) {
    ScratchDirectory scratch;
    const std::wstring directory = prepare_extraction_directory(scratch);
    const BOOL passed_on = console_control_handler(CTRL_C_EVENT);
    printf("%d %d\n", passed_on, path_exists(directory) ? 1 : 0);
    return 0;
}

TEST(ConsoleControlHandler, AnEventBeforeThePayloadIsOpenDeletesNothing) {
    const ProcessResult run = run_probe("event_before_payload_open");
    EXPECT_EQ(run.out, "0 1\n") << run.err;
}

/*! A child process: "exit_after MS STATUS" sleeps, then exits with STATUS. */
VELKOR_PROBE(exit_after) {
    Sleep(std::stoul(argv[0]));
    return std::stoi(argv[1]);
}

struct RunningChild {
    PROCESS_INFORMATION process{};
    explicit RunningChild(const std::wstring& milliseconds, const std::wstring& status) {
        const std::wstring self = own_executable_path();
        std::wstring line =
            command_line_of(self, {L"--probe", L"exit_after", milliseconds, status});
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        EXPECT_TRUE(CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process));
        CloseHandle(process.hThread);
    }
    ~RunningChild() { CloseHandle(process.hProcess); }
    DWORD exit_code() const {
        DWORD code = 0xDEADBEEF;
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
};

struct ChildCase {
    const wchar_t* runs_for_ms;
    DWORD child_status;    // what the launcher's view of the child ends as
    ULONGLONG at_least_ms; // the handler's own duration that follows from it
};

const ChildCase child_cases[] = {
    {L"500", 5, 0},      // ends by itself within the grace period: not ended by us
    {L"60000", 0, 5000}, // still running after 5000 ms: ended with exit code 0
};

TEST(Cleanup, ARunningChildGetsItsGracePeriodThenIsEnded) {
    set_extraction_done();
    for (const auto& c : child_cases) {
        ScratchDirectory scratch;
        const std::wstring directory = prepare_extraction_directory(scratch);
        RunningChild child(c.runs_for_ms, L"5");
        share_child_process(child.process.hProcess);

        const ULONGLONG start = GetTickCount64();
        BOOL passed_on = TRUE;
        std::thread event_thread([&] { passed_on = console_control_handler(CTRL_C_EVENT); });
        event_thread.join();
        EXPECT_GE(GetTickCount64() - start, c.at_least_ms);

        EXPECT_EQ(passed_on, FALSE);
        EXPECT_EQ(child.exit_code(), c.child_status) << narrow(c.runs_for_ms);
        EXPECT_FALSE(path_exists(directory));
        // The routine owned and closed the shared handle; nothing is left to take.
        EXPECT_EQ(take_shared_child_process(), nullptr);
    }
}

// The whole parent side with an event while it waits: this probe is the parent. Its child runs
// this test program again with the same arguments, either as this executable (the child that
// loads a main library) or as a copy inside the extraction directory (an executable main,
// which keeps its own file busy until it ends). The child marks that it runs, then would sleep
// for a minute; an event thread of the parent sends Ctrl+C once the mark is there. The routine
// waits 5000 ms, ends the child with 0 and deletes the directory, program file included, while
// the main thread waits on its own handle and then runs its own clean-up.
VELKOR_PROBE(interrupted_parent) {
    const std::wstring scratch = argv[0];
    const bool executable_main = std::wstring(argv[1]) == L"executable_main";
    const std::wstring mark = scratch + L"\\child-runs";
    if (GetEnvironmentVariableW(L"VELKOR_ONEFILE_DIRECTORY", nullptr, 0) != 0) {
        write_file(mark, "");
        Sleep(60000);
        return 33;
    }
    const std::wstring directory = scratch + L"\\onefile_parent";
    make_directories(directory + L"\\sub");
    write_file(directory + L"\\sub\\data.bin", "data");
    const std::wstring program = directory + L"\\program.exe";
    if (executable_main && !CopyFileW(own_module_file_name(), program.c_str(), FALSE)) return 91;
    if (!extraction_directory.assign(directory.c_str())) return 90;
    set_extraction_done();
    std::thread event_thread([&] {
        while (!path_exists(mark))
            Sleep(20);
        console_control_handler(CTRL_C_EVENT);
    });
    const DWORD status =
        start_program_and_wait(executable_main ? program.c_str() : own_module_file_name());
    cleanup_extraction();
    event_thread.join();
    printf("status %lu, directory %s\n", status, path_exists(directory) ? "left" : "gone");
    return 0;
}

TEST(Cleanup, AnEventWhileTheParentWaitsEndsTheChildAndDeletesTheDirectory) {
    for (const wchar_t* child : {L"launcher_child", L"executable_main"}) {
        ScratchDirectory scratch;
        const ULONGLONG start = GetTickCount64();
        const ProcessResult run = run_probe("interrupted_parent", {scratch.path(), child});
        EXPECT_GE(GetTickCount64() - start, 5000u) << narrow(child);
        EXPECT_EQ(run.exit_code, 0u) << narrow(child) << run.err;
        EXPECT_EQ(run.out, "status 0, directory gone\n") << narrow(child) << run.err;
    }
}

} // namespace
