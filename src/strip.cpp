/*
 * Paints a strip's scene either straight into a canvas or onto a wider tape, of which a window is
 * then shown. After strip_tape_open, strip_tape_prepare refreshes the tape and picks the window's
 * column, shown_x; strip_tape_render only draws that window, so it shows nothing until a prepare
 * has succeeded.
 */
#include "strip.h"

#include "canvas.h"
#include "media.h"
#include "pic.h"
#include "scene.h"

void strip_paint(Picture* canvas, Scene* scene, bool top, int32_t edge_w) {
    if (!canvas) return;
    const int32_t w = canvas->width, h = canvas->height;
    pic_fill(canvas, 0, 0, w, h, k_board_rgb[0], k_board_rgb[1], k_board_rgb[2]);
    scene_paint(scene, canvas, w, h);
    pic_fill(canvas, 0, top ? h - 2 : 0, edge_w, 2, 0, 0, 0);
}

bool strip_tape_open(StripTape* tape, MediaRenderer* renderer, int32_t w, int32_t h) {
    if (!tape) return false;
    *tape = StripTape{};
    PicturePtr canvas(pic_canvas(w + k_strip_slide, h, k_board_rgb[0], k_board_rgb[1],
                                 k_board_rgb[2]));
    if (!canvas) return false;
    // The canvas stays with its PicturePtr until the texture exists, so a failure here frees it
    // and leaves the tape empty.
    tape->texture = canvas_texture_new(renderer, canvas.get());
    if (!tape->texture) return false;
    tape->canvas = canvas.release();
    tape->w = w;
    tape->h = h;
    return true;
}

void strip_tape_close(StripTape* tape) {
    if (!tape) return;
    pic_free(tape->canvas);
    media_texture_free(tape->texture);
    *tape = StripTape{};
}

namespace {

// The one plain sprite of a scene the tape can follow, or null.
Sprite* sliding_sprite(Scene* scene, const StripTape& tape) {
    Sprite* s = scene ? scene->head : nullptr;
    if (!s || s != scene->tail || !s->visible || s->on_paint || !s->pic) return nullptr;
    // The window must lie wholly on the tape: with w 640 the canvas is 896 wide, so x may run from
    // -256 to 0.
    return s->x <= 0 && s->x >= tape.w - tape.canvas->width ? s : nullptr;
}

}  // namespace

bool strip_tape_prepare(StripTape* tape, Scene* scene) {
    if (!tape || !tape->canvas || !tape->texture) return false;
    const int32_t was_shown = tape->shown_x;
    Sprite* s = sliding_sprite(scene, *tape);
    if (s) {
        // The peach under the picture is even, so the picture laid at x 0 and
        // shown from -x looks as the picture painted at x.
        bool laid = false;
        if (tape->pic != s->pic || tape->mask != s->mask || tape->y != s->y ||
            tape->mode != s->paint_mode || tape->shown_x < 0) {
            const int32_t x = s->x;
            // The scene's own position is only borrowed for the painting and put back at once, as
            // shown_x is derived from it below.
            s->x = 0;
            // An edge width of 0 keeps the black edge off the tape, where it would slide along
            // with the picture.
            strip_paint(tape->canvas, scene, true, 0);
            s->x = x;
            const bool uploaded = canvas_texture_update(tape->texture, tape->canvas);
            // After a failed upload the null pic matches no sprite's picture, so the next call
            // lays it again.
            tape->pic = uploaded ? s->pic : nullptr;
            tape->mask = s->mask;
            tape->y = s->y;
            tape->mode = s->paint_mode;
            tape->look = 0;
            tape->shown_x = -1;
            if (!uploaded) return true;
            laid = true;
        }
        tape->shown_x = -s->x;
        return laid || tape->shown_x != was_shown;
    }
    // Painted as the scene stands, where the strip shows it.
    const uint64_t look = scene_look(scene);
    // A look of 0 never counts as unchanged, which also forces a repaint after a failed upload.
    if (!tape->pic && tape->shown_x == 0 && look != 0 && look == tape->look) return false;
    strip_paint(tape->canvas, scene, true, 0);
    const bool uploaded = canvas_texture_update(tape->texture, tape->canvas);
    tape->pic = nullptr;
    tape->look = uploaded ? look : 0;
    tape->shown_x = uploaded ? 0 : -1;
    return true;
}

void strip_tape_render(MediaRenderer* renderer, const StripTape* tape, int32_t x, int32_t y,
                       bool top, int32_t edge_w) {
    if (!tape || !tape->texture || tape->shown_x < 0) return;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    media_texture_draw_part(renderer, tape->texture, MediaRect{tape->shown_x, 0, tape->w, tape->h},
                            fx, fy);
    media_draw_color(renderer, 0, 0, 0, 255);
    media_fill_rect(renderer, fx, static_cast<float>(top ? y + tape->h - 2 : y),
                    static_cast<float>(edge_w), 2);
}
