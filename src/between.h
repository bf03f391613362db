// The between-wave overlay: the start-of-game box, the animated instructions
// panel of each game, and the wave-complete box that counts the time left
// into bonus points and the bonus into the score. Also the same bonus paid at
// once, for unattended runs.
#pragma once

#include <cstdint>
#include <string>

#include "damage.h"
#include "looks.h"
#include "ui.h"

struct MediaRenderer;
struct MediaTexture;
struct Picture;
struct Scene;

constexpr int k_between_max_panes = 3;
constexpr int k_between_max_pics = 36;

// One animated pane of the instructions panel; x, y, w, h in pixels from the
// field's top-left corner.
struct HelpPane {
    Scene* scene = nullptr;
    Picture* canvas = nullptr;
    MediaTexture* texture = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    bool painted = false;  // the texture shows the scene as last painted
};

struct BetweenScreen {
    MediaRenderer* renderer = nullptr;  // makes the pane textures
    std::string root;                   // the resource root; empty when there is none
    HelpPane panes[k_between_max_panes] = {};
    int32_t pane_count = 0;
    Picture* pics[k_between_max_pics] = {};  // the instructions bank, slot i = image i
    int32_t pic_count = 0;
    uint32_t anim_clock = 0;  // ms clock of the pane animation; 0 = not started
    int32_t game = 0;         // 1..6
    int32_t state = 0;        // 0 start .. 9 waiting for OK
    float pointer_x = 0;
    float pointer_y = 0;
    int32_t wave = 0;         // the finished wave, counted from 1
    int32_t score = 0;        // raised as the bonus is counted in
    int32_t bonus = 0;        // earned and not yet counted into the score
    int32_t time_left = 0;    // seconds still to convert
    int32_t rate = 0;         // points per second
    int32_t unit = 0;         // index of the current count-down unit; 4 = done
    int32_t chunk_ready = 0;
    int32_t chunk_phase = 0;
    int32_t chunk = 0;        // points per count-up step
    int32_t chunk_base = 0;   // the current chunk level, a power of ten
    int32_t show_time_line = 0;
    int32_t show_bonus_line = 0;
    int32_t no_bonus = 0;
    int32_t show_score = 0;
    int32_t ok_shown = 0;
    int32_t time_shown = 0;
    int32_t taken = 0;        // dismissed; read once by between_take
    int32_t pressed = 0;      // 0 none, 1 OK, 2 "Instructions..."
    int64_t next_step = 0;    // earliest ms of the next count step
    Looks shown;              // the box's parts as last prepared
};

// Null for a game number outside 1..6 or when out of memory.
BetweenScreen* between_new(MediaRenderer* renderer, const char* root, int game);
void between_free(BetweenScreen* between);

int between_playing(const BetweenScreen* between);  // state > 1
int between_busy(const BetweenScreen* between);     // state > 2
int between_modal(const BetweenScreen* between);    // state != 2

void between_motion(BetweenScreen* between, float x, float y);
void between_press(BetweenScreen* between);
// 1 when the release acted on the button it went down on.
int between_release(BetweenScreen* between);
void between_click(BetweenScreen* between);
// The buttons shown now, left to right, as the keys and the d-pad jump
// between them; returns how many (none while nothing is to be answered).
int between_buttons(const BetweenScreen* between, UiPoint out[2]);
void between_ok(BetweenScreen* between);
void between_cancel(BetweenScreen* between);
void between_instructions(BetweenScreen* between);
void between_skip_gate(BetweenScreen* between);

void between_begin(BetweenScreen* between, int wave, int score, int seconds);
// At most one count step. *points: points to add to the game's score now;
// *time_changed: 1 when *seconds holds the new time left.
void between_tick(BetweenScreen* between, uint64_t ms, int* points, int* time_changed,
                  int* seconds);
// 1 once after the wave-complete box was dismissed; *supply gets the grant.
int between_take(BetweenScreen* between, int* supply);

using BetweenGrantFn = void (*)(void* owner, int points);
// Pays the whole time bonus of `seconds` through `add` in count-up chunks.
void between_grant(int game, int seconds, void* owner, BetweenGrantFn add);

// Steps the instructions' animation by the clock (at most three steps a call).
void between_animate(BetweenScreen* between);
// Milliseconds from now_ms until the box changes by itself: the next count
// step of a wave's bonus, the next step of the instructions' animation; 0
// when due now, UINT32_MAX while it waits for an answer or shows nothing.
uint32_t between_due_ms(const BetweenScreen* between, uint64_t now_ms);
// Paints and uploads what moved in the instructions and adds to `changed`
// (frame coordinates) what looks different since the last call: the moved
// parts of the panes, a box that came, went or changed, a wave box's texts
// and button that changed.
void between_prepare(BetweenScreen* between, Damage* changed);
// Draws the box as prepared, changing nothing.
void between_render(MediaRenderer* renderer, const BetweenScreen* between);
// All three at once.
void between_draw(MediaRenderer* renderer, BetweenScreen* between);

// ---- for tests ---------------------------------------------------------------
// Replace the sound player; null restores it.
void between_set_sound(void (*play)(int id, int interrupt));
