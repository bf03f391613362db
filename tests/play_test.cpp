// The play state with a small test game and a clock the tests drive: building,
// the pump pacing, pausing and catching up, the hand-over of a finished wave to
// the overlay and the bonus paid at once, test steps, the pointer and keys,
// the heads-up line and what is drawn.
#include "games.h"
#include "play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "between.h"
#include "media.h"
#include "support/play_round.h"
#include "support/headless_screen.h"
#include "support/test_clock.h"
#include "select.h"
#include "text.h"

namespace {

// It sits at file scope because between_set_sound takes a plain function pointer, which cannot
// carry a fixture pointer. SetUp empties it, so one test never sees the sounds of another.
std::vector<int> sounds;
void record_sound(int id, int) { sounds.push_back(id); }

class PlayTest : public ::testing::Test {
protected:
    // The order matters: the renderer exists once the screen is open, and text_open needs that
    // renderer. If the screen cannot be opened, the ASSERT leaves SetUp and googletest skips the
    // test body but still runs TearDown.
    void SetUp() override {
        ASSERT_TRUE(screen.open("play")) << media_error();
        renderer = screen.renderer;
        text_open(renderer);
        sounds.clear();
        between_set_sound(record_sound);
        // Without ZV_RES_DIR the root stays empty and root_or_null hands a null pointer to the
        // loader, so the tests also run with no resource directory given.
        const char* res = std::getenv("ZV_RES_DIR");
        if (res) root = res;
    }

    void TearDown() override {
        // Play states hold a texture made with the renderer, so they are freed before the text
        // module and the screen are closed.
        for (PlayState* p : made) play_free(p);
        between_set_sound(nullptr);
        text_close();
        screen.close();
    }

    // A play state of game `round` with the test game; with `playing` its
    // start box is already dismissed.
    PlayState* make(int round, bool playing = true, const RoundOps* ops = &k_play_round_ops) {
        PlayState* p = play_load_ops(renderer, root_or_null(), round, ops);
        // The state is recorded before anything else is done with it, so TearDown frees it even
        // when the test stops at a failed ASSERT. A null result is returned unrecorded, for tests
        // that expect a failed build.
        if (p) made.push_back(p);
        if (p && playing) between_ok(p->between);
        return p;
    }

    // A play state whose overlay could not be made.
    PlayState* make_without_overlay(int round) {
        PlayState* p = make(round);
        if (!p) return nullptr;
        between_free(p->between);
        // The pointer is cleared so that later play calls, including the play_free in TearDown,
        // find no overlay instead of freed memory.
        p->between = nullptr;
        return p;
    }

    const char* root_or_null() const { return root.empty() ? nullptr : root.c_str(); }

    // Advances the clock by whole ticks.
    static void ticks(int n) { TestClock::ms += static_cast<uint64_t>(17 * n); }

    using Rgb = ScreenRgb;
    // The frame is cleared to opaque black first, so a pixel that play_draw leaves alone reads as
    // black and not as a leftover of an earlier frame. The size checks let tests use screen
    // coordinates directly as indices into the shot.
    ScreenShot drawn(PlayState* p) {
        media_draw_color(renderer, 0, 0, 0, 255);
        media_clear(renderer);
        play_draw(renderer, p);
        ScreenShot shot;
        EXPECT_TRUE(screen.read(&shot));
        EXPECT_EQ(shot.w, 640);
        EXPECT_EQ(shot.h, 480);
        return shot;
    }

