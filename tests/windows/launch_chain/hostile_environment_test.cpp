// Hostile values of the launcher's own environment variables, against real processes. A
// genuine parent (hostile_app.exe, whose template names {PID}, {TIME}, {TIME_US} and {RANDOM})
// runs throughout; each row starts the same exe with a value of VELKOR_ONEFILE_PARENT and
// stored values, and checks the role the launcher takes, its status, and that the library it
// runs comes from this start's own directory or from the genuine parent's, nowhere else.
#include "chain_support.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <winternl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::wstring hostile_app = L"hostile_app.exe";
constexpr DWORD app_status = 5;

/*! A launch of a packed exe that runs until its application is told to end: started with
 *  "signal=" and "wait=", it holds its extraction directory in `temp` meanwhile. */
class RunningLaunch {
  public:
    RunningLaunch(const std::wstring& exe, const std::wstring& temp) : temp_(temp) {
        thread_ = std::thread([this, exe] {
            result_ =
                launch(exe, {L"signal=" + started_.name(), L"wait=" + release_.name()}, temp_);
        });
        started_.wait(600000);
        for (const auto& entry : list_tree(temp_))
            if (entry.back() == L'\\' && entry.find(L'\\') == entry.size() - 1)
                directory_name_ = entry.substr(0, entry.size() - 1);
    }
    ~RunningLaunch() { finish(); }

    /*! onefile_{PID}_{TIME}_{TIME_US}_{RANDOM}: the four values that named the directory. */
    std::wstring field(int index) const {
        size_t start = 0;
        for (int skipped = 0; skipped <= index; ++skipped)
            start = directory_name_.find(L'_', start) + 1;
        const size_t end = index == 3 ? std::wstring::npos : directory_name_.find(L'_', start);
        return directory_name_.substr(start, end - start);
    }
    std::wstring id() const { return field(0); }
    std::wstring directory() const { return temp_ + L"\\" + directory_name_; }

    const ProcessResult& finish() {
        release_.set();
        if (thread_.joinable()) thread_.join();
        return result_;
    }

  private:
    std::wstring temp_;
    NamedEvent started_, release_;
    std::thread thread_;
    std::wstring directory_name_;
    ProcessResult result_;
};

/*! The id of a process of this test program that has already ended. */
DWORD ended_process_id() {
    const std::wstring self = own_executable_path();
    std::wstring line = command_line_of(self, {L"--probe", L"quit"});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return process.dwProcessId;
}

/*! Rewrites the placeholder value of VELKOR_ONEFILE_PARENT in a suspended process's
 *  environment block with the process's own id, zero-padded to the placeholder's width (the
 *  id is known only once the process exists). */
constexpr const wchar_t* own_id_placeholder = L"0000000000";

