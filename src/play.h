// The play state: one game in progress in the decorative frame, its 17 ms
// clock, pausing, the hand-over to the between-wave overlay, the time bonus
// and the heads-up line under the field.
#pragma once

#include <cstdint>

#include "damage.h"
#include "frame.h"
#include "lang.h"
#include "round.h"
#include "ui.h"

struct MediaRenderer;
struct MediaTexture;
struct Picture;
struct BetweenScreen;

struct PlayState {
    MediaTexture* frame_tex;   // the frame, 640 x 480, with the field painted in every drawn frame
    Picture* field;            // 512 x 342 canvas the game paints into
    const RoundOps* ops;       // the entry points of the game in `game`
    void* game;                // the game object
    BetweenScreen* between;    // may be null: wave ends are then paid at once
    int round;                 // game number 1..6
    uint8_t bg[3];             // the field's background colour
    RoundStatus status;        // refilled every drawn frame
    int field_x;               // the field's top-left corner in the frame
    int field_y;
    int paused;
    int clock_started;         // 0 until the first pump
    int32_t last_tick;         // tick number of the last pump
    bool field_in_frame;       // frame_tex shows the game's field, not the empty one
    // The heads-up texts last prepared, to tell which of them changed.
    int hud_count;
    int hud_x[8];
    char hud_text[8][24];
    int stepped;               // 1 once driven by play_step, the unattended runs
    int32_t steps;             // the game's timer calls made by play_step
};

// The pause banner and the line under it.
constexpr const char* k_play_paused = lang_mark("Game Paused...");
constexpr const char* k_play_go_on = lang_mark("Press a key or click to go on");

constexpr int k_play_field_w = k_field_w;
constexpr int k_play_field_h = k_field_h;
constexpr int k_play_rows = k_field_rows;

PlayState* play_load(MediaRenderer* renderer, const char* root, int round);
// As play_load, with the game's entry points given (tests bring their own).
PlayState* play_load_ops(MediaRenderer* renderer, const char* root, int round,
                         const RoundOps* ops);
void play_free(PlayState* play);

void play_pointer(PlayState* play, float x, float y);
// Where the shell holds its pointer while the game is steered: a rectangle
// in frame coordinates, both ends included, in which every place the figure
// can be is within reach from where it stands, and whether the figure
// follows the pointer's movement rather than its place. Without a game, or
// for a game that names no span, the whole frame.
struct PlaySteer {
    bool by_movement;
    float x0, y0, x1, y1;
};
PlaySteer play_steer(const PlayState* play);
void play_button(PlayState* play, int held);
void play_press(PlayState* play);
void play_click(PlayState* play);
void play_release(PlayState* play);
int play_modal(PlayState* play);
// The buttons of the between-wave overlay shown now, left to right (none
// while the game runs or stands paused); returns how many.
int play_buttons(PlayState* play, UiPoint out[2]);
void play_key(PlayState* play, int32_t key);

int play_pause(PlayState* play);
int play_paused(PlayState* play);
void play_resume(PlayState* play);
void play_catchup(PlayState* play);

int play_tick(PlayState* play);
// The instructions' animation steps on, as play_tick steps it, while a box
// of the shell stands the game still.
void play_animate(PlayState* play);
// Milliseconds from now_ms until play_tick would pump the game again; 0 when
// it would now (or when it is not pumped by its clock: holding, not started).
uint32_t play_pump_due_ms(const PlayState* play, uint64_t now_ms);
// Milliseconds from now_ms until the between-wave box changes by itself
// (between_due_ms); UINT32_MAX while it waits for an answer or is not up.
uint32_t play_box_due_ms(const PlayState* play, uint64_t now_ms);
int play_step(PlayState* play);

// Prepares and draws one frame: play_prepare, then play_render.
void play_draw(MediaRenderer* renderer, PlayState* play);
// Brings the field up to date by its changed areas (the field limited to
// each, cleared to the field's colour and painted by the game), uploads them
// into the frame's texture, refills the heads-up record and adds to `changed`
// (frame coordinates) every area that may look different from the last
// prepared frame: those field areas, the heads-up texts that changed and what
// changed of the between-wave box (between_prepare). A field not shown since
// the last whole paint is painted whole.
void play_prepare(PlayState* play, Damage* changed);
// Draws the frame, the field, the heads-up line, the overlay and the pause
// banner as prepared; it changes nothing, so it may be drawn once for each
// changed area with the renderer clipped to it.
void play_render(MediaRenderer* renderer, PlayState* play);
// The next play_prepare paints the whole field.
void play_repaint_all(PlayState* play);
// Whether the between-wave overlay shows a box over the game.
bool play_overlay_shown(const PlayState* play);
void play_draw_border(MediaRenderer* renderer, PlayState* play);

int play_score(PlayState* play);
int play_round(PlayState* play);

// Pays a finished wave's time bonus at once, grants the supply and starts the
// next wave.
void commit_bonus(PlayState* play);

// The heads-up line's texts and their x from the field's left edge; what
// play_draw writes under the field.
struct PlayHudItem {
    const char* text;
    int x;
};
constexpr int k_hud_max_items = 8;
// Fills items from a status record; `score_text` holds the score's digits.
// Returns the number of items.
int play_hud_items(const RoundStatus& status, char score_text[16],
                   PlayHudItem items[k_hud_max_items]);

