// The two scrolling strips above and below a peach board: the selection
// screen and the score boards slide the same pictures the same way and paint
// them the same way.
#pragma once

#include <cstdint>

#include "script.h"

struct MediaRenderer;
struct MediaTexture;
struct Picture;
struct Scene;

// The peach of the boards and of their strips.
inline constexpr uint8_t k_board_rgb[3] = {255, 204, 153};

// Each strip slides its picture 2 pixels a step over 256 pixels and jumps
// back; the picture repeats every 256 pixels, so the jump is not seen.
constexpr auto k_line_a = script(move_to(0, -256, 1), show(), move_by(128, 256, 0), restart());
constexpr auto k_line_b = script(move_to(0, 0, 1), show(), move_by(128, -256, 0), restart());
static_assert(k_line_a.size() == 20 && k_line_b.size() == 20);
// How far a strip's picture slides before it jumps back.
inline constexpr int32_t k_strip_slide = 256;

// Paints a strip's scene into its canvas over the peach, clipped to the
// canvas, then the black edge towards the board: the two bottom rows of the
// top strip or the two top rows of the bottom strip, edge_w pixels from x 0.
void strip_paint(Picture* canvas, Scene* scene, bool top, int32_t edge_w);

// A strip shown from a tape: its picture laid once over the peach on a
// canvas k_strip_slide pixels wider than the strip, so that each step shows
// the part of the tape where the picture has slid to and nothing is painted
// or uploaded again. A scene the tape cannot follow (its sprite hidden, not
// one plain sprite, a place off the tape) is painted as it stands and shown
// from the tape's left end. The black edge is drawn over it on the screen.
struct StripTape {
    Picture* canvas = nullptr;        // w + k_strip_slide x h
    MediaTexture* texture = nullptr;  // the canvas, uploaded
    int32_t w = 0, h = 0;             // the strip's size
    // What the tape holds: the sprite's picture laid at x 0 (pic set), or
    // the scene as it stood when its look was `look` (pic null).
    const Picture* pic = nullptr;
    const Picture* mask = nullptr;
    int32_t y = 0, mode = 0;
    uint64_t look = 0;
    int32_t shown_x = -1;  // the tape's column the strip starts at; -1 nothing yet
};

// A tape for a strip of w x h; false (and nothing kept) when its canvas or
// texture cannot be made.
bool strip_tape_open(StripTape* tape, MediaRenderer* renderer, int32_t w, int32_t h);
void strip_tape_close(StripTape* tape);
// Brings the tape up to the scene: true when the strip now looks different
// from what it showed before.
bool strip_tape_prepare(StripTape* tape, Scene* scene);
// Draws the strip as prepared with its top-left corner at (x, y), and its
// black edge as strip_paint paints it; nothing without a tape.
void strip_tape_render(MediaRenderer* renderer, const StripTape* tape, int32_t x, int32_t y,
                       bool top, int32_t edge_w);
