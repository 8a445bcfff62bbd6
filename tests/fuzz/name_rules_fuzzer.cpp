// Runs the packer's entry-name, case-conflict and template rules and its UTF-8/UTF-16
// conversions over arbitrary text to ensure that they never crash, that a name the packer
// accepts is one `extract` places inside its target folder, and that every pair of names
// Windows would merge is reported and nothing else.
#include "fuzz_helpers.h"
#include "packer/entry_names.h"
#include "packer/payload_inspect.h"
#include "packer/template_check.h"
#include "packer/text_encoding.h"
#include "payload/payload_format.h"

#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t most_names = 64;

void check_conversions(const std::string& bytes, const std::u16string& units) {
    if (const auto text = utf16_to_utf8(units)) FUZZ_ASSERT(utf8_to_utf16(*text) == units);
    if (const auto decoded = utf8_to_utf16(bytes)) FUZZ_ASSERT(utf16_to_utf8(*decoded) == bytes);
}

void check_template(const std::u16string& text) {
    if (!template_problem(text).empty()) return;
    FUZZ_ASSERT(!text.empty());
    bool open = false;
    for (const char16_t unit : text) {
        FUZZ_ASSERT(unit != u'}' || open);
        open = unit == u'{' || (open && unit != u'}');
    }
}

void check_name(const std::u16string& name) {
    if (!name_problem(name).empty()) return;
    FUZZ_ASSERT(!name.empty() && name.size() <= payload_format::max_name_units);
    const auto text = utf16_to_utf8(name);
    FUZZ_ASSERT(text.has_value());
    std::string relative = *text;
    for (char& c : relative)
        if (c == '\\') c = '/';
    FUZZ_ASSERT(extraction_path("/target", name) == "/target/" + relative);
}

// A file and a name below it, or two names equal when case is ignored.
bool collide(const std::u16string& a, const std::u16string& b) {
    return a == b || b.rfind(a + u'\\', 0) == 0 || a.rfind(b + u'\\', 0) == 0;
}

void check_conflicts(const std::vector<std::u16string>& names) {
    std::vector<std::u16string> folded;
    for (const std::u16string& name : names)
        folded.push_back(fold_case(name));
    std::set<size_t> reported;
    for (const auto& [first, second] : case_conflicts(names)) {
        FUZZ_ASSERT(first < second && second < names.size());
        FUZZ_ASSERT(collide(folded[first], folded[second]));
        reported.insert(second);
    }
    for (size_t later = 0; later < names.size(); ++later)
        for (size_t earlier = 0; earlier < later; ++earlier)
            if (collide(folded[earlier], folded[later])) FUZZ_ASSERT(reported.count(later) == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string units = bytes_to_units(data, size);
    check_conversions(bytes, units);
    check_template(units);

    // The units as names separated by 0 units, as they stand in the entry stream.
    std::vector<std::u16string> names(1);
    for (const char16_t unit : units) {
        if (unit != 0)
            names.back().push_back(unit);
        else if (names.size() < most_names)
            names.emplace_back();
    }
    for (const std::u16string& name : names)
        check_name(name);
    check_conflicts(names);
    return 0;
}
