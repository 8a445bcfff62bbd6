/*
 * Converts text between UTF-8 and UTF-16 by way of code points. decode_utf16 and append_utf16 are
 * the building blocks that utf16_to_utf8 and fold_case rest on. utf8_to_utf16 returns nullopt at
 * the first malformed sequence. utf16_to_utf8 decodes first and gives up if decode_utf16 cleared
 * valid. utf16le_bytes and equals_ignoring_ascii_case work on the units directly.
 */
#include "packer/text_encoding.h"

#include "packer/system.h"

#include <vector>

std::vector<char32_t> decode_utf16(const std::u16string& text, bool& valid) {
    std::vector<char32_t> points;
    valid = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one forms one point: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            points.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A lone or reversed surrogate is kept as a point of its own, so no unit is lost, but
            // valid marks the text as bad.
            valid = false;
            points.push_back(unit);
        } else {
            points.push_back(unit);
        }
    }
    return points;
}

void append_utf16(std::u16string& out, char32_t point) {
    if (point < 0x10000) {
        out.push_back(char16_t(point));
    } else {
        // The remaining 20 bits split into 10 high and 10 low bits: 0x1F600 - 0x10000 = 0xF600
        // gives D83D and DE00.
        point -= 0x10000;
        out.push_back(char16_t(0xD800 + (point >> 10)));
        out.push_back(char16_t(0xDC00 + (point & 0x3FF)));
    }
}

std::optional<std::u16string> utf8_to_utf16(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = text[i];
        int extra = 0;
        char32_t point = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, point = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, point = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, point = lead & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // Refuses a sequence cut off by the end of the text before anything past the end is read:
        // "\xE2\x82" at the end fails here.
        if (i + extra >= text.size() && extra > 0) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = text[i + k];
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        // minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80. An encoded
        // surrogate such as ED A0 80, which decodes to 0xD800, fails as well.
        if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return std::nullopt;
        append_utf16(out, point);
        i += extra + 1;
    }
    return out;
}

std::optional<std::string> utf16_to_utf8(const std::u16string& text) {
    bool valid = false;
    const std::vector<char32_t> points = decode_utf16(text, valid);
    if (!valid) return std::nullopt;
    std::string out;
    for (const char32_t point : points) {
        if (point < 0x80) {
            out.push_back(char(point));
        } else if (point < 0x800) {
            out.push_back(char(0xC0 | (point >> 6)));
            out.push_back(char(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            out.push_back(char(0xE0 | (point >> 12)));
            out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(char(0x80 | (point & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (point >> 18)));
            out.push_back(char(0x80 | ((point >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(char(0x80 | (point & 0x3F)));
        }
    }
    return out;
}

std::u16string fold_case(const std::u16string& text) {
    // The validity flag is not checked, so lone surrogates still go through upper_case one point
    // at a time.
    bool valid = false;
    std::u16string out;
    for (const char32_t point : decode_utf16(text, valid))
        append_utf16(out, upper_case(point));
    return out;
}

std::string utf16le_bytes(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        // Low byte first: u'A' (0x0041) becomes the bytes 41 00.
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

bool equals_ignoring_ascii_case(std::u16string_view text, std::u16string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only text is raised, by 32 from 'a'..'z'. upper is compared as given, so a lowercase
        // letter in upper never matches.
        const char16_t unit = text[i] >= u'a' && text[i] <= u'z' ? text[i] - 32 : text[i];
        if (unit != upper[i]) return false;
    }
    return true;
}
