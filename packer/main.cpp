// velkor-onefile: packs an application folder into one Windows executable, and lists,
// describes or extracts what a packed executable carries.
#include "packer/command_line.h"
#include "packer/commands.h"
#include "packer/packer_error.h"
#include "packer/system.h"
#include "packer/text_encoding.h"

#include <cstdio>
#include <cwchar>
#include <exception>

namespace {

int run(const std::vector<std::string>& arguments) {
    try {
        const Command command = parse_command_line(arguments);
        switch (command.kind) {
        case CommandKind::help:
            std::fputs(usage_text, stdout);
            break;
        case CommandKind::version:
            std::printf("velkor-onefile %s\n", VELKOR_PACKER_VERSION);
            break;
        case CommandKind::pack:
            run_pack(command.pack);
            break;
        case CommandKind::list:
            run_list(command.exe_path);
            break;
        case CommandKind::info:
            run_info(command.exe_path);
            break;
        case CommandKind::extract:
            run_extract(command.exe_path, command.target_directory);
            break;
        }
        return 0;
    } catch (const PackerError& error) {
        std::fprintf(stderr, "velkor-onefile: %s\n", error.what());
        if (error.status() == usage_status) std::fputs("try 'velkor-onefile --help'\n", stderr);
        return error.status();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velkor-onefile: %s\n", error.what());
        return failure_status;
    }
}

} // namespace

#ifdef _WIN32
// The wide command line, so that no argument passes through the ANSI code page.
int wmain(int argc, wchar_t** argv) {
    prepare_standard_streams();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::optional<std::string> text = utf16_to_utf8(
            std::u16string(reinterpret_cast<const char16_t*>(argv[i]), std::wcslen(argv[i])));
        if (!text) {
            std::fprintf(stderr, "velkor-onefile: argument %d is not valid UTF-16\n", i);
            return usage_status;
        }
        arguments.push_back(*text);
    }
    return run(arguments);
}

// MinGW's C runtime may expand wildcards in the command line; the arguments stay as typed.
extern "C" {
int _dowildcard = 0;
}
#else
int main(int argc, char** argv) {
    prepare_standard_streams();
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
