// Between-wave overlay: the wave-complete count-down and count-up against a
// test clock, the immediate bonus, the state machine, the pointer, the
// instructions panes and their animation, and what the boxes draw on the
// software renderer.
#include "between.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "games.h"
#include "media.h"
#include "pic.h"
#include "scene.h"
#include "select.h"
#include "support/bank_write.h"
#include "support/headless_screen.h"
#include "support/test_clock.h"
#include "text.h"
#include "ui.h"

namespace {

namespace fs = std::filesystem;

// ---- the sound player the tests drive -----------------------------------------------

struct Played {
    int id, interrupt;
    bool operator==(const Played&) const = default;
};
// The log is a global because record_sound receives no owner to write to. SetUp empties it for
// each test, and tests that loop over cases empty it again before comparing the whole list.
std::vector<Played> played;
void record_sound(int id, int interrupt) { played.push_back({id, interrupt}); }

std::ostream& operator<<(std::ostream& os, const Played& p) {
    return os << p.id << "/" << p.interrupt;
}

// A value repeated a number of times in a row.
struct Counted {
    int value, times;
    bool operator==(const Counted&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Counted& c) {
    return os << c.value << " x" << c.times;
}

// Turns a long list of steps into runs, so that 10, 10, 1 becomes 10 x2, 1 x1. Only neighbours are
// joined: 10, 1, 10 stays three runs, so a comparison checks the order of the steps as well as
// their number. An empty list gives no runs.
std::vector<Counted> runs_of(const std::vector<int>& values) {
    std::vector<Counted> out;
    for (int v : values) {
        if (!out.empty() && out.back().value == v) {
            ++out.back().times;
        } else {
            out.push_back({v, 1});
        }
    }
    return out;
}

// Marks a state that was not seen after any tick. Recorded times come from a clock counting up
// from zero, so -1 cannot be mistaken for one of them.
constexpr int64_t k_never = -1;

// Everything one wave-complete sequence did, ticked once per millisecond.
struct WaveRun {
    std::vector<int64_t> step_ms;   // when each time step came
    std::vector<int> seconds;       // the time left each reported
    std::vector<int64_t> chunk_ms;  // when each chunk came
    std::vector<int> chunks;        // the points each paid
    // Indexed by the state number, 0 to 9. The state is looked at only once a tick has returned,
    // so one that is entered and left within the same tick keeps k_never.
    int64_t entered[10];            // first ms each state was seen after a tick
};

// Ticks an overlay that between_begin has already started, one millisecond at a time, until state
// 9 or until limit milliseconds have passed. It moves its own ms and leaves TestClock::ms alone.
// Callers must check the state afterwards, as running into the limit is not reported here.
WaveRun tick_until_ok(BetweenScreen* b, uint64_t from, uint64_t limit) {
    WaveRun run{};
    std::fill(std::begin(run.entered), std::end(run.entered), k_never);
    int last_state = b->state;
    for (uint64_t ms = from; ms < from + limit && b->state != 9; ++ms) {
        // Starting from -1 shows whether between_tick writes its results. A time_changed left
        // alone fails the check below, and a points value left alone would be logged as a chunk of
        // -1 and spoil the comparison of the chunks.
        int points = -1, time_changed = -1, seconds = -1;
        between_tick(b, ms, &points, &time_changed, &seconds);
        EXPECT_TRUE(time_changed == 0 || time_changed == 1);
        if (time_changed) {
            run.step_ms.push_back(static_cast<int64_t>(ms));
            run.seconds.push_back(seconds);
        }
        if (points != 0) {
            run.chunk_ms.push_back(static_cast<int64_t>(ms));
            run.chunks.push_back(points);
        }
        // Notes only changes, and only the first one into each state, so the state the overlay was
        // in before the first tick gets no time from this loop.
        if (b->state != last_state && run.entered[b->state] == k_never) {
            run.entered[b->state] = static_cast<int64_t>(ms);
        }
        last_state = b->state;
    }
    return run;
}

std::vector<int> granted;
// The owner pointer must come back exactly as it was handed to between_grant. The tests pass the
// address of granted itself, which gives the callback something definite to compare with.
void collect_grant(void* owner, int points) {
    EXPECT_EQ(owner, &granted);
    granted.push_back(points);
}

// Restores the clock, the sound player and the frame set after every test.
class BetweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestClock::ms = 100003;  // not on a 17 ms tick
        played.clear();
        granted.clear();
        between_set_sound(record_sound);
        select_set_frame_set(0);
    }

    void TearDown() override {
        between_free(b);
        between_set_sound(nullptr);
        select_set_frame_set(-1);
    }

    // Frees the overlay of the previous round first, so a test can call this in a loop. A failed
    // ASSERT here leaves only this helper, not the test that called it. Without a root the
    // instructions find no pictures.
    void make(int game, const char* root = nullptr, MediaRenderer* renderer = nullptr) {
        between_free(b);
        b = between_new(renderer, root, game);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->state, 0);
    }

    // Drives a new overlay of the game into `state` through its own operations.
    void reach(int game, int state) {
        // Each target is reached from a new overlay in state 0. State 9 takes the short way, since
        // a wave ending with 0 seconds opens with its OK at once. States 3 to 8 need time to
        // count, so they begin with 125 seconds and tick until the wanted state shows; for state 3
        // the loop does not run at all.
        make(game);
        if (state == 1) between_instructions(b);
        if (state >= 2) between_ok(b);
        if (state == 9) between_begin(b, 1, 0, 0);
        if (state >= 3 && state <= 8) {
            between_begin(b, 1, 0, 125);
            // One millisecond a tick keeps the loop from stepping over a short state, and the
            // 10000 ms bound ends it if the state never comes. The ASSERT below then reports the
            // failure.
            for (uint64_t ms = TestClock::ms; b->state != state && ms < TestClock::ms + 10000; ++ms) {
                between_tick(b, ms, nullptr, nullptr, nullptr);
            }
        }
        ASSERT_EQ(b->state, state);
    }

    TestClock clock;
    BetweenScreen* b = nullptr;
};

// ---- the wave-complete sequence ---------------------------------------------------

struct WaveCase {
    const char* name;
    int game;
    int seconds;
    std::vector<Counted> units;   // count-down steps in seconds
    // The whole sum paid, which the chunks must add up to. In these rows games 1 to 3 pay 5 points
    // a second and games 4 and 6 pay 10, so 45 seconds in game 1 make 225 and 125 seconds in game
    // 4 make 1250.
    int bonus;
    std::vector<Counted> chunks;  // count-up steps in points
};

