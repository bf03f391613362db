/*
 * Installs readers of the static test times through clock_use, and passes null for both when the
 * guard goes. Each time is stored before its reader is installed.
 */
#include "support/test_clock.h"

#include "clock.h"

namespace {

uint64_t test_clock_ms() { return TestClock::ms; }
int64_t test_clock_wall() { return TestClock::wall; }

}  // namespace

TestClock::TestClock(uint64_t start_ms) {
    ms = start_ms;
    clock_use(test_clock_ms, nullptr);
}

TestClock::TestClock(uint64_t start_ms, int64_t start_wall) {
    ms = start_ms;
    wall = start_wall;
    clock_use(test_clock_ms, test_clock_wall);
}

void TestClock::hold_wall(int64_t start_wall) {
    wall = start_wall;
    clock_use(test_clock_ms, test_clock_wall);
}

TestClock::~TestClock() { clock_use(nullptr, nullptr); }
