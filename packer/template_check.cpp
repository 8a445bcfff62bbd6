/*
 * Checks directory templates at pack time. scan_variables walks the UTF-16 units once and passes
 * each closed {name} to a callback, and the callback's first non-empty answer ends the scan.
 * template_problem accepts only names in variable_names. cache_template_problem refuses only the
 * per-start names and lets unknown names through.
 */
#include "packer/template_check.h"

#include "packer/text_encoding.h"

namespace {

constexpr const char16_t* variable_names[] = {
    u"TEMP",         u"PROGRAM",         u"PROGRAM_BASE", u"PROGRAM_DIR", u"PID",
    u"HOME",         u"CACHE_DIR",       u"COMPANY",      u"PRODUCT",     u"VERSION",
    u"FILE_VERSION", u"PRODUCT_VERSION", u"RANDOM",       u"TIME_US",     u"TIME"};

// Generated anew by every parent start: a cache directory named with one would never be found
// again.
constexpr const char16_t* per_start_names[] = {u"PID", u"TIME", u"TIME_US", u"RANDOM"};

// Matching goes through equals_ignoring_ascii_case, so lowercase ASCII letters in the name are
// raised before the comparison: "pid" and "Pid" both match PID.
bool is_one_of(const std::u16string& name, const auto& names) {
    for (const char16_t* known : names)
        if (equals_ignoring_ascii_case(name, known)) return true;
    return false;
}

/*! Calls `on_variable` with each closed variable name in order until it returns a problem.
 *  @return : that problem, the scanning problem, or "". */
template <typename OnVariable>
std::string scan_variables(const std::u16string& template_text, OnVariable on_variable) {
    bool open = false;
    std::u16string name;
    for (const char16_t unit : template_text) {
        if (unit == u'{') {
            open = true;
            // A second '{' before any '}' drops the name gathered so far, so "{A{PID}" checks only
            // PID.
            name.clear();
        } else if (unit == u'}') {
            if (!open) return "a '}' with no variable open";
            open = false;
            if (std::string problem = on_variable(name); !problem.empty()) return problem;
        } else if (open) {
            name.push_back(unit);
        }
    }
    // A variable still open at the end is never handed to the callback, so "x{PID" passes.
    return "";
}

} // namespace

std::string template_problem(const std::u16string& template_text) {
    if (template_text.empty()) return "the template is empty";
    return scan_variables(template_text, [](const std::u16string& name) -> std::string {
        if (is_one_of(name, variable_names)) return "";
        return "unknown variable {" + utf16_to_utf8(name).value_or("?") + "}";
    });
}

std::string cache_template_problem(const std::u16string& template_text) {
    return scan_variables(template_text, [](const std::u16string& name) -> std::string {
        // Any other name passes here, even one that template_problem would refuse.
        if (!is_one_of(name, per_start_names)) return "";
        std::string problem = "{";
        problem += utf16_to_utf8(name).value_or("?");
        problem += "} changes at every start, so a cache directory named with it would never be "
                   "found again";
        return problem;
    });
}
