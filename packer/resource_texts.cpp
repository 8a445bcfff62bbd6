/*
 * Fills the @NAME@ markers of an installed template from a map of values; fill_manifest uses it
 * with the single EXECUTION_LEVEL field.
 */
#include "packer/resource_texts.h"

#include "packer/packer_error.h"

std::string fill_fields(const std::string& text, const std::map<std::string, std::string>& fields,
                        const std::string& what) {
    std::string filled;
    size_t position = 0;
    while (true) {
        const size_t open = text.find('@', position);
        if (open == std::string::npos) break;
        const size_t close = text.find('@', open + 1);
        if (close == std::string::npos) fail(what + ": unpaired '@'");
        const auto field = fields.find(text.substr(open + 1, close - open - 1));
        if (field == fields.end())
            fail(what + ": unknown field '" + text.substr(open, close - open + 1) + "'");
        // Copies the text before the marker, then the value; the value itself is not searched for
        // further markers.
        filled += text.substr(position, open - position) + field->second;
        position = close + 1;
    }
    return filled + text.substr(position);
}

std::string fill_manifest(const std::string& manifest_template,
                          const std::string& execution_level) {
    // Any other marker in the manifest, including @@, fails as an unknown field.
    return fill_fields(manifest_template, {{"EXECUTION_LEVEL", execution_level}},
                       "manifest template");
}
