// Selection screen: hit tests, keys, the animation and idle clocks, placement
// under the frame sets, the areas and sprites it builds, and what it draws on
// the software renderer, from a small tree of our own and from build/res.
#include "games.h"
#include "select.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media.h"
#include "pic.h"
#include "scene.h"
#include "support/bank_write.h"
#include "support/headless_screen.h"
#include "support/test_clock.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;

using Rgb = ScreenRgb;

constexpr Rgb k_board = {255, 204, 153};
constexpr Rgb k_white = {255, 255, 255};
constexpr Rgb k_black = {0, 0, 0};

// The board origin each frame set gives.
struct Origin {
    int set, x, y;
};
constexpr Origin k_origins[] = {{0, 61, 67}, {3, 108, 103}};

// Every test drives both clocks by hand; the frame set is restored after
// each test so none leaks into the next.
class SelectState : public ::testing::Test {
protected:
    void TearDown() override { select_set_frame_set(-1); }

    TestClock clock{0, 0};
};

// ---- hit testing -----------------------------------------------------------

struct Hit {
    int dx, dy;  // relative to the board origin
    int item;
};

constexpr Hit k_hits[] = {
    {0, 0, -1},      {513, 34, -1},   {514, 0, 0},     {-1, 0, 0},      {0, -1, 0},
    {0, 35, 0},      {0, 309, 0},     {0, 310, -1},    {513, 344, -1},  {0, 345, 0},
    {44, 98, 1},     {168, 155, 1},   {169, 98, 0},    {44, 156, 0},    {43, 120, 0},
    {250, 120, 2},   {400, 120, 3},   {100, 220, 4},   {250, 220, 5},   {462, 252, 6},
    {463, 252, 0},   {100, 162, 0},   {100, 177, 0},   {400, 270, 0},   {250, 60, 0},
};

TEST_F(SelectState, PressAndReleaseOnTheSamePointGiveWhatLiesThere) {
    for (const Origin& o : k_origins) {
        SelectScreen screen{};
        screen.origin_x = o.x;
        screen.origin_y = o.y;
        for (const Hit& h : k_hits) {
            SCOPED_TRACE("set " + std::to_string(o.set) + " at (" + std::to_string(h.dx) + ", " +
                         std::to_string(h.dy) + ")");
            select_press(&screen, o.x + h.dx, o.y + h.dy);
            EXPECT_EQ(screen.pressed, h.item);
            EXPECT_EQ(select_release(&screen, o.x + h.dx, o.y + h.dy), h.item);
            EXPECT_EQ(screen.pressed, 0);
        }
    }
}

struct PressRelease {
    const char* name;
    int press_dx, press_dy;  // press_dx < -1000: no press at all
    int release_dx, release_dy;
    int result;
};

constexpr PressRelease k_press_release[] = {
    {"panel 1 to panel 2", 100, 120, 250, 120, 0},
    {"panel 1 to outside the board", 100, 120, 600, 120, 0},
    {"panel 1 to its own title", 100, 120, 100, 170, 0},
    {"panel 5 moved within it", 200, 200, 310, 250, 5},
    {"top strip to bottom strip", 10, 10, 500, 340, -1},
    {"bottom strip to top strip", 500, 340, 0, 0, -1},
    {"top strip to a panel", 10, 10, 100, 120, 0},
    {"nothing to a panel", 250, 60, 100, 120, 0},
    {"no press, release on a panel", -2000, 0, 100, 120, 0},
    {"no press, release on a strip", -2000, 0, 10, 10, 0},
};

// The panel under the pointer is what a press there would pick, strips aside.
TEST_F(SelectState, PanelAtGivesOnlyGamePanels) {
    for (const Origin& o : k_origins) {
        SelectScreen screen{};
        screen.origin_x = o.x;
        screen.origin_y = o.y;
        for (const Hit& h : k_hits) {
            SCOPED_TRACE("set " + std::to_string(o.set) + " at (" + std::to_string(h.dx) + ", " +
                         std::to_string(h.dy) + ")");
            EXPECT_EQ(select_panel_at(&screen, o.x + h.dx, o.y + h.dy), h.item > 0 ? h.item : 0);
        }
    }
    EXPECT_EQ(select_panel_at(nullptr, 200, 200), 0);
    SelectScreen screen{};
    for (const int panel : {3, 0, 6, 7, -1, 1}) select_set_highlight(&screen, panel);
    EXPECT_EQ(select_highlight(&screen), 1);
    select_set_highlight(&screen, 7);
    EXPECT_EQ(select_highlight(&screen), 0) << "no such panel";
    select_set_highlight(nullptr, 2);
    EXPECT_EQ(select_highlight(nullptr), 0);
}

