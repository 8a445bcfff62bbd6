/*! Helpers shared by the fuzz targets.
 *
 *  FUZZ_ASSERT : checks a property the target guarantees; a broken one prints the condition
 *                and aborts, which the fuzzer (and the replay run) reports as a finding.
 *  FuzzParameters : derives parameters (read lengths, counts) from the input's last bytes and
 *                shortens the input by what it took, so the rest of the input stays the data
 *                under test and a parameter change is a one-byte mutation. When the input
 *                runs out it yields the smallest value.
 *  bytes_to_units : the input read as little-endian UTF-16 units (an odd last byte dropped).
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_ASSERT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

class FuzzParameters {
  public:
    FuzzParameters(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    /*! A value in [minimum, maximum], from up to four bytes taken off the input's end. */
    uint32_t take_in_range(uint32_t minimum, uint32_t maximum) {
        const uint64_t span = uint64_t(maximum) - minimum + 1;
        uint64_t value = 0;
        for (uint64_t reach = 1; reach < span && size_ > 0; reach <<= 8)
            value = value << 8 | data_[--size_];
        return uint32_t(minimum + value % span);
    }

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    const uint8_t* data_;
    size_t size_;
};

inline std::u16string bytes_to_units(const uint8_t* data, size_t size) {
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(char16_t(data[i] | data[i + 1] << 8));
    return units;
}