// Large steps come first and smaller ones finish the rest. 1250 goes as six 200s down to 50, two
// 20s down to 10, and one 10. 1240 leaves 40 after its 200s, which is exactly four tens, so they
// go singly. Time works alike: 700 seconds lose eleven minutes, leaving 40, then four tens.
// Negative time still runs the whole sequence, unlike a time of 0.
const WaveCase k_waves[] = {
    {"tens then ones", 4, 125, {{10, 12}, {1, 5}}, 1250, {{200, 6}, {20, 2}, {10, 1}}},
    {"minutes then tens", 6, 700, {{60, 11}, {10, 4}}, 7000, {{200, 35}}},
    {"ones only", 1, 45, {{1, 45}}, 225, {{20, 11}, {2, 2}, {1, 1}}},
    {"exactly four of a level are not doubled", 4, 124, {{10, 12}, {1, 4}}, 1240,
     {{200, 6}, {10, 4}}},
    {"ten minutes go by minutes", 3, 600, {{60, 10}}, 3000, {{200, 15}}},
    {"two-digit bonus", 2, 3, {{1, 3}}, 15, {{2, 7}, {1, 1}}},
    {"level capped at ten thousand", 4, 100000, {{60, 1666}, {10, 4}}, 1000000, {{20000, 50}}},
    {"no time left to count", 3, -5, {}, 0, {}},
};

TEST_F(BetweenTest, WaveCompleteCountsTimeIntoBonusAndBonusIntoScore) {
    for (const WaveCase& c : k_waves) {
        SCOPED_TRACE(c.name);
        played.clear();
        make(c.game);
        between_ok(b);
        constexpr int k_score = 4321;
        between_begin(b, 7, k_score, c.seconds);
        ASSERT_EQ(b->state, 3);
        EXPECT_EQ(b->wave, 7);
        EXPECT_EQ(b->show_time_line, 1);
        EXPECT_EQ(b->show_bonus_line, 1);
        EXPECT_EQ(b->time_shown, 0);
        EXPECT_EQ(b->ok_shown, 0);
        EXPECT_EQ(b->no_bonus, 0);

        // The longest row takes 1670 time steps and 50 chunks at 34 ms each, 58480 ms, and about
        // 2600 ms of pauses. The limit of 200000 leaves ample room and stops only a sequence that
        // does not end.
        const WaveRun run = tick_until_ok(b, TestClock::ms, 200000);
        ASSERT_EQ(b->state, 9);

        std::vector<int> units;
        int before = c.seconds, counted = 0;
        // Each report is the time still left, so the size of a step is the difference from the
        // report before. From 125, reports of 115 and 105 give two steps of 10. Their sum must be
        // all the time there was.
        for (int s : run.seconds) {
            units.push_back(before - s);
            counted += before - s;
            before = s;
        }
        EXPECT_EQ(runs_of(units), c.units);
        EXPECT_EQ(runs_of(run.chunks), c.chunks);
        EXPECT_EQ(counted, std::max(c.seconds, 0));
        // For -5 seconds nothing is counted, so the negative value has to be left as it was and
        // not raised to 0.
        EXPECT_EQ(b->time_left, c.seconds - counted);
        EXPECT_EQ(b->score, k_score + c.bonus);
        EXPECT_EQ(b->bonus, 0);
        EXPECT_EQ(b->ok_shown, 1);
        EXPECT_EQ(b->show_bonus_line, 0);
        EXPECT_EQ(b->show_score, c.bonus > 0 ? 1 : 0);

        // One tick sound per time step, one per chunk, after the box's own.
        std::vector<Played> expected_sounds = {{9003, 1}};
        expected_sounds.insert(expected_sounds.end(), run.seconds.size(), Played{9007, 0});
        expected_sounds.insert(expected_sounds.end(), run.chunks.size(), Played{9008, 0});
        // Comparing the whole log also checks the order and rules out extra sounds, such as one
        // for a state change without a step.
        EXPECT_EQ(played, expected_sounds);

        // The immediate bonus pays the same chunks in the same order.
        granted.clear();
        between_grant(c.game, c.seconds, &granted, collect_grant);
        EXPECT_EQ(granted, run.chunks);
    }
}

// The row of 3 seconds shows the timetable. Time steps come at 101031, 101065 and 101099, state 5
// at 101133 and state 6 at 101405. The eight chunks run from 101677 to 101915, state 8 follows at
// 101949 and state 9 at 102986.
TEST_F(BetweenTest, WaveCompleteStepsComeAtTheirTimes) {
    for (const WaveCase& c : k_waves) {
        if (c.seconds > 1000) continue;  // the timing is the same, only longer
        SCOPED_TRACE(c.name);
        make(c.game);
        between_ok(b);
        between_begin(b, 1, 0, c.seconds);
        const WaveRun run = tick_until_ok(b, TestClock::ms, 200000);
        ASSERT_EQ(b->state, 9);

        // The integer division moves the start back to a multiple of 17: 100003 / 17 is 5882,
        // which gives 99994, and the first pause of 1037 ms ends at 101031. All the waits checked
        // here are multiples of 17 as well: 34 is 2 ticks, 272 is 16 and 1037 is 61.
        const int64_t start = 17 * static_cast<int64_t>(TestClock::ms / 17) + 1037;
        for (size_t i = 1; i < run.step_ms.size(); ++i) {
            EXPECT_EQ(run.step_ms[i] - run.step_ms[i - 1], 34) << "time step " << i;
        }
        // With no seconds to count, state 5 arrives at the moment when the first time step would
        // have come. The row of -5 seconds takes this branch.
        if (run.step_ms.empty()) {
            EXPECT_EQ(run.entered[5], start);
        } else {
            EXPECT_EQ(run.step_ms.front(), start);
            EXPECT_EQ(run.entered[5], run.step_ms.back() + 34);
        }
        EXPECT_EQ(run.entered[6], run.entered[5] + 272);
        for (size_t i = 1; i < run.chunk_ms.size(); ++i) {
            EXPECT_EQ(run.chunk_ms[i] - run.chunk_ms[i - 1], 34) << "chunk " << i;
        }
        if (run.chunk_ms.empty()) {
            // A bonus of 0 finishes the count-up in the tick that starts it.
            EXPECT_EQ(run.entered[8], run.entered[6] + 272);
        } else {
            EXPECT_EQ(run.chunk_ms.front(), run.entered[6] + 272);
            // The tick that enters state 7 also pays the first chunk, so both carry the same time.
            // The last chunk is followed by one more interval of 34 ms before state 8.
            EXPECT_EQ(run.entered[7], run.chunk_ms.front());
            EXPECT_EQ(run.entered[8], run.chunk_ms.back() + 34);
        }
        EXPECT_EQ(run.entered[9], run.entered[8] + 1037);
    }
}