TEST_F(SelectState, ReleaseGivesThePressedItemOnlyWhereItWasPressed) {
    for (const PressRelease& c : k_press_release) {
        SCOPED_TRACE(c.name);
        SelectScreen screen{};
        screen.origin_x = 61;
        screen.origin_y = 67;
        if (c.press_dx > -1000) select_press(&screen, 61 + c.press_dx, 67 + c.press_dy);
        EXPECT_EQ(select_release(&screen, 61 + c.release_dx, 67 + c.release_dy), c.result);
        // The press is spent: a second release gives nothing.
        EXPECT_EQ(select_release(&screen, 61 + c.release_dx, 67 + c.release_dy), 0);
    }
}

TEST_F(SelectState, EmptyScreenIsIgnored) {
    select_press(nullptr, 100, 100);
    EXPECT_EQ(select_release(nullptr, 100, 100), 0);
    EXPECT_EQ(select_key(nullptr, 'f', 0), 0);
    EXPECT_EQ(select_tick(nullptr), 0);
    select_draw(nullptr, nullptr);
    select_free(nullptr);
}

// ---- keys ----------------------------------------------------------------------

struct Key {
    int32_t key;
    uint32_t mods;
    int result;
};

constexpr Key k_keys[] = {
    {'f', 0, 1},
    {'b', 0, 2},
    {'n', 0, 3},
    {'s', 0, 4},
    {'v', 0, 5},
    {'d', 0, 6},
    {'d', MEDIA_MOD_SHIFT, 6},
    {'f', MEDIA_MOD_ALT, 1},
    {'f', MEDIA_MOD_CTRL, 0},
    {'s', MEDIA_MOD_CTRL | MEDIA_MOD_ALT, 0},
    {'q', MEDIA_MOD_CTRL, 101},
    {'q', MEDIA_MOD_ALT, 101},
    {'q', MEDIA_MOD_CTRL | MEDIA_MOD_SHIFT, 101},
    {'q', 0, 0},
    {'q', MEDIA_MOD_SHIFT, 0},
    {MEDIA_KEY_ESCAPE, 0, -1},
    {MEDIA_KEY_RETURN, 0, -1},
    {MEDIA_KEY_KP_ENTER, 0, -1},
    {MEDIA_KEY_ESCAPE, MEDIA_MOD_CTRL, -1},
    {MEDIA_KEY_RETURN, MEDIA_MOD_ALT | MEDIA_MOD_SHIFT, -1},
    {'x', 0, 0},
    {'1', 0, 0},
    {MEDIA_KEY_SPACE, 0, 0},
    {MEDIA_KEY_F1, 0, 0},
};

TEST_F(SelectState, KeysPickGamesQuitOrShowTheBoards) {
    SelectScreen screen{};
    for (const Key& k : k_keys) {
        SCOPED_TRACE("key " + std::to_string(k.key) + " mods " + std::to_string(k.mods));
        EXPECT_EQ(select_key(&screen, k.key, k.mods), k.result);
    }
}

// ---- placement and the frame set --------------------------------------------------

struct Place {
    int set;
    int w, h;
    int x, y;
};

constexpr Place k_places[] = {
    {0, 512, 342, 62, 68},   {1, 512, 342, 62, 68},   {2, 512, 342, 62, 68},
    {3, 512, 342, 109, 104}, {0, 260, 140, 188, 169}, {3, 260, 140, 235, 205},
    {0, 513, 343, 61, 67},   {3, 640, 480, 45, 35},   {0, 0, 0, 318, 239},
};

TEST_F(SelectState, PlaceCentresTheBoxAndShiftsItUnderFrameSetThree) {
    for (const Place& p : k_places) {
        SCOPED_TRACE("set " + std::to_string(p.set) + " box " + std::to_string(p.w) + " x " +
                     std::to_string(p.h));
        select_set_frame_set(p.set);
        int32_t x = -1, y = -1;
        select_place(p.w, p.h, &x, &y);
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
    }
}

TEST_F(SelectState, FrameSetIsChosenOnceFromTheWallClock) {
    select_set_frame_set(-1);
    TestClock::wall = 1000007;  // & 3 == 3
    int32_t x = 0, y = 0;
    select_place(512, 342, &x, &y);
    EXPECT_EQ(select_frame_set(), 3);
    EXPECT_EQ(x, 109);
    EXPECT_EQ(y, 104);
    // Later clock values do not change the design of this run.
    TestClock::wall = 1000004;
    select_place(512, 342, &x, &y);
    EXPECT_EQ(select_frame_set(), 3);
    EXPECT_EQ(x, 109);

    select_set_frame_set(-1);
    EXPECT_EQ(select_frame_set(), 0);
}

// ---- a tree of our own ------------------------------------------------------

Rgb pal(int index) { return {k_pal[index].r, k_pal[index].g, k_pal[index].b}; }

