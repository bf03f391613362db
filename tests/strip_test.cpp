// The strips' painting: the peach ground, the scene over it and the black
// edge on the side towards the board.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "media.h"
#include "pic.h"
#include "scene.h"
#include "strip.h"
#include "support/headless_screen.h"

namespace {

struct PicFree {
    void operator()(Picture* p) const { pic_free(p); }
};
struct SceneFree {
    void operator()(Scene* s) const { scene_free(s); }
};

enum Shade { PEACH, BLACK, RED };

Shade shade_at(const Picture* canvas, int x, int y) {
    const uint8_t* p = canvas->pixels + (static_cast<size_t>(y) * canvas->width + x) * 4;
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) return BLACK;
    if (p[0] == k_board_rgb[0] && p[1] == k_board_rgb[1] && p[2] == k_board_rgb[2]) return PEACH;
    if (p[0] == 255 && p[1] == 0 && p[2] == 0) return RED;
    ADD_FAILURE() << "unexpected colour at " << x << ", " << y;
    return PEACH;
}

TEST(StripPaint, PeachThenTheSceneThenTheEdgeOnTheBoardSide) {
    constexpr int w = 24, h = 8;
    struct Case {
        bool top;
        int32_t edge_w;
        int edge_row;  // the first of the two black rows
    };
    const Case cases[] = {{true, 20, h - 2}, {false, 24, 0}};
    // A red bar wider than the canvas, on rows 1 to 6 from x 10: cut at the
    // canvas edge, and the black edge paints over it.
    std::unique_ptr<Picture, PicFree> bar(pic_canvas(40, 6, 255, 0, 0));
    ASSERT_NE(bar, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top ? "top strip" : "bottom strip");
        std::unique_ptr<Picture, PicFree> canvas(pic_canvas(w, h, 255, 255, 255));
        std::unique_ptr<Scene, SceneFree> scene(scene_new(2));
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(scene_add(scene.get(), bar.get(), nullptr, 10, 1, 0), nullptr);
        strip_paint(canvas.get(), scene.get(), c.top, c.edge_w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool edge = (y == c.edge_row || y == c.edge_row + 1) && x < c.edge_w;
                const bool on_bar = x >= 10 && y >= 1 && y < 7;
                const Shade want = edge ? BLACK : on_bar ? RED : PEACH;
                ASSERT_EQ(shade_at(canvas.get(), x, y), want) << x << ", " << y;
            }
        }
    }
}

TEST(StripPaint, WithoutASceneOnlyTheGroundAndEdgeAndWithoutACanvasNothing) {
    std::unique_ptr<Picture, PicFree> canvas(pic_canvas(6, 4, 255, 255, 255));
    ASSERT_NE(canvas, nullptr);
    strip_paint(canvas.get(), nullptr, false, 6);
    EXPECT_EQ(shade_at(canvas.get(), 5, 1), BLACK);
    EXPECT_EQ(shade_at(canvas.get(), 5, 2), PEACH);
    strip_paint(nullptr, nullptr, true, 6);
}

// A strip shown from its tape looks, step by step through both scripts and
// past their jump back, as the strip painted afresh does; so does one whose
// sprite is hidden or stands off the tape. Every column of the picture
// differs, so a part shown from the wrong place, a picture laid on the wrong
// row or an edge out of place shows. The tape also tells each change.
TEST(StripTape, EveryStepShowsWhatPaintingTheStripGives) {
    HeadlessScreen view;
    ASSERT_TRUE(view.open("strip")) << media_error();
    constexpr int w = 60, h = 9, at_x = 5, at_y = 7;
    // Taller than the strip, so that it is cut at the bottom.
    std::unique_ptr<Picture, PicFree> stripes(pic_canvas(w + k_strip_slide + 7, h + 3, 0, 0, 0));
    ASSERT_NE(stripes, nullptr);
    for (int y = 0; y < stripes->height; ++y) {
        for (int x = 0; x < stripes->width; ++x) {
            uint8_t* p = stripes->pixels + (static_cast<size_t>(y) * stripes->width + x) * 4;
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(x / 37 * 40 + 3);
            p[2] = static_cast<uint8_t>(y * 20 + 1);
        }
    }
    const struct {
        bool top;
        const uint8_t* script;
    } kinds[] = {{true, k_line_a.data()}, {false, k_line_b.data()}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.top ? "top strip" : "bottom strip");
        std::unique_ptr<Scene, SceneFree> scene(scene_new(2));
        ASSERT_NE(scene, nullptr);
        Sprite* sprite = scene_add(scene.get(), stripes.get(), nullptr, 0, 0, 0);
        ASSERT_NE(sprite, nullptr);
        sprite->visible = 0;
        sprite_set_script(sprite, kind.script);
        StripTape tape;
        ASSERT_TRUE(strip_tape_open(&tape, view.renderer, w, h));
        std::unique_ptr<Picture, PicFree> want(pic_canvas(w, h, 255, 255, 255));
        std::unique_ptr<Picture, PicFree> before(pic_canvas(w, h, 1, 2, 3));
        ScreenShot shot;
        auto check = [&](const std::string& when) {
            SCOPED_TRACE(when);
            const bool changed = strip_tape_prepare(&tape, scene.get());
            media_draw_color(view.renderer, 0, 0, 0, 255);
            media_clear(view.renderer);
            strip_tape_render(view.renderer, &tape, at_x, at_y, kind.top, w - 2);
            ASSERT_TRUE(view.read(&shot));
            strip_paint(want.get(), scene.get(), kind.top, w - 2);
            const size_t bytes = static_cast<size_t>(w) * h * 4;
            if (std::memcmp(want->pixels, before->pixels, bytes) != 0) {
                EXPECT_TRUE(changed) << "the strip changed unannounced";
            }
            std::memcpy(before->pixels, want->pixels, bytes);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = want->pixels + (static_cast<size_t>(y) * w + x) * 4;
                    ASSERT_EQ(shot.at(at_x + x, at_y + y), (ScreenRgb{p[0], p[1], p[2]}))
                        << x << ", " << y;
                }
            }
        };
        for (int step = 0; step < 140; ++step) {
            check("step " + std::to_string(step) + ", x " + std::to_string(sprite->x));
            scene_run(scene.get(), 1);
        }
        sprite->x = 3;  // right of the tape's start: painted as it stands
        check("off the tape");
        sprite->x = -100;
        sprite->visible = 0;
        check("hidden");
        sprite->visible = 1;
        check("back on the tape");
        strip_tape_close(&tape);
    }
}

}  // namespace
