/*! The packer's command line.
 *
 *    velkor-onefile pack APP_DIR --main REL_PATH -o OUT.exe [--company TEXT] [--product TEXT]
 *                   [--version N.N.N.N] [--icon FILE.ico] [--template TEXT] [--level N]
 *                   [--jobs N] [--cache] [--console | --windows]
 *                   [--execution-level asInvoker|highestAvailable|requireAdministrator] [--force]
 *    velkor-onefile list EXE
 *    velkor-onefile info EXE
 *    velkor-onefile extract EXE DIR
 *    velkor-onefile --help | --version
 *
 *  Options take their value as the next argument or after "=" (--level=19).
 *  parse_command_line : @return : the command and its values. Throws PackerError with
 *                       usage_status for anything malformed: an unknown command or option, a
 *                       missing value, a value outside its range, a text that is not UTF-8.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* default_directory_template =
    "{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}";
// With --cache: the same directory at every start, named after the product; the launcher
// adds a backslash and the payload identity.
inline constexpr const char* default_cache_template = "{CACHE_DIR}\\onefile_cache\\{PRODUCT}";
inline constexpr const char* default_version = "2.0.0.0";
// Measured on 200 MiB of mixed binaries with two workers: level 3 compresses to about 0.35 of
// the input at ~80 MiB/s; level 9 saves another sixth of the size at a sixth of the speed.
inline constexpr int default_level = 3;

/*! The subsystem the exe is built for. automatic: the executable main's own, otherwise GUI. */
enum class SubsystemChoice { automatic, console, windows };

inline constexpr const char* execution_levels[] = {"asInvoker", "highestAvailable",
                                                   "requireAdministrator"};

struct PackOptions {
    std::string app_dir;
    std::string main_path;
    std::string output_path;
    std::string company;                // default: empty
    std::optional<std::string> product; // default: the main program's file name, less .dll/.exe
    std::string version = default_version;
    std::string icon_path;          // default: the installed default icon
    std::string directory_template; // default: by mode, default_(cache_)directory_template
    int level = default_level;
    int jobs = 0; // default: the number of cores
    SubsystemChoice subsystem = SubsystemChoice::automatic;
    std::string execution_level = execution_levels[0];
    bool force = false;
    bool cache = false; // unpack once into a cache directory and start from there
};

enum class CommandKind { help, version, pack, list, info, extract };

struct Command {
    CommandKind kind = CommandKind::help;
    PackOptions pack;
    std::string exe_path;
    std::string target_directory;
};

Command parse_command_line(const std::vector<std::string>& arguments);
extern const char* const usage_text;
