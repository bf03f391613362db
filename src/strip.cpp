#include "strip.h"

#include "pic.h"
#include "scene.h"

void strip_paint(Picture* canvas, Scene* scene, bool top, int32_t edge_w) {
    if (!canvas) return;
    const int32_t w = canvas->width, h = canvas->height;
    pic_fill(canvas, 0, 0, w, h, k_board_rgb[0], k_board_rgb[1], k_board_rgb[2]);
    scene_paint(scene, canvas, w, h);
    pic_fill(canvas, 0, top ? h - 2 : 0, edge_w, 2, 0, 0, 0);
}
