// velkor-onefile: packs an application folder into one Windows executable, and lists,
// describes or extracts what a packed executable carries.
#include "packer/command_line.h"
#include "packer/commands.h"
#include "packer/packer_error.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        const Command command = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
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
