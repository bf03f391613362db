// The looping figure animations shown both in a game's preview panel on the
// selection screen and in its instructions: one script each, shared.
#pragma once

#include "script.h"

constexpr auto k_view1 =
    script(wait(2), frame_next(), move_by(1, -2, 0), wait(1), frame_next(), move_by(1, -3, 0),
           frame_next(), move_by(1, -7, 0), move_by(2, -4, 0), move_by(8, 16, 0), frame_prev(),
           wait(2), frame_prev(), wait(2), frame_prev(), restart());
static_assert(k_view1.size() == 70);

constexpr auto k_view2 =
    script(wait(2), frame_next(), wait(1), frame_next(), wait(1), frame_next(), move_by(2, 10, 0),
           move_by(4, -10, 0), frame_prev(), wait(2), frame_prev(), wait(2), frame_prev(),
           restart());
static_assert(k_view2.size() == 50);

constexpr auto k_view3 =
    script(nop(), repeat<6>(wait(2), frame_next()), wait(2), frame(0), restart());
static_assert(k_view3.size() == 48);

// Up three frames and back, twice; a pause; up and back with waits between.
constexpr auto k_view5a = script(
    repeat<2>(repeat<3>(wait(2), frame_next()), wait(2), frame_prev(), frame_prev(), frame_prev()),
    repeat<4>(wait(2)), frame_next(), frame_next(), frame_next(),
    repeat<3>(wait(2), frame_prev()), wait(2), frame_next(), frame_next(), frame_next(),
    repeat<3>(wait(2), frame_prev()), wait(2), restart());
static_assert(k_view5a.size() == 130);

constexpr auto k_view5b =
    script(wait(4), move_by(0, -4, 0), repeat<4>(frame_next(), wait(4)), wait(4),
           repeat<3>(frame_prev(), wait(4)), frame_prev(), move_by(0, 4, 0), wait(4), restart());
static_assert(k_view5b.size() == 74);
