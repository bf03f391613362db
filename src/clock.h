// The two clocks of the program: the platform's milliseconds and wall-clock
// seconds. Every module reads time here, so a test can replace both at once.
#pragma once

#include <cstdint>

uint64_t clock_ms();    // milliseconds since start
int64_t clock_wall();   // seconds since the epoch

// Tests put fake clocks here; null restores each real clock.
void clock_use(uint64_t (*ms)(), int64_t (*wall)());
