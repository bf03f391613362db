// The rules every game shares: the clock text, the heads-up record, clamped
// adds and the wave's bonus clock.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "round.h"
#include "support/test_clock.h"

namespace {

// The tens digit is held at 9 while the units digit still turns: 6000 seconds are 100 minutes, and
// 100 leaves a units digit of 0, so the text reads 90:00 and not 99:59.
TEST(RoundClockText, MinutesAndSecondsWithTheTensOfMinutesCapped) {
    const struct {
        int seconds;
        const char* text;
    } k_cases[] = {
        {0, "00:00"}, {59, "00:59"}, {125, "02:05"}, {5999, "99:59"}, {6000, "90:00"}, {-3, "00:00"},
    };
    for (const auto& c : k_cases) {
        // Filled with x and no terminator, so the string comparison holds only if the call writes
        // all five characters and the closing zero itself.
        char out[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
        round_clock_text(c.seconds, out);
        EXPECT_STREQ(out, c.text) << c.seconds;
    }
}

TEST(RoundAddClamped, StaysWithinZeroAndTheLargestInt) {
    const struct {
        int value, delta, sum;
    } k_cases[] = {
        {5, 3, 8},        {5, -5, 0},       {5, -6, 0},  {0, INT_MIN, 0},
        {INT_MAX, 1, INT_MAX}, {INT_MAX - 2, INT_MAX, INT_MAX}, {INT_MAX, -1, INT_MAX - 1},
    };
    for (const auto& c : k_cases) {
        EXPECT_EQ(round_add_clamped(c.value, c.delta), c.sum) << c.value << " + " << c.delta;
    }
}

TEST(RoundClock, CountsWallSecondsDownToZero) {
    TestClock clock(0, 1000);
    RoundClock bonus{};
    round_clock_set(bonus, 40);
    EXPECT_EQ(bonus.left, 40);
    EXPECT_EQ(bonus.mark, 1000);

    // Seven seconds have gone, so 40 becomes 33. The mark moves along with the count; otherwise
    // the next tick would take the same seven seconds off again.
    TestClock::wall = 1007;
    round_clock_tick(bonus);
    EXPECT_EQ(bonus.left, 33);
    EXPECT_EQ(bonus.mark, 1007);
    round_clock_tick(bonus);  // no second has gone
    EXPECT_EQ(bonus.left, 33);

    TestClock::wall = 1100;
    round_clock_tick(bonus);
    EXPECT_EQ(bonus.left, 0) << "never below zero";
    EXPECT_EQ(bonus.mark, 1100);

    round_clock_set(bonus, -5);
    EXPECT_EQ(bonus.left, 0);
}

TEST(RoundClock, AClockSetFarBackDoesNotOverflowTheSecondsLeft) {
    TestClock clock(0, 0);
    // The wall clock stands 2000000000 seconds before the mark, so the elapsed time is negative
    // and taking it off adds to the seconds left. A plain int sum would overflow here.
    RoundClock bonus{INT_MAX - 10, 2000000000};
    round_clock_tick(bonus);  // the wall clock was set back past the mark
    EXPECT_EQ(bonus.left, INT_MAX);
    EXPECT_EQ(bonus.mark, 0);
}

TEST(RoundStatusFill, WritesTheCommonHeadsUpLine) {
    RoundStatus status;
    // The pattern leaves no zero byte behind, so a field the fill skipped or a string it left
    // unterminated shows up in the checks.
    std::memset(&status, 0x55, sizeof status);
    round_status_fill(&status, "Pies:", 51, 7, 3, 125, 1234);
    EXPECT_EQ(status.kind, 0);
    EXPECT_STREQ(status.label, "Pies:");
    EXPECT_EQ(status.label_x, 51);
    EXPECT_STREQ(status.counter, "007");
    EXPECT_STREQ(status.wave, "03");
    EXPECT_STREQ(status.time, "02:05");
    EXPECT_EQ(status.score, 1234);

    const struct {
        int wave;
        const char* text;
    } k_waves[] = {{0, "00"}, {99, "99"}, {150, "99"}, {-4, "00"}};
    for (const auto& w : k_waves) {
        round_status_fill(&status, "Pies:", 51, 1234, w.wave, 0, 0);
        EXPECT_STREQ(status.wave, w.text) << w.wave;
        EXPECT_STREQ(status.counter, "1234") << "wider counters are not cut";
    }
    round_status_fill(nullptr, "Pies:", 51, 0, 1, 0, 0);  // nothing to fill
}

}  // namespace
