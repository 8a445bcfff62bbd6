/*
 * Turns the installed resource script and manifest templates into filled files and compiles them
 * with windres. fill_fields does the marker substitution for both templates, and
 * fill_resource_script escapes the texts before they become field values. compile_resources reads
 * the three inputs, writes them into the work directory, then runs windres there, so the relative
 * names in its arguments resolve inside that directory.
 */
#include "packer/resource_script.h"

#include "packer/file_io.h"
#include "packer/packer_error.h"
#include "packer/subprocess.h"

#include <map>
#include <vector>

namespace {

// The buffer is sized from the file's size first; a failed read is reported as the file having
// changed while it was read.
std::string read_whole_file(const std::string& path) {
    InputFile file(path);
    std::string content(size_t(file.size()), '\0');
    if (!file.read_at(0, content.data(), content.size())) fail("'" + path + "' changed while read");
    return content;
}

void write_whole_file(const std::string& path, const std::string& content) {
    OutputFile out(path);
    out.write(content);
    out.close();
}

/*! Replaces every @NAME@ of `text` by fields[NAME]; an unknown or unpaired marker is an error
 *  of the installed file named `what`. */
std::string fill_fields(const std::string& text, const std::map<std::string, std::string>& fields,
                        const std::string& what) {
    // Values are appended and never rescanned, so an '@' inside a value is not taken as a marker.
    // Example: "a@X@b" with X mapped to "1" gives "a1b", and "@@" looks up the empty name.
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
        filled += text.substr(position, open - position) + field->second;
        position = close + 1;
    }
    return filled + text.substr(position);
}

} // namespace

std::string escape_resource_text(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // Each quote or backslash is pushed twice, so a"b becomes a""b.
        if (c == '"' || c == '\\') escaped.push_back(c);
        escaped.push_back(c);
    }
    return escaped;
}

std::string fill_resource_script(const std::string& script_template, const ResourceTexts& texts) {
    const std::array<uint16_t, 4>& n = texts.version_numbers;
    // INTERNAL_NAME is the product and ORIGINAL_FILENAME the product plus .exe; version numbers
    // {1,2,0,7} become 1,2,0,7, which needs no escaping.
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

std::string fill_manifest(const std::string& manifest_template,
                          const std::string& execution_level) {
    return fill_fields(manifest_template, {{"EXECUTION_LEVEL", execution_level}},
                       "manifest template");
}

std::string compile_resources(const WorkDirectory& work, const std::string& script_template_path,
                              const ResourceTexts& texts, const std::string& icon_path,
                              const std::string& manifest_path) {
    write_whole_file(work.file("resources.rc"),
                     fill_resource_script(read_whole_file(script_template_path), texts));
    write_whole_file(work.file("icon.ico"), read_whole_file(icon_path));
    write_whole_file(work.file("app.manifest"),
                     fill_manifest(read_whole_file(manifest_path), texts.execution_level));
    // Runs only after all three files are written; -c 65001 makes windres read the script as
    // UTF-8, which is what the escaping above assumes.
    run_tool({"x86_64-w64-mingw32-windres", "-c", "65001", "-O", "coff", "-i", "resources.rc", "-o",
              "resources.o"},
             work.path());
    return work.file("resources.o");
}