TEST_F(BetweenTest, NoTimeLeftShowsTheBoxWithOkAtOnce) {
    for (int game = 1; game <= 6; ++game) {
        SCOPED_TRACE(game);
        played.clear();
        make(game);
        between_ok(b);
        between_begin(b, 2, 500, 0);
        EXPECT_EQ(b->state, 9);
        EXPECT_EQ(b->ok_shown, 1);
        EXPECT_EQ(b->no_bonus, game == 5 ? 0 : 1);  // game 5 has no clock
        EXPECT_EQ(b->show_time_line, 0);
        // The 3000 ms outlast the opening pause of 1037 ms, so a count-down that had started by
        // mistake would show up. Both results begin at -1 and must be written as 0 on each tick,
        // and a null pointer for the seconds is accepted.
        for (uint64_t ms = TestClock::ms; ms < TestClock::ms + 3000; ms += 7) {
            int points = -1, time_changed = -1;
            between_tick(b, ms, &points, &time_changed, nullptr);
            EXPECT_EQ(points, 0);
            EXPECT_EQ(time_changed, 0);
        }
        EXPECT_EQ(b->state, 9);
        EXPECT_EQ(b->score, 500);
        EXPECT_EQ(played, (std::vector<Played>{{9003, 1}}));

        int supply = -1;
        // between_take answers 0 while the box is still up, 1 once after its OK, and then 0 again.
        // The supply that comes with it is 20 in games 1 and 2 and 0 in the others.
        EXPECT_EQ(between_take(b, &supply), 0);
        between_ok(b);
        EXPECT_EQ(b->state, 2);
        EXPECT_EQ(between_take(b, &supply), 1);
        EXPECT_EQ(supply, game <= 2 ? 20 : 0);
        EXPECT_EQ(between_take(b, &supply), 0);  // only once
    }
}

TEST_F(BetweenTest, BeginIsIgnoredWhileABoxIsCounting) {
    reach(4, 4);
    const int time_left = b->time_left, bonus = b->bonus;
    // reach has already logged the sound of the first box. Emptying the log here makes the last
    // check speak only for the second between_begin, whose wave 9 and 300 seconds must leave no
    // trace.
    played.clear();
    between_begin(b, 9, 99, 300);
    EXPECT_EQ(b->state, 4);
    EXPECT_EQ(b->wave, 1);
    EXPECT_EQ(b->time_left, time_left);
    EXPECT_EQ(b->bonus, bonus);
    EXPECT_TRUE(played.empty());
}

TEST_F(BetweenTest, GrantPaysNothingWithoutTimeOrCallback) {
    // The three calls share one list that is not emptied between them, so a payment by any of them
    // would be seen. They cover no time, negative time, and time without a callback to receive the
    // points.
    between_grant(1, 0, &granted, collect_grant);
    between_grant(4, -30, &granted, collect_grant);
    between_grant(4, 30, &granted, nullptr);
    EXPECT_TRUE(granted.empty());
    // A one-digit bonus goes in single points.
    between_grant(2, 1, &granted, collect_grant);
    // One second in game 2 is worth 5 points. Five is more than four of the unit, so the points go
    // in pairs with a single one at the end.
    EXPECT_EQ(granted, (std::vector<int>{2, 2, 1}));
}

// ---- states and keys -----------------------------------------------------------------

TEST_F(BetweenTest, StateQueriesFollowTheState) {
    struct Row {
        int state, playing, busy, modal;
    };
    // State 2 is the only row that is not modal, because no box is up during play. From state 3 on
    // the overlay is busy as well, and it still counts as playing, also in state 9 where only the
    // OK is awaited.
    constexpr Row k_rows[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 1, 0, 0}, {3, 1, 1, 1},
                              {5, 1, 1, 1}, {8, 1, 1, 1}, {9, 1, 1, 1}};
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.state);
        reach(1, r.state);
        EXPECT_EQ(between_playing(b), r.playing);
        EXPECT_EQ(between_busy(b), r.busy);
        EXPECT_EQ(between_modal(b), r.modal);
    }
    // No overlay answers 0 to all three questions. Note that this differs from a new overlay in
    // state 0, which is modal.
    EXPECT_EQ(between_playing(nullptr), 0);
    EXPECT_EQ(between_busy(nullptr), 0);
    EXPECT_EQ(between_modal(nullptr), 0);
}

TEST_F(BetweenTest, KeysActByState) {
    // The enumerators are used as indexes into after, so their order must match the four columns
    // of each row.
    enum Key { OK, ESC, INSTRUCTIONS, SKIP };
    struct Row {
        int from;
        int after[4];  // state after OK, Esc, 'i', skip_gate
    };
    // Only states 0, 1 and 9 react. The instructions close to state 0 with OK, stay open on Esc
    // and go straight to play with skip_gate. The finished wave box goes back to play with OK or
    // Esc but ignores the other two. States 3 to 8 ignore all four until the counting is done.
    constexpr Row k_rows[] = {
        {0, {2, 2, 1, 2}}, {1, {0, 1, 1, 2}}, {2, {2, 2, 2, 2}}, {3, {3, 3, 3, 3}},
        {4, {4, 4, 4, 4}}, {5, {5, 5, 5, 5}}, {6, {6, 6, 6, 6}}, {7, {7, 7, 7, 7}},
        {8, {8, 8, 8, 8}}, {9, {2, 2, 9, 9}},
    };
    for (const Row& r : k_rows) {
        for (int key = OK; key <= SKIP; ++key) {
            SCOPED_TRACE(testing::Message() << "state " << r.from << " key " << key);
            // A new overlay for each key, since the key before may have moved the state. Game 2 is
            // used because its dismissal brings a supply of 20, which can be told from the -1 set
            // below.
            reach(2, r.from);
            switch (key) {
            case OK: between_ok(b); break;
            case ESC: between_cancel(b); break;
            case INSTRUCTIONS: between_instructions(b); break;
            case SKIP: between_skip_gate(b); break;
            }
            EXPECT_EQ(b->state, r.after[key]);
            // Leaving state 9 is the only step to state 2 that between_take reports. Going from
            // the start box or the instructions into play must not count as a finished wave.
            const bool dismissed = r.from == 9 && (key == OK || key == ESC);
            int supply = -1;
            EXPECT_EQ(between_take(b, &supply), dismissed ? 1 : 0);
            if (dismissed) {
                EXPECT_EQ(supply, 20);
            }
        }
    }
}

