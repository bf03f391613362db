// The game selection screen: a peach board in the decorative frame, six panels
// with looping previews and titles, two scrolling strips and the prompt. Also
// the frame set and the two helpers every screen uses to sit in the same
// frame: select_place and select_paint_frame.
#pragma once

#include <cstdint>

struct MediaRenderer;
struct MediaTexture;
struct Picture;
struct Scene;

constexpr int k_select_max_areas = 8;
constexpr int k_select_area_pictures = 20;

// One animated rectangle of the board, relative to the board origin.
struct SelectArea {
    Scene* scene = nullptr;
    Picture* pictures[k_select_area_pictures] = {};
    Picture* canvas = nullptr;
    MediaTexture* texture = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t strip_kind = 0;  // 0 a game preview, 1 the top strip, 2 the bottom strip
};

struct SelectScreen {
    MediaTexture* background = nullptr;  // frame, board and panels, 640 x 480
    int32_t origin_x = 0;                // the board's top-left corner in the frame
    int32_t origin_y = 0;
    SelectArea areas[k_select_max_areas] = {};
    int32_t area_count = 0;
    int32_t clock_running = 0;
    int32_t pressed = 0;       // 0 nothing, 1..6 a game panel, -1 a strip
    uint32_t step_base = 0;    // ms clock up to which steps have been run
    uint32_t last_tick = 0;    // ms clock of the previous select_tick
    int64_t idle_deadline = 0; // wall-clock second when the idle time is over
};

// A rectangle relative to the board origin.
struct SelectRect {
    int32_t x, y, w, h;
};
// The panel of game 1..6 (its preview is in the game's record).
SelectRect select_panel(int game);

// The frame design of this run, 0..3, chosen on first use from the wall clock.
int select_frame_set();
// Centres a box in the 640 x 480 frame (moved by (47, 36) under frame set 3).
void select_place(int32_t width, int32_t height, int32_t* out_x, int32_t* out_y);
// Blits the four frame pieces of the frame set; a piece that cannot be read or
// decoded is logged and left out.
void select_paint_frame(Picture* canvas, const char* root);

SelectScreen* select_load(MediaRenderer* renderer, const char* root);
// Advances the previews; 1 once the 30 seconds of idle time are over.
int select_tick(SelectScreen* screen);
void select_draw(MediaRenderer* renderer, SelectScreen* screen);
// 101 quit, -1 show the boards, 1..6 start that game, else 0.
int select_key(SelectScreen* screen, int32_t key, uint32_t mods);
void select_press(SelectScreen* screen, int32_t x, int32_t y);
int select_release(SelectScreen* screen, int32_t x, int32_t y);
void select_free(SelectScreen* screen);

// Test hook: force the frame set (-1 lets the wall clock choose again).
void select_set_frame_set(int set);
