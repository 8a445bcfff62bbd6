/*
 * Turns the argument vector into a Command. arguments[0] is the command name and is not the
 * program's path. Pack arguments go to parse_pack, which reads options in any order and then
 * checks the required ones and fills the defaults. Every rejected input is reported through
 * fail_usage with a message naming the option or command.
 */
#include "packer/command_line.h"

#include "packer/packer_error.h"
#include "packer/text_encoding.h"
#include "packer/version_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <zstd.h>

// The defaults spelled out here are plain text; the templates actually used come from
// default_directory_template and default_cache_template.
const char* const usage_text =
    "usage: velkor-onefile pack APP_DIR --main REL_PATH -o OUT.exe [--company TEXT]\n"
    "                      [--product TEXT] [--version N.N.N.N] [--icon FILE.ico]\n"
    "                      [--template TEXT] [--level N] [--jobs N] [--cache]\n"
    "                      [--console | --windows] [--execution-level LEVEL] [--force]\n"
    "       velkor-onefile list EXE\n"
    "       velkor-onefile info EXE\n"
    "       velkor-onefile extract EXE DIR\n"
    "       velkor-onefile --help | --version\n"
    "\n"
    "pack     packs every file below APP_DIR into OUT.exe; REL_PATH, relative to APP_DIR, is\n"
    "         the main program: a 64-bit DLL exporting run_code, or a 64-bit executable that\n"
    "         the exe starts with its own arguments\n"
    "  --company, --product   texts of the version block and of {COMPANY} and {PRODUCT}\n"
    "  --version              four numbers 0-65535 (default 2.0.0.0)\n"
    "  --icon                 icon file for the exe (default: the installed default icon)\n"
    "  --template             extraction directory template\n"
    "                         (default {TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}; with --cache\n"
    "                         {CACHE_DIR}\\onefile_cache\\{PRODUCT})\n"
    "  --cache                unpack once into <template>\\<payload identity> and start from\n"
    "                         there, in one process, at every later start (default: a fresh\n"
    "                         directory per start, removed when the application ends); the\n"
    "                         template must not use {PID}, {TIME}, {TIME_US} or {RANDOM}\n"
    "  --level                zstd level (default 3), --jobs compression threads (default: cores)\n"
    "  --console              build the exe for the console subsystem: a console waits for it\n"
    "                         and it writes to that console\n"
    "  --windows              build the exe for the GUI subsystem (the default, unless the main\n"
    "                         program is a console executable)\n"
    "  --execution-level      asInvoker (default), highestAvailable or requireAdministrator,\n"
    "                         the level the exe's manifest requests\n"
    "  --force                pack even when a check of the folder, the main program or the\n"
    "                         template fails\n"
    "list     prints size, a tab and the name of every entry of EXE, the main program first\n"
    "info     prints what EXE is: subsystem, kind of main program, unpacking mode, template,\n"
    "         company, product, version, entries, unpacked and packed sizes, launcher stub size\n"
    "extract  writes every entry of EXE below DIR\n";