TEST_F(BetweenTest, NullOverlayIsIgnoredEverywhere) {
    int points = -1, changed = -1, supply = -1;
    between_free(nullptr);
    between_motion(nullptr, 1, 1);
    between_press(nullptr);
    EXPECT_EQ(between_release(nullptr), 0);
    between_click(nullptr);
    between_ok(nullptr);
    between_cancel(nullptr);
    between_instructions(nullptr);
    between_skip_gate(nullptr);
    between_begin(nullptr, 1, 0, 10);
    // Even without an overlay the tick writes 0 to its results, so a caller can use them without
    // checking first.
    between_tick(nullptr, 5000, &points, &changed, nullptr);
    EXPECT_EQ(points, 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(between_take(nullptr, &supply), 0);
    between_draw(nullptr, nullptr);
    EXPECT_TRUE(played.empty());
    // Games are numbered 1 to 6, so these are the nearest numbers on either side, and both get no
    // overlay.
    EXPECT_EQ(between_new(nullptr, "/tmp", 0), nullptr);
    EXPECT_EQ(between_new(nullptr, "/tmp", 7), nullptr);
}

// ---- the pointer -------------------------------------------------------------------------

struct Point {
    float x, y;
};
// Under frame set 0: start box at (194, 153), field at (62, 68), wave box at
// (194, 143).
constexpr Point k_start_ok = {350, 239};       // 72 x 34
// Each of these button points is the button's top left corner, which still belongs to it, so a
// click there also tests the included edges. The sizes alongside give the far edges: the start
// box's OK ends before x = 350 + 72 = 422 and y = 239 + 34 = 273.
constexpr Point k_start_help = {216, 239};     // 112 x 34
constexpr Point k_help_ok = {276, 366};        // 84 x 34
constexpr Point k_wave_ok = {282, 279};        // 74 x 32
// Lies inside the start box, the instructions panel and the wave box, but on none of their
// buttons.
constexpr Point k_nowhere = {300, 200};

TEST_F(BetweenTest, PressAndReleaseActOnlyOnTheSameButton) {
    struct Row {
        const char* name;
        int state;
        Point press, release;
        int pressed;  // what the press remembered
        int acted;
        int after;
    };
    // The odd coordinates stand on the edges. (421.9, 272.9) is still on the start OK, while x =
    // 422 or y = 273 is already off it, and the wave OK ends before 282 + 74 = 356. In states 4
    // and 8 the wave OK is not there yet, so a press on its place remembers nothing.
    const Row k_rows[] = {
        {"start OK", 0, k_start_ok, k_start_ok, 1, 1, 2},
        {"start OK far corner", 0, {421.9f, 272.9f}, {421.9f, 272.9f}, 1, 1, 2},
        {"just right of start OK", 0, {422, 240}, {422, 240}, 0, 0, 0},
        {"just below start OK", 0, {380, 273}, {380, 273}, 0, 0, 0},
        {"start OK released off it", 0, k_start_ok, k_nowhere, 1, 0, 0},
        {"start OK released on Instructions", 0, k_start_ok, k_start_help, 1, 0, 0},
        {"Instructions", 0, k_start_help, k_start_help, 2, 1, 1},
        {"Instructions released on OK", 0, k_start_help, k_start_ok, 2, 0, 0},
        {"start box, no button", 0, k_nowhere, k_nowhere, 0, 0, 0},
        {"instructions OK", 1, k_help_ok, k_help_ok, 1, 1, 0},
        {"just left of instructions OK", 1, {275, 370}, {275, 370}, 0, 0, 1},
        {"wave OK while counting", 4, k_wave_ok, k_wave_ok, 0, 0, 4},
        {"wave OK while settling", 8, k_wave_ok, k_wave_ok, 0, 0, 8},
        {"wave OK", 9, k_wave_ok, k_wave_ok, 1, 1, 2},
        {"just right of wave OK", 9, {356, 290}, {356, 290}, 0, 0, 9},
        {"start OK spot in the wave box", 9, k_start_ok, k_start_ok, 0, 0, 9},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.name);
        reach(1, r.state);
        // between_press and between_release take no position and use the one from the last
        // between_motion, so each needs its motion call first. Moving in between is what makes the
        // release miss the pressed button.
        between_motion(b, r.press.x, r.press.y);
        between_press(b);
        EXPECT_EQ(b->pressed, r.pressed);
        between_motion(b, r.release.x, r.release.y);
        EXPECT_EQ(between_release(b), r.acted);
        EXPECT_EQ(b->pressed, 0);
        EXPECT_EQ(b->state, r.after);
        EXPECT_EQ(between_release(b), 0);  // nothing pressed any more
    }
}

TEST_F(BetweenTest, ClickActsWhereThePointerIs) {
    struct Row {
        const char* name;
        int state;
        Point at;
        int after;
        int taken;
    };
    const Row k_rows[] = {
        {"start OK", 0, k_start_ok, 2, 0},
        {"Instructions", 0, k_start_help, 1, 0},
        {"start box, no button", 0, k_nowhere, 0, 0},
        {"instructions OK", 1, k_help_ok, 0, 0},
        {"wave OK while counting", 6, k_wave_ok, 6, 0},
        {"wave OK", 9, k_wave_ok, 2, 1},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.name);
        reach(2, r.state);
        // Sets a press left over from earlier, which the click must clear even where it hits no
        // button, and which must not decide what the click does.
        b->pressed = 1;
        between_motion(b, r.at.x, r.at.y);
        between_click(b);
        EXPECT_EQ(b->pressed, 0);
        EXPECT_EQ(b->state, r.after);
        EXPECT_EQ(b->taken, r.taken);
    }
}

TEST_F(BetweenTest, ButtonsFollowTheBoxUnderTheLastFrameSet) {
    select_set_frame_set(3);  // everything moves by (47, 36)
    reach(1, 0);
    // The button now begins at (350 + 47, 239 + 36) = (397, 275). The old corner lies to the left
    // of it and above it, so the first click must do nothing and only the moved one starts the
    // game.
    between_motion(b, k_start_ok.x, k_start_ok.y);
    between_click(b);
    EXPECT_EQ(b->state, 0);
    between_motion(b, k_start_ok.x + 47, k_start_ok.y + 36);
    between_click(b);
    EXPECT_EQ(b->state, 2);
}

// ---- shared box helpers --------------------------------------------------------------------

TEST(UiTest, PointOnRectangleIncludesLeftAndTopOnly) {
    struct Row {
        float px, py;
        bool on;
    };
    // The rectangle covers x from 10 up to but not including 40, and y from 20 up to but not
    // including 25. The points just inside and just outside each edge are tried, as is one with
    // both coordinates negative.
    constexpr Row k_rows[] = {{10, 20, true},     {39.9f, 24.9f, true}, {40, 22, false},
                              {12, 25, false},    {9.9f, 22, false},    {12, 19.9f, false},
                              {-5, -5, false}};
    for (const Row& r : k_rows) {
        EXPECT_EQ(ui_on(10, 20, 30, 5, r.px, r.py), r.on) << r.px << ", " << r.py;
    }
    EXPECT_FALSE(ui_on(10, 20, 0, 5, 10, 20));  // an empty rectangle holds nothing
}

TEST(UiTest, SixDigitsKeepTheLastSixWithLeadingZeros) {
    struct Row {
        int64_t value;
        const char* text;
    };
    // INT64_MAX is 9223372036854775807, and its last six digits are the 775807 expected here. One
    // million shows that dropping the higher places can leave only zeros.
    constexpr Row k_rows[] = {{0, "000000"},        {7, "000007"},       {4321, "004321"},
                              {999999, "999999"},   {1000000, "000000"}, {1234567, "234567"},
                              {-1, "000000"},       {-2147483647 - 1, "000000"},
                              {INT64_MAX, "775807"}};
    for (const Row& r : k_rows) {
        char out[7];
        // With the buffer full of x, the text can end in the right place only if ui_six_digits
        // writes the closing zero itself, and a digit it skipped would show as an x.
        std::fill(std::begin(out), std::end(out), 'x');
        ui_six_digits(r.value, out);
        EXPECT_STREQ(out, r.text) << r.value;
    }
}

