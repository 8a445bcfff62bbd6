/*
 * Walks the application folder recursively and collects one SourceEntry per regular file,
 * following symbolic links. Walk holds the state that add_item and walk_directory share while they
 * recurse: the canonical root for the inside check, the result, and the canonical directories on
 * the current descent for loop detection. After the walk, collect_app_folder sorts the entries by
 * UTF-8 name and moves the main library to the front. It then appends case conflicts to the
 * problems that the walk collected.
 */
#include "packer/app_folder.h"

#include "packer/entry_names.h"
#include "packer/packer_error.h"
#include "packer/system.h"
#include "packer/text_encoding.h"

#include <algorithm>
#include <set>

namespace {

struct Walk {
    std::string root; // canonical
    AppFolder folder;
    std::set<std::string> open_directories; // canonical paths on the current descent
};

// A path is inside when it equals the root or starts with the root followed by a separator. With
// root C:\app, C:\app\x is inside but C:\apple is not. A root that already ends in a separator,
// such as C:\, covers everything below it.
bool lies_inside(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == path_separator || path[root.size()] == path_separator));
}

// Declared ahead because add_item and walk_directory call each other.
void walk_directory(Walk& walk, const std::string& directory, const std::string& prefix);

void add_item(Walk& walk, const std::string& path, const std::string& name) {
    FileStatus status;
    // The first status read does not follow links, so the link itself is detected; the second read
    // follows it and yields the target's kind and size.
    if (!read_file_status(path, false, status)) fail_system("cannot read '" + path + "'");
    if (status.link) {
        const std::string target = canonical_path(path);
        if (target.empty() || !read_file_status(path, true, status))
            fail("'" + path + "': broken symbolic link");
        // A link leading outside is only recorded as a problem; the code below still follows it.
        if (!lies_inside(target, walk.root))
            walk.folder.problems.push_back("'" + path + "': symbolic link leads outside the " +
                                           "application folder (to '" + target + "')");
    }
    if (status.kind == FileKind::directory) {
        // The child prefix ends in a backslash, so display names use backslashes whatever the host
        // separator is.
        walk_directory(walk, path, name + "\\");
        return;
    }
    if (status.kind != FileKind::regular) fail("'" + path + "': not a regular file or directory");

    std::optional<std::u16string> units = utf8_to_utf16(name);
    if (!units) fail("'" + path + "': file name is not valid UTF-8");
    if (const std::string problem = name_problem(*units); !problem.empty())
        walk.folder.problems.push_back("'" + name + "': " + problem);
    walk.folder.entries.push_back({*units, name, path, status.size});
}

void walk_directory(Walk& walk, const std::string& directory, const std::string& prefix) {
    const std::string canonical = canonical_path(directory);
    // Only directories on the current descent are in the set (the name is erased on the way back),
    // so a directory reached again from inside itself is a loop.
    if (!walk.open_directories.insert(canonical).second)
        fail("'" + directory + "': symbolic link loop");
    for (const std::string& name : directory_names(directory))
        add_item(walk, directory + path_separator + name, prefix + name);
    walk.open_directories.erase(canonical);
}

// Turns the --main text into display-name form. For example, "./bin/app.dll" becomes
// "bin\app.dll", and repeated leading ".\" are all removed.
std::string entry_name_of(std::string main_path) {
    std::replace(main_path.begin(), main_path.end(), '/', '\\');
    while (main_path.rfind(".\\", 0) == 0)
        main_path.erase(0, 2);
    return main_path;
}

} // namespace

AppFolder collect_app_folder(const std::string& app_dir, const std::string& main_path) {
    FileStatus status;
    if (!read_file_status(app_dir, true, status) || status.kind != FileKind::directory)
        fail("application folder '" + app_dir + "' does not exist or is not a directory");
    Walk walk;
    walk.root = canonical_path(app_dir);
    walk_directory(walk, app_dir, "");
    AppFolder& folder = walk.folder;
    if (folder.entries.empty()) fail("application folder '" + app_dir + "' holds no files");

    std::sort(
        folder.entries.begin(), folder.entries.end(),
        [](const SourceEntry& a, const SourceEntry& b) { return a.display_name < b.display_name; });
    const std::string main_name = entry_name_of(main_path);
    const auto main =
        std::find_if(folder.entries.begin(), folder.entries.end(),
                     [&](const SourceEntry& entry) { return entry.display_name == main_name; });
    if (main == folder.entries.end())
        fail("main library '" + main_path + "' is not a file in '" + app_dir + "'");
    // The rotation puts the main entry first and leaves the others in their sorted order.
    std::rotate(folder.entries.begin(), main, main + 1);

    std::vector<std::u16string> names;
    for (const SourceEntry& entry : folder.entries)
        names.push_back(entry.name);
    // The indices refer to `names`, which mirrors the entry order after the rotation, so they
    // index `entries` directly.
    for (const auto& [first, second] : case_conflicts(names))
        folder.problems.push_back("'" + folder.entries[second].display_name + "': same name as '" +
                                  folder.entries[first].display_name + "' when case is ignored");
    return folder;
}
