/*! Bounded UTF-16 text.
 *
 *  Every path and command line lives in a fixed-capacity array of UTF-16 units, always
 *  NUL-terminated. A text fits when its units and the terminating 0 unit lie within the
 *  capacity. Each function below tests that first and writes nothing when it would not fit,
 *  so nothing is ever written past a buffer's end.
 *
 *  @return : true when the text fit and was stored; false when the buffer was left unchanged.
 *  The caller decides what a false result means; in the launcher it is a limit stop.
 */
#pragma once

#include <cstddef>
#include <cwchar>

/*! Replaces the text in `destination` (capacity units) by the first `count` units of `text`. */
[[nodiscard]] inline bool copy_units(wchar_t* destination, size_t capacity, const wchar_t* text,
                                     size_t count) {
    if (count >= capacity) return false;
    for (size_t i = 0; i < count; ++i) destination[i] = text[i];
    destination[count] = 0;
    return true;
}

/*! Appends the first `count` units of `text` behind the text already in `destination`. */
[[nodiscard]] inline bool append_units(wchar_t* destination, size_t capacity, const wchar_t* text,
                                       size_t count) {
    const size_t length = wcslen(destination);
    return copy_units(destination + length, capacity - length, text, count);
}

[[nodiscard]] inline bool copy_text(wchar_t* destination, size_t capacity, const wchar_t* text) {
    return copy_units(destination, capacity, text, wcslen(text));
}

[[nodiscard]] inline bool append_text_bounded(wchar_t* destination, size_t capacity,
                                              const wchar_t* text) {
    return append_units(destination, capacity, text, wcslen(text));
}

/*! Appends ASCII `text`, each byte as exactly one unit. A byte above 0x7F does not widen to
 *  one unit: the buffer is then left unchanged and the result is false, as when it does not fit. */
[[nodiscard]] inline bool append_ascii(wchar_t* destination, size_t capacity, const char* text) {
    const size_t length = wcslen(destination);
    size_t count = 0;
    for (; text[count] != 0; ++count)
        if (static_cast<unsigned char>(text[count]) > 0x7F) return false;
    if (length + count >= capacity) return false;
    for (size_t i = 0; i < count; ++i) destination[length + i] = static_cast<wchar_t>(text[i]);
    destination[length + count] = 0;
    return true;
}

/*! A bounded text with its capacity in the type. Static instances start empty. */
template <size_t Capacity> struct TextBuffer {
    static constexpr size_t capacity = Capacity;
    wchar_t units[Capacity];

    wchar_t* data() { return units; }
    const wchar_t* data() const { return units; }
    size_t length() const { return wcslen(units); }
    bool empty() const { return units[0] == 0; }
    void clear() { units[0] = 0; }

    [[nodiscard]] bool assign(const wchar_t* text) { return copy_text(units, Capacity, text); }
    [[nodiscard]] bool append(const wchar_t* text) {
        return append_text_bounded(units, Capacity, text);
    }
    [[nodiscard]] bool append(const wchar_t* text, size_t count) {
        return append_units(units, Capacity, text, count);
    }
    [[nodiscard]] bool append_unit(wchar_t unit) { return append_units(units, Capacity, &unit, 1); }
    [[nodiscard]] bool append_ascii(const char* text) {
        return ::append_ascii(units, Capacity, text);
    }
    /*! Cuts the text to its first `length` units; a longer cut than the text is ignored. */
    void truncate(size_t length) {
        if (length < this->length()) units[length] = 0;
    }
};
