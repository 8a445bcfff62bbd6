#include "platform/environment.h"

#include "platform/failure.h"
#include "platform/text_buffer.h"

#include <windows.h>

#include <cstdlib>

namespace {

constexpr size_t name_capacity = 40;
constexpr DWORD value_capacity = 32768; // 32767 units and the terminator

/*! Widens an ASCII name unit by unit; anything else is a limit stop. */
void widen_name(const char* name, TextBuffer<name_capacity>& wide) {
    wide.clear();
    if (!wide.append_ascii(name)) stop_at_limit("environment variable name");
}

} // namespace

wchar_t* get_env(const char* name) {
    TextBuffer<name_capacity> wide;
    widen_name(name, wide);
    // The call returns the units needed (terminator included) when the buffer is too small,
    // the units written (terminator excluded) on success, and 0 when unset or empty.
    const DWORD needed = GetEnvironmentVariableW(wide.data(), nullptr, 0);
    if (needed == 0 || needed > value_capacity) return nullptr;
    auto* value = static_cast<wchar_t*>(malloc(needed * sizeof(wchar_t)));
    if (value == nullptr) return nullptr;
    const DWORD written = GetEnvironmentVariableW(wide.data(), value, needed);
    if (written == 0 || written >= needed) {
        free(value);
        return nullptr;
    }
    return value;
}

bool set_env(const char* name, const wchar_t* value) {
    TextBuffer<name_capacity> wide;
    widen_name(name, wide);
    return SetEnvironmentVariableW(wide.data(), value) != 0;
}

bool unset_env(const char* name) {
    TextBuffer<name_capacity> wide;
    widen_name(name, wide);
    return SetEnvironmentVariableW(wide.data(), nullptr) != 0;
}
