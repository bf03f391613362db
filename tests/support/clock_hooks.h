// The per-module clock hooks tests used before the shared clock, kept for the
// tests that still call them; each sets its part of clock_use. Milliseconds:
// the latest hook given a clock wins, and null goes back to the real count.
// The wall clock: round1_use_clock sets it, select_set_clocks only when given
// one. New tests use TestClock instead.
#pragma once

#include <cstdint>

void play_use_clock(uint64_t (*ms_clock)());
void between_set_clock(uint64_t (*ms_clock)());
void scene_set_clock(int32_t (*tick_clock)());  // ticks of 17 ms
void select_set_clocks(uint32_t (*ms_clock)(), int64_t (*wall_clock)());
void round1_use_clock(int64_t (*wall_clock)());
