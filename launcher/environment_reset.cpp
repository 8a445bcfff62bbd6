/*
 * Clears the three naming variables and publishes this process's id as VELKOR_ONEFILE_PARENT,
 * formatting the id as narrow text with snprintf and then widening it byte by byte into a UTF-16
 * buffer.
 */
#include "launcher/environment_reset.h"

#include "platform/environment.h"
#include "platform/failure.h"
#include "platform/text_buffer.h"

#include <windows.h>

#include <cstdio>

namespace {

constexpr size_t id_text_capacity = 128;

} // namespace

void reset_environment() {
    unset_env("VELKOR_ONEFILE_START");
    unset_env("VELKOR_ONEFILE_TIME_US");
    unset_env("VELKOR_ONEFILE_RANDOM");

    char narrow_id[id_text_capacity];
    const int length =
        snprintf(narrow_id, sizeof narrow_id, "%ld", static_cast<long>(GetCurrentProcessId()));
    // A negative length means formatting failed; a length of 128 or more means the text was cut
    // short.
    if (length < 0 || static_cast<size_t>(length) >= sizeof narrow_id)
        stop_at_limit("process id text");
    TextBuffer<id_text_capacity> wide_id{};
    // Each byte must stand for exactly one UTF-16 unit; decimal digits always do.
    if (!wide_id.append_ascii(narrow_id)) stop_at_limit("process id text");
    set_env("VELKOR_ONEFILE_PARENT", wide_id.data());
}
