/*
 * Parses the text in one pass: four decimal fields joined by single dots, each with at least one
 * digit, and nothing after the fourth.
 */
#include "packer/version_text.h"

std::optional<std::array<uint16_t, 4>> parse_version(const std::string& text) {
    std::array<uint16_t, 4> numbers{};
    size_t position = 0;
    for (size_t index = 0; index < numbers.size(); ++index) {
        if (index > 0) {
            if (position >= text.size() || text[position] != '.') return std::nullopt;
            ++position;
        }
        uint32_t value = 0;
        size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            value = value * 10 + uint32_t(text[position] - '0');
            // Checked after each digit, so 70000 fails at its fifth digit before the value can
            // grow any further.
            if (value > 65535) return std::nullopt;
            ++position, ++digits;
        }
        if (digits == 0) return std::nullopt;
        numbers[index] = uint16_t(value);
    }
    if (position != text.size()) return std::nullopt;
    return numbers;
}
