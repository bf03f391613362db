// Game 1, Fume Snakes: the player at the left edge throws pies at snakes that
// swim in from the right; a fed snake turns into a happy face that floats back
// and is caught for points. Returning pies can be caught again; a snake that
// gets past costs five pies.
#pragma once

#include <cstdint>

#include "round.h"

struct Picture;
struct Scene;
struct Sprite;

constexpr int k_round1_pictures = 26;
constexpr int k_round1_swim_bytes = 122;
constexpr int k_round1_face_bytes = 32;

// Sprite kinds, kept in each sprite's group.
constexpr int32_t k_round1_player = 1;
constexpr int32_t k_round1_pie = 2;
constexpr int32_t k_round1_snake = 3;    // swimming
constexpr int32_t k_round1_turning = 4;  // fed, becoming a face
constexpr int32_t k_round1_face = 5;     // happy face floating back

// Collision class bits: a pair is tested only when its bits meet.
constexpr uint32_t k_round1_bit31 = 1u << 31;
constexpr uint32_t k_round1_bit30 = 1u << 30;
constexpr uint32_t k_round1_bit29 = 1u << 29;

// Sound clips.
constexpr int k_round1_sound_escaped = 6000;
constexpr int k_round1_sound_thrown = 6001;
constexpr int k_round1_sound_fed = 6002;
constexpr int k_round1_sound_caught_pie = 6003;
constexpr int k_round1_sound_caught_face = 6004;

struct Round1 {
    Scene* scene;
    Picture* pictures[k_round1_pictures];     // bank "6000.pic", image n at n
    Sprite* player;
    uint8_t swim_script[k_round1_swim_bytes];  // patched at the start of every wave
    uint8_t face_script[k_round1_face_bytes];
    int32_t pies;
    int32_t wave;             // from 0; shown as wave + 1
    int32_t wave_done;
    int32_t pies_in_flight;
    int32_t snakes_on_field;  // swimming, turning and faces
    int32_t faces_on_field;   // turning and faces
    int32_t snakes_left;      // still to be hit in this wave
    int32_t span;             // rise or fall of one glide
    int32_t face_speed;       // negative: leftwards
    int32_t max_snakes;
    int32_t target_row;
    int32_t score;
    RoundClock clock;         // the wave's bonus seconds
    int32_t game_over;
};

Round1* round1_new(const char* root);
void round1_free(Round1* game);
void round1_set_cursor(Round1* game, int y);
void round1_click(Round1* game);
int round1_pump(Round1* game);
int round1_timer(Round1* game, int steps);
void round1_paint(Round1* game, Picture* field);
void round1_changes(Round1* game, const Picture* field, RoundAreaFn add, void* ctx);
void round1_status(Round1* game, RoundStatus* status);
int round1_holding(Round1* game);
void round1_wave_info(Round1* game, int* wave, int* score, int* time);
void round1_add_score(Round1* game, int points);
void round1_add_supply(Round1* game, int pies);
void round1_set_time(Round1* game, int seconds);
void round1_tick_time(Round1* game);
void round1_finish_wave(Round1* game);
// Nonzero when the counters disagree with the sprites on the field.
int round1_check(Round1* game, char* why, int why_size);

// The entry points behind the round interface, and the game's record.
extern const RoundOps k_round1_ops;
struct GameDesc;
extern const GameDesc k_game1;

