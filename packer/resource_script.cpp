#include "packer/resource_script.h"

#include "packer/file_io.h"
#include "packer/packer_error.h"
#include "packer/subprocess.h"

#include <map>
#include <vector>

namespace {

std::string read_whole_file(const std::string& path) {
    InputFile file(path);
    std::string content(size_t(file.size()), '\0');
    if (!file.read_at(0, content.data(), content.size())) fail("'" + path + "' changed while read");
    return content;
}

void copy_file(const std::string& from, const std::string& to) {
    OutputFile out(to);
    out.write(read_whole_file(from));
    out.close();
}

} // namespace

std::string escape_resource_text(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\') escaped.push_back(c);
        escaped.push_back(c);
    }
    return escaped;
}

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
    std::string script;
    size_t position = 0;
    while (true) {
        const size_t open = script_template.find('@', position);
        if (open == std::string::npos) break;
        const size_t close = script_template.find('@', open + 1);
        if (close == std::string::npos) fail("resource script template: unpaired '@'");
        const auto field = fields.find(script_template.substr(open + 1, close - open - 1));
        if (field == fields.end())
            fail("resource script template: unknown field '" +
                 script_template.substr(open, close - open + 1) + "'");
        script += script_template.substr(position, open - position) + field->second;
        position = close + 1;
    }
    return script + script_template.substr(position);
}

std::string compile_resources(const WorkDirectory& work, const std::string& script_template_path,
                              const ResourceTexts& texts, const std::string& icon_path,
                              const std::string& manifest_path) {
    OutputFile script(work.file("resources.rc"));
    script.write(fill_resource_script(read_whole_file(script_template_path), texts));
    script.close();
    copy_file(icon_path, work.file("icon.ico"));
    copy_file(manifest_path, work.file("app.manifest"));
    run_tool({"x86_64-w64-mingw32-windres", "-c", "65001", "-O", "coff", "-i", "resources.rc", "-o",
              "resources.o"},
             work.path());
    return work.file("resources.o");
}