    // The start needs no alignment to a tick: adding 17 * n moves ms / 17 by exactly n from any
    // value. For example 1000 / 17 is 58, and three ticks later 1051 / 17 is 61.
    TestClock clock{1000};
    HeadlessScreen screen;
    MediaRenderer* renderer = nullptr;
    std::string root;
    // Owns the play states that make returns. A test must not free one itself, or TearDown would
    // free it a second time.
    std::vector<PlayState*> made;
};

// ---- building ------------------------------------------------------------------

TEST_F(PlayTest, BuildsTheFieldInTheFrameWithTheGamesColour) {
    int32_t fx = 0, fy = 0;
    // The field with its strip is 512 by 342, so its corner comes from the same placement call for
    // that size, not from fixed numbers.
    select_place(512, 342, &fx, &fy);
    for (int round = 1; round <= 6; ++round) {
        PlayState* p = make(round, false);
        ASSERT_NE(p, nullptr) << round;
        EXPECT_EQ(play_round(p), round);
        EXPECT_EQ(p->field_x, fx);
        EXPECT_EQ(p->field_y, fy);
        EXPECT_EQ(p->bg[0], game_desc(round)->field.r);
        EXPECT_EQ(p->bg[1], game_desc(round)->field.g);
        EXPECT_EQ(p->bg[2], game_desc(round)->field.b);
        ASSERT_NE(p->between, nullptr);
        EXPECT_EQ(p->between->state, 0) << "every game begins with its start box";
        EXPECT_EQ(play_paused(p), 0);
        EXPECT_NE(p->frame_tex, nullptr);
    }
    // The loop compares the play state with the game table, so a wrong table would still agree
    // with itself. These literal values pin the table down for one game.
    EXPECT_EQ(game_desc(1)->field.r, 102);
    EXPECT_EQ(game_desc(1)->field.g, 204);
    EXPECT_EQ(game_desc(1)->field.b, 51);
}

TEST_F(PlayTest, NothingIsBuiltForABadNumberOrAMissingGame) {
    // Valid numbers run from 1 to 6, so 0 and 7 are the nearest values outside each end.
    for (int round : {0, 7, -1}) {
        EXPECT_EQ(play_load_ops(renderer, root_or_null(), round, &k_play_round_ops), nullptr) << round;
    }
    // These calls bypass make because a null result leaves nothing to free. Each varies one
    // argument of a call that otherwise succeeds.
    EXPECT_EQ(play_load_ops(renderer, root_or_null(), 1, &k_play_round_failing_ops), nullptr);
    EXPECT_EQ(play_load_ops(renderer, root_or_null(), 1, nullptr), nullptr);
    EXPECT_EQ(play_load_ops(nullptr, root_or_null(), 1, &k_play_round_ops), nullptr)
        << "without a renderer there is no frame texture";
}

// The calls without a result pass by returning at all; those with a result must give 0, which
// callers read as not modal, not paused, not over or no score.
TEST_F(PlayTest, EveryOperationAcceptsNoPlayState) {
    play_pointer(nullptr, 1, 2);
    play_button(nullptr, 1);
    play_press(nullptr);
    play_click(nullptr);
    play_release(nullptr);
    play_key(nullptr, MEDIA_KEY_RETURN);
    play_resume(nullptr);
    play_catchup(nullptr);
    commit_bonus(nullptr);
    play_draw(renderer, nullptr);
    play_draw_border(renderer, nullptr);
    play_free(nullptr);
    EXPECT_EQ(play_modal(nullptr), 0);
    EXPECT_EQ(play_pause(nullptr), 0);
    EXPECT_EQ(play_paused(nullptr), 0);
    EXPECT_EQ(play_tick(nullptr), 0);
    EXPECT_EQ(play_step(nullptr), 0);
    EXPECT_EQ(play_score(nullptr), 0);
    EXPECT_EQ(play_round(nullptr), 0);
}

// ---- the pump's pace -------------------------------------------------------------

TEST_F(PlayTest, PumpsAtOnceThenAtMostOncePerThreeTicks) {
    PlayState* p = make(1);
    ASSERT_NE(p, nullptr);
    PlayRound* game = play_round_of(p->game);
    struct Step {
        int ticks;   // clock advance before the call
        int pumps;   // pumps so far after it
    };
    // The count restarts at the tick of the last pump, and lost time is not made up. Pumps fall on
    // ticks 0, 3 and 6; the jump to tick 16 gives one pump, not three. The next is due at 19, so
    // the call at tick 18 does nothing.
    const Step steps[] = {
        {0, 1},  // the first call pumps at once
        {0, 1}, {1, 1}, {1, 1}, {1, 2},   // three ticks later
        {2, 2}, {1, 3},
        {10, 4},  // a long frame still pumps once
        {2, 4}, {1, 5},
    };
    int i = 0;
    for (const Step& s : steps) {
        ticks(s.ticks);
        EXPECT_EQ(play_tick(p), 0);
        EXPECT_EQ(game->pumps, s.pumps) << "call " << i;
        ++i;
    }
}

TEST_F(PlayTest, PumpCountsTicksOfSeventeenMilliseconds) {
    PlayState* p = make(1);
    ASSERT_NE(p, nullptr);
    PlayRound* game = play_round_of(p->game);
    // 1716 / 17 is 100 with 16 left over, so the first pump is booked on tick 100 although that
    // tick is nearly finished.
    TestClock::ms = 17 * 100 + 16;  // tick 100, at its last millisecond
    play_tick(p);
    ASSERT_EQ(game->pumps, 1);
    TestClock::ms = 17 * 103 - 1;   // 50 ms later but still tick 102
    play_tick(p);
    EXPECT_EQ(game->pumps, 1);
    // 1751 / 17 is 103, three whole ticks after 100, so the pump is due although fewer than 51 ms
    // have passed. The difference of tick numbers decides, not the elapsed milliseconds.
    TestClock::ms = 17 * 103;
    play_tick(p);
    EXPECT_EQ(game->pumps, 2);
}

TEST_F(PlayTest, NothingMovesUnderTheStartBoxTheInstructionsOrAPause) {
    PlayState* p = make(1, false);
    ASSERT_NE(p, nullptr);
    PlayRound* game = play_round_of(p->game);
    play_tick(p);
    // This moves the overlay from state 0 to state 1, so the second play_tick checks the
    // instructions and the first one the start box.
    between_instructions(p->between);
    ticks(10);
    play_tick(p);
    EXPECT_EQ(game->pumps, 0);
    between_ok(p->between);  // back to the start box
    between_ok(p->between);  // the game starts
    // No time has passed since the box was closed, yet this call pumps, because the first pump
    // after the start does not wait three ticks.
    play_tick(p);
    EXPECT_EQ(game->pumps, 1);
    ASSERT_EQ(play_pause(p), 1);
    ticks(10);
    EXPECT_EQ(play_tick(p), 0);
    EXPECT_EQ(game->pumps, 1);
}

TEST_F(PlayTest, TimeUnderTheStartBoxIsNotChargedToTheFirstWave) {
    PlayState* p = make(1, false);
    ASSERT_NE(p, nullptr);
    PlayRound* game = play_round_of(p->game);
    game->seconds = 30;
    // 600 ticks are 10.2 seconds. Were they charged to the wave, the 30 seconds would have dropped
    // by the time they are checked below.
    ticks(600);
    play_tick(p);
    EXPECT_EQ(game->set_times, 0) << "nothing runs under the start box";
    between_ok(p->between);
    play_tick(p);
    // The first pump hands the game its own seconds again, which restarts its clock from now. That
    // is why set_times rises to 1 while seconds stays at 30.
    EXPECT_EQ(game->set_times, 1) << "the wave clock starts from the first pump";
    EXPECT_EQ(game->seconds, 30);
    EXPECT_EQ(game->pumps, 1);
    ticks(3);
    play_tick(p);
    EXPECT_EQ(game->set_times, 1) << "only once";
    EXPECT_EQ(game->pumps, 2);
}

// Both ways back into the game must do the same two things: count three fresh ticks to the next
// pump, and hand the remaining seconds back so that the time away is not charged. They differ in
// the pause flag, which play_catchup leaves as it was.
TEST_F(PlayTest, ResumeAndCatchUpRestartTheCountAndTheWaveClock) {
    using Restart = void (*)(PlayState*);
    struct Case {
        const char* what;
        bool pause_first;
        Restart restart;
    };
    const Case cases[] = {
        {"resume", true, play_resume},
        {"catch-up", false, play_catchup},
        {"catch-up while paused", true, play_catchup},
    };
    for (const Case& c : cases) {
        PlayState* p = make(1);
        ASSERT_NE(p, nullptr);
        PlayRound* game = play_round_of(p->game);
        game->seconds = 40;
        play_tick(p);
        ASSERT_EQ(game->pumps, 1);
        if (c.pause_first) {
            ASSERT_EQ(play_pause(p), 1) << c.what;
            // Pausing ticks the game's clock once, so the time played up to that moment is taken
            // off before the clock stands still.
            EXPECT_EQ(game->tick_times, 1) << c.what << ": the elapsed time is banked";
        }
        ticks(50);  // long enough to be owed a pump
        // The first pump has already set the clock once, so the check is made against the count
        // before the restart and not against a fixed number.
        const int set_times = game->set_times;
        c.restart(p);
        EXPECT_EQ(game->set_times, set_times + 1) << c.what;
        EXPECT_EQ(game->seconds, 40) << c.what << ": the seconds left are given back";
        EXPECT_EQ(p->clock_started, 1);
        if (c.restart == play_catchup) {
            EXPECT_EQ(play_paused(p), c.pause_first ? 1 : 0) << c.what << " keeps the flag";
            // The catch-up left the game paused, so it has to be resumed before it can pump. The
            // clock has not moved since, so the three ticks still count from the same moment.
            if (c.pause_first) play_resume(p);
        }
        EXPECT_EQ(play_paused(p), 0);
        // Two ticks after the restart are not enough and the third one is. The 50 ticks before the
        // restart add nothing to the count.
        ticks(2);
        play_tick(p);
        EXPECT_EQ(game->pumps, 1) << c.what << ": no burst of catch-up pumps";
        ticks(1);
        play_tick(p);
        EXPECT_EQ(game->pumps, 2) << c.what;
    }
}

TEST_F(PlayTest, ResumeOfAGameThatIsNotPausedDoesNothing) {
    PlayState* p = make(1);
    ASSERT_NE(p, nullptr);
    PlayRound* game = play_round_of(p->game);
    play_tick(p);
    // set_times is the witness here: a resume that takes effect sets the wave clock again and
    // would raise it by one.
    const int set_times = game->set_times;
    play_resume(p);
    EXPECT_EQ(game->set_times, set_times);
    ticks(3);
    play_tick(p);
    EXPECT_EQ(game->pumps, 2) << "the count was not restarted";
}

TEST_F(PlayTest, PausingIsRefusedWhileTheOverlayNeedsAnAnswer) {
    struct Case {
        const char* what;
        int state;
        int paused;
        int pauses;
    };
    // State 2 is the one in which the overlay asks for nothing, so play_modal is 0 there and 1 in
    // the other states listed. A game already paused refuses a second pause with 0 but keeps its
    // flag.
    const Case cases[] = {
        {"start box", 0, 0, 0},          {"instructions", 1, 0, 0},
        {"playing", 2, 0, 1},            {"already paused", 2, 1, 0},
        {"wave box counting", 3, 0, 0},  {"wave box waiting for OK", 9, 0, 0},
    };
    for (const Case& c : cases) {
        PlayState* p = make(1, false);
        ASSERT_NE(p, nullptr);
        // State and flag are written directly, so the wave box states are reached without playing
        // a wave to its end.
        p->between->state = c.state;
        p->paused = c.paused;
        EXPECT_EQ(play_modal(p), c.state != 2 ? 1 : 0) << c.what;
        EXPECT_EQ(play_pause(p), c.pauses) << c.what;
        EXPECT_EQ(play_paused(p), c.paused || c.pauses ? 1 : 0) << c.what;
        // A refused pause must not touch the game's clock, so the clock is ticked exactly as often
        // as a pause succeeds.
        EXPECT_EQ(play_round_of(p->game)->tick_times, c.pauses) << c.what;
    }
    PlayState* bare = make_without_overlay(1);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(play_modal(bare), 0);
    EXPECT_EQ(play_pause(bare), 1) << "a game without its overlay still pauses";
}

// ---- the end of a wave -------------------------------------------------------------

// Ticks the play state frame by frame until the overlay waits for OK.
void run_wave_box(PlayState* p) {
    // Each frame is one tick. The limit of 2000 frames, 34 seconds of test time, ends the loop if
    // the box never reaches state 9, so the callers check the state afterwards. The overlay must
    // exist, as it is read without a null check.
    for (int frame = 0; frame < 2000 && p->between->state != 9; ++frame) {
        TestClock::ms += 17;
        EXPECT_EQ(play_tick(p), 0);
    }
}

TEST_F(PlayTest, DismissedWaveBoxGrantsTheSupplyAndStartsTheNextWave) {
    struct Case {
        int round;
        int seconds;
        int bonus;
        int supply;
    };
    // A second left is worth 5 points in games 1 to 3 and 10 in game 4, so 3 seconds in game 2
    // give 15 and 2 seconds in game 4 give 20. Games 1 and 2 also get a supply of 20, the others
    // listed get 0.
    const Case cases[] = {
        {1, 0, 0, 20},
        {1, 2, 10, 20},
        {2, 3, 15, 20},
        {3, 0, 0, 0},
        {4, 2, 20, 0},
    };
    for (const Case& c : cases) {
        PlayState* p = make(c.round);
        ASSERT_NE(p, nullptr);
        PlayRound* game = play_round_of(p->game);
        game->seconds = c.seconds;
        game->score = 100;
        // The test game reports its wave as finished at its first pump, so a single play_tick is
        // enough to bring up the box.
        game->hold_at_pump = 1;
        play_tick(p);  // the pump finishes the wave; the box comes up in the same call
        ASSERT_EQ(game->holding, 1);
        // With seconds left the box starts in the counting state 3. With none there is nothing to
        // count, and it goes straight to state 9 and waits for OK.
        EXPECT_EQ(p->between->state, c.seconds ? 3 : 9) << "game " << c.round;
        EXPECT_EQ(p->between->wave, 1);
        run_wave_box(p);
        ASSERT_EQ(p->between->state, 9) << "game " << c.round;
        EXPECT_EQ(game->score, 100 + c.bonus) << "game " << c.round << ": the count-up is paid";
        EXPECT_EQ(game->seconds, 0) << "game " << c.round << ": the heads-up clock counted down";
        // Paying the bonus and finishing the wave are separate steps: the score is already
        // complete here, but the game is not told to go on until OK is given.
        EXPECT_EQ(game->finished, 0);
        EXPECT_EQ(game->pumps, 1) << "the game stands still under the box";
        EXPECT_EQ(play_pause(p), 0) << "no pause under the wave box";

        between_ok(p->between);
        // The tick is taken before the call, and the clock does not move in between, so it must
        // equal the tick the game receives when its wave is finished.
        const int32_t tick = static_cast<int32_t>(TestClock::ms / 17);
        play_tick(p);
        EXPECT_EQ(game->supply, c.supply) << "game " << c.round;
        EXPECT_EQ(game->finished, 1);
        EXPECT_EQ(game->finish_tick, tick);
        EXPECT_EQ(game->wave, 2);
        EXPECT_EQ(game->pumps, 2) << "the new wave pumps in the same call";
        // The overlay paid the bonus during its count-up and brought the seconds down to 0, so
        // finishing the wave must leave the score alone.
        EXPECT_EQ(game->score, 100 + c.bonus) << "no bonus is paid twice";
        // The pump that opened the new wave restarts the pace: two ticks later nothing is due, on
        // the third the next pump comes.
        ticks(2);
        play_tick(p);
        EXPECT_EQ(game->pumps, 2);
        ticks(1);
        play_tick(p);
        EXPECT_EQ(game->pumps, 3);
    }
}

TEST_F(PlayTest, WithoutAnOverlayTheBonusIsPaidAtOnce) {
    struct Case {
        int round;
        int seconds;
        int bonus;
        int supply;
    };
    // The rates are those of the counted bonus: 45 * 5 is 225 in game 1, and 700 * 10 is 7000 in
    // game 6.
    const Case cases[] = {
        {1, 45, 225, 20}, {2, 0, 0, 20}, {3, 7, 35, 0}, {4, 125, 1250, 0}, {6, 700, 7000, 0},
    };
    for (const Case& c : cases) {
        PlayState* p = make_without_overlay(c.round);
        ASSERT_NE(p, nullptr);
        PlayRound* game = play_round_of(p->game);
        game->seconds = c.seconds;
        // A score other than zero shows that the bonus is added and does not replace what was
        // there; game 1 ends at 3 + 225 = 228.
        game->score = 3;
        game->hold_at_pump = 1;
        // One call does it all: the first pump finishes the wave, the bonus and supply are given,
        // the wave is closed and the second pump opens the next one. With the overlay this takes
        // many frames and an OK.
        play_tick(p);
        EXPECT_EQ(game->score, 3 + c.bonus) << "game " << c.round;
        EXPECT_EQ(game->supply, c.supply) << "game " << c.round;
        EXPECT_EQ(game->finished, 1);
        EXPECT_EQ(game->finish_tick, static_cast<int32_t>(TestClock::ms / 17));
        EXPECT_EQ(game->pumps, 2) << "the next wave starts in the same call";
    }
}

TEST_F(PlayTest, CommitBonusWorksWithOrWithoutClockEntryPoints) {
    PlayState* p = make(5, true, &k_play_round_no_clock_ops);
    ASSERT_NE(p, nullptr);
    PlayRound* game = play_round_of(p->game);
    // The finished wave is set by hand, since commit_bonus is called directly and no pump has run.
    // The 4 seconds at 10 points each give the 40 expected below.
    game->holding = 1;
    game->seconds = 4;  // a game without a clock still reports through wave_info
    commit_bonus(p);
    EXPECT_EQ(game->score, 40);
    EXPECT_EQ(game->supply, 0);
    EXPECT_EQ(game->finished, 1);
    EXPECT_EQ(game->holding, 0);
}

// ---- test steps ----------------------------------------------------------------------

TEST_F(PlayTest, StepClosesTheGatePaysAWaveAtOnceAndAdvancesOneStep) {
    // The start box is left up on purpose, because play_step has to close it by itself and still
    // advance the game in the same call.
    PlayState* p = make(1, false);
    ASSERT_NE(p, nullptr);
    PlayRound* game = play_round_of(p->game);
    EXPECT_EQ(play_step(p), 0);
    EXPECT_EQ(p->between->state, 2) << "the start box is closed";
    EXPECT_EQ(game->steps, 1);

    // The overlay exists here, yet the step goes around its count-up: 10 seconds at 5 points are
    // paid as 50 in one call, the wave is finished and the game still takes its step.
    game->holding = 1;
    game->seconds = 10;
    EXPECT_EQ(play_step(p), 0);
    EXPECT_EQ(game->score, 50);
    EXPECT_EQ(game->supply, 20);
    EXPECT_EQ(game->finished, 1);
    EXPECT_EQ(game->steps, 2);
    EXPECT_TRUE(sounds.empty()) << "no count-up sounds";

    // Two steps have been taken, so the next one is the third, at which the test game reports its
    // end.
    game->over_at_step = 3;
    EXPECT_NE(play_step(p), 0) << "the game's end comes through";

    // Unlike the start box and the instructions, a counting box is not closed by a step. The call
    // returns 0 and the step count stays at 3.
    p->between->state = 5;  // a wave box already counting
    EXPECT_EQ(play_step(p), 0);
    EXPECT_EQ(game->steps, 3) << "no step under a counting wave box";

    PlayState* help = make(2, false);
    ASSERT_NE(help, nullptr);
    between_instructions(help->between);
    ASSERT_EQ(help->between->state, 1);
    play_step(help);
    EXPECT_EQ(help->between->state, 2) << "the instructions are closed";
    EXPECT_EQ(play_round_of(help->game)->steps, 1);
}

// ---- pointer, buttons and keys ---------------------------------------------------------

TEST_F(PlayTest, PointerReachesTheGameTruncatedAndTheOverlayAlways) {
    PlayState* p = make(4, false);
    ASSERT_NE(p, nullptr);
    PlayRound* game = play_round_of(p->game);
    // The game gets whole pixels with the fraction cut off, not rounded, so 100.9 becomes 100. The
    // overlay keeps the exact floats, and both receive the position even while the start box is
    // up.
    play_pointer(p, 100.9f, 200.5f);
    EXPECT_EQ(game->cursor_x, 100);
    EXPECT_EQ(game->cursor_y, 200);
    EXPECT_FLOAT_EQ(p->between->pointer_x, 100.9f);
    EXPECT_FLOAT_EQ(p->between->pointer_y, 200.5f);
}

TEST_F(PlayTest, PressesAndButtonsGoToTheOverlayWhileItShowsSomething) {
    struct Case {
        const char* what;
        int state;     // -1: no overlay
        bool to_game;  // the press is the game's click and the buttons reach it
    };
    const Case cases[] = {
        {"start box", 0, false}, {"instructions", 1, false}, {"playing", 2, true},
        {"wave box", 4, false},  {"wave box with OK", 9, false}, {"no overlay", -1, true},
    };
    for (const Case& c : cases) {
        PlayState* p = c.state < 0 ? make_without_overlay(4) : make(4, false);
        ASSERT_NE(p, nullptr);
        if (p->between) p->between->state = c.state;
        PlayRound* game = play_round_of(p->game);
        // All four inputs are sent in each state. In the game the press and the click count as one
        // click each and the release as none, which gives 2; button stays at -1 when play_button
        // does not reach the game.
        play_press(p);
        play_release(p);
        play_click(p);
        play_button(p, 1);
        EXPECT_EQ(game->clicks, c.to_game ? 2 : 0) << c.what;
        EXPECT_EQ(game->button, c.to_game ? 1 : -1) << c.what;
    }
}

TEST_F(PlayTest, PressAndReleaseOnTheStartBoxOkStartTheGame) {
    PlayState* p = make(3, false);
    ASSERT_NE(p, nullptr);
    int32_t bx = 0, by = 0;
    select_place(248, 172, &bx, &by);
    // The OK button lies 156 right of and 86 below the corner of the 248 by 172 box. The extra 10
    // in both directions put the pointer inside the button and not on its edge.
    const float ok_x = static_cast<float>(bx + 156 + 10), ok_y = static_cast<float>(by + 86 + 10);
    play_pointer(p, ok_x, ok_y);
    play_press(p);
    EXPECT_EQ(p->between->state, 0) << "only the release acts";
    // Moving away before letting go cancels the press, so the box stays. The full press and
    // release on the button follow afterwards.
    play_pointer(p, 0, 0);
    play_release(p);
    EXPECT_EQ(p->between->state, 0) << "released off the button";
    play_pointer(p, ok_x, ok_y);
    play_press(p);
    play_release(p);
    EXPECT_EQ(p->between->state, 2);
    // The press and release that dismissed the box must not also reach the game as a click.
    EXPECT_EQ(play_round_of(p->game)->clicks, 0);
}

TEST_F(PlayTest, KeysGiveTheOverlaysOkCancelAndInstructions) {
    struct Case {
        const char* what;
        int state;
        int32_t key;
        int after;
    };
    // Esc acts like OK on the start box but does nothing on the instructions, where Return leads
    // back to the start box and not into the game. An unused letter changes nothing.
    const Case cases[] = {
        {"Return on the start box", 0, MEDIA_KEY_RETURN, 2},
        {"keypad Enter on the start box", 0, MEDIA_KEY_KP_ENTER, 2},
        {"Space on the start box", 0, MEDIA_KEY_SPACE, 2},
        {"Esc on the start box", 0, MEDIA_KEY_ESCAPE, 2},
        {"i on the start box", 0, 'i', 1},
        {"p on the start box", 0, 'p', 0},
        {"a letter on the start box", 0, 'x', 0},
        {"Esc on the instructions", 1, MEDIA_KEY_ESCAPE, 1},
        {"Return on the instructions", 1, MEDIA_KEY_RETURN, 0},
        {"i while playing", 2, 'i', 2},
    };
    for (const Case& c : cases) {
        PlayState* p = make(2, false);
        ASSERT_NE(p, nullptr);
        if (c.state == 1) between_instructions(p->between);
        if (c.state == 2) between_ok(p->between);
        ASSERT_EQ(p->between->state, c.state) << c.what;
        play_key(p, c.key);
        EXPECT_EQ(p->between->state, c.after) << c.what;
    }
    PlayState* bare = make_without_overlay(2);
    ASSERT_NE(bare, nullptr);
    play_key(bare, MEDIA_KEY_RETURN);  // nothing to answer, nothing happens
    EXPECT_EQ(play_round_of(bare->game)->clicks, 0);
}

// ---- the heads-up line ------------------------------------------------------------------

RoundStatus status_of(int kind, const char* label, int label_x, const char* counter,
                      const char* wave, const char* time, int score) {
    // The braces zero the members that are not set below. The snprintf calls cut a text that is
    // too long for its array and always end it with a zero.
    RoundStatus s{};
    s.kind = kind;
    s.label = label;
    s.label_x = label_x;
    std::snprintf(s.counter, sizeof s.counter, "%s", counter);
    std::snprintf(s.wave, sizeof s.wave, "%s", wave);
    std::snprintf(s.time, sizeof s.time, "%s", time);
    s.score = score;
    return s;
}

TEST(PlayHud, ItemsAndPlacesByKind) {
    struct Case {
        const char* what;
        RoundStatus status;
        std::vector<std::pair<std::string, int>> items;
    };
    // Kind 0 shows label, counter and time; kind 1 drops the counter, so 999 never appears; kind 2
    // moves the counter to x 75 and shows droids in place of the time. A null label takes its
    // counter with it. The score is padded to six digits, so 1234 gives 001234; a negative one
    // shows as zero and a seventh digit is kept.
    const Case cases[] = {
        {"label and counter",
         status_of(0, "Pies:", 40, "035", "02", "01:30", 1234),
         {{"Pies:", 40}, {"035", 86}, {"Wave:", 163}, {"02", 207}, {"Time:", 266},
          {"01:30", 305}, {"Score:", 381}, {"001234", 425}}},
        {"title only",
         status_of(1, "Spore Squad", 10, "999", "01", "00:05", 7),
         {{"Spore Squad", 10}, {"Wave:", 163}, {"01", 207}, {"Time:", 266}, {"00:05", 305},
          {"Score:", 381}, {"000007", 425}}},
        {"droids left",
         status_of(2, "Heads:", 20, "04", "03", "12", 0),
         {{"Heads:", 20}, {"04", 75}, {"Wave:", 163}, {"03", 207}, {"Droids left:", 257},
          {"12", 336}, {"Score:", 381}, {"000000", 425}}},
        {"no label, negative score",
         status_of(0, nullptr, 40, "035", "01", "00:00", -50),
         {{"Wave:", 163}, {"01", 207}, {"Time:", 266}, {"00:00", 305}, {"Score:", 381},
          {"000000", 425}}},
        {"a score of seven digits",
         status_of(0, "Comics:", 30, "020", "09", "00:10", 1234567),
         {{"Comics:", 30}, {"020", 86}, {"Wave:", 163}, {"09", 207}, {"Time:", 266},
          {"00:10", 305}, {"Score:", 381}, {"1234567", 425}}},
    };
    for (const Case& c : cases) {
        char score[16];
        PlayHudItem items[k_hud_max_items];
        const int n = play_hud_items(c.status, score, items);
        // This has to be an ASSERT: the loop indexes the expected list by n and would read past
        // its end if the counts differed.
        ASSERT_EQ(n, static_cast<int>(c.items.size())) << c.what;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(items[i].text, c.items[static_cast<size_t>(i)].first) << c.what << " #" << i;
            EXPECT_EQ(items[i].x, c.items[static_cast<size_t>(i)].second) << c.what << " #" << i;
        }
    }
}