namespace {

int parse_number(const std::string& option, const std::string& text, int lowest, int highest) {
    // strtol sets errno only on error, so errno is cleared first to make ERANGE from an
    // overflowing number visible.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Trailing characters fail ("3x" leaves end on 'x'), and so do values outside the range, such
    // as --jobs 0 with a lowest of 1. Leading blanks and a sign are accepted by strtol.
    if (text.empty() || *end != '\0' || errno != 0 || value < lowest || value > highest)
        fail_usage(option + " takes a whole number from " + std::to_string(lowest) + " to " +
                   std::to_string(highest) + ", not '" + text + "'");
    return int(value);
}

std::string checked_text(const std::string& option, const std::string& text) {
    if (!utf8_to_utf16(text)) fail_usage(option + " is not valid UTF-8");
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            fail_usage(option + " must not hold control characters");
    return text;
}

PackOptions parse_pack(const std::vector<std::string>& arguments) {
    PackOptions options;
    std::vector<std::string> positional;
    bool seen_main = false, seen_output = false, seen_template = false;
    // The loop starts at 1 because arguments[0] is "pack".
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::optional<std::string> inline_value;
        // Only options beginning with "--" are split at their first '=': "--level=5" gives option
        // "--level" and value "5". "-o=x" stays whole and ends up as an unknown option.
        if (const size_t equals = option.find('=');
            option.rfind("--", 0) == 0 && equals != std::string::npos) {
            inline_value = option.substr(equals + 1);
            option.resize(equals);
        }
        // Without an inline value, the next argument is consumed as the value even when it begins
        // with '-', and i moves past it.
        const auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= arguments.size()) fail_usage(option + " needs a value");
            return arguments[++i];
        };
        if (option == "--main") {
            options.main_path = value(), seen_main = true;
        } else if (option == "-o" || option == "--output") {
            options.output_path = value(), seen_output = true;
        } else if (option == "--company") {
            options.company = checked_text(option, value());
        } else if (option == "--product") {
            options.product = checked_text(option, value());
        } else if (option == "--version") {
            options.version = value();
            if (!parse_version(options.version))
                fail_usage("--version takes four dot-separated numbers from 0 to 65535, not '" +
                           options.version + "'");
        } else if (option == "--icon") {
            options.icon_path = value();
        } else if (option == "--template") {
            options.directory_template = checked_text(option, value());
            seen_template = true;
        } else if (option == "--level") {
            options.level = parse_number(option, value(), ZSTD_minCLevel(), ZSTD_maxCLevel());
        } else if (option == "--jobs") {
            options.jobs = parse_number(option, value(), 1,
                                        ZSTD_cParam_getBounds(ZSTD_c_nbWorkers).upperBound);
        } else if ((option == "--console" || option == "--windows") && !inline_value) {
            const SubsystemChoice choice =
                option == "--console" ? SubsystemChoice::console : SubsystemChoice::windows;
            // Repeating the same choice is allowed; giving both choices fails.
            if (options.subsystem != SubsystemChoice::automatic && options.subsystem != choice)
                fail_usage("--console and --windows exclude each other");
            options.subsystem = choice;
        } else if (option == "--execution-level") {
            options.execution_level = value();
            if (std::find(std::begin(execution_levels), std::end(execution_levels),
                          options.execution_level) == std::end(execution_levels))
                fail_usage("--execution-level takes asInvoker, highestAvailable or "
                           "requireAdministrator, not '" +
                           options.execution_level + "'");
        } else if (option == "--force" && !inline_value) {
            options.force = true;
        } else if (option == "--cache" && !inline_value) {
            options.cache = true;
        } else if (option.size() > 1 && option[0] == '-') {
            fail_usage("unknown option '" + arguments[i] + "'");
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (positional.size() != 1) fail_usage("pack takes exactly one APP_DIR");
    // Both checks are needed: "--main=" sets seen_main but leaves the path empty.
    if (!seen_main || options.main_path.empty()) fail_usage("pack needs --main REL_PATH");
    if (!seen_output || options.output_path.empty()) fail_usage("pack needs -o OUT.exe");
    options.app_dir = positional[0];
    // The default is applied only when no --template was given, so an explicit empty template
    // stays empty. Because this runs after the loop, --cache selects the cache default wherever it
    // appears.
    if (options.directory_template.empty() && !seen_template)
        options.directory_template =
            options.cache ? default_cache_template : default_directory_template;
    // A jobs value of 0 here means --jobs was not given, since parse_number accepts at least 1.
    // hardware_concurrency may report 0, hence the lower bound of 1.
    if (options.jobs == 0) options.jobs = std::max(1, int(std::thread::hardware_concurrency()));
    return options;
}

} // namespace

Command parse_command_line(const std::vector<std::string>& arguments) {
    Command command;
    if (arguments.empty()) fail_usage("no command given (try --help)");
    const std::string& name = arguments[0];
    if (name == "--help" || name == "-h") {
        command.kind = CommandKind::help;
    } else if (name == "--version") {
        command.kind = CommandKind::version;
    } else if (name == "pack") {
        command.kind = CommandKind::pack;
        command.pack = parse_pack(arguments);
        // Pack returns at once because parse_pack has consumed every argument; the check for extra
        // arguments below is for help and version only.
        return command;
    } else if ((name == "list" || name == "info") && arguments.size() == 2) {
        command.kind = name == "list" ? CommandKind::list : CommandKind::info;
        command.exe_path = arguments[1];
    } else if (name == "extract" && arguments.size() == 3) {
        command.kind = CommandKind::extract;
        command.exe_path = arguments[1];
        command.target_directory = arguments[2];
    } else if (name == "list" || name == "info" || name == "extract") {
        fail_usage(name == "extract" ? "extract takes EXE and DIR" : name + " takes one EXE");
    } else {
        fail_usage("unknown command '" + name + "' (try --help)");
    }
    // "--help x" or "--version x" fails instead of ignoring the extra argument.
    if (arguments.size() > 1 &&
        (command.kind == CommandKind::help || command.kind == CommandKind::version))
        fail_usage("'" + name + "' takes no arguments");
    return command;
}
