#include "naming/generated_values.h"

#include <windows.h>

#include <cwchar>

namespace {

constexpr wchar_t url_safe_alphabet[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr int random_byte_count = 8;

uint32_t xorshift_step(uint32_t state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

uint32_t high_half(uint64_t value) {
    return static_cast<uint32_t>(value >> 32);
}
uint32_t low_half(uint64_t value) {
    return static_cast<uint32_t>(value);
}

/*! Six bits per character from the most significant bit on; the last group of two bytes gives
 *  three characters, the third holding the low 4 bits of the last byte and two zero bits. */
void encode_url_safe(const uint8_t (&bytes)[random_byte_count], wchar_t* text) {
    size_t out = 0;
    for (int first = 0; first < random_byte_count; first += 3) {
        const int count = random_byte_count - first < 3 ? random_byte_count - first : 3;
        uint32_t group = 0;
        for (int i = 0; i < 3; ++i)
            group = (group << 8) | (i < count ? bytes[first + i] : 0u);
        for (int i = 0; i <= count; ++i)
            text[out++] = url_safe_alphabet[(group >> (18 - 6 * i)) & 63];
    }
    text[out] = 0;
}

int64_t read_system_time() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                                now.dwLowDateTime);
}

} // namespace

uint32_t random_seed(uint64_t counter, uint64_t address, uint32_t process_id) {
    const uint32_t seed = high_half(counter) ^ low_half(counter) ^ high_half(address) ^
                          low_half(address) ^ process_id;
    return seed == 0 ? 1 : seed;
}

void random_text_from_seed(uint32_t seed, wchar_t* text) {
    uint32_t state = seed == 0 ? 1 : seed;
    uint8_t bytes[random_byte_count];
    for (uint8_t& byte : bytes) {
        state = xorshift_step(state);
        byte = static_cast<uint8_t>(state);
    }
    encode_url_safe(bytes, text);
}

void time_us_text(int64_t file_time, wchar_t* text) {
    const int64_t microseconds = file_time / 10;
    const long within_second = static_cast<long>(microseconds - (microseconds / 1000000) * 1000000);
    swprintf(text, generated_text_capacity, L"%06ld", within_second);
}

void time_text(int64_t file_time, wchar_t* text) {
    swprintf(text, generated_text_capacity, L"%lld", static_cast<long long>(file_time));
}

void generate_random_text(wchar_t* text) {
    // The counter's own address adds the stack's placement to the seed. The call's result is
    // not needed: on failure the counter keeps its zero and the other parts still vary.
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const uint32_t seed = random_seed(static_cast<uint64_t>(counter.QuadPart),
                                      reinterpret_cast<uintptr_t>(&counter), GetCurrentProcessId());
    random_text_from_seed(seed, text);
}

void generate_time_us_text(wchar_t* text) {
    time_us_text(read_system_time(), text);
}

void generate_time_text(wchar_t* text) {
    time_text(read_system_time(), text);
}