// ---- drawing --------------------------------------------------------------------------------

TEST_F(PlayTest, DrawsTheFieldTheGameAndTheHeadsUpLineOrThePauseBanner) {
    // An ascent of 0 means no font could be loaded. The pixel counts below need real text, so the
    // test is skipped and does not fail.
    if (!text_ascent(9, 1)) GTEST_SKIP() << "no fonts on this system";
    PlayState* p = make(1);
    ASSERT_NE(p, nullptr);
    PlayRound* game = play_round_of(p->game);
    game->status = status_of(0, "Pies:", 40, "035", "01", "02:00", 50);
    const Rgb bg = {102, 204, 51}, white = {255, 255, 255}, black = {0, 0, 0};
    const Rgb hud = {255, 255, 102};
    const int fx = p->field_x, fy = p->field_y;

    ScreenShot shot = drawn(p);
    EXPECT_EQ(game->painted, 1);
    EXPECT_EQ(shot.at(fx + 2, fy + 2), white) << "the game's paint";
    EXPECT_EQ(shot.at(fx + 100, fy + 100), bg);
    // Row 325 is the last row of the field and the strip takes the 16 rows from 326 to 341, which
    // together make the height of 342.
    EXPECT_EQ(shot.at(fx + 511, fy + 325), bg);
    EXPECT_EQ(shot.at(fx + 2, fy + 330), black) << "the strip";
    // Text edges are blended: yellow-ish is bright red and green over little blue.
    auto yellowish = [](const Rgb& c) { return c.r >= 160 && c.g >= 160 && c.b + 60 < c.r; };
    int hud_pixels = 0, hud_outside = 0, hud_exact = 0;
    for (int y = fy; y < fy + 342; ++y) {
        for (int x = fx; x < fx + 512; ++x) {
            const Rgb c = shot.at(x, y);
            // The exact text colour passes, as 102 + 60 is below 255. White fails on its blue, and
            // the green field fails because its red is only 102.
            if (!yellowish(c)) continue;
            ++hud_pixels;
            hud_exact += c == hud;
            if (y < fy + 326) ++hud_outside;
        }
    }
    // The number of text pixels depends on the font, so these are lower bounds; the count outside
    // the strip must be exactly zero.
    EXPECT_GT(hud_pixels, 150) << "the heads-up texts";
    EXPECT_GT(hud_exact, 0) << "in their colour";
    EXPECT_EQ(hud_outside, 0) << "the heads-up line stays in its strip";

    ASSERT_EQ(play_pause(p), 1);
    shot = drawn(p);
    int bg_left = 0, yellow_left = 0, grey_pixels = 0, banner_outside = 0;
    // "Game Paused..." from x 208, and under it, centred on it, how to go on.
    const int banner_top = fy + 170 - text_ascent(9, 1);
    const int go_on_top = banner_top + text_line(9, 1) + 4;
    const int go_on_bottom = go_on_top + text_line(9, 1) + 2;  // descenders reach below the line
    // The start values lie beyond any real column, so the first pixel found replaces them. Had no
    // pixel been found, the right edges would stay at -1.
    int go_on_pixels = 0, go_on_left = 9999, go_on_right = -1, banner_right = -1;
    for (int y = fy; y < fy + 342; ++y) {
        for (int x = fx; x < fx + 512; ++x) {
            const Rgb c = shot.at(x, y);
            bg_left += c == bg;
            yellow_left += yellowish(c);
            if (c == black) continue;
            // The banner is white on black: every other pixel is a grey.
            const bool grey = c.r == c.g && c.g == c.b;
            // Anything coloured, or above or below the two text lines, counts as stray. The rows
            // between are split at go_on_top, so each line is measured on its own.
            if (!grey || y < banner_top || y >= go_on_bottom) {
                ++banner_outside;
            } else if (y < go_on_top) {
                ++grey_pixels;
                if (x < fx + 208) ++banner_outside;
                banner_right = std::max(banner_right, x);
            } else {
                ++go_on_pixels;
                go_on_left = std::min(go_on_left, x);
                go_on_right = std::max(go_on_right, x);
            }
        }
    }
    EXPECT_EQ(bg_left, 0) << "the paused field is hidden";
    EXPECT_EQ(yellow_left, 0) << "and its heads-up line too";
    EXPECT_GT(grey_pixels, 150) << "the banner";
    EXPECT_GT(go_on_pixels, 300) << "the line that says how to go on";
    // The banner's middle is taken from its fixed start at 208 to its last lit pixel. Glyph edges
    // do not fill their cells exactly, so three pixels of difference are allowed.
    EXPECT_NEAR((go_on_left + go_on_right) * 0.5, (fx + 208 + banner_right) * 0.5, 3)
        << "centred under the banner";
    EXPECT_GT(go_on_right - go_on_left, banner_right - (fx + 208)) << "and longer than it";
    EXPECT_EQ(banner_outside, 0) << "nothing but the two lines, where they belong";
    EXPECT_EQ(shot.at(fx + 2, fy + 2), black);
}

TEST_F(PlayTest, BorderAloneShowsTheEmptyFieldUnderTheBoards) {
    PlayState* p = make(3);
    ASSERT_NE(p, nullptr);
    media_clear(renderer);
    play_draw_border(renderer, p);
    ScreenShot shot;
    ASSERT_TRUE(screen.read(&shot));
    // The inner parentheses keep the preprocessor from splitting the braces at their commas into
    // extra macro arguments.
    EXPECT_EQ(shot.at(p->field_x + 2, p->field_y + 2), (Rgb{255, 204, 153}))
        << "the frame holds the empty field, not the game";
    EXPECT_EQ(play_round_of(p->game)->painted, 0);
}

TEST_F(PlayTest, ScoreComesFromTheGame) {
    PlayState* p = make(6);
    ASSERT_NE(p, nullptr);
    // The score is written straight into the game with no tick in between, so a copy kept by the
    // play state would show up as an old value.
    play_round_of(p->game)->score = 4321;
    EXPECT_EQ(play_score(p), 4321);
}

}  // namespace