// Palette indices of our frame pieces (top, left, right, bottom), distinct
// from the board, white and black.
constexpr uint8_t k_piece_colours[4] = {1, 2, 5, 9};
constexpr uint8_t k_frame_colour = 3;   // preview frames
constexpr uint8_t k_mask_black = 14;    // mask: paint everywhere
constexpr uint8_t k_strip_colour = 11;

// Pieces as large as the frame allows at their places: top 644 x 85 at
// (-2, -18); sides 67 x 344 (set 0); bottom 644 x 69 at (-2, 411).
struct PieceShape {
    int w, h;
};
constexpr PieceShape k_piece_shapes[4] = {{644, 85}, {63, 344}, {65, 344}, {644, 69}};

class SelectDraw : public SelectState {
protected:
    void SetUp() override {
        ASSERT_TRUE(view.open("select")) << media_error();
        renderer = view.renderer;
        text_open(renderer);
    }

    void TearDown() override {
        select_free(screen);
        text_close();
        view.close();
        if (!tree.empty()) fs::remove_all(tree);
        SelectState::TearDown();
    }

    // A resource tree with frame pieces for sets 0 and 3, the strip bank
    // and every preview bank, each image a solid colour.
    void make_tree() {
        tree = fs::temp_directory_path() /
               ("zv_select_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(tree);
        const fs::path ppic = tree / "ZVCOLOR" / "PPIC";
        for (int set : {0, 3}) {
            for (int i = 0; i < 4; ++i) {
                const std::string name = std::to_string(400 + 10 * set + i) + ".pic";
                ASSERT_TRUE(bank_write((ppic / name).string(), k_piece_shapes[i].w,
                                       k_piece_shapes[i].h, {k_piece_colours[i]}));
            }
        }
        ASSERT_TRUE(bank_write((ppic / "5000.pic").string(), 800, 20, {k_strip_colour, k_strip_colour}));
        const struct {
            const char* name;
            int w, h, frames, images;
        } banks[] = {{"6100.pic", 100, 80, 4, 8},   {"7100.pic", 100, 80, 4, 8},
                     {"8100.pic", 100, 80, 7, 14},  {"17100.pic", 100, 80, 3, 6},
                     {"16100.pic", 100, 80, 0, 20}, {"18100.pic", 100, 80, 1, 2}};
        for (const auto& b : banks) {
            std::vector<uint8_t> colours(static_cast<size_t>(b.images), k_mask_black);
            if (b.frames == 0) {
                // Game 5: frames 0-3, masks 4-7, frames 8-12, masks 13-17, 18, 19.
                for (int i : {0, 1, 2, 3, 8, 9, 10, 11, 12, 18}) colours[static_cast<size_t>(i)] = k_frame_colour;
            } else {
                for (int i = 0; i < b.frames; ++i) colours[static_cast<size_t>(i)] = k_frame_colour;
            }
            ASSERT_TRUE(bank_write((ppic / b.name).string(), b.w, b.h, colours));
        }
    }

    Rgb pixel(int x, int y) const { return shot.at(x, y); }

    void draw_and_read() {
        media_draw_color(renderer, 0, 0, 0, 255);
        media_clear(renderer);
        select_draw(renderer, screen);
        ASSERT_TRUE(view.read(&shot));
        ASSERT_EQ(shot.w, 640);
        ASSERT_EQ(shot.h, 480);
    }

    // The board, panels and strip edges every tree gives.
    void expect_board_and_panels(int ox, int oy) {
        EXPECT_EQ(pixel(ox + 5, oy + 80), k_board);
        EXPECT_EQ(pixel(ox + 513, oy + 300), k_board);
        EXPECT_EQ(pixel(ox + 250, oy + 290), k_board);  // between panels and bottom strip
        for (int g = 1; g <= k_game_count; ++g) {
            SCOPED_TRACE(game_desc(g)->title);
            const int px = ox + select_panel(g).x;
            const int py = oy + select_panel(g).y;
            // Inside, clear of the preview: white.
            EXPECT_EQ(pixel(px + 3, py + 30), k_white);
            EXPECT_EQ(pixel(px + 121, py + 30), k_white);
            // The two-pixel rim on each side.
            EXPECT_EQ(pixel(px, py + 30), k_black);
            EXPECT_EQ(pixel(px + 1, py + 30), k_black);
            EXPECT_EQ(pixel(px + 2, py + 30), k_white);
            EXPECT_EQ(pixel(px + 124, py + 30), k_black);
            EXPECT_EQ(pixel(px + 60, py + 57), k_black);
            EXPECT_EQ(pixel(px + 60, py + 56), k_black);
            EXPECT_EQ(pixel(px + 60, py + 55), k_white);
            EXPECT_EQ(pixel(px + 60, py), k_black);
            EXPECT_EQ(pixel(px + 60, py + 58), k_board);
            // Rounded corners: outside the outer radius the board shows,
            // between the radii the rim, inside the inner radius white.
            EXPECT_EQ(pixel(px, py), k_board);
            EXPECT_EQ(pixel(px + 124, py + 57), k_board);
            EXPECT_EQ(pixel(px + 2, py + 2), k_board);
            EXPECT_EQ(pixel(px + 2, py + 3), k_black);
            EXPECT_EQ(pixel(px + 3, py + 3), k_black);
            EXPECT_EQ(pixel(px + 3, py + 4), k_black);  // 41 from the centre
            EXPECT_EQ(pixel(px + 3, py + 5), k_white);  // 34 from the centre
            EXPECT_EQ(pixel(px + 4, py + 4), k_white);
            EXPECT_EQ(pixel(px + 122, py + 55), k_board);
            EXPECT_EQ(pixel(px + 121, py + 55), k_black);
            EXPECT_EQ(pixel(px + 120, py + 53), k_white);
            // The title rectangle lies on the board.
            EXPECT_EQ(pixel(px + 1, py + 64 + 8), k_board);  // 64 below the panel
        }
        // The strips' black lines along their inner edges, 512 pixels long.
        for (int row : {33, 34, 310, 311}) {
            SCOPED_TRACE("strip row " + std::to_string(row));
            EXPECT_EQ(pixel(ox, oy + row), k_black);
            EXPECT_EQ(pixel(ox + 511, oy + row), k_black);
            EXPECT_NE(pixel(ox + 512, oy + row), k_black);
        }
    }

    HeadlessScreen view;
    MediaRenderer* renderer = nullptr;
    SelectScreen* screen = nullptr;
    fs::path tree;
    ScreenShot shot;
};

TEST_F(SelectDraw, BuildsItsAreasInOrderWithTheirSprites) {
    make_tree();
    select_set_frame_set(0);
    screen = select_load(renderer, tree.c_str());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->origin_x, 61);
    EXPECT_EQ(screen->origin_y, 67);
    ASSERT_EQ(screen->area_count, 8);