// ---- the instructions ---------------------------------------------------------------------

constexpr uint8_t k_mask_colour = 14;   // black: paint everywhere

// Follows the scene's linked list to its end. A null scene counts as holding none.
int sprites_in(const Scene* scene) {
    int n = 0;
    for (const Sprite* s = scene ? scene->head : nullptr; s; s = s->next) ++n;
    return n;
}

// Counts the steps of a pane's scene.
int probe_steps = 0;
// Hung on a sprite as its pre_move, it is called once for each step of the scene. It does not look
// at the sprite, so the count lives in a global that the test resets before each draw.
void count_step(Sprite*) { ++probe_steps; }

class HelpTest : public BetweenTest {
protected:
    void SetUp() override {
        BetweenTest::SetUp();
        // The test's own name is part of the folder, so two tests of this class do not share one.
        // Only the path is made here; the folder appears when a bank is written. It is removed
        // first in case a stopped run left one behind.
        tree = fs::temp_directory_path() /
               ("zv_between_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(tree);
    }
    void TearDown() override {
        // The overlay is freed by the base class before the folder with its banks is deleted.
        BetweenTest::TearDown();
        fs::remove_all(tree);
    }

    // A bank of `images` 8 x 8 black pictures: as frames they show black, as
    // masks they let the whole frame through.
    void write_game_bank(const char* name, int images) {
        // The vector holds one colour for each picture, so its length decides how many pictures
        // the bank has. The path below the root must match the place where the overlay looks for
        // the banks.
        ASSERT_TRUE(bank_write((tree / "ZVCOLOR" / "PPIC" / name).string(), 8, 8,
                               std::vector<uint8_t>(static_cast<size_t>(images), k_mask_colour)));
    }

    fs::path tree;
};

TEST_F(HelpTest, OpeningBuildsThePanesAndSpritesOfTheGame) {
    struct Row {
        int game;
        const char* bank;
        int images;
        std::vector<int> sprites;  // per pane
        std::vector<int> pane;     // first pane: x, y, w, h in pixels
    };
    const Row k_rows[] = {
        {1, "6100.pic", 18, {1, 1, 1}, {46, 80, 72, 38}},
        {2, "7100.pic", 14, {1, 2, 1}, {38, 92, 68, 20}},
        {3, "8100.pic", 28, {1, 2, 1}, {88, 74, 30, 48}},
        {4, "17100.pic", 10, {1, 1, 1}, {78, 140, 34, 34}},
        {5, "16100.pic", 34, {3, 1, 1}, {48, 84, 48, 50}},
        {6, "18100.pic", 6, {2, 1}, {62, 78, 58, 104}},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.game);
        write_game_bank(r.bank, r.images);
        make(r.game, tree.c_str());
        between_instructions(b);
        ASSERT_EQ(b->state, 1);
        EXPECT_EQ(b->pic_count, r.images);
        // An ASSERT, because the loop uses the pane number as an index into the expected sprites.
        // With more panes than expected it would read past the end of that list.
        ASSERT_EQ(b->pane_count, static_cast<int>(r.sprites.size()));
        for (int p = 0; p < b->pane_count; ++p) {
            EXPECT_EQ(sprites_in(b->panes[p].scene), r.sprites[static_cast<size_t>(p)]) << p;
            ASSERT_NE(b->panes[p].canvas, nullptr);
            // The panes have sizes of their own, such as 72 x 38, though each picture in the bank
            // is only 8 x 8. So the canvas has to be made from the pane and not from the pictures.
            EXPECT_EQ(b->panes[p].canvas->width, b->panes[p].w);
            EXPECT_EQ(b->panes[p].canvas->height, b->panes[p].h);
        }
        const HelpPane& first = b->panes[0];
        EXPECT_EQ((std::vector<int>{first.x, first.y, first.w, first.h}), r.pane);
        EXPECT_EQ(first.scene->tick_div, 3);
    }
}

TEST_F(HelpTest, SpritesTakeTheirPicturesAndAnimationFromTheBank) {
    write_game_bank("16100.pic", 34);
    make(5, tree.c_str());
    between_instructions(b);
    ASSERT_EQ(b->pane_count, 3);
    struct Row {
        int pane;
        int first_frame, first_mask, x, y, anim_every, frame_count;
        bool scripted;
    };
    // The first pane holds three sprites in the order they were listed.
    constexpr Row k_rows[] = {{0, 0, 4, 4, 0, 0, 4, true},
                              {0, 8, 13, 4, 17, 0, 5, true},
                              {0, 18, 19, 4, 25, 0, 1, false},
                              {1, 20, 26, 0, 0, 1, 6, false},
                              {2, 32, 33, 0, 0, 0, 1, false}};
    // One cursor for each pane, moved on with every row that names the pane. Rows of the same pane
    // must therefore stand in the order of its list, while the panes themselves could be mixed.
    const Sprite* next[3] = {b->panes[0].scene->head, b->panes[1].scene->head,
                             b->panes[2].scene->head};
    for (const Row& r : k_rows) {
        SCOPED_TRACE(testing::Message() << "pane " << r.pane << " frame " << r.first_frame);
        const Sprite* s = next[r.pane];
        ASSERT_NE(s, nullptr);
        next[r.pane] = s->next;
        // frames and masks point into the overlay's own picture array, where the pictures of one
        // sprite stand side by side. Six frames from 20 take up 20 to 25, and their masks follow
        // from 26 to 31. The pointers are good only as long as the panel stays open.
        EXPECT_EQ(s->frames, &b->pics[r.first_frame]);
        EXPECT_EQ(s->masks, &b->pics[r.first_mask]);
        EXPECT_EQ(s->pic, b->pics[r.first_frame]);
        EXPECT_EQ(s->mask, b->pics[r.first_mask]);
        EXPECT_EQ(s->x, r.x);
        EXPECT_EQ(s->y, r.y);
        EXPECT_EQ(s->anim_every, r.anim_every);
        EXPECT_EQ(s->frame_count, r.frame_count);
        EXPECT_EQ(s->frame, 0);
        EXPECT_EQ(s->paint_mode, -1);
        EXPECT_EQ(s->script != nullptr, r.scripted);
    }
}

