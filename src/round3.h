// Game 3, Nebulon Bumblots: the ship at the bottom throws bananas straight up
// at creatures walking along three floors. A fed Bumblot eats and may drop a
// bolt; a fed one meeting an oncoming one knocks both off their floor, and one
// walking into a standing bolt trips. Knocked-off Bumblots fall and score, but
// cost five bananas if they land on the ship. A robot dog trots along an upper
// floor letting out gas clouds aimed at the ship.
#pragma once

#include <array>
#include <cstdint>

#include "round.h"

struct Picture;
struct Scene;
struct Sprite;

constexpr int k_round3_pictures = 85;
constexpr int k_round3_walk_bytes = 108;
constexpr int k_round3_eat_bytes = 120;
constexpr int k_round3_knock_bytes = 58;
constexpr int k_round3_trip_bytes = 36;

// Sprite kinds, kept in each sprite's group. Odd Bumblot kinds walk
// rightwards, even ones leftwards.
constexpr int32_t k_round3_ship = 1;
constexpr int32_t k_round3_banana = 2;
constexpr int32_t k_round3_walker_right = 3;
constexpr int32_t k_round3_walker_left = 4;
constexpr int32_t k_round3_fed_right = 5;
constexpr int32_t k_round3_fed_left = 6;
constexpr int32_t k_round3_knocked_right = 7;  // from a rightward walker
constexpr int32_t k_round3_knocked_left = 8;   // from a leftward walker
constexpr int32_t k_round3_bolt = 9;
constexpr int32_t k_round3_dog = 10;
constexpr int32_t k_round3_cloud = 11;

// Collision class bits: a pair is tested only when its bits meet.
constexpr uint32_t k_round3_bit(int n) { return 1u << n; }
constexpr uint32_t k_round3_ship_bits =
    k_round3_bit(8) | k_round3_bit(10) | k_round3_bit(11) | k_round3_bit(14);
constexpr uint32_t k_round3_banana_bits = k_round3_bit(12);
constexpr uint32_t k_round3_walker_bits =
    k_round3_bit(11) | k_round3_bit(12) | k_round3_bit(13) | k_round3_bit(15);
constexpr uint32_t k_round3_fed_bits = k_round3_bit(11) | k_round3_bit(13) | k_round3_bit(15);
constexpr uint32_t k_round3_knocked_bits = k_round3_bit(14);
constexpr uint32_t k_round3_standing_bolt_bits =
    k_round3_bit(10) | k_round3_bit(11) | k_round3_bit(15);
constexpr uint32_t k_round3_falling_bolt_bits = k_round3_bit(10);
constexpr uint32_t k_round3_dog_bits = k_round3_bit(9);
constexpr uint32_t k_round3_cloud_bits = k_round3_bit(8);

// Sound clips.
constexpr int k_round3_sound_ship_hit = 6000;
constexpr int k_round3_sound_thrown = 8000;
constexpr int k_round3_sound_tripped = 8001;
constexpr int k_round3_sound_knocked = 8002;
constexpr int k_round3_sound_falls = 8003;
constexpr int k_round3_sound_fed = 8004;
constexpr int k_round3_sound_cloud = 8005;
constexpr int k_round3_sound_dog = 8006;

struct Round3 {
    Picture* pictures[k_round3_pictures];  // bank "8000.pic", image n at n
    Scene* scene;
    Sprite* ship;
    Sprite* dog;                 // the dog added last, while it is on the field
    int32_t target_x;            // the ship's left edge steers towards it
    int32_t wave;                // from 0; shown as wave + 1
    int32_t wave_done;
    int32_t wave_end_tick;
    int32_t bananas;
    int32_t bananas_in_flight;
    int32_t bolts;
    int32_t bumblots_on_field;   // walking, fed or falling
    int32_t bumblots_left;       // not yet knocked off, those on the field included
    int32_t max_bumblots;
    int32_t spawn_delay;         // scene runs before the next Bumblot may enter
    int32_t bolt_speed;
    int32_t dogs;
    int32_t first_dog_delay;     // seconds
    int32_t dog_interval;        // seconds
    int32_t dog_rows;
    int32_t dog_speed;
    int32_t clouds;
    int32_t max_clouds;
    int32_t cloud_drift;
    int32_t cloud_speed;
    int32_t cloud_period;
    int32_t cloud_countdown;
    int32_t score;
    RoundClock clock;            // the wave's bonus seconds
    int32_t game_over;
    int32_t next_dog_tick;
    int32_t pump_started;
    int32_t last_pump_tick;
    int32_t next_run_tick;
    int32_t has_run;
    int32_t last_run_tick;
    int32_t step_ticks;          // the stepped clock: one tick per round3_timer
};

Round3* round3_new(const char* root);
void round3_free(Round3* game);
void round3_set_cursor(Round3* game, int x);
void round3_click(Round3* game);
int round3_pump(Round3* game);
int round3_timer(Round3* game);
void round3_paint(Round3* game, Picture* field);
void round3_changes(Round3* game, const Picture* field, RoundAreaFn add, void* ctx);
void round3_status(Round3* game, RoundStatus* status);
int round3_holding(Round3* game);
void round3_wave_info(Round3* game, int* wave, int* score, int* time);
void round3_add_score(Round3* game, int points);
void round3_set_time(Round3* game, int seconds);
void round3_tick_time(Round3* game);
void round3_finish_wave(Round3* game, int32_t tick);

// The Bumblots' motion scripts: walking right and left, the eating walks,
// knocked off back to the right (a leftward walker) or to the left, and
// tripped by a bolt.
extern const std::array<uint8_t, k_round3_walk_bytes> k_round3_cmd_l;
extern const std::array<uint8_t, k_round3_walk_bytes> k_round3_cmd_r;
extern const std::array<uint8_t, k_round3_eat_bytes> k_round3_cmd_l2;
extern const std::array<uint8_t, k_round3_eat_bytes> k_round3_cmd_r2;
extern const std::array<uint8_t, k_round3_knock_bytes> k_round3_cmd_a;
extern const std::array<uint8_t, k_round3_knock_bytes> k_round3_cmd_b;
extern const std::array<uint8_t, k_round3_trip_bytes> k_round3_cmd_hit;

// Nonzero when the counters disagree with the sprites on the field.
int round3_check(Round3* game, char* why, int why_size);

// The entry points behind the round interface, and the game's record.
extern const RoundOps k_round3_ops;
struct GameDesc;
extern const GameDesc k_game3;