bool write_own_id(const PROCESS_INFORMATION& process) {
    using QueryInformation = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (query == nullptr ||
        query(process.hProcess, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return false;
    // x64: PEB.ProcessParameters at 0x20, RTL_USER_PROCESS_PARAMETERS.Environment at 0x80.
    auto read_pointer = [&](const char* address) {
        char* value = nullptr;
        ReadProcessMemory(process.hProcess, address, &value, sizeof value, nullptr);
        return value;
    };
    char* const parameters =
        read_pointer(reinterpret_cast<const char*>(basic.PebBaseAddress) + 0x20);
    if (parameters == nullptr) return false;
    char* const environment = read_pointer(parameters + 0x80);
    if (environment == nullptr) return false;
    // Page by page up to the block's closing pair of 0 units.
    std::wstring block;
    for (char* address = environment; block.size() < 1 << 20;) {
        const size_t in_page = 4096 - reinterpret_cast<uintptr_t>(address) % 4096;
        std::wstring page(in_page / 2, L'\0');
        if (!ReadProcessMemory(process.hProcess, address, page.data(), in_page, nullptr)) break;
        block += page;
        address += in_page;
        if (block.find(std::wstring(2, L'\0')) != std::wstring::npos) break;
    }
    const std::wstring entry = std::wstring(L"VELKOR_ONEFILE_PARENT=") + own_id_placeholder;
    const size_t found = block.find(entry);
    if (found == std::wstring::npos) return false;
    wchar_t digits[16];
    swprintf(digits, 16, L"%010lu", process.dwProcessId);
    return WriteProcessMemory(process.hProcess, environment + (found + 22) * sizeof(wchar_t),
                              digits, 10 * sizeof(wchar_t), nullptr);
}

// The value of VELKOR_ONEFILE_PARENT in a row.
enum class Parent {
    unset,
    text,               // the row's text
    genuine,            // the genuine parent's id
    genuine_plus_2_32,  // equal to it in the low 32 bits, out of range
    genuine_with_blank, // " " and the id: wcstol reads it, {PID} does not
    genuine_with_plus,  // "+" and the id
    this_test,          // a live process running another file
    copy_elsewhere,     // a live launcher of the same exe copied to another folder
    ended,              // a process that has ended
    own_id,             // the started launcher's own id
};

// A stored value in a row: the genuine parent's, unset, or the row's text.
constexpr const wchar_t* genuine = L"<genuine>";

enum class Outcome {
    parent_role, // runs as a first start: fresh values, its own directory, removed afterwards
    child_role,  // runs the application from the genuine parent's directory
    limit_stop,  // "Error, limit exceeded: ...", status 2, nothing run
    no_library,  // child role towards a directory nobody created: "Error, load DLL.", status 2
};

struct HostileCase {
    const char* what;
    Parent parent;
    const wchar_t* parent_text;
    const wchar_t* start;   // VELKOR_ONEFILE_START, VELKOR_ONEFILE_TIME_US, VELKOR_ONEFILE_RANDOM:
    const wchar_t* time_us; // `genuine`, nullptr (unset) or a text
    const wchar_t* random;
    Outcome outcome;
    // A library is planted where the stored values, taken verbatim, would lead.
    bool plant = false;
};

const wchar_t* const dotdot = L"..\\..\\elsewhere";

const HostileCase hostile_cases[] = {
    // VELKOR_ONEFILE_PARENT names no genuine parent: a first start, whatever the stored values.
    {"parent empty", Parent::text, L"", genuine, genuine, genuine, Outcome::parent_role},
    {"parent blanks", Parent::text, L"   ", genuine, genuine, genuine, Outcome::parent_role},
    {"parent non-digits", Parent::text, L"12ab", genuine, genuine, genuine, Outcome::parent_role},
    {"parent a lone sign", Parent::text, L"-", genuine, genuine, genuine, Outcome::parent_role},
    {"parent 20 digits", Parent::text, L"12345678901234567890", genuine, genuine, genuine,
     Outcome::parent_role},
    {"parent id + 2^32", Parent::genuine_plus_2_32, nullptr, genuine, genuine, genuine,
     Outcome::parent_role},
    {"parent another program", Parent::this_test, nullptr, genuine, genuine, genuine,
     Outcome::parent_role},
    {"parent the same exe in another folder", Parent::copy_elsewhere, nullptr, genuine, genuine,
     genuine, Outcome::parent_role},
    {"parent ended", Parent::ended, nullptr, genuine, genuine, genuine, Outcome::parent_role},
    {"parent the launcher itself", Parent::own_id, nullptr, genuine, genuine, genuine,
     Outcome::parent_role},
    {"parent unset, hostile stored values", Parent::unset, nullptr, dotdot, dotdot, dotdot,
     Outcome::parent_role},
    {"parent non-digits, hostile stored values", Parent::text, L"x", L"-1", L"7", L"a/b",
     Outcome::parent_role},

    // A genuine parent: the child role, in the parent's directory or not at all.
    {"genuine parent and values", Parent::genuine, nullptr, genuine, genuine, genuine,
     Outcome::child_role},
    {"genuine parent, blank before the id", Parent::genuine_with_blank, nullptr, genuine, genuine,
     genuine, Outcome::limit_stop},
    {"genuine parent, plus before the id", Parent::genuine_with_plus, nullptr, genuine, genuine,
     genuine, Outcome::limit_stop},
    {"TIME_US with a path", Parent::genuine, nullptr, genuine, dotdot, genuine, Outcome::limit_stop,
     true},
    {"START with a path", Parent::genuine, nullptr, dotdot, genuine, genuine, Outcome::limit_stop,
     true},
    {"RANDOM with a path", Parent::genuine, nullptr, genuine, genuine, L"x\\..\\..\\y",
     Outcome::limit_stop, true},
    {"RANDOM with a dot", Parent::genuine, nullptr, genuine, genuine, L"..", Outcome::limit_stop,
     true},
    {"START negative", Parent::genuine, nullptr, L"-1", genuine, genuine, Outcome::limit_stop},
    {"TIME_US 7, used verbatim", Parent::genuine, nullptr, genuine, L"7", genuine,
     Outcome::no_library},
    {"RANDOM empty, generated anew", Parent::genuine, nullptr, genuine, genuine, L"",
     Outcome::no_library},
    {"stored values unset, generated anew", Parent::genuine, nullptr, nullptr, nullptr, nullptr,
     Outcome::no_library},
};

struct Genuine {
    std::wstring id, start, time_us, random, directory;
};

std::optional<std::wstring> stored(const wchar_t* value, const std::wstring& genuine_value) {
    if (value == nullptr) return std::nullopt;
    if (value == genuine) return genuine_value;
    return std::wstring(value);
}

std::optional<std::wstring> parent_value(const HostileCase& c, const Genuine& parent,
                                         const std::wstring& copy_id, DWORD ended_id) {
    switch (c.parent) {
    case Parent::unset:
        return std::nullopt;
    case Parent::text:
        return std::wstring(c.parent_text);
    case Parent::genuine:
        return parent.id;
    case Parent::genuine_plus_2_32:
        return std::to_wstring(std::stoull(parent.id) + (1ull << 32));
    case Parent::genuine_with_blank:
        return L" " + parent.id;
    case Parent::genuine_with_plus:
        return L"+" + parent.id;
    case Parent::this_test:
        return std::to_wstring(GetCurrentProcessId());
    case Parent::copy_elsewhere:
        return copy_id;
    case Parent::ended:
        return std::to_wstring(ended_id);
    case Parent::own_id:
        return std::wstring(own_id_placeholder);
    }
    return std::nullopt;
}

std::wstring full_path(const std::wstring& path) {
    wchar_t full[4096];
    const DWORD length = GetFullPathNameW(path.c_str(), 4096, full, nullptr);
    return length == 0 || length >= 4096 ? path : full;
}

bool is_decimal(const std::string& text) {
    return !text.empty() && all_of_class(text, "0123456789");
}

void check_outcome(const HostileCase& c, const ProcessResult& run, const Genuine& parent,
                   const std::wstring& temp) {
    const Report report = parse_report(run.out);
    switch (c.outcome) {
    case Outcome::parent_role: {
        EXPECT_EQ(run.exit_code, app_status) << c.what << ": " << run.out << run.err;
        EXPECT_EQ(run.err, "") << c.what;
        // The application's process is the launcher's child, not this test's.
        EXPECT_NE(report.parent_pid, GetCurrentProcessId()) << c.what;
        const std::string id = report.variable("VELKOR_ONEFILE_PARENT");
        const std::string start = report.variable("VELKOR_ONEFILE_START");
        const std::string time_us = report.variable("VELKOR_ONEFILE_TIME_US");
        const std::string random = report.variable("VELKOR_ONEFILE_RANDOM");
        EXPECT_EQ(id, std::to_string(report.parent_pid)) << c.what;
        EXPECT_TRUE(is_decimal(start) && time_us.size() == 6 && is_decimal(time_us) &&
                    random.size() == 11 && all_of_class(random, url_safe_base64))
            << c.what << ": " << start << " " << time_us << " " << random;
        EXPECT_NE(random, narrow(parent.random)) << c.what;
        EXPECT_EQ(report.directory(),
                  narrow(temp) + "\\onefile_" + id + "_" + start + "_" + time_us + "_" + random)
            << c.what;
        EXPECT_FALSE(path_exists(widen(report.directory()))) << c.what;
        break;
    }
    case Outcome::child_role:
        EXPECT_EQ(run.exit_code, app_status) << c.what << ": " << run.out << run.err;
        EXPECT_EQ(run.err, "") << c.what;
        EXPECT_EQ(report.parent_pid, GetCurrentProcessId()) << c.what;
        EXPECT_EQ(report.directory(), narrow(parent.directory)) << c.what;
        break;
    case Outcome::limit_stop:
        EXPECT_EQ(run.exit_code, 2u) << c.what << ": " << run.out;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err.rfind("Error, limit exceeded: ", 0), 0u) << c.what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << run.err;
        break;
    case Outcome::no_library:
        EXPECT_EQ(run.exit_code, 2u) << c.what << ": " << run.out;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err.rfind("Error, load DLL. ([Error ", 0), 0u) << c.what << ": " << run.err;
        break;
    }
}

