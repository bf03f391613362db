// Drawing a frame again only where it changed, and the check that doing so
// gives the very picture a whole redraw gives.
#pragma once

#include <cstdint>
#include <vector>

#include "damage.h"

struct MediaRenderer;

// Calls render(ctx) once for each rectangle of `changed`, the renderer
// clipped to it; then takes the clip away.
void redraw_rects(MediaRenderer* renderer, const Damage& changed, void (*render)(void* ctx),
                  void* ctx);
// Hands the drawn frame to the window: whole, or by the changed rectangles.
void redraw_present(MediaRenderer* renderer, const Damage& changed);

// ZORVEX_CHECK_FRAMES=1: after every frame drawn by rectangles (or not drawn
// at all, nothing having changed), the frame is drawn whole as well and the
// two are compared byte for byte.
bool redraw_checking();
// The frame as drawn so far (R, G, B, A rows); false when it cannot be read.
bool redraw_read(MediaRenderer* renderer, std::vector<uint8_t>* pixels, int* w, int* h);
// How many pixels differ between two frames of w x h; the first one's place
// goes to *x, *y.
int64_t redraw_differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w,
                           int* x, int* y);