    const struct {
        int x, y, w, h, kind, div, sprites;
    } expected[8] = {
        {0, 0, 514, 35, 1, 2, 1},       {0, 310, 514, 35, 2, 2, 1},
        {71, 108, 72, 31, 0, 3, 1},     {217, 116, 74, 19, 0, 3, 1},
        {387, 99, 27, 50, 0, 3, 1},     {69, 202, 77, 38, 0, 3, 3},
        {233, 198, 39, 46, 0, 3, 3},    {381, 198, 37, 48, 0, 3, 1},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("area " + std::to_string(i));
        const SelectArea& a = screen->areas[i];
        EXPECT_EQ(a.x, expected[i].x);
        EXPECT_EQ(a.y, expected[i].y);
        EXPECT_EQ(a.w, expected[i].w);
        EXPECT_EQ(a.h, expected[i].h);
        EXPECT_EQ(a.strip_kind, expected[i].kind);
        ASSERT_NE(a.scene, nullptr);
        EXPECT_EQ(a.scene->tick_div, expected[i].div);
        if (a.strip_kind == 0) {
            ASSERT_NE(a.canvas, nullptr);
            EXPECT_EQ(a.canvas->width, a.w);
            EXPECT_EQ(a.canvas->height, a.h);
            EXPECT_NE(a.texture, nullptr);
        } else {
            // A strip is shown from a tape as much wider as its picture slides.
            ASSERT_NE(a.tape.canvas, nullptr);
            EXPECT_EQ(a.tape.canvas->width, a.w + k_strip_slide);
            EXPECT_EQ(a.tape.canvas->height, a.h);
            EXPECT_NE(a.tape.texture, nullptr);
        }
        int sprites = 0;
        for (Sprite* s = a.scene->head; s; s = s->next) ++sprites;
        EXPECT_EQ(sprites, expected[i].sprites);
    }

    // The strips start hidden, unmasked and copied.
    for (int i : {0, 1}) {
        const Sprite* s = screen->areas[i].scene->head;
        EXPECT_EQ(s->visible, 0);
        EXPECT_EQ(s->paint_mode, 0);
        EXPECT_EQ(s->mask, nullptr);
        EXPECT_NE(s->script, nullptr);
    }

    // Game 4: three sprites with bounce animation, no script, staggered frames.
    const int g4_x[3] = {0, 22, 44}, g4_y[3] = {6, 0, 6}, g4_frame[3] = {1, 2, 0};
    int n = 0;
    for (const Sprite* s = screen->areas[5].scene->head; s && n < 3; s = s->next, ++n) {
        SCOPED_TRACE("game 4 sprite " + std::to_string(n));
        EXPECT_EQ(s->x, g4_x[n]);
        EXPECT_EQ(s->y, g4_y[n]);
        EXPECT_EQ(s->frame, g4_frame[n]);
        EXPECT_EQ(s->frame_count, 3);
        EXPECT_EQ(s->anim_every, 3);
        EXPECT_EQ(s->frame_mode, 0);
        EXPECT_EQ(s->script, nullptr);
        EXPECT_EQ(s->paint_mode, -1);
        EXPECT_EQ(s->frames, screen->areas[5].pictures);
        EXPECT_EQ(s->masks, screen->areas[5].pictures + 3);
    }

