// Generated texts of {RANDOM}, {TIME_US} and {TIME} from given counter and clock readings.
#include "naming/generated_values.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// One row per seed case: the three readings handed to random_seed and the seed it must return.
struct SeedCase {
    uint64_t counter;
    uint64_t address;
    uint32_t process_id;
    uint32_t seed;
};

// The expected seeds follow an XOR of the counter's two 32-bit halves, the address's two halves
// and the id, with a zero result turned into 1. For example, in the last row 0x11111111 ^
// 0x22222222 ^ 0x44444444 ^ 0x88888888 gives 0xFFFFFFFF, and ^ 0x0F0F0F0F gives 0xF0F0F0F0.
TEST(RandomSeed, CombinesAllFivePartsAndNeverGivesZero) {
    const SeedCase cases[] = {
        {0, 0, 0, 1},
        {0x0000000500000005, 0, 0, 1}, // the counter's halves cancel
        {7, 0, 7, 1},                  // the id cancels the counter
        {0, 0, 7, 7},
        {0x1234567800000000, 0, 0, 0x12345678},
        {0, 0x00000000ABCD0000, 0, 0xABCD0000},
        {0, 0x0000BEEF00000000, 0, 0x0000BEEF},
        {0x1111111122222222, 0x4444444488888888, 0x0F0F0F0F, 0xF0F0F0F0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(random_seed(c.counter, c.address, c.process_id), c.seed)
            << std::hex << c.counter << " " << c.address << " " << c.process_id;
}

struct RandomCase {
    uint32_t seed;
    const wchar_t* text;
};

TEST(RandomText, XorshiftBytesInUrlSafeBase64) {
    // Eight bytes become 11 Base64 units with no '=' padding, since 11 × 6 bits cover the 64.
    const RandomCase cases[] = {
        {1, L"IQHFT9HQGrI"}, // bytes 21 01 C5 4F D1 D0 1A B2
        {0, L"IQHFT9HQGrI"}, // 0 would stay 0 and is taken as 1
        {0xFFFFFFFF, L"H_9D2pHssPs"}, {12345, L"eq-g6tNimDg"}, {0x80000000, L"AIRIlEGeIMI"},
    };
    for (const auto& c : cases) {
        // One unit past the capacity is set to '#', so a write beyond generated_text_capacity
        // shows up as a changed guard.
        wchar_t text[generated_text_capacity + 1];
        text[generated_text_capacity] = L'#';
        random_text_from_seed(c.seed, text);
        EXPECT_STREQ(text, c.text) << std::hex << c.seed;
        EXPECT_EQ(text[generated_text_capacity], L'#');
    }
}

struct TimeCase {
    int64_t file_time;
    const wchar_t* text;
};

// File times count 100 ns ticks, and this value is a multiple of 10,000,000, so adding n ticks
// puts n / 10 microseconds into the second.
constexpr int64_t whole_second = 133500000000000000; // 2024, a whole second

TEST(TimeUsText, MicrosecondsWithinTheSecondInSixDigits) {
    // The digits come from the remainder modulo 10,000,000, divided by 10. For example, 9999999
    // gives 999999 and 419 gives 41.
    const TimeCase cases[] = {
        {whole_second + 420, L"000042"},
        {whole_second + 429, L"000042"}, // part of a microsecond is cut, not rounded
        {whole_second, L"000000"},
        {whole_second + 9999999, L"999999"},
        {whole_second + 1234560, L"123456"},
        {419, L"000041"},
    };
    for (const auto& c : cases) {
        wchar_t text[generated_text_capacity];
        time_us_text(c.file_time, text);
        EXPECT_STREQ(text, c.text) << c.file_time;
    }
}

// The whole 64-bit value is printed in decimal, with no leading zeros and no separators.
TEST(TimeText, SignedDecimalOfAllSixtyFourBits) {
    const TimeCase cases[] = {
        {whole_second + 420, L"133500000000000420"},
        {0, L"0"},
        {INT64_MAX, L"9223372036854775807"},
        {0x100000000, L"4294967296"},
    };
    for (const auto& c : cases) {
        wchar_t text[generated_text_capacity];
        time_text(c.file_time, text);
        EXPECT_STREQ(text, c.text) << c.file_time;
    }
}

} // namespace
