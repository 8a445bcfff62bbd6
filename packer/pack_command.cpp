/*
 * Runs the pack command, with the checks that can refuse a pack placed before the exe is built.
 * run_pack validates a cache template, collects the app folder and checks its main program. It
 * then turns the problems into a refusal or warnings, picks the launcher stub by subsystem, checks
 * the stub and icon, and confirms the output is none of the inputs. Only then does build_exe
 * stream the stub, configuration record, payload and resource section into a work-directory exe,
 * report progress as entries are compressed, and publish the exe under the output path.
 */
#include "packer/commands.h"

#include "build/launch_flags.h"
#include "packer/app_folder.h"
#include "packer/configuration_record.h"
#include "packer/exe_writer.h"
#include "packer/icon_file.h"
#include "packer/main_library_check.h"
#include "packer/output_path.h"
#include "packer/packer_error.h"
#include "packer/pe_file.h"
#include "packer/progress.h"
#include "packer/resource_section.h"
#include "packer/runtime_files.h"
#include "packer/template_check.h"
#include "packer/text_encoding.h"
#include "packer/version_text.h"
#include "packer/work_directory.h"

#include <cstdio>

namespace {

// Refusals that --force turns into warnings: the exe would fail on its users' machines.
void refuse_or_warn(const std::vector<std::string>& problems, bool force) {
    if (problems.empty()) return;
    // Every problem is printed before any refusal, so the user sees all of them at once; with
    // force the same lines carry a warning prefix and the function returns.
    for (const std::string& problem : problems)
        std::fprintf(stderr, "velkor-onefile: %s%s\n", force ? "warning: " : "", problem.c_str());
    // Example: two problems without force end in "refused: 2 problems (--force packs anyway)".
    if (!force)
        fail("refused: " + std::to_string(problems.size()) +
             (problems.size() == 1 ? " problem" : " problems") + " (--force packs anyway)");
}

std::string main_program_stem(const SourceEntry& main) {
    // Keeps the text after the last backslash; with none, rfind gives npos and npos + 1 wraps to
    // 0, so the whole name is kept.
    std::string stem = main.display_name.substr(main.display_name.rfind('\\') + 1);
    // Only a name longer than the suffix loses it, so a bare ".exe" stays. Example: "bin\App.EXE"
    // gives "App.EXE", whose lowercased suffix ".exe" is cut, leaving "App".
    if (stem.size() > 4) {
        std::string suffix = stem.substr(stem.size() - 4);
        for (char& c : suffix)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (suffix == ".dll" || suffix == ".exe") stem.resize(stem.size() - 4);
    }
    return stem;
}

std::string main_label(const MainProgramCheck& main) {
    return main.kind == MainKind::executable ? "main program" : "main library";
}

std::vector<std::string> folder_problems(const PackOptions& options, const AppFolder& folder,
                                         const MainProgramCheck& main) {
    // Starts from the folder's own problems and appends those of the main program and the
    // directory template, all of which --force can override.
    std::vector<std::string> problems = folder.problems;
    if (!main.problem.empty())
        problems.push_back(main_label(main) + " '" + folder.entries.front().display_name +
                           "': " + main.problem);
    if (const std::string problem = template_problem(*utf8_to_utf16(options.directory_template));
        !problem.empty())
        problems.push_back("--template '" + options.directory_template + "': " + problem);
    return problems;
}

/*! --console or --windows when given; otherwise the executable main's own subsystem, and the
 *  GUI subsystem for a main library. */
bool uses_console_subsystem(const PackOptions& options, const MainProgramCheck& main) {
    if (options.subsystem != SubsystemChoice::automatic)
        return options.subsystem == SubsystemChoice::console;
    return main.kind == MainKind::executable && main.subsystem == subsystem_windows_console;
}

void warn_about_imports(const AppFolder& folder, const MainProgramCheck& main) {
    // Missing imports only warn, with or without --force.
    const std::vector<std::string> missing = missing_libraries(folder.entries, main.kind);
    if (missing.empty()) return;
    std::string names;
    // Joins the names with ", ", as in "a.dll, b.dll".
    for (const std::string& name : missing)
        names += (names.empty() ? "" : ", ") + name;
    warn(main_label(main) + " '" + folder.entries.front().display_name + "' needs " + names +
         ", found neither in the application folder nor among the system DLLs");
}

std::string read_whole_file(const std::string& path) {
    InputFile file(path);
    // The buffer is sized from the file's size at open; a read that cannot fill it is reported as
    // a change to the file.
    std::string content(size_t(file.size()), '\0');
    if (!file.read_at(0, content.data(), content.size()))
        fail("'" + path + "' changed while it was read");
    return content;
}

// Writes the exe in a work directory beside the output and renames it into place.
void build_exe(const PackOptions& options, const AppFolder& folder, const std::string& stub,
               const ConfigurationValues& configuration, const ResourceTexts& resource_texts,
               const std::string& icon, const std::string& manifest) {
    WorkDirectory work(options.output_path);
    // The byte total over all entries lets the progress report measure input bytes done against
    // the whole.
    uint64_t total_bytes = 0;
    for (const SourceEntry& entry : folder.entries)
        total_bytes += entry.size;
    PackProgress progress(folder.entries.size(), total_bytes);
    OutputFile out(work.exe_path());
    // The resource section is built through a callback that receives an address from the writer,
    // so its contents can depend on where the writer places it.
    write_packed_exe(
        out, stub, configuration_record(configuration, folder.entries), folder.entries,
        {options.level, options.jobs},
        [&](uint64_t entries, uint64_t bytes) { progress.update(entries, bytes); },
        [&](uint32_t address) {
            return build_resource_section(address, icon, resource_texts, manifest);
        });
    // Closing before publish lets any write error surface before the exe takes the output's name;
    // if anything throws first, the work directory's owner removes it.
    out.close();
    progress.finish();
    work.publish(options.output_path);
}

} // namespace