    // Game 5: the sprite at (4, 0) first, so it is painted on top.
    const struct {
        int y, first_frame, first_mask, count;
        bool scripted;
    } g5[3] = {{0, 0, 4, 4, true}, {17, 8, 13, 5, true}, {25, 18, 19, 1, false}};
    n = 0;
    for (const Sprite* s = screen->areas[6].scene->head; s && n < 3; s = s->next, ++n) {
        SCOPED_TRACE("game 5 sprite " + std::to_string(n));
        EXPECT_EQ(s->x, 4);
        EXPECT_EQ(s->y, g5[n].y);
        EXPECT_EQ(s->frames, screen->areas[6].pictures + g5[n].first_frame);
        EXPECT_EQ(s->masks, screen->areas[6].pictures + g5[n].first_mask);
        EXPECT_EQ(s->frame_count, g5[n].count);
        EXPECT_EQ(s->pic, screen->areas[6].pictures[g5[n].first_frame]);
        EXPECT_EQ(s->script != nullptr, g5[n].scripted);
    }

    // Game 6: picture 0 through mask 1, and after many steps still frame 0.
    const Sprite* g6 = screen->areas[7].scene->head;
    EXPECT_EQ(g6->pic, screen->areas[7].pictures[0]);
    EXPECT_EQ(g6->mask, screen->areas[7].pictures[1]);
    EXPECT_EQ(g6->y, 1);
    scene_run(screen->areas[7].scene, 100);
    EXPECT_EQ(g6->frame, 0);
    EXPECT_EQ(g6->pic, screen->areas[7].pictures[0]);
}

TEST_F(SelectDraw, DrawsFrameBoardPanelsPreviewsAndStrips) {
    make_tree();
    for (const Origin& o : k_origins) {
        SCOPED_TRACE("frame set " + std::to_string(o.set));
        select_set_frame_set(o.set);
        select_free(screen);
        screen = select_load(renderer, tree.c_str());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->origin_x, o.x);
        EXPECT_EQ(screen->origin_y, o.y);

        // Run the strips past their first records so their pictures show.
        TestClock::ms = 10000;
        TestClock::wall = 500;
        for (int i = 0; i < 10; ++i) {
            select_tick(screen);
            TestClock::ms += 51;
        }
        draw_and_read();
        shot.save("select_tree_set" + std::to_string(o.set) + ".ppm");
        expect_board_and_panels(o.x, o.y);

        // Frame pieces, each in its own colour at its place for the set.
        EXPECT_EQ(pixel(300, 2), pal(k_piece_colours[0]));
        const int left_x = 10, right_x = o.set == 3 ? 630 : 600;
        EXPECT_EQ(pixel(left_x, o.y + 100), pal(k_piece_colours[1]));
        EXPECT_EQ(pixel(right_x, o.y + 100), pal(k_piece_colours[2]));
        EXPECT_EQ(pixel(300, o.set == 3 ? 470 : 460), pal(k_piece_colours[3]));
        if (o.set == 3) {
            // Set 3 does not use the pieces of set 0: the left piece starts lower.
            EXPECT_EQ(pixel(left_x, 90), k_black);
        }

        // Each preview shows its sprites' frame colour in its rectangle's far
        // corner (the pictures are larger than the areas and the moves small),
        // and nothing outside it.
        for (int g = 1; g <= k_game_count; ++g) {
            SCOPED_TRACE(game_desc(g)->title);
            const GameRect& preview = game_desc(g)->preview.area;
            const int right = o.x + preview.x + preview.w;
            const int bottom = o.y + preview.y + preview.h;
            EXPECT_EQ(pixel(right - 2, bottom - 2), pal(k_frame_colour));
            EXPECT_EQ(pixel(right, bottom - 2), k_white);
        }
        // The strips' picture, over the peach strip.
        EXPECT_EQ(pixel(o.x + 100, o.y + 10), pal(k_strip_colour));
        EXPECT_EQ(pixel(o.x + 100, o.y + 30), k_board);
        EXPECT_EQ(pixel(o.x + 100, o.y + 320), pal(k_strip_colour));
    }
}