TEST_F(HelpTest, MissingPicturesLeaveOutOnlyWhatNeedsThem) {
    struct Row {
        const char* name;
        int images;     // written into game 1's bank; 0 = no file, -1 = garbage
        bool root;
        int pane_count;
        std::vector<int> sprites;
    };
    // Three panes are built as soon as the bank can be read, and one whose pictures are lacking
    // simply stays empty. With 17 of 18 pictures only the last sprite is lost. Without a readable
    // bank there are no panes at all, yet the panel still opens in state 1.
    const Row k_rows[] = {
        {"short bank", 10, true, 3, {1, 0, 0}},
        {"all but the last", 17, true, 3, {1, 1, 0}},
        {"no bank file", 0, true, 0, {}},
        {"unreadable bank", -1, true, 0, {}},
        {"no resource root", 18, false, 0, {}},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.name);
        // Removes the bank of the row before, which would otherwise be found by the row that
        // expects no file.
        fs::remove_all(tree);
        if (r.images > 0) write_game_bank("6100.pic", r.images);
        if (r.images < 0) {
            fs::create_directories(tree / "ZVCOLOR" / "PPIC");
            std::ofstream(tree / "ZVCOLOR" / "PPIC" / "6100.pic") << "not a picture";
        }
        // In the last row a complete bank is on disk but no root is passed, so nothing may be
        // loaded from it.
        make(1, r.root ? tree.c_str() : nullptr);
        between_instructions(b);
        EXPECT_EQ(b->state, 1);
        ASSERT_EQ(b->pane_count, r.pane_count);
        for (int p = 0; p < b->pane_count; ++p) {
            EXPECT_EQ(sprites_in(b->panes[p].scene), r.sprites[static_cast<size_t>(p)]) << p;
        }
        if (r.pane_count == 0) {
            EXPECT_EQ(b->pic_count, 0);
            EXPECT_TRUE(std::all_of(std::begin(b->pics), std::end(b->pics),
                                    [](const Picture* p) { return p == nullptr; }));
        }
        between_ok(b);  // closes the panel whatever it holds
        EXPECT_EQ(b->state, 0);
    }
}

TEST_F(HelpTest, ClosingFreesThePanelAndReopeningBuildsItAgain) {
    write_game_bank("6100.pic", 18);
    make(1, tree.c_str());
    between_instructions(b);
    ASSERT_EQ(b->pane_count, 3);
    // Nothing is drawn in this test, so the clock would still be 0 and the check after closing
    // would prove nothing. Any value other than 0 makes the reset visible.
    b->anim_clock = 777;
    between_cancel(b);  // Esc leaves the instructions up
    EXPECT_EQ(b->state, 1);
    EXPECT_EQ(b->pane_count, 3);

    between_ok(b);
    EXPECT_EQ(b->state, 0);
    EXPECT_EQ(b->pane_count, 0);
    EXPECT_EQ(b->pic_count, 0);
    EXPECT_EQ(b->anim_clock, 0u);
    EXPECT_EQ(b->panes[0].scene, nullptr);
    EXPECT_EQ(b->pics[0], nullptr);

    between_instructions(b);
    EXPECT_EQ(b->pane_count, 3);
    between_skip_gate(b);  // straight into the game
    EXPECT_EQ(b->state, 2);
    EXPECT_EQ(b->pane_count, 0);
    EXPECT_EQ(b->pics[0], nullptr);
}

// ---- drawing on the software renderer ----------------------------------------------------

using Rgb = ScreenRgb;

// Unlike any colour the boxes use, so a pixel that nothing was drawn on can be recognised.
constexpr Rgb k_clear = {10, 20, 30};
constexpr Rgb k_black = {0, 0, 0};
constexpr Rgb k_white = {255, 255, 255};
constexpr Rgb k_grey = {192, 192, 192};
constexpr Rgb k_game1_bg = {102, 204, 51};

class DrawTest : public HelpTest {
protected:
    // The screen comes first because text_open needs its renderer. If the screen cannot be opened,
    // the ASSERT ends the set-up and the test body does not run.
    void SetUp() override {
        HelpTest::SetUp();
        ASSERT_TRUE(screen.open("between")) << media_error();
        renderer = screen.renderer;
        text_open(renderer);
    }

    // Goes in the reverse order of the set-up: the overlay and the text cache hold textures of
    // this renderer, so both go before the screen closes. b is set to null because the base class
    // frees it again, and freeing null does nothing.
    void TearDown() override {
        between_free(b);
        b = nullptr;
        text_close();
        screen.close();
        HelpTest::TearDown();
    }

    // Paints one whole frame over the clear colour and reads it back into shot. The pixel helpers
    // look only at that copy, so a test has to call this again after changing the overlay.
    void draw() {
        media_draw_color(renderer, static_cast<uint8_t>(k_clear.r),
                         static_cast<uint8_t>(k_clear.g), static_cast<uint8_t>(k_clear.b), 255);
        media_clear(renderer);
        between_draw(renderer, b);
        ASSERT_TRUE(screen.read(&shot));
        ASSERT_EQ(shot.w, 640);
        ASSERT_EQ(shot.h, 480);
    }

    Rgb pixel(int x, int y) const { return shot.at(x, y); }

    // Dark (text) pixels in [x0, x1) x [y0, y1), with their bounding box;
    // glyph edges are smoothed, so not every one is pure black.
    struct Ink {
        int count = 0, left = 9999, right = -1, top = 9999, bottom = -1;
    };
    Ink ink(int x0, int y0, int x1, int y1) const {
        Ink out;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Rgb c = pixel(x, y);
                // The limit is a sum of 288. Grey adds up to 576 and game 1's panel colour to 357,
                // so both are passed over as background. The clear colour adds up to only 60 and
                // would count as ink, so the area asked for must lie within a box.
                if (c.r + c.g + c.b >= 3 * 96) continue;
                ++out.count;
                out.left = std::min(out.left, x);
                out.right = std::max(out.right, x);
                out.top = std::min(out.top, y);
                out.bottom = std::max(out.bottom, y);
            }
        }
        return out;
    }

    // A box of w x h at (x, y): its outline black, just inside it `fill`, and
    // just outside it the cleared colour.
    void expect_box(int x, int y, int w, int h, const Rgb& fill) const {
        // The last column and row that belong to the box. The start box at (194, 153) of 248 x 172
        // has its far corner at (441, 324), and the next pixel out must already show the clear
        // colour.
        const int r = x + w - 1, btm = y + h - 1;
        for (const Point& p : {Point{float(x), float(y)}, Point{float(r), float(y)},
                               Point{float(x), float(btm)}, Point{float(r), float(btm)},
                               Point{float(x + w / 2), float(y)}, Point{float(x), float(y + h / 2)},
                               Point{float(r), float(y + h / 2)},
                               Point{float(x + w / 2), float(btm)}}) {
            EXPECT_EQ(pixel(int(p.x), int(p.y)), k_black) << "outline at " << p.x << ", " << p.y;
        }
        EXPECT_EQ(pixel(x + 2, y + 2), fill);
        EXPECT_EQ(pixel(r - 2, btm - 2), fill);
        EXPECT_EQ(pixel(x - 1, y), k_clear);
        EXPECT_EQ(pixel(r + 1, btm), k_clear);
        EXPECT_EQ(pixel(x, y - 1), k_clear);
        EXPECT_EQ(pixel(r, btm + 1), k_clear);
    }

    // A button: grey inside a black outline, a second one inside when it is
    // the default, and its label centred in black.
    void expect_button(int x, int y, int w, int h, bool emphasised) const {
        EXPECT_EQ(pixel(x, y), k_black);
        EXPECT_EQ(pixel(x + w - 1, y + h - 1), k_black);
        EXPECT_EQ(pixel(x + 1, y + 1), emphasised ? k_black : k_grey);
        EXPECT_EQ(pixel(x + w - 2, y + h - 2), emphasised ? k_black : k_grey);
        EXPECT_EQ(pixel(x + 2, y + 2), k_grey);
        EXPECT_EQ(pixel(x + w - 3, y + h - 3), k_grey);
        // Starts two pixels in, past both outlines, so that only the label is measured whether the
        // button is emphasised or not.
        const Ink label = ink(x + 2, y + 2, x + w - 2, y + h - 2);
        ASSERT_GT(label.count, 0);
        // The middle of the ink is compared with the middle of the button. More slack is given
        // vertically, because ui_button centres the height of the text line and the letters need
        // not fill that evenly.
        EXPECT_NEAR((label.left + label.right) / 2.0, x + (w - 1) / 2.0, 3.0);
        EXPECT_NEAR((label.top + label.bottom) / 2.0, y + (h - 1) / 2.0, 4.5);
    }

    HeadlessScreen screen;
    MediaRenderer* renderer = nullptr;
    ScreenShot shot;
};

