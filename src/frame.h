// The decorative frame every screen sits in: its size, the play field's size,
// the four frame designs and where boxes are placed inside the frame.
#pragma once

#include <cstdint>

struct Picture;

// The logical picture of the window, and the field a game plays in.
constexpr int k_frame_w = 640;
constexpr int k_frame_h = 480;
constexpr int k_field_w = 512;
constexpr int k_field_h = 342;
constexpr int k_field_rows = 326;  // rows below belong to the heads-up strip

// The frame design of this run, 0..3, chosen on first use from the wall clock.
int select_frame_set();
// Test hook: force the frame set (-1 lets the wall clock choose again).
void select_set_frame_set(int set);
// How far the board and every placed box move under the frame set in use
// (frame set 3 sits lower and further right).
void frame_offset(int32_t* dx, int32_t* dy);
// Centres a box in the frame (moved by the frame set's offset).
void select_place(int32_t width, int32_t height, int32_t* out_x, int32_t* out_y);
// Blits the four frame pieces of the frame set; a piece that cannot be read or
// decoded is logged and left out.
void select_paint_frame(Picture* canvas, const char* root);
