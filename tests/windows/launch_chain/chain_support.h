/*! Shared pieces of the end-to-end tests: packed applications beside the test program, started
 *  as real processes, and what their main library reporter.dll printed.
 *
 *  beside_this_test(name) : the path of `name` in the test program's own directory, where the
 *                           packed applications and chain_reporter.dll are built.
 *  launch(...)            : starts a packed exe with TEMP and TMP set to `temp` on this side
 *                           (Wine would otherwise take them from its registry), waits for it.
 *  parse_report(out)      : the reporter's "key value" lines.
 *  fixture_files, expected_file_line : the generated fixture tree and the "file" lines the
 *                           reporter prints for its files; reporter_file_line the one for
 *                           reporter.dll itself.
 *  NamedEvent             : a manual-reset event with a name unique to this test process, for
 *                           the reporter's signal= and wait= arguments.
 */
#pragma once

#include "support/process_run.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

std::wstring beside_this_test(const std::wstring& name);

/*! What reporter.dll printed, one "key value" line each. */
struct Report {
    std::vector<std::string> arguments;
    std::string library, module, current, beside;
    unsigned long own_pid = 0, parent_pid = 0;
    std::map<std::string, std::string> variables;
    std::vector<std::string> files, directories;

    std::string directory() const { return library.substr(0, library.rfind('\\')); }
    std::string variable(const std::string& name) const;
};

Report parse_report(const std::string& out);

/*! `arguments` follow argument 0 (`argument0`, or the path); `before_start` as for
 *  run_process. */
ProcessResult launch(const std::wstring& exe, const std::vector<std::wstring>& arguments,
                     const std::wstring& temp, EnvironmentChanges changes = {},
                     const std::wstring& argument0 = L"", const BeforeStart& before_start = {});

// The fixture tree of generate_fixture.pl: byte i of a file with seed s is
// ((i * 2654435761 + s) >> 13) & 255.
struct FixtureFile {
    const char* name;
    uint64_t size;
    uint64_t seed;
};

extern const FixtureFile fixture_files[8];

std::string expected_file_line(const FixtureFile& file);
/*! The line for reporter.dll, from the library the applications were packed with. */
std::string reporter_file_line();
/*! Every "file" line of chain_app's tree, reporter.dll included, sorted. */
std::vector<std::string> expected_tree_lines();
std::vector<std::string> sorted(std::vector<std::string> lines);

bool all_of_class(const std::string& text, const char* allowed);
inline constexpr const char* url_safe_base64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

/*! Arguments after argument 0, what the application sees after argument 0, and the status
 *  asked for: empty arguments dropped, and arguments that need quoting or could be expanded. */
struct ChainCase {
    const char* what;
    std::vector<std::wstring> arguments;
    std::vector<std::wstring> seen_after_argument0;
    DWORD status;
};

extern const ChainCase chain_cases[4];

/*! Little-endian, with 0 for bytes past the end. */
uint32_t u32_at(const std::string& bytes, size_t offset);
/*! The file offset of the zstd frame in a packed exe: the .qxj section holds the block's
 *  length (u64) at its offset 0 and the block at offset 8; the block is "QXJ", then the frame.
 *  0 when the exe has no such section. */
size_t frame_offset(const std::string& exe);

/*! Points TEMP and TMP of this process, and so of the processes it starts by hand, at `folder`
 *  while it lives; the values before come back when it ends (Wine gives a new process its
 *  temporary folder from this process's variables, not from the Unix environment). */
class ChildTempFolder {
  public:
    explicit ChildTempFolder(const std::wstring& folder);
    ~ChildTempFolder();
    ChildTempFolder(const ChildTempFolder&) = delete;
    ChildTempFolder& operator=(const ChildTempFolder&) = delete;

  private:
    std::optional<std::wstring> temp_, tmp_;
};

class NamedEvent {
  public:
    NamedEvent();
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    const std::wstring& name() const { return name_; }
    void set() const { SetEvent(handle_); }
    bool wait(DWORD milliseconds) const { return WaitForSingleObject(handle_, milliseconds) == 0; }

  private:
    std::wstring name_;
    HANDLE handle_;
};