TEST_F(DrawTest, StartBoxIsGreyWithTitleAndTwoButtons) {
    make(1, nullptr, renderer);
    draw();
    shot.save("between_start.ppm");
    expect_box(194, 153, 248, 172, k_grey);
    expect_button(350, 239, 72, 34, true);    // OK
    expect_button(216, 239, 112, 34, false);  // Instructions...
    const Ink title = ink(261, 188, 420, 215);
    EXPECT_GT(title.count, 0);
    EXPECT_GE(title.left, 261);
    EXPECT_EQ(ink(196, 155, 258, 230).count, 0);  // nothing left of the title

    between_ok(b);  // playing: nothing at all
    draw();
    for (int y = 0; y < shot.h; ++y) {
        // An ASSERT, so that a wrong frame stops at its first bad pixel and does not report up to
        // 307200 of them.
        for (int x = 0; x < shot.w; ++x) ASSERT_EQ(pixel(x, y), k_clear) << x << ", " << y;
    }
}

// Under its buttons the start box says what the mouse and the button do in
// this game, in the box's own type, inside the box.
TEST_F(DrawTest, StartBoxSaysWhatTheMouseDoesUnderItsButtons) {
    for (int game = 1; game <= k_game_count; ++game) {
        SCOPED_TRACE(game);
        ASSERT_NE(game_desc(game)->controls, nullptr);
        make(game, nullptr, renderer);
        draw();
        if (game == 1) shot.save("between_start_controls.ppm");
        expect_box(194, 153, 248, 172, k_grey);
        expect_button(350, 239, 72, 34, true);
        expect_button(216, 239, 112, 34, false);
        // The buttons end before y = 239 + 34 = 273 and the box's bottom outline is at 324, so
        // this strip holds the text under the buttons and no outline. The checks below narrow it
        // to y from 283 to 321 and x from 208 to 428.
        const Ink line = ink(196, 274, 440, 324);
        EXPECT_GT(line.count, 200) << "a line or more of text";
        EXPECT_GE(line.top, 153 + 130);
        EXPECT_LE(line.bottom, 153 + 168) << "it ends inside the box";
        EXPECT_GE(line.left, 194 + 14);
        EXPECT_LE(line.right, 194 + 14 + 220);
        EXPECT_EQ(ink(196, 274, 440, 282).count, 0) << "clear of the buttons";
    }
}

TEST_F(DrawTest, WaveBoxIsWhiteAndShowsOkOnlyAtTheEnd) {
    make(4, nullptr, renderer);
    between_ok(b);
    between_begin(b, 3, 12345, 125);
    draw();
    expect_box(194, 143, 248, 192, k_white);
    EXPECT_GT(ink(235, 166, 420, 185).count, 0);  // the title
    EXPECT_GT(ink(196, 200, 440, 240).count, 0);  // time and bonus lines
    EXPECT_EQ(ink(282, 279, 356, 311).count, 0);  // no OK yet
    // No dark pixel in the button's place is not enough, since a blank grey button would pass
    // that. The pixel must be the white of the box.
    EXPECT_EQ(pixel(300, 290), k_white);

    // 125 seconds take 17 time steps and 9 chunks, about 3500 ms with the pauses, well within the
    // limit.
    tick_until_ok(b, TestClock::ms, 20000);
    ASSERT_EQ(b->state, 9);
    draw();
    shot.save("between_wave.ppm");
    expect_box(194, 143, 248, 192, k_white);
    expect_button(282, 279, 74, 32, true);
    EXPECT_GT(ink(196, 200, 440, 217).count, 0);  // the score line stays
    EXPECT_EQ(ink(196, 224, 440, 250).count, 0);  // the bonus line is gone
}

TEST_F(DrawTest, NoBonusApologisesExceptInGameFive) {
    // Game 1 stands for the games with a clock. Game 5 has none, so it must not apologise for a
    // bonus that could not be earned, but its box and OK are the same.
    for (int game : {1, 5}) {
        SCOPED_TRACE(game);
        make(game, nullptr, renderer);
        between_ok(b);
        between_begin(b, 1, 0, 0);
        draw();
        expect_box(194, 143, 248, 192, k_white);
        const Ink sorry = ink(196, 205, 440, 235);
        if (game == 5) {
            EXPECT_EQ(sorry.count, 0);
        } else {
            EXPECT_GT(sorry.count, 0);
            EXPECT_GE(sorry.left, 194 + 49);
        }
        EXPECT_EQ(ink(196, 195, 440, 204).count, 0);  // no time line
        expect_button(282, 279, 74, 32, true);
    }
}

