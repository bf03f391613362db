// The game selection screen: a peach board in the decorative frame, six panels
// with looping previews and titles, two scrolling strips and the prompt.
#pragma once

#include "damage.h"

#include <cstdint>

#include "frame.h"  // the frame the screen sits in
#include "strip.h"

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
    Picture* canvas = nullptr;         // a preview's; a strip has its tape
    MediaTexture* texture = nullptr;
    StripTape tape;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t strip_kind = 0;  // 0 a game preview, 1 the top strip, 2 the bottom strip
    // The part of the canvas put on the screen, from the area's own corner: a
    // preview stays inside its panel's rim; a strip shows whole.
    int32_t shown_x = 0;
    int32_t shown_y = 0;
    int32_t shown_w = 0;
    int32_t shown_h = 0;
    uint64_t drawn_look = 0;  // the scene's look its texture shows; 0 none yet
};

struct SelectScreen {
    MediaTexture* background = nullptr;  // frame, board, panels and texts, 640 x 480
    bool texts_laid = false;             // false: the texts are drawn over it each time
    int32_t origin_x = 0;                // the board's top-left corner in the frame
    int32_t origin_y = 0;
    SelectArea areas[k_select_max_areas] = {};
    int32_t area_count = 0;
    int32_t clock_running = 0;
    int32_t pressed = 0;       // 0 nothing, 1..6 a game panel, -1 a strip
    uint32_t step_base = 0;    // ms clock up to which steps have been run
    uint32_t last_tick = 0;    // ms clock of the previous select_tick
    int64_t idle_deadline = 0; // wall-clock second when the idle time is over
    int32_t drawn = 0;         // select_draw has run
    int32_t highlight = 0;     // the panel shown highlighted, 1..6, 0 for none
    int32_t drawn_highlight = 0;  // the highlight the last draw showed
    MediaTexture* highlight_rim = nullptr;  // the bright rim laid over a panel
};

// A rectangle relative to the board origin.
struct SelectRect {
    int32_t x, y, w, h;
};
// The panel of game 1..6 (its preview is in the game's record).
SelectRect select_panel(int game);

SelectScreen* select_load(MediaRenderer* renderer, const char* root);
// Advances the previews; 1 once the 30 seconds of idle time are over.
int select_tick(SelectScreen* screen);
// Runs every preview and strip `steps` steps on, whatever the clock says.
void select_run(SelectScreen* screen, int32_t steps);
void select_draw(MediaRenderer* renderer, SelectScreen* screen);
// Paints and uploads the previews and strips that moved on and adds their
// rectangles (and the lit panel's, where it changed) to `changed`; the first
// time, everything.
void select_prepare(SelectScreen* screen, Damage* changed);
// Draws the screen as prepared, changing nothing (so it may be drawn once for
// each changed rectangle, clipped to it).
void select_render(MediaRenderer* renderer, const SelectScreen* screen);
// Whether select_draw would now draw a different picture than it last did:
// before the first draw, or when a preview or strip has moved on.
bool select_changed(const SelectScreen* screen);
// 101 quit, -1 show the boards, 1..6 start that game, else 0.
int select_key(SelectScreen* screen, int32_t key, uint32_t mods);
void select_press(SelectScreen* screen, int32_t x, int32_t y);
// The game panel under a frame point, 1..6, or 0 (the strips, titles and
// board count as none).
int select_panel_at(const SelectScreen* screen, int32_t x, int32_t y);
// Which panel is shown highlighted, its rim in a bright colour of the frame
// set: 1..6, or 0 for none (other numbers count as none).
void select_set_highlight(SelectScreen* screen, int panel);
int select_highlight(const SelectScreen* screen);
// The highlight's rim colour for frame set 0..3, as R, G, B.
const uint8_t* select_highlight_rgb(int frame_set);
int select_release(SelectScreen* screen, int32_t x, int32_t y);
void select_free(SelectScreen* screen);

