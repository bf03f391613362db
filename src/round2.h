// Game 2, Bookwumps: hand out comics to keep the walkers out of the computer
// room. Bookwumps walk in from both edges along five rows and zig-zag down a
// row at each end; the player follows the pointer along the bottom and throws
// one comic at a time straight up. A hit Bookwump reads, scores and walks
// off; hit again, it drops the comic, which can be caught back. Walkers drop
// calculators and pocket protectors that cost five comics.
#pragma once

#include <cstdint>

#include "round.h"

struct Picture;
struct Scene;
struct Sprite;

constexpr int k_round2_pictures = 29;
constexpr int k_round2_walk_bytes = 42;
constexpr int k_round2_exit_bytes = 16;

// Sprite kinds, kept in each sprite's group.
constexpr int32_t k_round2_decoration = 0;
constexpr int32_t k_round2_player = 1;
constexpr int32_t k_round2_comic = 2;
constexpr int32_t k_round2_calculator = 3;   // image 16
constexpr int32_t k_round2_protector = 4;    // image 17, the pocket protector
constexpr int32_t k_round2_walk_right = 5;
constexpr int32_t k_round2_read_right = 6;   // reading, walking right
constexpr int32_t k_round2_walk_left = 7;
constexpr int32_t k_round2_read_left = 8;    // reading, walking left

// Collision class bits: comics meet Bookwumps and the player, falling
// objects meet only the player.
constexpr uint32_t k_round2_bit15 = 1u << 15;
constexpr uint32_t k_round2_bit14 = 1u << 14;

// Bookwumps walk on five rows 44 pixels apart; the fifth row leads into the
// computer room.
constexpr int32_t k_round2_first_row = 58;
constexpr int32_t k_round2_row_gap = 44;
constexpr int32_t k_round2_last_row = 234;

// Sound clips.
constexpr int k_round2_sound_thrown = 7000;
constexpr int k_round2_sound_reads = 7001;
constexpr int k_round2_sound_object = 7002;    // an object dropped
constexpr int k_round2_sound_dropped = 7003;   // a comic dropped
constexpr int k_round2_sound_caught = 7004;
constexpr int k_round2_sound_hit = 6000;       // the player hit by an object
constexpr int k_round2_sound_room = 9005;      // into the computer room

struct Round2 {
    Scene* scene;
    Picture* pictures[k_round2_pictures];        // bank "7000.pic", image n at n
    Sprite* player;
    uint8_t walk_right[k_round2_walk_bytes];     // built at every wave start
    uint8_t walk_left[k_round2_walk_bytes];
    int32_t comics;
    int32_t wave;             // from 0; shown as wave + 1
    int32_t wave_done;
    int32_t falling;          // falling objects on the field
    int32_t walkers;          // Bookwumps on the field, reading or not
    int32_t readers;
    int32_t left;             // Bookwumps of the wave not yet gone off reading
    int32_t room_reached;
    int32_t aim_limit;        // 0: objects fall straight down
    int32_t max_falling;
    int32_t comic_speed;
    int32_t max_walkers;      // most non-reading Bookwumps at once
    int32_t fall_speed;
    int32_t lane_setting;     // 6 - lane setting entry lanes are used
    int32_t points;           // for each Bookwump made to read
    int32_t player_speed;
    int32_t comic_out;        // a comic is in the air: no throwing
    int32_t target_column;
    int32_t score;
    RoundClock clock;         // the wave's bonus seconds
    int32_t game_over;
    int32_t clock_started;    // the pump's 17 ms tick clock
    int32_t last_tick;
    uint32_t next_step;       // tick at which the scene is stepped next
    int32_t step_clock_started;
    int32_t last_step;
    int32_t test_steps;       // the ticks counted by round2_timer
};

Round2* round2_new(const char* root);
void round2_free(Round2* game);
void round2_set_cursor(Round2* game, int x);
void round2_click(Round2* game);
int round2_pump(Round2* game);
int round2_timer(Round2* game);
void round2_paint(Round2* game, Picture* field);
void round2_changes(Round2* game, const Picture* field, RoundAreaFn add, void* ctx);
void round2_status(Round2* game, RoundStatus* status);
int round2_holding(Round2* game);
void round2_wave_info(Round2* game, int* wave, int* score, int* time);
void round2_add_score(Round2* game, int points);
void round2_add_supply(Round2* game, int comics);
void round2_set_time(Round2* game, int seconds);
void round2_tick_time(Round2* game);
void round2_finish_wave(Round2* game);
// Nonzero when the game's counters disagree with the sprites on its field,
// with what disagrees written to `why`.
int round2_check(Round2* game, char* why, int why_size);

// The entry points behind the round interface, and the game's record.
extern const RoundOps k_round2_ops;
struct GameDesc;
extern const GameDesc k_game2;
