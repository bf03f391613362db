// The strips' painting: the peach ground, the scene over it and the black
// edge on the side towards the board.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "pic.h"
#include "scene.h"
#include "strip.h"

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

}  // namespace
