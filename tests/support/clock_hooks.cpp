/*
 * Adapts hooks with differing signatures to the single pair of functions clock_use takes. Setters
 * store the test's pointers in shared variables, then install passes on an adapter or null.
 */
#include "support/clock_hooks.h"

#include "clock.h"

namespace {

uint64_t (*ms64)() = nullptr;
uint32_t (*ms32)() = nullptr;
int32_t (*ticks)() = nullptr;
int64_t (*wall)() = nullptr;

uint64_t hooked_ms() {
    if (ms64) return ms64();
    if (ms32) return ms32();
    // Going through uint32_t stops a negative tick from sign-extending to 64 bits; 3 ticks give 51
    // ms.
    return uint64_t{static_cast<uint32_t>(ticks())} * 17;
}
int64_t hooked_wall() { return wall(); }

void install() {
    // hooked_wall calls its pointer unchecked, so it is installed only while wall is set.
    clock_use(ms64 || ms32 || ticks ? hooked_ms : nullptr, wall ? hooked_wall : nullptr);
}

void set_ms(uint64_t (*a)(), uint32_t (*b)(), int32_t (*c)()) {
    ms64 = a;
    ms32 = b;
    ticks = c;
    install();
}

}  // namespace

void play_use_clock(uint64_t (*ms_clock)()) { set_ms(ms_clock, nullptr, nullptr); }
void between_set_clock(uint64_t (*ms_clock)()) { set_ms(ms_clock, nullptr, nullptr); }
void scene_set_clock(int32_t (*tick_clock)()) { set_ms(nullptr, nullptr, tick_clock); }

void select_set_clocks(uint32_t (*ms_clock)(), int64_t (*wall_clock)()) {
    if (wall_clock) wall = wall_clock;
    set_ms(nullptr, ms_clock, nullptr);
}

void round1_use_clock(int64_t (*wall_clock)()) {
    wall = wall_clock;
    install();
}
