/*! Conversions between the host's UTF-8 texts and the UTF-16 units of the payload.
 *
 *  utf8_to_utf16 : strict decoding (no overlong forms, no encoded surrogates, nothing above
 *                  U+10FFFF). @return : nullopt for text that is not valid UTF-8.
 *  utf16_to_utf8 : @return : nullopt for a lone surrogate.
 *  fold_case     : upper-cases every code point (upper_case, system.h), the closest match to
 *                  Windows' case-insensitive names.
 */
#pragma once

#include <optional>
#include <string>

std::optional<std::u16string> utf8_to_utf16(const std::string& text);
std::optional<std::string> utf16_to_utf8(const std::u16string& text);
std::u16string fold_case(const std::u16string& text);

/*! Little-endian bytes of the units, as they stand in the entry stream and in the object. */
std::string utf16le_bytes(const std::u16string& text);