TEST(HostileEnvironment, EachValueGivesItsRoleAndOnlyAGenuineDirectoryIsUsed) {
    ScratchDirectory temp, copy_place, copy_temp;
    const std::wstring exe = beside_this_test(hostile_app);
    const std::wstring copy = copy_place / hostile_app;
    ASSERT_TRUE(CopyFileW(exe.c_str(), copy.c_str(), FALSE));
    RunningLaunch genuine_parent(exe, temp.path());
    RunningLaunch copy_launch(copy, copy_temp.path());
    const Genuine parent{genuine_parent.id(), genuine_parent.field(1), genuine_parent.field(2),
                         genuine_parent.field(3), genuine_parent.directory()};
    ASSERT_FALSE(parent.id.empty()) << "the genuine parent did not start";
    ASSERT_TRUE(path_exists(parent.directory + L"\\reporter.dll"));
    ASSERT_FALSE(copy_launch.id().empty()) << "the copy did not start";
    const DWORD ended_id = ended_process_id();
    ASSERT_NE(ended_id, 0u);

    for (const auto& c : hostile_cases) {
        EnvironmentChanges changes = {
            {L"VELKOR_ONEFILE_PARENT", parent_value(c, parent, copy_launch.id(), ended_id)},
            {L"VELKOR_ONEFILE_START", stored(c.start, parent.start)},
            {L"VELKOR_ONEFILE_TIME_US", stored(c.time_us, parent.time_us)},
            {L"VELKOR_ONEFILE_RANDOM", stored(c.random, parent.random)},
        };
        std::wstring planted;
        if (c.plant) {
            planted = full_path(temp.path() + L"\\onefile_" + parent.id + L"_" +
                                *stored(c.start, parent.start) + L"_" +
                                *stored(c.time_us, parent.time_us) + L"_" +
                                *stored(c.random, parent.random));
            ASSERT_NE(planted, parent.directory) << c.what;
            ASSERT_TRUE(make_directories(planted)) << c.what;
            ASSERT_TRUE(CopyFileW(beside_this_test(L"chain_reporter.dll").c_str(),
                                  (planted + L"\\reporter.dll").c_str(), FALSE));
        }
        const BeforeStart before_start = c.parent == Parent::own_id
                                             ? BeforeStart([&](const PROCESS_INFORMATION& process) {
                                                   EXPECT_TRUE(write_own_id(process)) << c.what;
                                               })
                                             : BeforeStart();
        const ProcessResult run =
            launch(exe, {L"status=5"}, temp.path(), changes, L"", before_start);
        check_outcome(c, run, parent, temp.path());
        if (!planted.empty()) remove_tree(planted);
    }

    // The genuine parent and the copy end normally, and nothing is left behind.
    for (RunningLaunch* launch_run : {&genuine_parent, &copy_launch}) {
        const ProcessResult& run = launch_run->finish();
        EXPECT_EQ(run.exit_code, 0u) << run.err;
        EXPECT_EQ(parse_report(run.out).directory(), narrow(launch_run->directory()));
    }
    EXPECT_EQ(list_tree(temp.path()), std::vector<std::wstring>{});
    EXPECT_EQ(list_tree(copy_temp.path()), std::vector<std::wstring>{});
}

} // namespace

VELKOR_PROBE(quit) {
    return 0;
}
