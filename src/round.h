// The round interface: what every game offers the play state, the heads-up
// record a game fills, the clock text shared by the heads-up line and the
// wave-complete box, and the small rules every game keeps alike.
#pragma once

#include <cstddef>
#include <cstdint>

struct Picture;
struct Scene;
struct Sprite;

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

// Game clocks count 17 ms ticks in 32 bits and wrap: sums wrap, and which
// of two ticks is later is read from their difference.
int32_t round_tick_add(int32_t tick, int32_t delta);
int32_t round_tick_diff(int32_t later, int32_t earlier);
// A pump's gate: true, with *now the animation clock's tick, when that tick
// has moved on since the last pump (always on the first); it then becomes
// the last pump's tick.
bool round_pump_due(int32_t& last_tick, int32_t& started, int32_t* now);

// For the games' checks: counts the live sprites of a scene by group, for
// groups 0 .. n - 1 (others are left out); whether `sprite` is one of them.
void round_count_groups(const Scene* scene, int32_t* counts, int n);
bool round_in_scene(const Scene* scene, const Sprite* sprite);
// Writes `what` into `why` and returns 1: a check's answer when a counter is wrong.
int round_disagree(const char* what, char* why, int why_size);

// The pointer positions between which a figure that moves `scale` times the
// pointer's movement reaches both ends of [lo, hi] from `at`, where it is
// headed now with the pointer at `pointer`. Each end is rounded outward, so
// it is always reached.
void round_steer_span(int32_t pointer, int32_t scale, int32_t at, int32_t lo, int32_t hi,
                      int32_t* from, int32_t* to);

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

