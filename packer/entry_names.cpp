/*
 * Checks payload entry names against what Windows can create, and finds names that would clash
 * once case is ignored. name_problem rejects faults of the whole name first, then splits the name
 * at backslashes and passes each component to component_problem, whose last check is
 * is_device_name. case_conflicts stands alone: it folds every name and keeps files and their
 * parent directories in two maps to spot collisions.
 */
#include "packer/entry_names.h"

#include "packer/text_encoding.h"
#include "payload/payload_format.h"

#include <cstdio>
#include <map>

namespace {

// Accepts digits 1 to 9 and superscript one, two and three; 0 is excluded, so COM0 is not
// reserved.
bool is_port_digit(char16_t unit) {
    return (unit >= u'1' && unit <= u'9') || unit == u'\u00B9' || unit == u'\u00B2' ||
           unit == u'\u00B3';
}

// Windows maps a component to a device when the part before its first dot, less trailing
// spaces, is a device name: "con", "CON.txt" and "Con .log" all open the console.
bool is_device_name(std::u16string_view component) {
    std::u16string_view base = component.substr(0, component.find(u'.'));
    while (!base.empty() && base.back() == u' ')
        base.remove_suffix(1);
    for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL"})
        if (equals_ignoring_ascii_case(base, device)) return true;
    // Only a 4-unit base can be a port: "lpt3.txt" gives the base "lpt3", whose last unit
    // qualifies and whose first three units match LPT.
    if (base.size() == 4 && is_port_digit(base[3]))
        return equals_ignoring_ascii_case(base.substr(0, 3), u"COM") ||
               equals_ignoring_ascii_case(base.substr(0, 3), u"LPT");
    return false;
}

std::string component_problem(std::u16string_view component) {
    if (component.empty()) return "empty path component";
    for (const char16_t unit : component) {
        // Units below 0x20 are reported by code point, so a tab shows as U+0009.
        if (unit < 0x20) {
            char text[48];
            std::snprintf(text, sizeof text, "control character U+%04X", unsigned(unit));
            return text;
        }
        // Windows also takes a forward slash as a separator: "a/../../x" would climb out.
        if (std::u16string_view(u"<>:\"|?*/").find(unit) != std::u16string_view::npos)
            return std::string("character '") + char(unit) + "' is not allowed";
    }
    // This also rejects "." and "..", so no component can name the current or the parent
    // directory.
    if (component.back() == u'.' || component.back() == u' ')
        return "component ends with a dot or a space";
    if (is_device_name(component)) return "reserved device name";
    return "";
}

} // namespace

std::string name_problem(const std::u16string& name) {
    if (name.empty()) return "empty name";
    if (name.size() > payload_format::max_name_units)
        return "longer than " + std::to_string(payload_format::max_name_units) + " UTF-16 units";
    if (!utf16_to_utf8(name)) return "not valid UTF-16";
    size_t start = 0;
    while (true) {
        // When no backslash is left, end is npos and substr clamps, so the last component runs to
        // the end of the name. A leading, trailing or doubled backslash gives an empty component,
        // so a rooted name such as "\x" is rejected.
        const size_t end = name.find(u'\\', start);
        const std::string problem =
            component_problem(std::u16string_view(name).substr(start, end - start));
        if (!problem.empty()) return problem;
        if (end == std::u16string::npos) return "";
        start = end + 1;
    }
}

std::vector<std::pair<size_t, size_t>> case_conflicts(const std::vector<std::u16string>& names) {
    // Every folded name, and every folded directory above a name, with the entry it came from.
    std::map<std::u16string, size_t> files;
    std::map<std::u16string, size_t> directories;
    std::vector<std::pair<size_t, size_t>> conflicts;
    for (size_t index = 0; index < names.size(); ++index) {
        // Example: for "A\b" followed by "a", the first records the directory "a" under index 0,
        // and the second finds it and yields (0, 1). In the reverse order the pair comes from the
        // files lookup below.
        const std::u16string folded = fold_case(names[index]);
        if (const auto [place, added] = files.emplace(folded, index); !added)
            conflicts.emplace_back(place->second, index);
        else if (const auto directory = directories.find(folded); directory != directories.end())
            conflicts.emplace_back(directory->second, index);
        for (size_t cut = folded.find(u'\\'); cut != std::u16string::npos;
             cut = folded.find(u'\\', cut + 1)) {
            const std::u16string parent = folded.substr(0, cut);
            // emplace keeps the first index for a directory, so a later file with that name is
            // paired with the earliest entry below it.
            directories.emplace(parent, index);
            if (const auto file = files.find(parent); file != files.end())
                conflicts.emplace_back(file->second, index);
        }
    }
    return conflicts;
}