void warn(const std::string& text) {
    std::fprintf(stderr, "velkor-onefile: warning: %s\n", text.c_str());
}

void run_pack(const PackOptions& options) {
    // Not a --force matter: every start would unpack into a directory of its own that nothing
    // ever removes.
    if (options.cache)
        if (const std::string problem =
                cache_template_problem(*utf8_to_utf16(options.directory_template));
            !problem.empty())
            fail("--template '" + options.directory_template + "' with --cache: " + problem);
    // The first entry of the collected folder is the main program, and every later step takes it
    // from there.
    const AppFolder folder = collect_app_folder(options.app_dir, options.main_path);
    const MainProgramCheck main = check_main_program(folder.entries.front().path);
    // Refusals happen here, before the runtime files are looked up or any file is read for the
    // exe.
    refuse_or_warn(folder_problems(options, folder, main), options.force);
    warn_about_imports(folder, main);
    const RuntimeFiles runtime = find_runtime_files();
    const bool console = uses_console_subsystem(options, main);
    // Only the stub chosen by subsystem is read and checked, so a console pack never looks at the
    // windows stub.
    const std::string& stub_path = console ? runtime.console_stub : runtime.windows_stub;
    const std::string stub = read_whole_file(stub_path);
    if (const std::string problem = check_stub(stub); !problem.empty())
        fail("launcher stub '" + stub_path + "': " + problem);
    const std::string icon_path =
        options.icon_path.empty() ? runtime.default_icon : options.icon_path;
    if (const std::string problem = icon_problem(icon_path); !problem.empty())
        fail("icon '" + icon_path + "': " + problem);
    // The icon and every packed file count as inputs, since writing over any of them would destroy
    // data the pack still reads.
    std::vector<std::string> inputs = {icon_path};
    for (const SourceEntry& entry : folder.entries)
        inputs.push_back(entry.path);
    // Runs before the build, so a bad output path fails before any compression work.
    check_output_path(options.output_path, inputs);

    // Without --product, the main program's file name minus a .dll or .exe suffix names the
    // product.
    const std::string product = options.product.value_or(main_program_stem(folder.entries.front()));
    // Each flag bit is set only for an executable main or for --cache, so a main library without
    // --cache gives 0.
    const uint32_t flags = (main.kind == MainKind::executable ? launch_flags::executable_main : 0) |
                           (options.cache ? launch_flags::cache : 0);
    // The record holds UTF-16 texts, while the resource texts keep the UTF-8 originals together
    // with the parsed version.
    const ConfigurationValues configuration = {
        *utf8_to_utf16(options.directory_template), *utf8_to_utf16(options.company),
        *utf8_to_utf16(product), *utf8_to_utf16(options.version), flags};
    const ResourceTexts resource_texts = {*parse_version(options.version), options.version,
                                          options.company, product};
    try {
        // The icon and manifest are read as arguments inside the try, so their failures get the
        // same "not written" prefix as build failures; every error rethrown here carries
        // failure_status.
        build_exe(options, folder, stub, configuration, resource_texts, read_whole_file(icon_path),
                  fill_manifest(read_whole_file(runtime.manifest), options.execution_level));
    } catch (const PackerError& error) {
        // The work directory is gone by now; the output keeps whatever it held before.
        fail("'" + options.output_path + "' not written: " + error.what());
    }
}
