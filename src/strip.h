// The two scrolling strips above and below a peach board: the selection
// screen and the score boards slide the same pictures the same way and paint
// them the same way.
#pragma once

#include <cstdint>

#include "script.h"

struct Picture;
struct Scene;

// The peach of the boards and of their strips.
inline constexpr uint8_t k_board_rgb[3] = {255, 204, 153};

// Each strip slides its picture 2 pixels a step over 256 pixels and jumps
// back; the picture repeats every 256 pixels, so the jump is not seen.
constexpr auto k_line_a = script(move_to(0, -256, 1), show(), move_by(128, 256, 0), restart());
constexpr auto k_line_b = script(move_to(0, 0, 1), show(), move_by(128, -256, 0), restart());
static_assert(k_line_a.size() == 20 && k_line_b.size() == 20);

// Paints a strip's scene into its canvas over the peach, clipped to the
// canvas, then the black edge towards the board: the two bottom rows of the
// top strip or the two top rows of the bottom strip, edge_w pixels from x 0.
void strip_paint(Picture* canvas, Scene* scene, bool top, int32_t edge_w);
