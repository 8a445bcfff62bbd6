/*! Runs a real process and collects what it printed and its full 32-bit exit status.
 *
 *  Probes: a test program runs itself with "--probe NAME args..." to exercise code that ends
 *  the process (fatal errors, limit stops). VELKOR_PROBE(NAME) defines one; run_probe starts it.
 */
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    DWORD exit_code = 0;
    std::string out;
    std::string err;
};

/*! Environment changes for the started process: a value of nullopt removes the variable. */
using EnvironmentChanges = std::vector<std::pair<std::wstring, std::optional<std::wstring>>>;

/*! Called with a process created suspended, before its first thread runs. */
using BeforeStart = std::function<void(const PROCESS_INFORMATION&)>;

/*! Starts `application` with `command_line` (argument 0 included), waits for it and returns
 *  its status and output (CRLF line ends read as LF). Standard input is empty. With
 *  `before_start`, the process is created suspended and resumed after that call. */
ProcessResult run_process(const std::wstring& application, const std::wstring& command_line,
                          const EnvironmentChanges& changes = {},
                          const BeforeStart& before_start = {});

/*! Quotes one argument so that CommandLineToArgvW gives it back unchanged (test helper). */
std::wstring quote_for_test(const std::wstring& argument);

/*! Joins quoted arguments with spaces, application path first. */
std::wstring command_line_of(const std::wstring& application, const std::vector<std::wstring>& arguments);

std::wstring own_executable_path();

using ProbeFunction = int (*)(int argc, wchar_t** argv);
bool register_probe(const char* name, ProbeFunction function);
ProbeFunction find_probe(const std::string& name);

/*! Runs probe `name` of this test program in a new process. */
ProcessResult run_probe(const std::string& name, const std::vector<std::wstring>& arguments = {},
                        const EnvironmentChanges& changes = {});

#define VELKOR_PROBE(name)                                                                         \
    static int probe_##name(int argc, wchar_t** argv);                                             \
    static const bool probe_registered_##name = register_probe(#name, probe_##name);               \
    static int probe_##name([[maybe_unused]] int argc, [[maybe_unused]] wchar_t** argv)

std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);
