// A tiny game behind a round table, for tests of the play state and the
// shell: it records what it is asked to do and reports what the test sets.
#pragma once

#include <cstdint>
#include <vector>

#include "round.h"

struct PlayRound {
    int holding = 0;        // the wave is done
    int wave = 1;
    int score = 0;
    int seconds = 0;        // seconds left in the wave
    int supply = 0;
    int over_at_pump = 0;   // pump reports the game over from this pump on (0 never)
    int hold_at_pump = 0;   // pump finishes the wave at this pump (0 never)
    int over_at_step = 0;   // timer reports the game over from this step on (0 never)

    int pumps = 0;
    int steps = 0;
    int clicks = 0;
    int finished = 0;       // finish_wave calls
    int32_t finish_tick = -1;
    int set_times = 0;      // set_time calls
    int tick_times = 0;     // tick_time calls
    int cursor_x = -1;
    int cursor_y = -1;
    int button = -1;
    int painted = 0;
    std::vector<int> click_steps;  // steps done when each click came

    RoundStatus status = {};    // what status reports
};

// The entry points; create makes a fresh PlayRound.
extern const RoundOps k_play_round_ops;
// The same game without clock entry points (like game 5).
extern const RoundOps k_play_round_no_clock_ops;
// A game that cannot be created.
extern const RoundOps k_play_round_failing_ops;

inline PlayRound* play_round_of(void* game) { return static_cast<PlayRound*>(game); }
