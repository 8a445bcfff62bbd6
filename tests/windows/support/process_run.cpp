/*
 * Runs child processes for tests and collects their output and exit status, and keeps a
 * name-to-function registry of probes that a test program runs in a fresh copy of itself.
 * run_process builds an environment block with environment_block, redirects the child's standard
 * handles to two pipes and the NUL device, and retries a refused start. It then drains both pipes
 * at once through read_all before it waits for the exit code. VELKOR_PROBE fills the registry
 * through register_probe during static initialization, main looks a probe up with find_probe, and
 * run_probe relaunches the own executable with "--probe NAME". widen and narrow convert between
 * UTF-8 and UTF-16.
 */
#include "support/process_run.h"

#include <map>
#include <thread>

namespace {

// A function-local static is built on first use, so VELKOR_PROBE initializers in other translation
// units can register before or after this file's own statics are set up.
std::map<std::string, ProbeFunction>& probes() {
    static std::map<std::string, ProbeFunction> registry;
    return registry;
}

// Only ASCII letters change, so "Path" becomes "PATH" and other units stay as they are.
std::wstring upper(std::wstring text) {
    for (auto& unit : text)
        if (unit >= L'a' && unit <= L'z') unit = static_cast<wchar_t>(unit - 32);
    return text;
}

/*! The current environment with `changes` applied, as a block for CreateProcessW. */
std::wstring environment_block(const EnvironmentChanges& changes) {
    std::map<std::wstring, std::wstring> by_upper_name; // Windows names ignore case
    // Holds the spelling last seen for each uppercased name, so the block keeps its original case
    // while lookups ignore case.
    std::map<std::wstring, std::wstring> spelled;
    wchar_t* const block = GetEnvironmentStringsW();
    // The block is a run of NUL-terminated strings ended by an empty one; each step skips past a
    // string and its terminator.
    for (const wchar_t* entry = block; *entry != 0; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        const size_t equals = text.find(L'=', 1); // "=C:=C:\..." entries start with '='
        if (equals == std::wstring::npos) continue;
        const std::wstring name = text.substr(0, equals);
        by_upper_name[upper(name)] = text.substr(equals + 1);
        spelled[upper(name)] = name;
    }
    FreeEnvironmentStringsW(block);
    // Changes apply in order, so a later entry for the same name wins; a removal leaves its
    // spelling behind, but the output walks only by_upper_name.
    for (const auto& [name, value] : changes) {
        if (value) {
            by_upper_name[upper(name)] = *value;
            spelled[upper(name)] = name;
        } else {
            by_upper_name.erase(upper(name));
        }
    }
    std::wstring result;
    // The std::map yields entries ordered by uppercased name; each ends in NUL and one more NUL
    // closes the block.
    for (const auto& [key, value] : by_upper_name) result += spelled[key] + L"=" + value + L'\0';
    result += L'\0';
    return result;
}

/*! Everything written to the pipe, with the C runtime's text-mode CRLF line ends as LF. */
std::string read_all(HANDLE pipe) {
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

} // namespace

ProcessResult run_process(const std::wstring& application, const std::wstring& command_line,
                          const EnvironmentChanges& changes, const BeforeStart& before_start) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    CreatePipe(&out_read, &out_write, &inheritable, 0);
    CreatePipe(&err_read, &err_write, &inheritable, 0);
    // The child inherits only the write ends; the read ends stay with this process.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    // NUL as standard input gives the child end-of-file on its first read.
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command-line buffer, so it gets a modifiable copy.
    std::wstring writable = command_line;
    std::wstring environment = environment_block(changes);
    ProcessResult result;
    // A Wine prefix that has just booted now and then refuses a start with ERROR_INTERNAL_ERROR
    // (seen once in a fresh clone); a later attempt succeeds, so the harness tries a few times.
    bool started = false;
    DWORD error = 0;
    // At most five tries, 500 ms apart, so at most two seconds of extra waiting; only
    // ERROR_INTERNAL_ERROR leads to another try.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) Sleep(500);
        started = CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT | (before_start ? CREATE_SUSPENDED : 0),
                                 environment.data(), nullptr, &startup, &process);
        error = started ? 0 : GetLastError();
        if (error != ERROR_INTERNAL_ERROR) break;
    }
    if (!started) {
        // The fixed exit code together with the message in err lets a test report the failure
        // without an exception.
        result.exit_code = 0xDEADBEEF;
        result.err = "test harness: CreateProcessW failed with " + std::to_string(error);
        for (HANDLE h : {out_read, out_write, err_read, err_write, input}) CloseHandle(h);
        return result;
    }
    if (before_start) {
        before_start(process);
        ResumeThread(process.hThread);
    }
    // This process's copies of the write ends must close here, or read_all would never see the end
    // of the pipe.
    CloseHandle(out_write);
    CloseHandle(err_write);
    CloseHandle(input);
    // Stderr is read on its own thread, so the child cannot stall on a full stderr pipe while
    // stdout is being read; the join runs before result is used.
    std::thread err_reader([&] { result.err = read_all(err_read); });
    result.out = read_all(out_read);
    err_reader.join();
    // The wait comes after both pipes are drained, so the full 32-bit exit status can be read.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    for (HANDLE h : {out_read, err_read, process.hProcess, process.hThread}) CloseHandle(h);
    return result;
}

// An argument that is not empty and has no whitespace or quote is returned as it is; an empty one
// becomes a pair of quotes.
std::wstring quote_for_test(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes stay as they are unless a quote follows, for example `a\"b` becomes
        // `"a\\\"b"`.
        quoted.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += unit;
    }
    // Trailing backslashes are doubled so they do not escape the closing quote; `x y\` becomes `"x
    // y\\"`.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring command_line_of(const std::wstring& application,
                             const std::vector<std::wstring>& arguments) {
    std::wstring line = quote_for_test(application);
    for (const auto& argument : arguments) line += L" " + quote_for_test(argument);
    return line;
}

std::wstring own_executable_path() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    // The length returned by GetModuleFileNameW excludes the terminating NUL.
    return std::wstring(path, length);
}

// A later registration under the same name replaces the earlier one; the constant true lets the
// macro use this call as a static initializer.
bool register_probe(const char* name, ProbeFunction function) {
    probes()[name] = function;
    return true;
}

ProbeFunction find_probe(const std::string& name) {
    const auto found = probes().find(name);
    // Unknown names give nullptr, which main reports on stderr and answers with exit code 99.
    return found == probes().end() ? nullptr : found->second;
}

ProcessResult run_probe(const std::string& name, const std::vector<std::wstring>& arguments,
                        const EnvironmentChanges& changes) {
    // main checks argv[1] for "--probe" and passes the probe only the arguments from index 3 on.
    std::vector<std::wstring> all{L"--probe", widen(name)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const std::wstring self = own_executable_path();
    return run_process(self, command_line_of(self, all), changes);
}

std::wstring widen(const std::string& text) {
    // Empty input returns early; otherwise the first call measures the length and the second
    // converts into the sized buffer.
    if (text.empty()) return {};
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(units, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), units);
    return wide;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), bytes, nullptr,
                        nullptr);
    return result;
}
