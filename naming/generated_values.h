/*! Generated texts of the persisted template variables {RANDOM}, {TIME_US} and {TIME}.
 *
 *  The pure functions take the counter or clock reading, so their results can be checked
 *  exactly; the generate_* functions read the counter or the clock themselves, once per call.
 *  Every text is written NUL-terminated into the caller's `text` buffer of at least
 *  generated_text_capacity units. Nothing fails.
 *
 *  random_seed(counter, address, process_id): the exclusive or of the counter's high and low
 *      32 bits, the address's high and low 32 bits and the process id; 0 becomes 1, because the
 *      xorshift generator never leaves the state 0.
 *  random_text_from_seed(seed, text): eight xorshift32 (13, 17, 5) steps, the low byte of each
 *      state in turn, encoded as 11 characters of the URL- and filename-safe Base64 alphabet
 *      without padding. A seed of 0 is treated as 1.
 *  time_us_text(file_time, text): the microseconds within the second of `file_time` (100 ns
 *      intervals since 1601), six digits with leading zeros.
 *  time_text(file_time, text): `file_time` in signed decimal, without leading zeros.
 */
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t generated_text_capacity = 24; // the longest is a signed 64-bit number
inline constexpr size_t random_text_length = 11;

uint32_t random_seed(uint64_t counter, uint64_t address, uint32_t process_id);
void random_text_from_seed(uint32_t seed, wchar_t* text);
void time_us_text(int64_t file_time, wchar_t* text);
void time_text(int64_t file_time, wchar_t* text);

/*! The same texts from a fresh reading of the performance counter or the system clock. */
void generate_random_text(wchar_t* text);
void generate_time_us_text(wchar_t* text);
void generate_time_text(wchar_t* text);