// Prepared frame after frame, a box tells only the parts of it that changed:
// nothing while it stands, one text as the count moves it, the button when it
// comes; a whole box when another takes its place.
TEST_F(DrawTest, ABoxReportsOnlyThePartsThatChanged) {
    make(1, nullptr, renderer);
    int32_t bx = 0, by = 0;
    // Gives the corner of the wave box, from which the areas in the rows are measured. The start
    // box is only 172 high and sits 10 lower, which is why its area runs from 10 to 182.
    select_place(248, 192, &bx, &by);
    struct Row {
        const char* what;
        void (*change)(BetweenScreen* b);
        DamageRect within;  // relative to the wave box; empty: nothing changed
    };
    // The rows follow on from one another: the same overlay is prepared again and again, and each
    // row is compared with what the one before left. They cannot be reordered or run alone.
    const Row rows[] = {
        {"the start box comes", [](BetweenScreen*) {}, {0, 10, 248, 182}},
        {"the start box standing", [](BetweenScreen*) {}, {}},
        {"the wave box in place of the start box",
         [](BetweenScreen* b) {
             // The fields are set by hand instead of ticking, so that each row changes exactly
             // what its name says and nothing depends on the clock.
             b->state = 4;
             b->wave = 3;
             b->show_time_line = b->show_bonus_line = b->time_shown = 1;
             b->time_left = 754;
             b->bonus = 0;
         },
         {0, 0, 248, 192}},
        {"nothing moved", [](BetweenScreen*) {}, {}},
        {"the time counted down", [](BetweenScreen* b) { b->time_left -= 10; }, {128, 48, 248, 82}},
        {"the bonus counted up", [](BetweenScreen* b) { b->bonus += 500; }, {128, 72, 248, 106}},
        {"the score line takes the time line's place",
         [](BetweenScreen* b) {
             b->state = 7;
             b->show_score = 1;
             b->score = 120;
         },
         {20, 48, 248, 82}},
        {"the bonus line goes and the button comes",
         [](BetweenScreen* b) {
             b->state = 9;
             b->show_bonus_line = 0;
             b->ok_shown = 1;
         },
         {20, 72, 248, 172}},
        {"waiting for OK", [](BetweenScreen*) {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.change(b);
        // A new, empty record for each row, so that it holds only what this one between_prepare
        // adds.
        Damage changed = damage_for(640, 480);
        between_prepare(b, &changed);
        if (r.within.empty()) {
            EXPECT_TRUE(damage_empty(changed));
            continue;
        }
        ASSERT_FALSE(damage_empty(changed));
        // A report of the whole screen would cover every change and make the limits below
        // pointless, so it is ruled out first. The limits say how far a change may reach; a
        // smaller area passes too.
        EXPECT_FALSE(changed.all);
        for (int i = 0; i < changed.count; ++i) {
            const DamageRect& d = changed.rects[i];
            EXPECT_GE(d.x0, bx + r.within.x0);
            EXPECT_GE(d.y0, by + r.within.y0);
            EXPECT_LE(d.x1, bx + r.within.x1);
            EXPECT_LE(d.y1, by + r.within.y1);
        }
    }
}

TEST_F(DrawTest, InstructionsPanelFillsTheFieldWithPanesTextAndOk) {
    write_game_bank("6100.pic", 18);
    make(1, tree.c_str(), renderer);
    between_instructions(b);
    ASSERT_EQ(b->pane_count, 3);
    draw();
    draw();  // the second draw has the animation clock running
    shot.save("between_help.ppm");
    expect_box(62, 68, 512, 342, k_game1_bg);
    EXPECT_EQ(pixel(67, 400), k_game1_bg);
    // The third pane, at (78, 196) in the field, shows its 8 x 8 sprite.
    EXPECT_EQ(pixel(62 + 78 + 3, 68 + 196 + 3), k_black);
    // Still inside the third pane but beyond its 8 x 8 sprite, so the panel's colour has to show
    // through.
    EXPECT_EQ(pixel(62 + 78 + 20, 68 + 196 + 12), k_game1_bg);
    // Texts: the title line and the last line.
    EXPECT_GT(ink(62 + 125, 68 + 13, 62 + 380, 68 + 30).count, 0);
    EXPECT_GT(ink(62 + 39, 68 + 243, 62 + 470, 68 + 262).count, 0);
    // Comes out at (276, 366) with 84 x 34, the same place that k_help_ok uses for the clicks, so
    // the drawn button and the one that reacts agree.
    expect_button(62 + 214, 68 + 298, 84, 34, true);
}

TEST_F(DrawTest, PanesRunAtMostThreeStepsPerDraw) {
    write_game_bank("6100.pic", 18);
    make(1, tree.c_str(), renderer);
    between_instructions(b);
    ASSERT_EQ(b->pane_count, 3);
    // An extra sprite without pictures draws nothing, but it is stepped along with the pane and so
    // counts the steps from within.
    Sprite* probe = scene_add(b->panes[0].scene, nullptr, nullptr, 0, 0, 0);
    ASSERT_NE(probe, nullptr);
    probe->pre_move = count_step;
    struct Row {
        uint64_t ms;
        int steps;
        uint32_t anim_clock;
    };
    // A step takes 51 ms, three ticks of 17. At 5050 only 50 ms have passed, so nothing moves; at
    // 5051 one step is due. At 5152 there are 101 ms, enough for one step, and the clock goes to
    // 5102 and keeps the other 50. After the stall each draw adds 3 x 51 = 153, from 5255 to 5408,
    // 5561 and 5714.
    constexpr Row k_rows[] = {
        {5000, 0, 5000},  // the first draw starts the clock
        {5050, 0, 5000},  {5051, 1, 5051},  {5152, 1, 5102}, {5255, 3, 5255},
        {9255, 3, 5408},  // a long stall: three steps, the rest later
        {9255, 3, 5561},  {9256, 3, 5714},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.ms);
        TestClock::ms = r.ms;
        probe_steps = 0;
        draw();
        EXPECT_EQ(probe_steps, r.steps);
        EXPECT_EQ(b->anim_clock, r.anim_clock);
    }
    // A clock reading 0 still starts the animation.
    between_ok(b);
    between_instructions(b);
    TestClock::ms = 0;
    draw();
    // A stored 0 means that the clock has not started, so a reading of 0 is kept as 1. Otherwise
    // the next draw would start it again.
    EXPECT_EQ(b->anim_clock, 1u);
}

TEST_F(DrawTest, RealBanksBuildEveryGamesPanes) {
    const char* res = std::getenv("ZV_RES_DIR");
    if (!res) GTEST_SKIP() << "ZV_RES_DIR not set";
    struct Row {
        int game;
        const char* bank;
        int images;
        std::vector<int> sprites;
    };
    const Row k_rows[] = {{1, "6100.pic", 18, {1, 1, 1}},  {2, "7100.pic", 14, {1, 2, 1}},
                          {3, "8100.pic", 28, {1, 2, 1}},  {4, "17100.pic", 10, {1, 1, 1}},
                          {5, "16100.pic", 34, {3, 1, 1}}, {6, "18100.pic", 6, {2, 1}}};
    int found = 0;
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.game);
        // A folder with only some of the banks is enough: the missing ones are passed over, and
        // found tells at the end whether anything was tested or the test is to be skipped.
        if (!fs::exists(fs::path(res) / "ZVCOLOR" / "PPIC" / r.bank)) continue;
        ++found;
        make(r.game, res, renderer);
        between_instructions(b);
        EXPECT_EQ(b->pic_count, r.images);
        ASSERT_EQ(b->pane_count, static_cast<int>(r.sprites.size()));
        for (int p = 0; p < b->pane_count; ++p) {
            EXPECT_EQ(sprites_in(b->panes[p].scene), r.sprites[static_cast<size_t>(p)]) << p;
            EXPECT_NE(b->panes[p].texture, nullptr);
        }
        // Let the scripts run a while: a few hundred steps of every pane.
        for (int i = 0; i < 200; ++i) {
            // 160 ms is a little more than the 153 ms of three steps, the most a draw runs. So
            // after the first draw, which starts the clock, each one moves the panes by three
            // steps.
            TestClock::ms += 160;
            draw();
        }
        shot.save("between_help_res" + std::to_string(r.game) + ".ppm");
    }
    if (found == 0) GTEST_SKIP() << "no instruction banks in " << res;
}

}  // namespace
