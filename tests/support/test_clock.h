// Clocks a test drives by hand: while a TestClock lives, clock_ms() reads
// TestClock::ms, and clock_wall() reads TestClock::wall when the guard was
// given a wall time (otherwise the real wall clock goes on). One at a time.
#pragma once

#include <cstdint>

class TestClock {
public:
    explicit TestClock(uint64_t start_ms = 0);
    TestClock(uint64_t start_ms, int64_t start_wall);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // From now on clock_wall() reads `wall` too, starting at `start_wall`.
    static void hold_wall(int64_t start_wall);

    static inline uint64_t ms = 0;
    static inline int64_t wall = 0;
};
