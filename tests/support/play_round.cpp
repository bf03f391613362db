/*
 * Implements the round entry points over a plain PlayRound, passed around as an untyped pointer.
 * Calls from the code under test change its fields or raise its counters, and the test reads them
 * back. The test steers the other way by setting fields such as over_at_pump, which pump and timer
 * compare with their own counts. Three tables offer the same functions with some entries replaced.
 */
#include "play_round.h"

#include <cstring>

#include "pic.h"

namespace {

PlayRound* of(void* game) { return static_cast<PlayRound*>(game); }

void* create(const char*) { return new PlayRound; }
void destroy(void* game) { delete of(game); }
int holding(void* game) { return of(game)->holding; }

void wave_info(void* game, int* wave, int* score, int* time) {
    // The caller may pass null for a value it does not want.
    if (wave) *wave = of(game)->wave;
    if (score) *score = of(game)->score;
    if (time) *time = of(game)->seconds;
}

void add_score(void* game, int delta) {
    int& score = of(game)->score;
    // The score stops at zero: 30 with a delta of -50 gives 0.
    score = score + delta < 0 ? 0 : score + delta;
}

void set_time(void* game, int seconds) {
    of(game)->seconds = seconds < 0 ? 0 : seconds;
    ++of(game)->set_times;
}

void tick_time(void* game) { ++of(game)->tick_times; }

void add_supply(void* game, int n) { of(game)->supply += n; }

void finish_wave(void* game, int32_t tick) {
    PlayRound* r = of(game);
    // Clears what pump raised, so the next wave starts unfinished.
    r->holding = 0;
    ++r->wave;
    ++r->finished;
    r->finish_tick = tick;
}

void set_cursor(void* game, int x, int y) {
    of(game)->cursor_x = x;
    of(game)->cursor_y = y;
}

void set_button(void* game, int held) { of(game)->button = held; }

void click(void* game) {
    PlayRound* r = of(game);
    ++r->clicks;
    // Keeps the step count at the click, so a test can see how clicks fall between timer calls.
    r->click_steps.push_back(r->steps);
}

int pump(void* game) {
    PlayRound* r = of(game);
    ++r->pumps;
    // The count is raised first, so it starts at 1; the equality makes this happen on one pump
    // only, and holding then stays set until finish_wave.
    if (r->hold_at_pump && r->pumps == r->hold_at_pump) r->holding = 1;
    // Once reached, it stays over: with over_at_pump 2 the first call returns 0 and later ones 1.
    return r->over_at_pump && r->pumps >= r->over_at_pump;
}

int timer(void* game) {
    PlayRound* r = of(game);
    ++r->steps;
    return r->over_at_step && r->steps >= r->over_at_step;
}

// A white square in the field's corner shows that the game painted.
void paint(void* game, Picture* field) {
    ++of(game)->painted;
    pic_fill(field, 0, 0, 8, 8, 255, 255, 255);
}

void status(void* game, RoundStatus* out) { std::memcpy(out, &of(game)->status, sizeof *out); }

void* fail_create(const char*) { return nullptr; }

}  // namespace

// Entries are matched by position, so they must follow the member order of RoundOps.
const RoundOps k_play_round_ops = {
    create, destroy, holding, wave_info, add_score, set_time, tick_time, add_supply, finish_wave,
    set_cursor, set_button, click, pump, timer, paint, status, nullptr, nullptr, nullptr,
};

// Null stands in for set_time, tick_time, add_supply and set_button.
const RoundOps k_play_round_no_clock_ops = {
    create, destroy, holding, wave_info, add_score, nullptr, nullptr, nullptr, finish_wave,
    set_cursor, nullptr, click, pump, timer, paint, status, nullptr, nullptr, nullptr,
};

const RoundOps k_play_round_failing_ops = {
    fail_create, destroy, holding, wave_info, add_score, set_time, tick_time, add_supply,
    finish_wave, set_cursor, set_button, click, pump, timer, paint, status, nullptr, nullptr, nullptr,
};