// The highlighted panel's rim, and a band as wide just outside it, take the
// frame set's bright colour; its inside, the other panels and the corners
// beyond the rounding stay as they were.
TEST_F(SelectDraw, TheHighlightedPanelsRimShowsInTheFrameSetsColour) {
    make_tree();
    for (const Origin& o : k_origins) {
        SCOPED_TRACE("frame set " + std::to_string(o.set));
        select_set_frame_set(o.set);
        select_free(screen);
        screen = select_load(renderer, tree.c_str());
        ASSERT_NE(screen, nullptr);
        const uint8_t* rgb = select_highlight_rgb(o.set);
        const Rgb bright{rgb[0], rgb[1], rgb[2]};
        for (int lit = 1; lit <= k_game_count; ++lit) {
            SCOPED_TRACE("highlight on game " + std::to_string(lit));
            select_set_highlight(screen, lit);
            EXPECT_TRUE(select_changed(screen)) << "a new highlight is drawn";
            draw_and_read();
            EXPECT_FALSE(select_changed(screen));
            if (lit == 2) shot.save("select_highlight_set" + std::to_string(o.set) + ".ppm");
            for (int g = 1; g <= k_game_count; ++g) {
                const int px = o.x + select_panel(g).x;
                const int py = o.y + select_panel(g).y;
                const Rgb rim = g == lit ? bright : k_black;
                const Rgb band = g == lit ? bright : k_board;
                EXPECT_EQ(pixel(px, py + 30), rim) << g;
                EXPECT_EQ(pixel(px + 1, py + 30), rim) << g;
                EXPECT_EQ(pixel(px + 124, py + 30), rim) << g;
                EXPECT_EQ(pixel(px + 60, py), rim) << g;
                EXPECT_EQ(pixel(px + 60, py + 57), rim) << g;
                EXPECT_EQ(pixel(px - 1, py + 30), band) << g;
                EXPECT_EQ(pixel(px - 2, py + 30), band) << g;
                EXPECT_EQ(pixel(px + 60, py + 59), band) << g;
                EXPECT_EQ(pixel(px - 3, py + 30), k_board) << g;
                EXPECT_EQ(pixel(px + 60, py + 60), k_board) << g;
                EXPECT_EQ(pixel(px + 2, py + 30), k_white) << g;
                EXPECT_EQ(pixel(px + 4, py + 4), k_white) << g;
                EXPECT_EQ(pixel(px + 3, py + 4), rim) << g << ": the rounded rim";
                EXPECT_EQ(pixel(px - 2, py - 2), k_board) << g << ": beyond the rounding";
            }
        }
        select_set_highlight(screen, 0);
        draw_and_read();
        expect_board_and_panels(o.x, o.y);
    }
}

TEST_F(SelectDraw, PreviewsStayInsideTheirPanelsRim) {
    // Game 3's preview rectangle starts one row into its panel's two-pixel
    // rim; its pictures, solid and larger than the area, would cover that
    // row. Every preview shows only what lies inside its panel's rim.
    make_tree();
    for (const Origin& o : k_origins) {
        SCOPED_TRACE("frame set " + std::to_string(o.set));
        select_set_frame_set(o.set);
        select_free(screen);
        screen = select_load(renderer, tree.c_str());
        ASSERT_NE(screen, nullptr);
        draw_and_read();
        for (int g = 1; g <= k_game_count; ++g) {
            SCOPED_TRACE(game_desc(g)->title);
            const GameRect& preview = game_desc(g)->preview.area;
            const SelectRect panel = select_panel(g);
            int shown = 0;
            for (int y = preview.y; y < preview.y + preview.h; ++y) {
                for (int x = preview.x; x < preview.x + preview.w; ++x) {
                    const bool inside = x >= panel.x + 2 && x < panel.x + panel.w - 2 &&
                                        y >= panel.y + 2 && y < panel.y + panel.h - 2;
                    const bool coloured = pixel(o.x + x, o.y + y) == pal(k_frame_colour);
                    if (!inside) {
                        ASSERT_FALSE(coloured) << x << ", " << y;
                    }
                    shown += coloured;
                }
            }
            EXPECT_GT(shown, preview.w * preview.h / 2);
        }
        // The rim row under game 3's preview stays black; the preview begins
        // on the first row inside it.
        const SelectRect panel3 = select_panel(3);
        const GameRect& preview3 = game_desc(3)->preview.area;
        for (int x = preview3.x; x < preview3.x + preview3.w; ++x) {
            EXPECT_EQ(pixel(o.x + x, o.y + panel3.y + 1), k_black) << x;
            EXPECT_EQ(pixel(o.x + x, o.y + panel3.y + 2), pal(k_frame_colour)) << x;
        }
        const SelectArea& area3 = screen->areas[4];
        EXPECT_EQ(area3.y, 99) << "the area keeps its rectangle; only what shows is cut";
        EXPECT_EQ(area3.canvas->height, 50);
        EXPECT_EQ(area3.shown_y, 1);
        EXPECT_EQ(area3.shown_h, 49);
    }
}