// One game's entry points, each taking its own game object. A game must give
// the required ones; an optional one may be null, and the play state then
// skips the call.
// Where a game reports the areas of its field that changed: [x0, x1) x [y0, y1).
using RoundAreaFn = void (*)(void* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

struct RoundOps {
    void* (*create)(const char* root);                 // ready for wave 1, or null
    void (*destroy)(void* game);
    int (*holding)(void* game);                        // the wave is done and waits
    void (*wave_info)(void* game, int* wave, int* score, int* time);
    void (*add_score)(void* game, int delta);
    void (*set_time)(void* game, int seconds);         // optional: a game with a bonus clock
    void (*tick_time)(void* game);                     // optional: a game with a bonus clock
    void (*add_supply)(void* game, int n);             // optional: waves grant a supply
    void (*finish_wave)(void* game, int32_t tick);     // tick: the step count of the game's clock
    void (*set_cursor)(void* game, int x, int y);      // each game takes the axis it uses
    void (*set_button)(void* game, int held);          // optional: acts while a button is held
    void (*click)(void* game);                         // optional: acts on a press
    int (*pump)(void* game);                           // nonzero once the game is over
    int (*timer)(void* game);                          // one step; nonzero once over
    void (*paint)(void* game, Picture* field);
    void (*status)(void* game, RoundStatus* status);
    // Optional: nonzero when the game's counters disagree with the sprites
    // really on its field, with what disagrees written to `why`. Long
    // unattended runs call it after every step.
    int (*check)(void* game, char* why, int why_size);
    // Optional: the pointer positions, on the axis the game reads, between
    // which its figure reaches both ends of the range it moves in, from where
    // it stands now. Without it the pointer may go anywhere.
    void (*steer_span)(void* game, int32_t* from, int32_t* to);
    // Optional: each area of the field that may look different from the
    // game's last paint into it, as scene_changes tells it; repainting those
    // areas (the field limited to each) must give what a whole repaint gives.
    // Without it the whole field is painted every frame.
    void (*changes)(void* game, const Picture* field, RoundAreaFn add, void* ctx);
};

// An entry point every game must give: a table that leaves it out, or gives
// a null pointer, does not compile. (Checked by type, not by comparing the
// pointer, which not every compiler folds to a constant in a sanitized build.)
template <typename F>
struct RoundRequired {
    F fn;
    constexpr RoundRequired(F f) : fn(f) {}
    RoundRequired(std::nullptr_t) = delete;
};

// An entry point a game may leave out; `given` says whether it did not.
template <typename F>
struct RoundOptional {
    F fn = nullptr;
    bool given = false;
    constexpr RoundOptional() = default;
    constexpr RoundOptional(std::nullptr_t) {}
    constexpr RoundOptional(F f) : fn(f), given(true) {}
};

// A game's own entry points, typed with its game record, in the order of
// RoundOps; round_ops_of turns them into the untyped table the play state
// calls, so no game writes casting adapters of its own.
template <typename G>
struct RoundEntries {
    RoundRequired<G* (*)(const char* root)> create;
    RoundRequired<void (*)(G* game)> destroy;
    RoundRequired<int (*)(G* game)> holding;
    RoundRequired<void (*)(G* game, int* wave, int* score, int* time)> wave_info;
    RoundRequired<void (*)(G* game, int delta)> add_score;
    RoundOptional<void (*)(G* game, int seconds)> set_time = nullptr;
    RoundOptional<void (*)(G* game)> tick_time = nullptr;
    RoundOptional<void (*)(G* game, int n)> add_supply = nullptr;
    RoundRequired<void (*)(G* game, int32_t tick)> finish_wave;
    RoundRequired<void (*)(G* game, int x, int y)> set_cursor;
    RoundOptional<void (*)(G* game, int held)> set_button = nullptr;
    RoundOptional<void (*)(G* game)> click = nullptr;
    RoundRequired<int (*)(G* game)> pump;
    RoundRequired<int (*)(G* game)> timer;
    RoundRequired<void (*)(G* game, Picture* field)> paint;
    RoundRequired<void (*)(G* game, RoundStatus* status)> status;
    RoundOptional<int (*)(G* game, char* why, int why_size)> check = nullptr;
    RoundOptional<void (*)(G* game, int32_t* from, int32_t* to)> steer_span = nullptr;
    RoundOptional<void (*)(G* game, const Picture* field, RoundAreaFn add, void* ctx)> changes =
        nullptr;
};

template <typename G, const RoundEntries<G>& E>
constexpr RoundOps round_ops_of()
{
    RoundOps ops{};
    ops.create = [](const char* root) -> void* { return E.create.fn(root); };
    ops.destroy = [](void* g) { E.destroy.fn(static_cast<G*>(g)); };
    ops.holding = [](void* g) { return E.holding.fn(static_cast<G*>(g)); };
    ops.wave_info = [](void* g, int* w, int* s, int* t) { E.wave_info.fn(static_cast<G*>(g), w, s, t); };
    ops.add_score = [](void* g, int d) { E.add_score.fn(static_cast<G*>(g), d); };
    ops.finish_wave = [](void* g, int32_t t) { E.finish_wave.fn(static_cast<G*>(g), t); };
    ops.set_cursor = [](void* g, int x, int y) { E.set_cursor.fn(static_cast<G*>(g), x, y); };
    ops.pump = [](void* g) { return E.pump.fn(static_cast<G*>(g)); };
    ops.timer = [](void* g) { return E.timer.fn(static_cast<G*>(g)); };
    ops.paint = [](void* g, Picture* f) { E.paint.fn(static_cast<G*>(g), f); };
    ops.status = [](void* g, RoundStatus* s) { E.status.fn(static_cast<G*>(g), s); };
    if (E.set_time.given) ops.set_time = [](void* g, int s) { E.set_time.fn(static_cast<G*>(g), s); };
    if (E.tick_time.given) ops.tick_time = [](void* g) { E.tick_time.fn(static_cast<G*>(g)); };
    if (E.add_supply.given) ops.add_supply = [](void* g, int n) { E.add_supply.fn(static_cast<G*>(g), n); };
    if (E.set_button.given) ops.set_button = [](void* g, int h) { E.set_button.fn(static_cast<G*>(g), h); };
    if (E.click.given) ops.click = [](void* g) { E.click.fn(static_cast<G*>(g)); };
    if (E.check.given) {
        ops.check = [](void* g, char* why, int n) { return E.check.fn(static_cast<G*>(g), why, n); };
    }
    if (E.changes.given) {
        ops.changes = [](void* g, const Picture* f, RoundAreaFn add, void* ctx) {
            E.changes.fn(static_cast<G*>(g), f, add, ctx);
        };
    }
    if (E.steer_span.given) {
        ops.steer_span = [](void* g, int32_t* from, int32_t* to) {
            E.steer_span.fn(static_cast<G*>(g), from, to);
        };
    }
    return ops;
}
