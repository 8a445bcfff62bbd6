#include "platform/failure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD us_english = 0x409;

/*! Ends the process without exit handlers; the streams are flushed by hand first. */
[[noreturn]] void end_at_once(int status) {
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}

} // namespace

void fatal_error(const char* message) {
    printf("%s\n", message);
    fflush(stdout);
    exit(failure_status);
}

void report_system_error(const char* message, DWORD code) {
    char description[1024] = "";
    // FormatMessageA returns 0 when it knows no text for the code; the text then stays empty.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                   us_english, description, sizeof description, nullptr);
    size_t length = strlen(description);
    while (length > 0 && (description[length - 1] == '\r' || description[length - 1] == '\n'))
        description[--length] = 0;
    fprintf(stderr, "%s ([Error %ld] %s)\n", message, static_cast<long>(code), description);
    fflush(stderr);
}

void exit_with_system_error(const char* message, DWORD code) {
    report_system_error(message, code);
    exit(failure_status);
}

void report_expansion_error(const wchar_t* template_text) {
    fprintf(stderr, "Error, couldn't runtime expand spec '%ls'.\n", template_text);
    end_at_once(failure_status);
}

void stop_at_limit(const char* what) {
    fprintf(stderr, "Error, limit exceeded: %s.\n", what);
    end_at_once(failure_status);
}