TEST_F(SelectDraw, MissingPiecesAndBanksOnlyLeaveThoseOut) {
    make_tree();
    const fs::path ppic = tree / "ZVCOLOR" / "PPIC";
    fs::remove(ppic / "401.pic");
    fs::remove(ppic / "6100.pic");
    // A truncated bank decodes nothing.
    fs::resize_file(ppic / "7100.pic", 5);
    select_set_frame_set(0);
    screen = select_load(renderer, tree.c_str());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->areas[2].scene->head, nullptr);
    EXPECT_EQ(screen->areas[3].scene->head, nullptr);
    draw_and_read();
    expect_board_and_panels(61, 67);
    EXPECT_EQ(pixel(10, 200), k_black);  // the left piece is left out
    EXPECT_EQ(pixel(300, 2), pal(k_piece_colours[0]));
    EXPECT_EQ(pixel(600, 200), pal(k_piece_colours[2]));
    // The unread previews stay white boxes; the others still draw.
    EXPECT_EQ(pixel(61 + 71 + 20, 67 + 108 + 6), k_white);
    EXPECT_EQ(pixel(61 + 217 + 4, 67 + 116 + 6), k_white);
    EXPECT_EQ(pixel(61 + 387 + 4, 67 + 99 + 6), pal(k_frame_colour));
}

TEST_F(SelectDraw, NoTreeStillGivesBoardAndPanels) {
    select_set_frame_set(3);
    screen = select_load(renderer, (fs::temp_directory_path() / "zv_select_no_such_tree").c_str());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->area_count, 8);
    draw_and_read();
    expect_board_and_panels(108, 103);
    EXPECT_EQ(pixel(10, 200), k_black);
    EXPECT_EQ(pixel(300, 2), k_black);
}

TEST_F(SelectDraw, NoRendererGivesNoScreen) {
    EXPECT_EQ(select_load(nullptr, "/nowhere"), nullptr);
}

// ---- the clocks ----------------------------------------------------------------------

// Counts the behaviour steps its scene runs.
int steps_seen = 0;
void count_step(Sprite*) { ++steps_seen; }

class SelectTick : public SelectDraw {
protected:
    void SetUp() override {
        SelectDraw::SetUp();
        screen = select_load(renderer, "/zv_select_nowhere");
        ASSERT_NE(screen, nullptr);
        // Every area has a scene even without banks; count the first and last.
        for (int i : {0, 7}) {
            Sprite* s = scene_add(screen->areas[i].scene, nullptr, nullptr, 0, 0, 0);
            ASSERT_NE(s, nullptr);
            s->pre_move = count_step;
        }
        steps_seen = 0;
    }

    // Ticks at `ms` and gives the steps each counted scene ran.
    int tick_at(uint32_t ms, int expect_idle = 0) {
        TestClock::ms = ms;
        const int before = steps_seen;
        EXPECT_EQ(select_tick(screen), expect_idle) << "at " << ms;
        const int both = steps_seen - before;
        EXPECT_EQ(both % 2, 0);
        return both / 2;
    }
};

TEST_F(SelectTick, StepsEvery51MsAndCatchesUpAtMostThreePerCall) {
    TestClock::wall = 100;
    struct {
        uint32_t ms;
        int steps;
    } const k_ticks[] = {
        {1000, 0}, {1050, 0}, {1051, 1}, {1101, 0}, {1102, 1}, {1255, 3}, {1256, 0},
        // A stall just short of the restart: catching up 153 ms a call.
        {1700, 3}, {1701, 3}, {1702, 2}, {1703, 0}, {1754, 1},
        // 1000 ms later, but in small steps, each within half a second.
        {2200, 3}, {2600, 3}, {2650, 3}, {2700, 3}, {2701, 3}, {2720, 3}, {2721, 1}, {2722, 0},
    };
    for (const auto& t : k_ticks) EXPECT_EQ(tick_at(t.ms), t.steps) << "at " << t.ms;
    EXPECT_EQ(screen->step_base, 2683u);
}

TEST_F(SelectTick, ClockArithmeticSurvivesTheWrap) {
    TestClock::wall = 100;
    EXPECT_EQ(tick_at(0xFFFFFFF0u), 0);
    EXPECT_EQ(tick_at(0x00000023u), 1);  // 51 ms later, across zero
    EXPECT_EQ(screen->step_base, 0x00000023u);
}

