/*
 * Sends both time readings through replaceable function pointers, which start at the real sources;
 * clock_use always sets the pair, so null restores that one.
 */
#include "clock.h"

#include <ctime>

#include "media.h"

namespace {

int64_t real_wall() { return static_cast<int64_t>(std::time(nullptr)); }

uint64_t (*ms_source)() = media_ticks_ms;
int64_t (*wall_source)() = real_wall;

}  // namespace

uint64_t clock_ms() { return ms_source(); }

int64_t clock_wall() { return wall_source(); }

void clock_use(uint64_t (*ms)(), int64_t (*wall)()) {
    ms_source = ms ? ms : media_ticks_ms;
    wall_source = wall ? wall : real_wall;
}
