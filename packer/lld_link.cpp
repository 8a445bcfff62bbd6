#include "packer/lld_link.h"

#include "packer/packer_error.h"

#include <sstream>

std::vector<std::string> split_driver_line(const std::string& line) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, started = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size()) {
            current += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (started) arguments.push_back(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started) arguments.push_back(current);
    return arguments;
}

std::vector<std::string> lld_link_command(const std::string& driver_output,
                                          const std::string& lld) {
    std::istringstream lines(driver_output);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> driver = split_driver_line(line);
        if (driver.empty() || driver[0].find("collect2") == std::string::npos) continue;
        std::vector<std::string> command = {lld};
        for (size_t i = 1; i < driver.size(); ++i) {
            if (driver[i] == "-plugin") {
                ++i; // and its path
                continue;
            }
            if (driver[i].rfind("-plugin-opt", 0) == 0) continue;
            command.push_back(driver[i]);
        }
        return command;
    }
    fail("the compiler driver printed no link command");
}