TEST_F(SelectTick, IdleDeadlineIsThirtySecondsAndRestartsOnlyAfterAnAbsence) {
    TestClock::wall = 5000;
    tick_at(1000);
    EXPECT_EQ(screen->idle_deadline, 5030);
    // Ticks within half a second keep the deadline.
    uint32_t ms = 1000;
    for (int64_t wall = 5001; wall < 5030; ++wall) {
        TestClock::wall = wall;
        ms += 500;
        tick_at(ms);
    }
    TestClock::wall = 5030;
    ms += 17;
    tick_at(ms, 1);
    TestClock::wall = 5040;
    ms += 17;
    tick_at(ms, 1);

    // Away for more than 500 ms (a game was played): a fresh 30 seconds, and
    // the previews restart from now instead of catching up.
    ms += 501;
    TestClock::wall = 5100;
    EXPECT_EQ(tick_at(ms), 0);
    EXPECT_EQ(screen->idle_deadline, 5130);
    EXPECT_EQ(screen->step_base, ms);
    TestClock::wall = 5129;
    EXPECT_EQ(tick_at(ms + 51), 1);
    TestClock::wall = 5130;
    tick_at(ms + 60, 1);
}

// ---- build/res ------------------------------------------------------------------

TEST_F(SelectDraw, RealResourcesDrawTheFrameAroundTheBoard) {
    const char* res = std::getenv("ZV_RES_DIR");
    if (!res) GTEST_SKIP() << "ZV_RES_DIR not set";
    for (const Origin& o : k_origins) {
        SCOPED_TRACE("frame set " + std::to_string(o.set));
        const std::string first_piece =
            std::string(res) + "/ZVCOLOR/PPIC/" + std::to_string(400 + 10 * o.set) + ".pic";
        if (!media_path_exists(first_piece.c_str())) GTEST_SKIP() << "no " << first_piece;
        select_set_frame_set(o.set);
        select_free(screen);
        screen = select_load(renderer, res);
        ASSERT_NE(screen, nullptr);
        draw_and_read();
        shot.save("select_res_set" + std::to_string(o.set) + ".ppm");
        expect_board_and_panels(o.x, o.y);

        // Each side of the frame outside the board has colour from its piece.
        const struct {
            const char* side;
            int x0, y0, x1, y1;
        } sides[] = {
            {"top", 0, 0, 640, o.y},
            {"left", 0, o.y, o.x, o.y + 344},
            {"right", o.x + 514, o.y, 640, o.y + 344},
            {"bottom", 0, o.y + 344, 640, 480},
        };
        for (const auto& s : sides) {
            int lit = 0;
            for (int y = s.y0; y < s.y1; ++y) {
                for (int x = s.x0; x < s.x1; ++x) lit += pixel(x, y) != k_black;
            }
            EXPECT_GT(lit, (s.x1 - s.x0) * (s.y1 - s.y0) / 4) << s.side;
        }

        // Once the strips have run their first records their pictures show.
        const std::string strips = std::string(res) + "/ZVCOLOR/PPIC/5000.pic";
        if (!media_path_exists(strips.c_str())) continue;
        TestClock::ms = 1000;
        for (int i = 0; i < 20; ++i, TestClock::ms += 51) select_tick(screen);
        draw_and_read();
        shot.save("select_res_strips_set" + std::to_string(o.set) + ".ppm");
        for (int top : {o.y + 1, o.y + 312}) {
            int picture = 0;
            for (int y = top; y < top + 20; ++y) {
                for (int x = o.x; x < o.x + 512; ++x) picture += pixel(x, y) != k_board;
            }
            EXPECT_GT(picture, 512) << "strip at row " << top;
        }
    }
}


// Areas whose scenes have not moved keep their textures: drawn every step,
// the screen must still show exactly what painting every area afresh shows,
// and it counts as changed exactly when some area has moved on.
TEST_F(SelectDraw, UnmovedAreasKeepTheirPicturesAndTheScreenKnowsWhenItChanged) {
    const char* res = std::getenv("ZV_RES_DIR");
    if (!res) GTEST_SKIP() << "ZV_RES_DIR not set";
    select_set_frame_set(0);
    select_free(screen);
    screen = select_load(renderer, res);
    ASSERT_NE(screen, nullptr);
    TestClock::wall = 100;
    TestClock::ms = 1000;
    EXPECT_TRUE(select_changed(screen)) << "never drawn";
    draw_and_read();
    EXPECT_FALSE(select_changed(screen));

    int changed_steps = 0, still_steps = 0;
    for (int step = 1; step <= 120; ++step) {
        TestClock::ms += 51;
        select_tick(screen);
        const bool changed = select_changed(screen);
        changed ? ++changed_steps : ++still_steps;
        draw_and_read();
        EXPECT_FALSE(select_changed(screen)) << "drawn at step " << step;
        if (step % 10 != 0 && !changed) continue;
        const ScreenShot kept = shot;
        for (int i = 0; i < screen->area_count; ++i) screen->areas[i].drawn_look = 0;
        draw_and_read();
        ASSERT_EQ(kept.rgba, shot.rgba) << "step " << step << (changed ? ", changed" : "");
    }
    // The strips and previews move on some steps and stand still on others.
    EXPECT_GT(changed_steps, 0);
    EXPECT_GT(still_steps, 0);
}

}  // namespace
