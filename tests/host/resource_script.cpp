/*
 * Fills the resource script template with the four version numbers joined by commas and the
 * escaped texts; the product gives both PRODUCT and INTERNAL_NAME, and gets ".exe" appended before
 * escaping for ORIGINAL_FILENAME.
 */
#include "resource_script.h"

namespace {

std::string escape_resource_text(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // Quotes and backslashes are written twice, so Say "hi" becomes Say ""hi"".
        if (c == '"' || c == '\\') escaped.push_back(c);
        escaped.push_back(c);
    }
    return escaped;
}

} // namespace

std::string fill_resource_script(const std::string& script_template, const ResourceTexts& texts) {
    const std::array<uint16_t, 4>& n = texts.version_numbers;
    const std::map<std::string, std::string> fields = {
        {"VERSION_NUMBERS", std::to_string(n[0]) + "," + std::to_string(n[1]) + "," +
                                std::to_string(n[2]) + "," + std::to_string(n[3])},
        {"VERSION", escape_resource_text(texts.version)},
        {"COMPANY", escape_resource_text(texts.company)},
        {"PRODUCT", escape_resource_text(texts.product)},
        {"INTERNAL_NAME", escape_resource_text(texts.product)},
        {"ORIGINAL_FILENAME", escape_resource_text(texts.product + ".exe")}};
    return fill_fields(script_template, fields, "resource script template");
}
