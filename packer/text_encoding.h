/*! Conversions between the host's UTF-8 texts and the UTF-16 units of the payload.
 *
 *  utf8_to_utf16 : strict decoding (no overlong forms, no encoded surrogates, nothing above
 *                  U+10FFFF). @return : nullopt for text that is not valid UTF-8.
 *  utf16_to_utf8 : @return : nullopt for a lone surrogate.
 *  fold_case     : upper-cases every code point (upper_case, system.h), the closest match to
 *                  Windows' case-insensitive names.
 *  decode_utf16  : the code points of `text`; a lone surrogate stands for itself and clears
 *                  `valid`.
 *  append_utf16  : appends one code point's units (a surrogate pair above U+FFFF).
 *  equals_ignoring_ascii_case : `text` equals `upper` (upper-case ASCII) once its ASCII letters
 *                  are upper-cased; other units compare as they are.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::optional<std::u16string> utf8_to_utf16(const std::string& text);
std::optional<std::string> utf16_to_utf8(const std::u16string& text);
std::u16string fold_case(const std::u16string& text);
std::vector<char32_t> decode_utf16(const std::u16string& text, bool& valid);
void append_utf16(std::u16string& out, char32_t point);
bool equals_ignoring_ascii_case(std::u16string_view text, std::u16string_view upper);

/*! Little-endian bytes of the units, as they stand in the entry stream and in the
 *  configuration record. */
std::string utf16le_bytes(const std::u16string& text);
