// Game 6, Nebulon Drizzle: Bumblots fall from the top; the Nanny-O-Bot 3000
// follows the pointer along the bottom and catches them on its sloping top,
// and a caught Bumblot bounces in an arc into one of the beds at the left
// edge. Banana peels cost points; a Bumblot that reaches the bottom costs a
// save (the Rescue-O-Mesh catches it) and makes the game a little easier.
#pragma once

#include <cstdint>

#include "round.h"

struct Picture;
struct Scene;
struct Sprite;

constexpr int k_round6_pictures = 26;
constexpr int k_round6_slots = 16;
constexpr int k_round6_bounce_bytes = 82;

// Sprite kinds, kept in each sprite's group.
constexpr int32_t k_round6_catcher = 1;
constexpr int32_t k_round6_bumblot = 2;      // falling through picture 0
constexpr int32_t k_round6_bumblot_alt = 3;  // falling through picture 5
constexpr int32_t k_round6_peel = 4;

// Collision class bits: the catcher carries all three, each faller one.
constexpr uint32_t k_round6_bit13 = 1u << 13;
constexpr uint32_t k_round6_bit14 = 1u << 14;
constexpr uint32_t k_round6_bit15 = 1u << 15;

// Sound clips; the miss shares game 1's clip.
constexpr int k_round6_sound_caught = 18000;
constexpr int k_round6_sound_in_bed = 18001;
constexpr int k_round6_sound_peel = 18002;
constexpr int k_round6_sound_save = 18003;
constexpr int k_round6_sound_missed = 6000;

// One caught Bumblot on its way to bed, with its own bounce script.
struct Round6Bounce {
    Sprite* sprite;  // null: the slot is free
    uint8_t script[k_round6_bounce_bytes];
};

struct Round6 {
    Picture* pictures[k_round6_pictures];  // bank "18000.pic", image n at n
    Scene* scene;
    Sprite* catcher;
    Round6Bounce bounces[k_round6_slots];
    int32_t pointer_x;
    int32_t pointer_mark;       // the pointer x at the catcher's last move
    int32_t level;              // difficulty: + 1 a wave, - 1 a miss, never below 0
    int32_t peel_odds;          // one faller in this many is a peel
    int32_t spread;             // least distance between two Bumblots in a row
    int32_t range;              // largest distance between two Bumblots in a row
    int32_t fall_speed;
    int32_t drop_delay;         // ticks between two fallers
    int32_t bumblots_left;      // still to be dropped in this wave
    int32_t bumblots_on_field;  // falling or on their way to bed
    int32_t last_x;             // of the last Bumblot dropped; -1 at a wave's start
    int32_t missed;             // one reached the bottom in the last scene run
    int32_t saves;
    int32_t wave;               // from 0; shown as wave + 1
    int32_t wave_done;
    int32_t wave_end_tick;
    int32_t score;
    RoundClock clock;           // the wave's bonus seconds
    int32_t game_over;
    int32_t pump_started;
    int32_t has_run;
    int32_t last_pump_tick;
    int32_t step_ticks;         // one per round6_timer call
    int32_t next_run_tick;
    int32_t next_drop_tick;
    int32_t last_run_tick;
};

Round6* round6_new(const char* root);
void round6_free(Round6* game);
void round6_set_cursor(Round6* game, int x);
int round6_pump(Round6* game);
int round6_timer(Round6* game);
void round6_paint(Round6* game, Picture* field);
void round6_changes(Round6* game, const Picture* field, RoundAreaFn add, void* ctx);
void round6_status(Round6* game, RoundStatus* status);
int round6_holding(Round6* game);
void round6_wave_info(Round6* game, int* wave, int* score, int* time);
void round6_add_score(Round6* game, int points);
void round6_set_time(Round6* game, int seconds);
void round6_tick_time(Round6* game);
void round6_finish_wave(Round6* game, int32_t tick);

// Nonzero when the counters disagree with the sprites on the field.
int round6_check(Round6* game, char* why, int why_size);

// The entry points behind the round interface, and the game's record.
extern const RoundOps k_round6_ops;
struct GameDesc;
extern const GameDesc k_game6;
