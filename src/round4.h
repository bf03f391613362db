// Game 4, Spore Squad: a ship on a bungee cord keeps the mothership free of
// fungus. The ship rests at the anchor in the middle and turns with the
// pointer; a click flies it out along its heading until it meets the field's
// edge or a fungus, and the cord pulls it back the same way. Spores drift in
// from the edges, settle, lay eggs that hatch into fungi, and the fungi crawl
// to the anchor; one that gets there eats the cord and the ship drifts away.
#pragma once

#include <cstdint>

#include "round.h"

struct Picture;
struct Scene;
struct Sprite;

constexpr int k_round4_pictures = 76;
constexpr int k_round4_headings = 32;
constexpr int k_round4_slots = 16;        // fungi on the field at once
constexpr int k_round4_script_bytes = 58;

// Sprite kinds, kept in each sprite's group.
constexpr int32_t k_round4_released = 0;   // the ship once the cord is eaten
constexpr int32_t k_round4_resting = 1;    // the ship at the anchor
constexpr int32_t k_round4_flying = 2;
constexpr int32_t k_round4_returning = 3;
constexpr int32_t k_round4_fungus = 4;     // spore, egg or crawling fungus
constexpr int32_t k_round4_gone = 5;       // a fungus cleaned off, or the eaten cord

// Only the flying ship and the fungi carry this bit, so only they meet.
constexpr uint32_t k_round4_bit15 = 1u << 15;

// The ship rests with its top-left corner here; its centre is the anchor point.
constexpr int32_t k_round4_home_x = 221;
constexpr int32_t k_round4_home_y = 128;
constexpr int32_t k_round4_cord_x = 250;   // the cord and the anchor picture
constexpr int32_t k_round4_cord_y = 157;

// Sound clips.
constexpr int k_round4_sound_launch = 17000;
constexpr int k_round4_sound_cleaned = 17001;
constexpr int k_round4_sound_settled = 17002;
constexpr int k_round4_sound_hatched = 17003;
constexpr int k_round4_sound_cord_eaten = 17004;

struct Round4;

// A place for one fungus on the field. A fungus sprite's owner is its slot;
// the sprite runs the slot's script, built when the fungus is made. A fungus
// keeps its own "was hidden at the end of the last run" flag in its tag.
struct Round4Slot {
    Round4* game;
    Sprite* sprite;  // null while the slot is free
    uint8_t script[k_round4_script_bytes];
};

struct Round4 {
    Picture* pictures[k_round4_pictures];  // bank "17000.pic", image n at n (bank17000.h)
    Scene* scene;
    Sprite* ship;   // null once it has drifted off the field
    Sprite* cord;
    Round4Slot slots[k_round4_slots];
    int32_t pointer_x;
    int32_t turn_mark_x;     // pointer x of the last whole turn step
    int32_t button;          // a mouse button is held
    int32_t heading;         // 0 up, 8 right, 16 down, 24 left
    int32_t cords_eaten;     // fungi that reached the anchor, plus 1 once released
    int32_t fungi_left;      // still to be cleaned off this wave, those on the field too
    int32_t fungi_on_field;
    int32_t egg_time;        // steps a fungus stays an egg
    int32_t crawl_divisor;
    int32_t bursts_left;
    int32_t burst_size;
    int32_t burst_interval;  // seconds
    int32_t wave;            // from 0; shown as wave + 1
    int32_t wave_done;
    int32_t score;
    RoundClock clock;        // the wave's bonus seconds
    int32_t game_over;
    int32_t pump_started;
    int32_t last_pump_tick;
    int32_t next_run_tick;
    int32_t next_burst_tick;
    int32_t has_run;
    int32_t last_run_tick;
    int32_t step_ticks;      // one per round4_timer call
};

Round4* round4_new(const char* root);
void round4_free(Round4* game);
void round4_set_cursor(Round4* game, int x, int y);
void round4_set_button(Round4* game, int held);
void round4_click(Round4* game);
int round4_pump(Round4* game);
int round4_timer(Round4* game);
void round4_paint(Round4* game, Picture* field);
void round4_changes(Round4* game, const Picture* field, RoundAreaFn add, void* ctx);
void round4_status(Round4* game, RoundStatus* status);
int round4_holding(Round4* game);
void round4_wave_info(Round4* game, int* wave, int* score, int* time);
void round4_add_score(Round4* game, int points);
void round4_set_time(Round4* game, int seconds);
void round4_tick_time(Round4* game);
void round4_finish_wave(Round4* game);
// Nonzero when a counter disagrees with the sprites on the field, with what
// disagrees written to `why`.
int round4_check(Round4* game, char* why, int why_size);

// The entry points behind the round interface, and the game's record.
extern const RoundOps k_round4_ops;
struct GameDesc;
extern const GameDesc k_game4;
