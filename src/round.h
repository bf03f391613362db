// The round interface: what every game offers the play state, the heads-up
// record a game fills, the clock text shared by the heads-up line and the
// wave-complete box, and the small rules every game keeps alike.
#pragma once

#include <cstdint>

struct Picture;

// The heads-up values of a game; the game clears the record before filling it.
struct RoundStatus {
    int kind;            // 0 label and counter, 1 label only (the title), 2 "Droids left:"
    const char* label;   // e.g. "Pies:"; null draws neither label nor counter
    int label_x;         // from the field's left edge
    char counter[16];
    char wave[8];        // "%02d" of the wave counted from 1
    char time[16];       // the clock text, or for kind 2 the droids left as "%02d"
    int score;
};

// Seconds as five characters "mm:ss" and a terminating zero; the tens of
// minutes read '9' from 6000 s on, negative times read 00:00.
void round_clock_text(int seconds, char out[6]);

// Fills the heads-up record the common way: the label, the counter as "%03d",
// the wave number (from 1) as "%02d" held to 0..99, the clock text of
// `seconds` and the score. Clears the record first.
void round_status_fill(RoundStatus* status, const char* label, int label_x, int counter,
                       int wave, int seconds, int score);

// Scores and supplies never go below 0, nor past what an int holds.
int round_add_clamped(int value, int delta);

// A wave's bonus clock, counted down in wall-clock seconds.
struct RoundClock {
    int left;      // seconds left, never below 0
    int64_t mark;  // the wall second it was last set or ticked
};
void round_clock_set(RoundClock& clock, int seconds);
// Takes off the seconds since the mark and moves the mark to now.
void round_clock_tick(RoundClock& clock);

// One game's entry points, each taking its own game object. A game that lacks
// an entry point leaves it null; the play state then skips the call.
struct RoundOps {
    void* (*create)(const char* root);                 // ready for wave 1, or null
    void (*destroy)(void* game);
    int (*holding)(void* game);                        // the wave is done and waits
    void (*wave_info)(void* game, int* wave, int* score, int* time);
    void (*add_score)(void* game, int delta);
    void (*set_time)(void* game, int seconds);         // games 1, 2, 3, 4, 6
    void (*tick_time)(void* game);                     // games 1, 2, 3, 4, 6
    void (*add_supply)(void* game, int n);             // games 1, 2
    void (*finish_wave)(void* game, int32_t tick);     // tick used by games 3 and 6
    void (*set_cursor)(void* game, int x, int y);      // each game takes the axis it uses
    void (*set_button)(void* game, int held);          // game 4
    void (*click)(void* game);                         // games 1 to 5
    int (*pump)(void* game);                           // nonzero once the game is over
    int (*timer)(void* game);                          // one step; nonzero once over
    void (*paint)(void* game, Picture* field);
    void (*status)(void* game, RoundStatus* status);
};

// The games that exist, by game number 1..6; null for a game not built yet.
const RoundOps* round_ops(int game);
