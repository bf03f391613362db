/*
 * Keeps one frame design number that both the placing of boxes and the painting of the border
 * read, so the two agree. It is picked on first need and then held until select_set_frame_set
 * changes it.
 */
#include "frame.h"

#include <cstdio>

#include "clock.h"
#include "pic.h"

namespace {

constexpr int32_t k_set3_dx = 47;
constexpr int32_t k_set3_dy = 36;

struct FramePiece {
    int32_t x, y;
};
// Per frame piece (top, left, right, bottom): sets 0..2, then set 3.
constexpr FramePiece k_frame_pieces[2][4] = {
    {{-2, -18}, {-2, 67}, {575, 67}, {-2, 411}},
    {{-2, -18}, {-2, 103}, {622, 103}, {-2, 447}},
};

int frame_set = -1;

}  // namespace

int select_frame_set() {
    // The low two bits of the seconds give 0..3: 1,000,001 gives 1. Storing it stops the design
    // changing as time passes.
    if (frame_set < 0) frame_set = static_cast<int>(clock_wall() & 3);
    return frame_set;
}

void select_set_frame_set(int set) { frame_set = set < 0 ? -1 : (set & 3); }

void frame_offset(int32_t* dx, int32_t* dy) {
    const bool moved = select_frame_set() == 3;
    if (dx) *dx = moved ? k_set3_dx : 0;
    if (dy) *dy = moved ? k_set3_dy : 0;
}

void select_place(int32_t width, int32_t height, int32_t* out_x, int32_t* out_y) {
    int32_t dx = 0, dy = 0;
    frame_offset(&dx, &dy);
    // The frame's inner edge leaves 636 x 478 to centre in.
    if (out_x) *out_x = (636 - width) / 2 + dx;
    // A box 200 high lands at (478 - 200) / 2 = 139, or 175 under set 3.
    if (out_y) *out_y = (478 - height) / 2 + dy;
}

void select_paint_frame(Picture* canvas, const char* root) {
    const int set = select_frame_set();
    const FramePiece* places = k_frame_pieces[set == 3 ? 1 : 0];
    for (int i = 0; i < 4; ++i) {
        char name[32];
        // Ten numbers per set: set 2, piece 3 is "423.pic".
        std::snprintf(name, sizeof name, "%d.pic", 400 + 10 * set + i);
        Picture* piece = nullptr;
        pic_load_bank(root, name, 0, 1, &piece, true);
        if (!piece) continue;
        pic_blit(canvas, places[i].x, places[i].y, piece, piece->width, piece->height);
        pic_free(piece);
    }
}
