#include "packer/template_check.h"

#include "packer/text_encoding.h"

namespace {

constexpr const char16_t* variable_names[] = {
    u"TEMP",         u"PROGRAM",         u"PROGRAM_BASE", u"PROGRAM_DIR", u"PID",
    u"HOME",         u"CACHE_DIR",       u"COMPANY",      u"PRODUCT",     u"VERSION",
    u"FILE_VERSION", u"PRODUCT_VERSION", u"RANDOM",       u"TIME_US",     u"TIME"};

bool is_variable(const std::u16string& name) {
    std::u16string upper = name;
    for (char16_t& unit : upper)
        if (unit >= u'a' && unit <= u'z') unit -= 32;
    for (const char16_t* known : variable_names)
        if (upper == known) return true;
    return false;
}

} // namespace

std::string template_problem(const std::u16string& template_text) {
    if (template_text.empty()) return "the template is empty";
    bool open = false;
    std::u16string name;
    for (const char16_t unit : template_text) {
        if (unit == u'{') {
            open = true;
            name.clear();
        } else if (unit == u'}') {
            if (!open) return "a '}' with no variable open";
            open = false;
            if (!is_variable(name))
                return "unknown variable {" + utf16_to_utf8(name).value_or("?") + "}";
        } else if (open) {
            name.push_back(unit);
        }
    }
    return "";
}
