// The two scrolling strips above and below a peach board: the selection
// screen and the score boards slide the same pictures the same way.
#pragma once

#include "script.h"

// Each strip slides its picture 2 pixels a step over 256 pixels and jumps
// back; the picture repeats every 256 pixels, so the jump is not seen.
constexpr auto k_line_a = script(move_to(0, -256, 1), show(), move_by(128, 256, 0), restart());
constexpr auto k_line_b = script(move_to(0, 0, 1), show(), move_by(128, -256, 0), restart());
static_assert(k_line_a.size() == 20 && k_line_b.size() == 20);
