// Game 5, Vegatrons: a crane along the top drops robot parts and now and then
// a chrome bug; the player steers it over a recycle bin, seven assembly bins
// and a bug bin. Robots are built from the bottom up (legs, arms, head), then
// assemble themselves and walk off. Bugs destroy parts and block bins.
#pragma once

#include <cstdint>

#include "round.h"

struct Picture;
struct Scene;
struct Sprite;

constexpr int k_round5_pictures = 97;
constexpr int k_round5_columns = 9;      // recycle bin, seven assembly bins, bug bin
constexpr int k_round5_bins = 7;
constexpr int k_round5_stack = 3;        // legs, arms, head
constexpr int k_round5_cues = 8;

// Sprite kinds, kept in each sprite's group.
constexpr int32_t k_round5_crane = 1;
constexpr int32_t k_round5_bin = 2;
constexpr int32_t k_round5_part = 3;     // 3, 4, 5: a part of colour 0, 1, 2
constexpr int32_t k_round5_bug = 6;

// Part types, kept in a part's tag; also the order of the supplies.
constexpr int32_t k_round5_head = 0;
constexpr int32_t k_round5_arms = 1;
constexpr int32_t k_round5_legs = 2;

// Columns: 0 the recycle bin, 1..7 the assembly bins, 8 the bug bin.
constexpr int32_t k_round5_recycle = 0;
constexpr int32_t k_round5_bug_bin = 8;

// Sound clips.
constexpr int k_round5_sound_item = 16000;
constexpr int k_round5_sound_placed = 16001;
constexpr int k_round5_sound_recycled = 16002;
constexpr int k_round5_sound_wrong = 16003;
constexpr int k_round5_sound_bug_caught = 16004;
constexpr int k_round5_sound_lost = 16005;
constexpr int k_round5_sound_spin = 16006;
constexpr int k_round5_sound_antennae = 16007;
constexpr int k_round5_sound_lid_open = 16008;
constexpr int k_round5_sound_lid_close = 16009;
constexpr int k_round5_sound_count = 11;  // 16000 .. 16010

struct Round5 {
    Picture* pictures[k_round5_pictures];  // bank "16000.pic", image n at n
    Scene* scene;
    Sprite* crane;
    Sprite* first_bin;       // new items go in just before it
    Sprite* current;         // the item hanging or falling; null while none
    Sprite* bins[k_round5_bins];
    Sprite* stacks[k_round5_columns][k_round5_stack];  // from the bottom up
    int32_t levels[k_round5_columns];  // where the next item's bottom comes to rest
    int32_t counts[k_round5_columns];
    int32_t cues[k_round5_cues];       // shared by a bin's scripts; -1 free
    int32_t supply[3];                 // heads, arms, legs
    int32_t robots_left;
    int32_t recycled[3];               // heads, arms, legs recycled since the last reset
    int32_t pointer_target;            // twice the pointer's x
    int32_t pointer_mark;              // how much of it the crane has followed
    int32_t crane_x;
    int32_t column;                    // where the current item falls; -1 undecided
    int32_t next_column;               // where a rolling bug is heading
    int32_t items_in_play;             // 1 while an item or its bin is busy
    int32_t blocked_bins;
    int32_t dropped;                   // the current item was dropped by a click
    int32_t part_speed;
    int32_t bug_speed;
    int32_t bug_odds;                  // one item in this many is a bug
    int32_t item_delay;                // ticks from a placement to the next item
    int32_t wave;                      // from 0; shown as wave + 1
    int32_t wave_done;
    int32_t score;
    int32_t game_over;
    int32_t pump_started;
    int32_t has_run;
    int32_t last_pump_tick;
    int32_t step_ticks;                // the stepped update's own tick count
    int32_t next_run_tick;
    int32_t next_item_tick;            // 0: to be set by the next update
    int32_t last_run_tick;
    int32_t now_tick;
};

Round5* round5_new(const char* root);
void round5_free(Round5* game);
void round5_set_cursor(Round5* game, int x);
void round5_click(Round5* game);
int round5_pump(Round5* game);
int round5_timer(Round5* game);
void round5_paint(Round5* game, Picture* field);
void round5_changes(Round5* game, const Picture* field, RoundAreaFn add, void* ctx);
void round5_status(Round5* game, RoundStatus* status);
int round5_holding(Round5* game);
void round5_wave_info(Round5* game, int* wave, int* score, int* time);
void round5_add_score(Round5* game, int points);
void round5_finish_wave(Round5* game);

// Nonzero when the counters disagree with the sprites on the field.
int round5_check(Round5* game, char* why, int why_size);

// The entry points behind the round interface, and the game's record.
extern const RoundOps k_round5_ops;
struct GameDesc;
extern const GameDesc k_game5;
