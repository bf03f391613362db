// Changed areas: merging, cutting to the picture, the rectangle budget.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "damage.h"

namespace {

// Whether every pixel of r lies in some rectangle of d.
bool covers(const Damage& d, const DamageRect& r) {
    // Edges are half-open: x1 and y1 lie just outside. A rectangle with no pixels runs neither
    // loop and so counts as covered.
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            bool in = false;
            for (int i = 0; i < d.count && !in; ++i) {
                const DamageRect& c = d.rects[i];
                in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            }
            if (!in) return false;
        }
    }
    return true;
}

TEST(Damage, AddsMergesAndCutsToThePicture) {
    struct Case {
        const char* what;
        std::vector<DamageRect> added;
        int count;          // rectangles kept
        DamageRect first;   // the first of them
        bool all;
    };
    // Rectangles are added in the order listed, which matters for the third merge: {3, 0, 9, 2}
    // joins {0, 0, 4, 4} into {0, 0, 9, 4}, and that now reaches {8, 0, 12, 4}, giving {0, 0, 12,
    // 4}.
    const Case cases[] = {
        {"nothing", {}, 0, {}, false},
        {"an empty rectangle is nothing", {{5, 5, 5, 9}}, 0, {}, false},
        {"apart stay apart", {{0, 0, 4, 4}, {10, 10, 12, 12}}, 2, {0, 0, 4, 4}, false},
        {"overlapping become their union", {{0, 0, 4, 4}, {2, 2, 6, 5}}, 1, {0, 0, 6, 5}, false},
        {"touching become one", {{0, 0, 4, 4}, {4, 0, 8, 4}}, 1, {0, 0, 8, 4}, false},
        {"a union that reaches a third takes it in", {{0, 0, 4, 4}, {8, 0, 12, 4}, {3, 0, 9, 2}},
         1, {0, 0, 12, 4}, false},
        {"cut to the picture", {{-5, -5, 3, 2}}, 1, {0, 0, 3, 2}, false},
        {"outside is nothing", {{100, 0, 120, 5}}, 0, {}, false},
        {"the whole picture is everything", {{-1, -1, 200, 200}}, 1, {0, 0, 100, 60}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Damage d = damage_for(100, 60);
        for (const DamageRect& r : c.added) damage_add_rect(&d, r);
        EXPECT_EQ(d.count, c.count);
        EXPECT_EQ(d.all, c.all);
        EXPECT_EQ(damage_empty(d), c.count == 0);
        // A wrong count has already been reported above without ending the test, so the corners
        // are compared only when both sides have a first rectangle.
        if (d.count > 0 && c.count > 0) {
            EXPECT_EQ(d.rects[0].x0, c.first.x0);
            EXPECT_EQ(d.rects[0].y0, c.first.y0);
            EXPECT_EQ(d.rects[0].x1, c.first.x1);
            EXPECT_EQ(d.rects[0].y1, c.first.y1);
        }
    }
}

TEST(Damage, ManyRectanglesStayInTheBudgetAndCoverAllTheyWereGiven) {
    // The fixed seed gives the same rectangles on every run, so a failing trial can be repeated.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 50; ++trial) {
        Damage d = damage_for(640, 480);
        std::vector<DamageRect> given;
        for (int i = 0; i < 60; ++i) {
            // Corners start from -10 to 649 across and -10 to 489 down, so some rectangles hang
            // over an edge or miss the picture altogether.
            const int x = static_cast<int>(rng() % 660) - 10, y = static_cast<int>(rng() % 500) - 10;
            const DamageRect r{x, y, x + 1 + static_cast<int>(rng() % 40),
                               y + 1 + static_cast<int>(rng() % 30)};
            damage_add_rect(&d, r);
            // Only the part inside the picture has to be covered. One wholly outside, say x from
            // 645 to 650, becomes 645 to 640, which is empty and passes.
            given.push_back({std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, 640),
                             std::min(r.y1, 480)});
            ASSERT_LE(d.count, k_damage_rects);
        }
        // Checked after the last addition, because a later merge may replace the rectangles that
        // covered an earlier one.
        for (const DamageRect& r : given) ASSERT_TRUE(covers(d, r)) << "trial " << trial;
        // No two kept rectangles overlap: nothing is drawn twice.
        for (int i = 0; i < d.count; ++i) {
            for (int j = i + 1; j < d.count; ++j) {
                const DamageRect &a = d.rects[i], &b = d.rects[j];
                // Strict comparisons let two rectangles share an edge without counting as
                // overlapping.
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1);
            }
        }
    }
}

TEST(Damage, EverythingAndMovedCopies) {
    Damage field = damage_for(512, 342);
    // The last two numbers are a width and a height: the bottom edge is 20 + 40 = 60, which the
    // move by 68 below turns into 128.
    damage_add(&field, 10, 20, 30, 40);
    Damage frame = damage_for(640, 480);
    damage_add_moved(&frame, field, 62, 68);
    ASSERT_EQ(frame.count, 1);
    EXPECT_EQ(frame.rects[0].x0, 72);
    EXPECT_EQ(frame.rects[0].y1, 128);
    damage_all(&frame);
    EXPECT_TRUE(frame.all);
    damage_add(&frame, 1, 1, 2, 2);
    EXPECT_EQ(frame.count, 1) << "everything stays everything";
    damage_clear(&frame);
    EXPECT_TRUE(damage_empty(frame));
}

}  // namespace
