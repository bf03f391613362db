// Nebulon Drizzle: the drops and their random draws, the catcher's slope and
// motion, the bounce to the five beds, peels, misses and the Rescue-O-Mesh,
// the scoring rule with its saves, wave ends and the game end, the wave
// tables, the pacing of pump and timer, the heads-up values, a long run
// against the game's own counters, and the program driven by the test hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "games.h"
#include "pic.h"
#include "round6.h"
#include "scene.h"
#include "sound.h"
#include "support/game_fixture.h"
#include "support/program_run.h"
#include "support/sound_spy.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace fs = std::filesystem;

namespace {

// The two bytes are joined low byte first, and the cast brings the sign back: C2 FF joins to
// 0xFFC2, which becomes -62. Bounce scripts keep their leftward and upward moves as such negative
// words.
int16_t read16(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

// The seed whose next drop is a Bumblot of picture 5 * r (r = 0 or 1), with
// one faller in `odds` a peel.
unsigned seed_for_bumblot(int r, int odds = 14) {
    // The search repeats the first two draws of a drop in their order: a multiple of `odds` means
    // a peel, so the kind is drawn only when the first draw was not one. The generator is left two
    // draws on, so callers seed again with the result. `odds` has to equal the game's `peel_odds`
    // at the drop, 14 at level 0 and 12 at level 1, or the seed may give a peel.
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        if (std::rand() % odds == 0) continue;
        if ((std::rand() & 1) == r) return seed;
    }
}

// Fixture that gives each test a fresh game, a clock that moves only when the test moves it, and a
// fixed random seed. Its helpers work by writing the game's fields directly, so a test can reach a
// rare state in one or two updates.
class Round6Test : public GameFixture {
public:
    // The clips are opened once for the whole suite. The count goes into a static member because
    // no fixture object exists yet at this point.
    static void SetUpTestSuite() { known_clips = open_sounds(6); }
    static void TearDownTestSuite() { close_sounds(); }

    void SetUp() override {
        GameFixture::SetUp();
        // A skip raised in the base class does not stop this function by itself. Without the
        // return the game would be built although the test is not going to run.
        if (IsSkipped()) return;
        ASSERT_EQ(known_clips, 5) << "the clips 18000..18003 and 6000 must be distinct and readable";
        remake();
    }
    // `game` is still null when SetUp was skipped or failed early; `round6_free` takes null.
    void TearDown() override { round6_free(game); }

    // Replaces the game with a new one, so loops over cases start each case from wave one. On the
    // first call there is no old game and null is freed. Seeding comes after the construction, so
    // the draws of a test do not depend on what building the game may have used, and the closing
    // `played()` discards clips recorded so far.
    void remake() {
        round6_free(game);
        game = round6_new(res_dir());
        ASSERT_NE(game, nullptr);
        std::srand(k_seed);
        played();
    }

    // Timer calls until the scene has run once more (at most three).
    void run_once() {
        // Before the first run `last_run_tick` is no proof of anything, so `has_run` turning true
        // counts as the run. Later the change of the tick does.
        const bool ran_before = game->has_run;
        const int32_t last = game->last_run_tick;
        for (int i = 0; i < 3; ++i) {
            round6_timer(game);
            if (game->has_run && (!ran_before || game->last_run_tick != last)) return;
            // A finished wave or game does not run the scene any more, so further calls would only
            // wait in vain.
            if (game->wave_done || game->game_over) return;
        }
    }
    void run(int times) {
        for (int i = 0; i < times; ++i) run_once();
    }

    // No faller comes by itself from now on.
    void hold_drops() { game->next_drop_tick = game->step_ticks + 1000000; }

    // The first update's drop: a Bumblot of picture 5 * r, held still.
    Sprite* dropped_bumblot(int r) {
        // The seed must be set right before the update, since the update's first two draws decide
        // between peel and Bumblot and then the kind. Drops are held only afterwards; held
        // earlier, this one would not come either. The result is null if no such faller appeared,
        // so callers assert it.
        std::srand(seed_for_bumblot(r));
        round6_timer(game);
        hold_drops();
        Sprite* s = find_group(game->scene, k_round6_bumblot + r);
        if (s) s->vy = 0;
        played();
        return s;
    }

    // The first update's drop made a peel, held still.
    Sprite* dropped_peel() {
        // Sixteen out is the limit that turns the next drop into a peel. The count goes back to 0
        // after the update, which is the true number on an otherwise empty field, as peels are not
        // counted.
        game->bumblots_on_field = 16;  // every drop is a peel now
        round6_timer(game);
        game->bumblots_on_field = 0;
        hold_drops();
        Sprite* s = find_group(game->scene, k_round6_peel);
        if (s) s->vy = 0;
        played();
        return s;
    }

    // A faller put right into the catcher's box, below its slope.
    void on_catcher(Sprite* faller) {
        const Sprite* c = game->catcher;
        // The lower right corner lands exactly on the catcher's lower right corner. At the right
        // edge the slope refuses nothing, so the next run is sure to register the hit.
        place_sprite(faller, c->box_right - faller->pic->width, c->box_bottom - faller->pic->height);
    }

    // The catcher at its own x, standing still (the pointer did not move).
    void place_catcher(int32_t x) { place_sprite(game->catcher, x, game->catcher->y); }

    int busy_slots() const {
        int n = 0;
        // A slot is taken as long as its sprite pointer is set; the comparison adds 1 or 0.
        for (const Round6Bounce& s : game->bounces) n += s.sprite != nullptr;
        return n;
    }

    int pic_h(int i) const { return game->pictures[i]->height; }
    int pic_w(int i) const { return game->pictures[i]->width; }

    TestClock clock{0, 1000000};  // the wall clock stands still until a test moves it
    // Written once by SetUpTestSuite and read by each SetUp. A value other than 5 fails the test
    // before a game is made, since the sound checks could not tell the clips apart.
    static inline int known_clips = 0;
    Round6* game = nullptr;
};

TEST_F(Round6Test, StartsAtWaveOneWithThreeSavesSixteenBumblotsAndThirtySeconds) {
    EXPECT_EQ(game->saves, 3);
    EXPECT_EQ(game->level, 0);
    EXPECT_EQ(game->wave, 0);
    EXPECT_EQ(game->bumblots_left, 16);
    EXPECT_EQ(game->bumblots_on_field, 0);
    // -1 stands for no earlier Bumblot under the present settings. It is so far from the catching
    // range that the spread rule does not touch the first drop.
    EXPECT_EQ(game->last_x, -1);
    EXPECT_EQ(game->peel_odds, 14);
    EXPECT_EQ(game->fall_speed, 8);
    EXPECT_EQ(game->drop_delay, 60);
    EXPECT_EQ(game->spread, 40);
    EXPECT_EQ(game->range, 200);
    EXPECT_EQ(game->clock.left, 30);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    EXPECT_EQ(game->scene->tick_div, 3);
    for (int i = 0; i < k_round6_pictures; ++i) ASSERT_NE(game->pictures[i], nullptr) << i;

    // The catcher in the middle of the bottom, first in the scene.
    const Sprite* c = game->catcher;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(game->scene->head, c);
    EXPECT_EQ(c->x, (512 - pic_w(24)) / 2);
    // The catcher stands on row 326, where the strip of the heads-up line begins.
    EXPECT_EQ(c->y, 326 - pic_h(24));
    EXPECT_EQ(c->pic, game->pictures[24]);
    EXPECT_EQ(c->mask, game->pictures[25]);
    EXPECT_EQ(c->paint_mode, -1);
    EXPECT_EQ(c->group, k_round6_catcher);
    // The catcher carries all three hit bits, while each faller has just one: bit 14 and bit 15
    // for the two Bumblot kinds, bit 13 for the peel. A faller whose hit class has been cleared to
    // 0 can no longer be hit.
    EXPECT_EQ(c->hit_class, k_round6_bit13 | k_round6_bit14 | k_round6_bit15);
    EXPECT_EQ(c->step_every, 1);
    EXPECT_NE(c->hit_test, nullptr);
    EXPECT_NE(c->pre_move, nullptr);
    EXPECT_EQ(c->owner, game);

    // Then the clouds at (0, 0) and the five beds, painted without masks.
    const Sprite* s = c->next;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pic, game->pictures[22]);
    EXPECT_EQ(s->x, 0);
    EXPECT_EQ(s->y, 0);
    EXPECT_EQ(s->paint_mode, 0);
    // The beds lie 72 rows apart, the same 72 that a bounce climbs for each band further right.
    // The lowest, at 285, is no bounce target: a catch at the far left goes to the bed at 213.
    const int32_t bed_y[] = {-3, 69, 141, 213, 285};
    for (int32_t y : bed_y) {
        s = s->next;
        ASSERT_NE(s, nullptr) << y;
        EXPECT_EQ(s->pic, game->pictures[23]) << y;
        EXPECT_EQ(s->x, 10) << y;
        EXPECT_EQ(s->y, y) << y;
        EXPECT_EQ(s->paint_mode, 0) << y;
    }
    EXPECT_EQ(s->next, nullptr);

    // The starting values differ from the expected ones, so an output that is not written shows up
    // as a failure. The wave is counted from 0 inside and from 1 here.
    int wave = 0, score = -1, time = 0;
    round6_wave_info(game, &wave, &score, &time);
    EXPECT_EQ(wave, 1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(time, 30);
}

TEST_F(Round6Test, TheLastBounceFramesAndTheirMasksLoseTheirLastRow) {
    // A second, untouched copy of the bank serves as the measure, because the game's own pictures
    // have already been trimmed.
    Picture* bank[k_round6_pictures] = {};
    ASSERT_EQ(pic_load_bank(res_dir(), "18000.pic", 0, k_round6_pictures, bank, false),
              k_round6_pictures);
    for (int i = 0; i < k_round6_pictures; ++i) {
        // Pictures 4 and 9 end the two sets of five bounce frames, and 14 and 19 are their masks.
        // Frame and mask must shrink together or their sizes would no longer match.
        const bool trimmed = i == 4 || i == 9 || i == 14 || i == 19;
        EXPECT_EQ(pic_h(i), bank[i]->height - (trimmed ? 1 : 0)) << i;
        EXPECT_EQ(pic_w(i), bank[i]->width) << i;
    }
    pic_free_all(bank, k_round6_pictures);
}

TEST_F(Round6Test, TheFirstDropIsABumblotAnywhereInTheCatchingRange) {
    for (int r : {0, 1}) {
        remake();
        const unsigned seed = seed_for_bumblot(r);
        // The expected x is worked out by playing the same draws ahead of the game: odds, kind,
        // then position. The seed is then set again so the game meets the same sequence.
        std::srand(seed);
        std::rand();
        std::rand();
        const int32_t w = pic_w(5 * r);
        // 445 is 512 - 67, so the faller's left edge runs from 67, clear of the beds, to 511 - w,
        // which keeps its right edge inside the field.
        const int32_t x = 67 + std::rand() % (445 - w);  // far from -1: no spread draw
        // The fourth draw acts as a marker. If the update drew more or fewer than three numbers,
        // the next draw after it would not equal this one.
        const int after = std::rand();
        std::srand(seed);
        round6_timer(game);
        EXPECT_EQ(std::rand(), after) << "odds, kind and x: three draws";
        Sprite* s = find_group(game->scene, k_round6_bumblot + r);
        ASSERT_NE(s, nullptr) << r;
        EXPECT_EQ(s->x, x) << r;
        EXPECT_EQ(s->y, -pic_h(5 * r)) << r << ": a fresh faller waits a step";
        EXPECT_EQ(s->pic, game->pictures[5 * r]) << r;
        EXPECT_EQ(s->mask, game->pictures[5 * r + 10]) << r;
        EXPECT_EQ(s->paint_mode, -1) << r;
        EXPECT_EQ(s->hit_class, r ? k_round6_bit15 : k_round6_bit14) << r;
        EXPECT_EQ(s->vy, 8) << r;
        EXPECT_EQ(s->owner, game) << r;
        EXPECT_EQ(game->last_x, x) << r;
        EXPECT_EQ(game->bumblots_left, 15) << r;
        EXPECT_EQ(game->bumblots_on_field, 1) << r;
        // The delay counts from the tick of the drop, and the first update is tick 1.
        EXPECT_EQ(game->next_drop_tick, 1 + 60) << r;
        // Fallers go in just before the first bed.
        EXPECT_EQ(s->prev, game->catcher->next) << r;
        EXPECT_EQ(s->next->pic, game->pictures[23]) << r;
        // The scene ran on tick 1 and runs again on tick 4, so three more calls bring exactly one
        // step of 8 rows.
        round6_timer(game);
        round6_timer(game);
        round6_timer(game);
        EXPECT_EQ(s->y, -pic_h(5 * r) + 8) << r;
    }
}

TEST_F(Round6Test, LaterBumblotsKeepWithinTheRangeAndOutsideTheSpreadOfTheLast) {
    struct Case {
        const char* what;
        int32_t last_x, spread, range;
    };
    const int32_t w = pic_w(0);
    const Case cases[] = {
        {"in the middle", 250, 40, 200},
        {"near the left end", 80, 50, 100},
        {"near the right end", 512 - w - 5, 60, 500},
        {"a spread wider than the range", 250, 90, 60},
    };
    for (const Case& c : cases) {
        remake();
        game->last_x = c.last_x;
        game->spread = c.spread;
        game->range = c.range;
        // The window is the range around the last x, cut to the field. For the last x 80 and range
        // 100 the low end is 67 rather than -20, and the high end, not itself reachable, is at
        // most 180; with spread 50 only an x of 130 or more is accepted.
        const int32_t lo = std::max(67, c.last_x - c.range);
        const int32_t hi = std::min(512 - w, c.last_x + c.range);
        const unsigned seed = seed_for_bumblot(0);
        // The draws the rule makes: odds, kind, then x until it is far
        // enough, 64 at most.
        std::srand(seed);
        std::rand();
        std::rand();
        int32_t x = 0;
        // The loop keeps the last draw when all 64 fail. That is the fourth case: with range 60 no
        // x can be 90 away from 250, so the limit is what ends the drawing.
        for (int draws = 0; draws < 64; ++draws) {
            x = lo + std::rand() % (hi - lo);
            if (std::abs(x - c.last_x) >= c.spread) break;
        }
        // Marks the position in the random sequence, so the comparison after the update proves the
        // game tried exactly as many positions as this loop.
        const int after = std::rand();
        std::srand(seed);
        round6_timer(game);
        const Sprite* s = find_group(game->scene, k_round6_bumblot);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->x, x) << c.what;
        EXPECT_GE(s->x, lo) << c.what;
        EXPECT_LT(s->x, hi) << c.what;
        EXPECT_EQ(std::rand(), after) << c.what;
        // Only a spread smaller than the range can be honoured here; in the case with spread 90
        // and range 60 the accepted x breaks it by design.
        if (c.spread < c.range) {
            EXPECT_GE(std::abs(s->x - c.last_x), c.spread) << c.what;
        }
    }
}

TEST_F(Round6Test, TheSixtyFourthDrawIsTakenWhateverItIs) {
    // A spread no x can keep: 64 draws for x, after the odds and the kind.
    game->last_x = 250;
    // No two positions in a field 512 wide are 1000 apart, so every try fails the distance rule.
    game->spread = 1000;
    const unsigned seed = seed_for_bumblot(0);
    std::srand(seed);
    int x = 0;
    // After 66 draws x holds the last one: two for odds and kind, then the 64th position.
    for (int i = 0; i < 2 + 64; ++i) x = std::rand();
    const int after = std::rand();
    std::srand(seed);
    round6_timer(game);
    EXPECT_EQ(std::rand(), after);
    const Sprite* s = find_group(game->scene, k_round6_bumblot);
    ASSERT_NE(s, nullptr);
    // From max(67, 250 - 200) up to min(512 - w, 250 + 200).
    EXPECT_EQ(s->x, 67 + x % (450 - 67));
}

TEST_F(Round6Test, ARangeWithNoRoomGivesItsLowEnd) {
    // The last x at the right end and no range: one value, the low end.
    game->last_x = 480;
    game->range = 0;
    game->spread = 0;
    std::srand(seed_for_bumblot(0));
    round6_timer(game);
    const Sprite* s = find_group(game->scene, k_round6_bumblot);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, 480);
}

TEST_F(Round6Test, OneFallerInPeelOddsIsAPeelAndItLeavesTheCountsAlone) {
    unsigned seed = 1;
    for (;; ++seed) {
        std::srand(seed);
        // Any multiple of 14 as the first draw means a peel at level 0.
        if (std::rand() % 14 == 0) break;
    }
    std::srand(seed);
    // The odds draw is followed straight by the position: a peel has no kind to draw.
    std::rand();
    const int32_t x = 67 + std::rand() % (445 - pic_w(20));
    std::srand(seed);
    round6_timer(game);
    const Sprite* s = find_group(game->scene, k_round6_peel);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(count_group(game->scene, k_round6_bumblot) + count_group(game->scene, k_round6_bumblot_alt), 0);
    EXPECT_EQ(s->x, x);
    EXPECT_EQ(s->y, -pic_h(20));
    EXPECT_EQ(s->pic, game->pictures[20]);
    EXPECT_EQ(s->mask, game->pictures[21]);
    EXPECT_EQ(s->paint_mode, -1);
    EXPECT_EQ(s->hit_class, k_round6_bit13);
    // Peels have a speed of their own, 10 here, while `fall_speed` for the Bumblots is 8 at this
    // level.
    EXPECT_EQ(s->vy, 10);
    EXPECT_EQ(game->bumblots_left, 16);
    EXPECT_EQ(game->bumblots_on_field, 0);
    // A peel leaves no trace in the spread rule, so the next Bumblot is placed as if the peel had
    // not come. The drop timer does move on, as the next check shows.
    EXPECT_EQ(game->last_x, -1);
    EXPECT_EQ(game->next_drop_tick, 61);
}

TEST_F(Round6Test, WithSixteenBumblotsOutEveryDropIsAPeelWithoutTheOddsDraw) {
    game->bumblots_on_field = 16;
    std::srand(k_seed);
    // With sixteen out the peel is certain, so the first draw is already its position.
    const int32_t x = 67 + std::rand() % (445 - pic_w(20));
    const int after = std::rand();
    std::srand(k_seed);
    round6_timer(game);
    EXPECT_EQ(std::rand(), after) << "only the peel's x is drawn";
    const Sprite* s = find_group(game->scene, k_round6_peel);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, x);
    EXPECT_EQ(game->bumblots_left, 16);

    // Fifteen out: Bumblots may come again.
    game->bumblots_on_field = 15;
    std::srand(seed_for_bumblot(1));
    // A tick of 0 has long passed, so the drop is due at once.
    game->next_drop_tick = 0;
    run_once();
    EXPECT_EQ(count_group(game->scene, k_round6_bumblot_alt), 1);
}

TEST_F(Round6Test, FallersComeEveryDropDelayWhileBumblotsAreLeft) {
    // Level 0: a drop every 60 ticks, the scene every 3.
    game->saves = 100;  // misses go on without ending the game
    int drops = 0;
    int32_t last_drop = 0;
    for (int i = 0; i < 400; ++i) {
        // A changed `next_drop_tick` is the sign of a drop. That catches Bumblots and peels alike
        // without looking at the scene.
        const int32_t before = game->next_drop_tick;
        round6_timer(game);
        if (game->next_drop_tick != before) {
            if (drops > 0) {
                EXPECT_GE(game->step_ticks - last_drop, 60) << i;
                // Two ticks of slack allow for a drop that falls due between two runs of the
                // scene.
                EXPECT_LE(game->step_ticks - last_drop, 62) << i;
            }
            last_drop = game->step_ticks;
            ++drops;
        }
    }
    // The drops come at ticks 1, 61, 121 and so on up to 361; the eighth would be at 421, beyond
    // the 400 calls.
    EXPECT_EQ(drops, 7);
    // With none left to drop, nothing comes, peels neither.
    game->bumblots_left = 0;
    const int before = count_group(game->scene, k_round6_peel);
    game->next_drop_tick = 0;
    run(3);
    EXPECT_EQ(count_group(game->scene, k_round6_peel), before);
    // The overdue tick stays as it was, so the drop was not merely made and lost: it was not
    // attempted.
    EXPECT_EQ(game->next_drop_tick, 0);
}

TEST_F(Round6Test, TheCatcherRefusesOnlyAFallerWhoseCornerIsAboveItsSlope) {
    // The catcher's box (L, T, R, B); a faller's lower right corner (a, c).
    Sprite* c = game->catcher;
    place_catcher(200);
    const int32_t L = c->box_left, T = c->box_top, R = c->box_right;
    Sprite* f = dropped_bumblot(0);
    ASSERT_NE(f, nullptr);
    const int32_t fw = f->pic->width, fh = f->pic->height;
    struct Case {
        const char* what;
        int32_t a, c;
        int32_t caught;
    };
    // A corner inside the box is refused while its depth below the top is less than its distance
    // from the right end: 9 against 10 is refused, 10 against 10 is caught. Corners on the top,
    // left or right edge, or past the right one, are outside this rule and are accepted, because
    // the test only narrows a box overlap.
    const Case cases[] = {
        {"corner just above the slope", R - 10, T + 9, 0},
        {"corner on the slope", R - 10, T + 10, 1},
        {"corner below the slope", R - 10, T + 30, 1},
        {"corner at the top edge", R - 10, T, 1},
        {"corner at the right edge", R, T + 1, 1},
        {"corner past the right edge", R + 5, T + 1, 1},
        {"corner at the left edge", L, T + 1, 1},
        {"corner just inside the left edge", L + 1, T + 1, 0},
        {"far left, corner near the bottom", L + 1, T + (R - L) - 2, 0},
    };
    for (const Case& k : cases) {
        // Sprites are placed by their upper left corner, so the faller's size is taken off the
        // corner under test.
        place_sprite(f, k.a - fw, k.c - fh);
        EXPECT_EQ(c->hit_test(c, f, 1), k.caught) << k.what;
        // The last argument tells which side of the pair is asked; asked as the second, the
        // catcher reports nothing even where it would catch.
        EXPECT_EQ(c->hit_test(c, f, 0), 0) << k.what << ": only as the first of the pair";
    }
}

TEST_F(Round6Test, AFallingBumblotIsCaughtOnceItsCornerReachesTheSlope) {
    place_catcher(200);
    Sprite* f = dropped_bumblot(0);
    ASSERT_NE(f, nullptr);
    const Sprite* c = game->catcher;
    // Its corner 20 in from the right end and 4 rows above the slope there.
    const int32_t a = c->box_right - 20;
    // The slope is 20 rows down at this column and the corner starts at 16. At 3 rows a run it
    // stands at 19 after the first, still refused, and at 22 after the second, caught.
    place_sprite(f, a - f->pic->width, c->box_top + 20 - 4 - f->pic->height);
    f->vy = 3;
    run_once();
    EXPECT_NE(f->hit_class, 0u) << "still above the slope";
    EXPECT_EQ(game->score, 0);
    run_once();
    EXPECT_EQ(f->hit_class, 0u) << "the corner has passed the slope";
    EXPECT_EQ(game->score, 20);
    EXPECT_EQ(played(), std::vector<int>{18000});
}

TEST_F(Round6Test, ACaughtBumblotBouncesToTheBedOfItsBand) {
    // The catch x picks the bed: (x - 67) / 111 counts beds up from y 213.
    struct Case {
        int r;
        int32_t x;
        int32_t q;
    };
    // The x values sit on both sides of each border: 177 gives 110 / 111 = 0 and 178 gives 1, 288
    // gives 221 / 111 = 1 and 289 gives 2, 399 gives 2 and 400 gives 3.
    const Case cases[] = {
        {0, 67, 0},  {0, 177, 0}, {0, 178, 1}, {0, 288, 1}, {0, 289, 2},
        {0, 399, 2}, {0, 400, 3}, {0, 480, 3}, {1, 67, 0},  {1, 178, 1},
        {1, 289, 2}, {1, 400, 3}, {1, 470, 3},
    };
    for (const Case& k : cases) {
        remake();
        // Only the number is changed, so the catch is worth 20 + 2 x 2 while speeds and drops stay
        // those of level 0.
        game->level = 2;
        Sprite* f = dropped_bumblot(k.r);
        ASSERT_NE(f, nullptr);
        // The catcher goes 10 left of the faller so that they overlap, held within the span the
        // catcher can really reach. With the lower edges level, the faller's corner is deep enough
        // for the slope.
        place_catcher(std::clamp(k.x - 10, 67, 512 - pic_w(24)));
        const int32_t y = game->catcher->box_bottom - f->pic->height;
        place_sprite(f, k.x, y);
        const int first = 5 * k.r;
        run_once();
        ASSERT_EQ(f->hit_class, 0u) << k.x;
        EXPECT_EQ(game->score, 24) << k.x << ": 20 + 2 x level";
        EXPECT_EQ(played(), std::vector<int>{18000}) << k.x;
        // Frames and masks point into the game's own picture table, so the pictures must outlive
        // the bouncing sprite.
        EXPECT_EQ(f->frames, &game->pictures[first]) << k.x;
        EXPECT_EQ(f->masks, &game->pictures[first + 10]) << k.x;
        EXPECT_EQ(f->frame_count, 10) << k.x;
        EXPECT_EQ(f->frame, 0) << k.x;
        ASSERT_NE(f->script, nullptr) << k.x;
        // The sprite reads its script from the buffer inside the slot. The slot therefore has to
        // stay taken until the bounce has ended, or another catch could write over a script still
        // being run.
        EXPECT_EQ(f->script->code, game->bounces[0].script) << k.x;
        EXPECT_EQ(game->bounces[0].sprite, f) << k.x;

        // Four glides of n steps each lead to the bed. n counts whole stretches of 64 in the way
        // left to x 36, after the 14 or 25 columns that are jumped: from 178 it is 128 >> 6 = 2,
        // so 8 runs; from 67 it is 0.
        const int32_t n = (k.x - (k.r ? 61 : 50)) >> 6;
        // The row above the target bed is 227 or 235 by kind, less 72 for each band.
        const int32_t above_bed = (k.r ? 235 : 227) - 72 * k.q;
        bool above = n == 0;  // with no glide steps it jumps at once
        int32_t steps = 0;
        while (steps < 4 * n) {
            run_once();
            ++steps;
        }
        if (n > 0) {
            EXPECT_EQ(f->x, 36) << k.x;
            EXPECT_EQ(f->y, above_bed) << k.x;
            // Three of the four frame changes have happened by now; the fourth, to the sleeping
            // picture, comes with the landing.
            EXPECT_EQ(f->pic, game->pictures[first + 3]) << k.x;
            above = true;
        }
        EXPECT_TRUE(above);
        // The hop into the bed takes four runs and moves 20 left and 24 down, from x 36 to 16.
        run(4);
        EXPECT_EQ(f->x, 16) << k.x << ": into the bed";
        EXPECT_EQ(f->y, above_bed + 24) << k.x;
        EXPECT_TRUE(played().empty()) << k.x;
        run_once();
        EXPECT_EQ(f->pic, game->pictures[first + 4]) << k.x << ": asleep";
        EXPECT_EQ(f->mask, game->pictures[first + 14]) << k.x;
        EXPECT_EQ(played(), std::vector<int>{18001}) << k.x;
        // The wait lasts four runs, one of which has just gone by, and the slide then takes twelve
        // runs of 5 columns each: 16 - 60 = -44.
        run(3 + 12);
        EXPECT_EQ(f->x, -44) << k.x << ": slid off the left edge";
        EXPECT_TRUE(f->visible) << k.x;
        EXPECT_EQ(game->bumblots_on_field, 1) << k.x;
        // The end of the script takes one more run. Only then do the sprite, its slot and its
        // place in the field count go, so a Bumblot in bed still holds up the end of the wave.
        run_once();
        EXPECT_EQ(count_group(game->scene, k_round6_bumblot + k.r), 0) << k.x;
        EXPECT_EQ(game->bumblots_on_field, 0) << k.x;
        EXPECT_EQ(busy_slots(), 0) << k.x;
        EXPECT_EQ(game->saves, 3) << k.x;
    }
}

TEST_F(Round6Test, TheBounceScriptIsFilledInFromTheCatch) {
    // Kind 2 caught at (300, 240): q = 2, g = 250, h = 240 + 144 - 227 = 157.
    Sprite* f = dropped_bumblot(0);
    ASSERT_NE(f, nullptr);
    // Its right edge at the catcher's: caught wherever they overlap.
    place_sprite(f, 300, 240);
    // Sharing the right edge puts the corner where the slope refuses nothing, and the top 10 rows
    // above the faller's lower edge makes the boxes overlap.
    place_sprite(game->catcher, f->box_right - pic_w(24), f->box_bottom - 10);
    run_once();
    ASSERT_EQ(game->bounces[0].sprite, f);
    const uint8_t* code = game->bounces[0].script;
    struct Record {
        int at;
        uint8_t op;
        int16_t steps, dx, dy;
    };
    // The moves must add up to the whole way. Across, 62 + 14 + 62 + 63 + 63 = 264 leads from 300
    // to 36; up, 78 + 39 + 20 + 20 = 157 leads from 240 to 83, the row above the bed of band 2.
    // The uneven parts carry the remainders, so halving loses no column or row. The last two
    // records are the hop into the bed and the slide out.
    const Record glides[] = {
        {2, OP_MOVE_BY, 3, -62, -78},  {12, OP_MOVE_BY, 0, -14, 0},
        {20, OP_MOVE_BY, 3, -62, -39}, {30, OP_MOVE_BY, 3, -63, -20},
        {40, OP_MOVE_BY, 3, -63, -20}, {48, OP_MOVE_BY, 4, -20, 24},
        {66, OP_MOVE_BY, 12, -60, 0},
    };
    for (const Record& r : glides) {
        EXPECT_EQ(code[r.at], r.op) << r.at;
        EXPECT_EQ(code[r.at + 1], 8) << r.at;
        EXPECT_EQ(read16(code + r.at + 2), r.steps) << r.at;
        EXPECT_EQ(read16(code + r.at + 4), r.dx) << r.at;
        EXPECT_EQ(read16(code + r.at + 6), r.dy) << r.at;
    }
    // The offsets sit right after a glide's 8 bytes: the glide at 2 ends at 10, the one at 20 ends
    // at 28. Changing the length of any step would shift all those behind it.
    const int frame_next[] = {10, 28, 38, 56};
    for (int at : frame_next) EXPECT_EQ(code[at], OP_FRAME_NEXT) << at;
    EXPECT_EQ(code[0], OP_NOP);
    EXPECT_EQ(code[58], OP_SOUND);
    EXPECT_EQ(read16(code + 60), 18001);
    EXPECT_EQ(code[62], OP_WAIT);
    EXPECT_EQ(read16(code + 64), 4);
    EXPECT_EQ(code[74], OP_HIDE);
    EXPECT_EQ(code[76], OP_HOOK);
    EXPECT_EQ(read16(code + 78), -3);
    EXPECT_EQ(code[80], OP_END);

    // Kind 3 caught at (200, 250): q = 1, g = 139, h = 250 + 72 - 235 = 87:
    // the hop is 25 and odd halves round down.
    remake();
    f = dropped_bumblot(1);
    ASSERT_NE(f, nullptr);
    place_sprite(f, 200, 250);
    place_sprite(game->catcher, f->box_right - pic_w(24), f->box_bottom - 10);
    run_once();
    ASSERT_EQ(game->bounces[0].sprite, f);
    code = game->bounces[0].script;
    // The same sums for the other kind: 34 + 25 + 35 + 35 + 35 = 164 leads from 200 to 36, and 43
    // + 22 + 11 + 11 = 87 leads from 250 to 163, which is 235 - 72. The steps are 139 >> 6 = 2.
    const Record alt[] = {
        {2, OP_MOVE_BY, 2, -34, -43},  {12, OP_MOVE_BY, 0, -25, 0},
        {20, OP_MOVE_BY, 2, -35, -22}, {30, OP_MOVE_BY, 2, -35, -11},
        {40, OP_MOVE_BY, 2, -35, -11},
    };
    for (const Record& r : alt) {
        EXPECT_EQ(read16(code + r.at + 2), r.steps) << r.at;
        EXPECT_EQ(read16(code + r.at + 4), r.dx) << r.at;
        EXPECT_EQ(read16(code + r.at + 6), r.dy) << r.at;
    }
}

TEST_F(Round6Test, WithEverySlotBusyACaughtBumblotScoresButFallsOnAndIsMissed) {
    Sprite* f = dropped_bumblot(0);
    ASSERT_NE(f, nullptr);
    Sprite dummy;
    // Any sprite pointer marks a slot as taken. This dummy is not in the scene, so nothing runs or
    // frees the slots during the test.
    for (Round6Bounce& s : game->bounces) s.sprite = &dummy;
    f->vy = 8;
    on_catcher(f);
    run_once();
    // The hit class is cleared although no bounce could start, so the same faller cannot score
    // again while it sinks through the catcher.
    EXPECT_EQ(f->hit_class, 0u);
    EXPECT_EQ(game->score, 20);
    EXPECT_EQ(f->script, nullptr);
    const int32_t y = f->y;
    run_once();
    EXPECT_EQ(f->y, y + 8) << "it falls on";
    played();
    for (int i = 0; i < 20 && game->bumblots_on_field > 0; ++i) run_once();
    EXPECT_EQ(game->bumblots_on_field, 0);
    EXPECT_EQ(game->saves, 2) << "it was missed";
    EXPECT_EQ(played(), std::vector<int>{6000});
    // The dummy is a local and dies with this function, while the game is freed later in TearDown.
    // The slots must not keep pointing at it until then.
    for (Round6Bounce& s : game->bounces) s.sprite = nullptr;
}

TEST_F(Round6Test, APeelHitCostsPointsButNeverASave) {
    struct Case {
        int level;
        int score, score_after;
    };
    // A hit costs 15 plus 2 for each level: 100 - 15 = 85 at level 0 and 100 - 21 = 79 at level 3.
    // A score of 10 stops at 0 instead of turning negative.
    const Case cases[] = {{0, 100, 85}, {3, 100, 79}, {0, 10, 0}};
    for (const Case& k : cases) {
        remake();
        game->level = k.level;
        game->score = k.score;
        Sprite* p = dropped_peel();
        ASSERT_NE(p, nullptr);
        on_catcher(p);
        p->vy = 10;
        // The peel's sound may cut off a clip that is still sounding.
        sound_play(18000, 1);
        played();
        sound_spy_hold(1);
        run_once();
        sound_spy_hold(0);
        EXPECT_EQ(game->score, k.score_after) << k.level;
        EXPECT_EQ(played(), std::vector<int>{18002}) << k.level;
        EXPECT_FALSE(p->visible) << k.level;
        // The peel is only hidden at the hit. It stays in the scene until it passes the bottom,
        // which is why the loop below has to wait for it.
        EXPECT_FALSE(p->dead) << k.level << ": it falls on unseen";
        // It is hit once and leaves at the bottom without a miss.
        for (int i = 0; i < 10 && count_group(game->scene, k_round6_peel) > 0; ++i) run_once();
        EXPECT_EQ(count_group(game->scene, k_round6_peel), 0) << k.level;
        EXPECT_EQ(game->score, k.score_after) << k.level;
        EXPECT_EQ(game->saves, 3) << k.level;
        EXPECT_EQ(game->missed, 0) << k.level;
        EXPECT_TRUE(played().empty()) << k.level;
    }
}

TEST_F(Round6Test, APeelThatMissesTheCatcherSimplyFallsOut) {
    Sprite* p = dropped_peel();
    ASSERT_NE(p, nullptr);
    // With the catcher at its leftmost place, x 400 is out of its reach. Falling 10 rows a run
    // from 310, the peel is gone within three runs.
    place_catcher(67);
    place_sprite(p, 400, 310);
    p->vy = 10;
    run(3);
    EXPECT_EQ(count_group(game->scene, k_round6_peel), 0);
    EXPECT_EQ(game->saves, 3);
    EXPECT_EQ(game->score, 0);
    EXPECT_TRUE(played().empty());
}

TEST_F(Round6Test, AMissCostsASaveAndEasesTheLevelOrEndsTheGame) {
    struct Case {
        const char* what;
        int saves, level, left;
        int misses;  // Bumblots reaching the bottom in the same run
        int saves_after, level_after, left_after, over;
        int32_t fall_speed_after;
        std::vector<int> sounds;
    };
    // Levels are set by hand here, so the settings are level 0's until a
    // miss brings in those of the level below.
    const Case cases[] = {
        {"level 0: only a save", 3, 0, 10, 1, 2, 0, 10, 0, 8, {6000}},
        {"level 3: one level down, half to come", 2, 3, 10, 1, 1, 2, (10 + 16) / 2, 0, 13, {6000}},
        {"level 5: the count halves, rounding down", 1, 5, 7, 1, 0, 4, (7 + 18) / 2, 0, 20, {6000}},
        {"two at once count once", 3, 4, 6, 2, 2, 3, (6 + 16) / 2, 0, 16, {6000}},
        {"no save left: the game is over", 0, 2, 10, 1, 0, 2, 10, 1, 8, {}},
    };
    for (const Case& k : cases) {
        remake();
        game->level = k.level;
        std::vector<Sprite*> fallers;
        for (int i = 0; i < k.misses; ++i) {
            // The settings are still those of level 0 whatever `level` says, so the default odds
            // of 14 fit the seed. Taking the kinds in turn lets the double miss cover both.
            std::srand(seed_for_bumblot(i & 1));
            game->next_drop_tick = 0;
            run_once();
        }
        hold_drops();
        // The fallers are gathered afresh from the scene, so the count also proves that each
        // update above gave a Bumblot and not a peel.
        for (Sprite* s = game->scene->head; s; s = s->next)
            if (s->group == k_round6_bumblot || s->group == k_round6_bumblot_alt) fallers.push_back(s);
        ASSERT_EQ(static_cast<int>(fallers.size()), k.misses) << k.what;
        place_catcher(67);
        for (Sprite* s : fallers) {
            // From row 320 a step of 8 takes them out at the bottom in the next run, all in the
            // same one, which the double miss depends on.
            place_sprite(s, 400, 320);
            s->vy = 8;
        }
        game->saves = k.saves;
        game->bumblots_left = k.left;
        sound_play(18001, 1);
        played();
        // With a clip held as sounding, the miss sound is recorded only if it may cut that clip
        // off. At the end of the game no miss sound is expected.
        sound_spy_hold(1);
        run_once();
        sound_spy_hold(0);
        EXPECT_EQ(game->bumblots_on_field, 0) << k.what;
        EXPECT_EQ(game->saves, k.saves_after) << k.what;
        EXPECT_EQ(game->level, k.level_after) << k.what;
        EXPECT_EQ(game->bumblots_left, k.left_after) << k.what;
        EXPECT_EQ(game->game_over, k.over) << k.what;
        // `missed` is a flag for the run: it is set by a miss and handled afterwards, so two
        // misses together still cost one save.
        EXPECT_EQ(game->missed, k.over) << k.what << ": cleared unless it ended the game";
        EXPECT_EQ(played(), k.sounds) << k.what;
        EXPECT_EQ(game->fall_speed, k.fall_speed_after) << k.what;
        // Both sides are compared as truth values: the last x is forgotten exactly in the cases
        // where the level went down.
        EXPECT_EQ(game->last_x == -1, k.level_after != k.level) << k.what << ": a new setting starts afresh";
    }
}

TEST_F(Round6Test, AfterTheGameEndsNothingMovesAndThePointerIsIgnored) {
    // Both ways of driving the game must report the end by returning 1 and leave the scene alone.
    // `has_run` staying 0 shows that no run took place.
    game->game_over = 1;
    const int32_t x = game->pointer_x;
    round6_set_cursor(game, x + 50);
    EXPECT_EQ(game->pointer_x, x);
    EXPECT_EQ(round6_timer(game), 1);
    EXPECT_EQ(round6_pump(game), 1);
    EXPECT_EQ(game->has_run, 0);
    EXPECT_EQ(count_group(game->scene, k_round6_bumblot) + count_group(game->scene, k_round6_peel), 0);
}

TEST_F(Round6Test, EveryFiveThousandPointsEarnASave) {
    struct Case {
        const char* what;
        int score;
        int points;
        bool by_catch;
        int saves_after;
        int score_after;
    };
    // A save is earned when score / 5000 grows. From 4990 to 5010 it goes from 0 to 1; from 4000
    // to 11000 it goes from 0 to 2 and still earns one; from 5005 down to 4990 it falls and earns
    // nothing.
    const Case cases[] = {
        {"a catch passing 5000", 4990, 20, true, 4, 5010},
        {"a catch passing 10000", 9985, 20, true, 4, 10005},
        {"a catch reaching 4999 only", 4979, 20, true, 3, 4999},
        {"a catch reaching 5000 exactly", 4980, 20, true, 4, 5000},
        {"the bonus passing 5000", 4900, 200, false, 4, 5100},
        {"the bonus passing 10000", 9990, 10, false, 4, 10000},
        {"a bonus passing two multiples earns one", 4000, 7000, false, 4, 11000},
        {"a bonus within the same thousands", 5001, 3998, false, 3, 8999},
        {"points taken off never earn", 5005, -15, false, 3, 4990},
    };
    for (const Case& k : cases) {
        remake();
        game->score = k.score;
        // `points` is not passed on here: a catch at level 0 brings its own 20, and the table
        // repeats that number for the reader.
        if (k.by_catch) {
            Sprite* f = dropped_bumblot(0);
            ASSERT_NE(f, nullptr) << k.what;
            on_catcher(f);
            // The save's sound may cut off the catch's.
            sound_spy_hold(1);
            run_once();
            sound_spy_hold(0);
        } else {
            sound_play(18001, 1);
            played();
            sound_spy_hold(1);
            round6_add_score(game, k.points);
            sound_spy_hold(0);
        }
        EXPECT_EQ(game->saves, k.saves_after) << k.what;
        EXPECT_EQ(game->score, k.score_after) << k.what;
        const std::vector<int> sounds = played();
        // A catch can leave its own clip in the list as well, so the save's clip is searched for
        // instead of comparing the whole list.
        const bool saved = std::find(sounds.begin(), sounds.end(), 18003) != sounds.end();
        EXPECT_EQ(saved, k.saves_after == 4) << k.what;
    }
    // Never below 0, nor past what an int holds.
    remake();
    round6_add_score(game, 10);
    // Taking 50 from 10 stops at 0, so the next addition starts from there and reaches INT_MAX
    // exactly. Adding INT_MAX once more would overflow a signed int, which is undefined, so the
    // sum must be limited before it is formed.
    round6_add_score(game, -50);
    EXPECT_EQ(game->score, 0);
    round6_add_score(game, INT_MAX);
    round6_add_score(game, INT_MAX);
    EXPECT_EQ(game->score, INT_MAX);
}

TEST_F(Round6Test, AWaveEndsWhenEveryBumblotHasFallenAndIsGone) {
    Sprite* f = dropped_bumblot(0);
    ASSERT_NE(f, nullptr);
    Sprite* p = nullptr;
    // The count is raised to 16 just to force a peel and then put back to 1, the one Bumblot
    // really on the field. Left wrong, the count would not reach 0 and the wave could not end.
    game->bumblots_on_field = 16;
    game->next_drop_tick = 0;
    run_once();  // a peel
    game->bumblots_on_field = 1;
    p = find_group(game->scene, k_round6_peel);
    ASSERT_NE(p, nullptr);
    p->vy = 0;
    hold_drops();
    game->bumblots_left = 0;
    run_once();
    EXPECT_EQ(round6_holding(game), 0) << "a Bumblot is still falling";
    place_catcher(67);
    // The miss happens at level 0, where it costs a save but adds no Bumblots. At a higher level
    // the halving rule would raise `bumblots_left` again and the wave would go on.
    place_sprite(f, 400, 320);
    f->vy = 8;
    run_once();
    EXPECT_EQ(game->bumblots_on_field, 0);
    EXPECT_EQ(round6_holding(game), 0) << "noticed on the next update";
    // The end is stamped with the tick of the update that notices it, one later than the run in
    // which the Bumblot left.
    const int32_t t = game->step_ticks + 1;
    round6_timer(game);
    EXPECT_EQ(round6_holding(game), 1) << "the peel does not count";
    EXPECT_EQ(game->wave_end_tick, t);

    // The wave is done: the scene stands still and the clock is not charged.
    const int32_t y = p->y;
    p->vy = 5;
    const int left = game->clock.left;
    // Five seconds pass while the wave is held. They must not shrink the time left, from which the
    // caller may still work out a bonus.
    TestClock::wall += 5;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(round6_timer(game), 0);
    EXPECT_EQ(p->y, y);
    EXPECT_EQ(game->clock.left, left);
}

TEST_F(Round6Test, TheNextWaveStartsOneLevelUpWithItsFirstDropAtOnce) {
    struct Case {
        const char* what;
        int32_t tick;            // given to finish_wave
        int32_t next_drop_tick;  // before it
        bool drops;
        int32_t drop_tick;       // the tick the drop is timed from
    };
    // The given tick decides whether a drop is due and is what the next is timed from: 500 + 56 =
    // 556. Tick 0 stands for the stored wave end tick, so there it is 450 + 56 = 506.
    const Case cases[] = {
        {"a tick past the next drop", 500, 400, true, 500},
        {"a tick before the next drop", 300, 400, false, 0},
        {"tick 0: the wave end tick", 0, 400, true, 450},
    };
    for (const Case& k : cases) {
        remake();
        game->wave_done = 1;
        game->wave_end_tick = 450;
        game->bumblots_left = 3;
        game->bumblots_on_field = 0;
        game->next_drop_tick = k.next_drop_tick;
        // Pointer position and mark are set apart as if the pointer had moved during the break.
        // Without bringing the mark up, the first run would turn the gap of 233 into a catcher
        // move.
        game->pointer_x = 333;
        game->pointer_mark = 100;
        game->last_x = 200;
        TestClock::wall += 9;
        // The odds are 12 because the settings of level 1 are already in force when the first drop
        // is drawn.
        std::srand(seed_for_bumblot(0, 12));
        round6_finish_wave(game, k.tick);
        EXPECT_EQ(round6_holding(game), 0) << k.what;
        EXPECT_EQ(game->wave, 1) << k.what;
        EXPECT_EQ(game->level, 1) << k.what;
        EXPECT_EQ(game->clock.left, 30) << k.what;
        EXPECT_EQ(game->clock.mark, TestClock::wall) << k.what;
        EXPECT_EQ(game->pointer_mark, 333) << k.what << ": the catcher does not jump";
        EXPECT_EQ(game->fall_speed, 10) << k.what;
        EXPECT_EQ(game->drop_delay, 56) << k.what;
        EXPECT_EQ(game->peel_odds, 12) << k.what;
        if (k.drops) {
            // From the 3 left over the count goes to level 1's 16, and the immediate drop takes
            // one.
            EXPECT_EQ(game->bumblots_left, 15) << k.what << ": the count is set, not added";
            EXPECT_EQ(game->bumblots_on_field, 1) << k.what;
            EXPECT_EQ(game->next_drop_tick, k.drop_tick + 56) << k.what;
            EXPECT_NE(game->last_x, -1) << k.what;
        } else {
            EXPECT_EQ(game->bumblots_left, 16) << k.what;
            EXPECT_EQ(game->bumblots_on_field, 0) << k.what;
            EXPECT_EQ(game->next_drop_tick, k.next_drop_tick) << k.what;
            EXPECT_EQ(game->last_x, -1) << k.what;
        }
    }
}

TEST_F(Round6Test, WaveTablesByLevelCycleFromTenWithGrowingSpreadAndSpeed) {
    struct Row {
        int level, count, dy, delay, mod, spread, range;
    };
    // For level 11 the row of level 9 is used with two steps added: speed 30 + 2 = 32 and spread
    // 60 + 10 = 70. At level 30 the row of level 8 would give 28 + 21 = 49 and 60 + 105 = 165, so
    // both limits apply, 38 and 90.
    const Row rows[] = {
        {0, 16, 8, 60, 14, 40, 200},   {1, 16, 10, 56, 12, 40, 200},
        {2, 16, 13, 52, 11, 40, 200},  {3, 16, 16, 30, 10, 50, 100},
        {4, 18, 20, 28, 12, 50, 200},  {5, 20, 24, 26, 12, 50, 300},
        {6, 22, 24, 24, 12, 50, 400},  {7, 24, 26, 22, 12, 60, 500},
        {8, 26, 28, 20, 12, 60, 500},  {9, 28, 30, 18, 10, 60, 500},
        // From 10 on the rows of levels 8, 9, 6, 7 come round again, with
        // 5 more spread and 1 more speed a level beyond 9, up to 90 and 38.
        {10, 26, 29, 20, 12, 65, 500}, {11, 28, 32, 18, 10, 70, 500},
        {12, 22, 27, 24, 12, 65, 400}, {13, 24, 30, 22, 12, 80, 500},
        {14, 26, 33, 20, 12, 85, 500}, {17, 24, 34, 22, 12, 90, 500},
        {30, 26, 38, 20, 12, 90, 500},
    };
    for (const Row& r : rows) {
        // Levels are reached by finishing waves, not by setting the number, since finishing is
        // what loads the settings. With the next drop at the largest tick none falls due, so the
        // count is seen before any Bumblot is taken from it.
        while (game->level < r.level) {
            game->wave_done = 1;
            game->next_drop_tick = INT32_MAX;  // no drop in between
            game->wave_end_tick = 1;
            round6_finish_wave(game, 0);
        }
        EXPECT_EQ(game->bumblots_left, r.count) << r.level;
        EXPECT_EQ(game->fall_speed, r.dy) << r.level;
        EXPECT_EQ(game->drop_delay, r.delay) << r.level;
        EXPECT_EQ(game->peel_odds, r.mod) << r.level;
        EXPECT_EQ(game->spread, r.spread) << r.level;
        EXPECT_EQ(game->range, r.range) << r.level;
    }
    // The wave number stops at 99 shown; the level goes on.
    for (int i = 0; i < 100; ++i) round6_finish_wave(game, 0);
    EXPECT_EQ(game->wave, 98);
    EXPECT_EQ(game->level, 130);
    RoundStatus status;
    round6_status(game, &status);
    EXPECT_STREQ(status.wave, "99");
}

TEST_F(Round6Test, TheCatcherMovesFourTimesThePointerAndKeepsClearOfTheBeds) {
    const int32_t w = pic_w(24);
    struct Case {
        int32_t from_x;   // the catcher's left edge
        int pointer_dx;
        int32_t to_x;
    };
    // Ten pointer units move the catcher 40: 200 becomes 240, and from 500 - w it would reach 540
    // - w but is held at 512 - w. At the left, 72 - 4 = 68 is allowed, and 71 - 4 = 67 just
    // touches the limit.
    const Case cases[] = {
        {200, 10, 240},    {200, -10, 160},   {200, 0, 200},
        {500 - w, 10, 512 - w}, {512 - w, 1, 512 - w},
        {100, -10, 67},    {67, -1, 67},      {71, -1, 67},   {72, -1, 68},
    };
    for (const Case& k : cases) {
        remake();
        round6_timer(game);  // the catcher's first step is taken standing
        hold_drops();
        place_catcher(k.from_x);
        // The move is given relative to the pointer the game already knows, because the catcher
        // follows differences and not the pointer's place.
        round6_set_cursor(game, game->pointer_x + k.pointer_dx);
        run_once();
        EXPECT_EQ(game->catcher->box_left, k.to_x) << k.from_x << " " << k.pointer_dx;
        EXPECT_EQ(game->pointer_mark, game->pointer_x);
        // No new pointer position arrives in between. The mark has caught up, so the difference is
        // 0 and the catcher stays.
        run_once();
        EXPECT_EQ(game->catcher->box_left, k.to_x) << "it stops with the pointer";
    }
}

TEST_F(Round6Test, PumpRunsTheGameOnTheClockAndTimerCountsItsOwnTicks) {
    // One tick is 17 ms, so this is tick 1000 of the clock, and the first drop's delay is counted
    // from there.
    TestClock::ms = 17 * 1000;
    std::srand(seed_for_bumblot(0));
    EXPECT_EQ(round6_pump(game), 0);
    EXPECT_EQ(game->last_run_tick, 1000) << "the first call runs at once";
    EXPECT_EQ(game->next_drop_tick, 1060);
    EXPECT_EQ(game->bumblots_on_field, 1);
    round6_pump(game);
    // The call before this repeats tick 1000 and this one makes it 1002; the next run is due at
    // 1003.
    TestClock::ms += 17 * 2;
    round6_pump(game);
    EXPECT_EQ(game->last_run_tick, 1000) << "the scene runs every third tick";
    // The steps a run takes follow the ticks since the last run.
    struct Case {
        int ticks;
        int steps;
    };
    // The steps are the elapsed ticks divided by 3, rounded down and limited to 3: 8 ticks give 2,
    // 11 give 3, and 40 still give 3, so a long stall does not throw the fallers far down. For 1
    // tick the run is not due and `steps` is not looked at.
    const Case cases[] = {{1, 1}, {3, 1}, {6, 2}, {8, 2}, {9, 3}, {11, 3}, {12, 3}, {40, 3}};
    Sprite* s = find_group(game->scene, k_round6_bumblot) ? find_group(game->scene, k_round6_bumblot)
                                                           : find_group(game->scene, k_round6_bumblot_alt);
    ASSERT_NE(s, nullptr);
    for (const Case& k : cases) {
        place_sprite(s, 400, 0);
        // At one row a step, y after the run counts the steps directly.
        s->vy = 1;
        const int32_t last = game->last_run_tick;
        // A plain run first brings `last_run_tick` up to date, so the elapsed ticks measured next
        // are exactly those of the case.
        TestClock::ms = 17 * static_cast<uint64_t>(last + 3) ;
        round6_pump(game);  // a run with d = 3: one step
        place_sprite(s, 400, 0);
        TestClock::ms = 17 * static_cast<uint64_t>(game->last_run_tick + k.ticks);
        round6_pump(game);
        if (k.ticks < 3) {
            EXPECT_EQ(s->y, 0) << k.ticks << ": not due";
        } else {
            EXPECT_EQ(s->y, k.steps) << k.ticks;
        }
    }
    // The clock going back runs nothing.
    const int32_t last = game->last_pump_tick;
    // Tick 900 lies before the last one seen. The game keeps its old mark, so it neither runs nor
    // counts a negative stretch of time.
    TestClock::ms = 17 * 900;
    round6_pump(game);
    EXPECT_EQ(game->last_pump_tick, last);

    // The timer: one tick per call, whatever the clock says.
    remake();
    TestClock::ms = 17 * 5000;
    for (int i = 1; i <= 7; ++i) {
        round6_timer(game);
        EXPECT_EQ(game->step_ticks, i);
    }
    // Runs fall on ticks 1, 4 and 7. The drop time of 61 likewise comes from the game's own count,
    // although the clock stands at tick 5000.
    EXPECT_EQ(game->last_run_tick, 7);
    EXPECT_EQ(game->next_drop_tick, 61);
}

TEST_F(Round6Test, PumpKeepsGoingWhenTheTickCountWraps) {
    // The 17 ms tick is counted in 32 bits; a game running when it passes
    // the largest count goes on, a run every third tick.
    const uint32_t start = 0x7FFFFFFBu;
    // The milliseconds need 64 bits: 17 times this tick is far beyond 32.
    TestClock::ms = 17ull * start;
    round6_pump(game);
    EXPECT_EQ(game->last_run_tick, static_cast<int32_t>(start));
    int runs = 0;
    for (int i = 0; i < 12; ++i) {
        TestClock::ms += 17;
        const int32_t last = game->last_run_tick;
        round6_pump(game);
        runs += game->last_run_tick != last;
    }
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(game->last_run_tick, static_cast<int32_t>(start + 12));
    EXPECT_EQ(game->last_pump_tick, static_cast<int32_t>(start + 12));
}

TEST_F(Round6Test, HeadsUpValues) {
    RoundStatus status;
    // The filler makes a field that the call forgot to write stand out, instead of passing as a
    // zero left by chance.
    std::memset(&status, 0x55, sizeof status);
    round6_status(game, &status);
    EXPECT_EQ(status.kind, 0);
    EXPECT_STREQ(status.label, "Saves:");
    EXPECT_EQ(status.label_x, 40);
    EXPECT_STREQ(status.counter, "003");
    EXPECT_STREQ(status.wave, "01");
    EXPECT_STREQ(status.time, "00:30");
    EXPECT_EQ(status.score, 0);

    game->saves = 12;
    round6_add_score(game, 77);
    // Finishing the wave sets the clock back to 30, so the time for this check is set after it.
    // 125 seconds then read as 02:05.
    round6_finish_wave(game, 1);
    round6_set_time(game, 125);
    round6_status(game, &status);
    EXPECT_STREQ(status.counter, "012");
    EXPECT_STREQ(status.wave, "02");
    EXPECT_STREQ(status.time, "02:05");
    EXPECT_EQ(status.score, 77);

    std::memset(&status, 0x55, sizeof status);
    // With no game the filler must be wiped as well, leaving empty values for the caller to show.
    round6_status(nullptr, &status);
    EXPECT_EQ(status.label, nullptr);
    EXPECT_EQ(status.counter[0], 0);
    EXPECT_EQ(status.score, 0);
}

TEST_F(Round6Test, TheBonusClockCountsWallSecondsAndStopsAtZero) {
    round6_set_time(game, -3);
    EXPECT_EQ(game->clock.left, 0);
    round6_set_time(game, 40);
    TestClock::wall += 7;
    // Charging also moves the mark to the present second. Otherwise the same 7 seconds would be
    // taken again on the next call.
    round6_tick_time(game);
    EXPECT_EQ(game->clock.left, 33);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    TestClock::wall += 100;
    round6_tick_time(game);
    EXPECT_EQ(game->clock.left, 0);
    // Every update charges the seconds since the last, run or not.
    round6_set_time(game, 20);
    TestClock::wall += 3;
    round6_timer(game);
    TestClock::wall += 2;
    // This is tick 2, on which the scene does not run, yet its 2 seconds are charged: 20 - 3 - 2 =
    // 15.
    round6_timer(game);
    EXPECT_EQ(game->clock.left, 15);
    EXPECT_EQ(game->game_over, 0) << "the game does not end when time runs out";
}

TEST_F(Round6Test, PaintingShowsBedsFallersAndTheCatcherAboveTheStatusStrip) {
    Sprite* f = dropped_bumblot(0);
    ASSERT_NE(f, nullptr);
    place_sprite(f, 300, 100);
    // The canvas is filled with one known colour before painting, so any pixel that differs was
    // drawn by the game.
    Picture* field = pic_canvas(512, 342, 255, 204, 153);
    ASSERT_NE(field, nullptr);
    round6_paint(game, field);
    auto pixel = [&](int x, int y) {
        // Pixels take four bytes each in rows of 512; only the three colour bytes are compared.
        const uint8_t* p = field->pixels + (static_cast<size_t>(y) * 512 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> peach = {255, 204, 153};
    int changed_below = 0;
    for (int y = 326; y < 342; ++y)
        for (int x = 0; x < 512; ++x) changed_below += pixel(x, y) != peach;
    EXPECT_EQ(changed_below, 0) << "rows 326.. belong to the heads-up line";
    // Counts the painted pixels in a box whose right and bottom ends are not included.
    auto drawn_in = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pixel(x, y) != peach;
        return n;
    };
    EXPECT_GT(drawn_in(300, 100, 300 + f->pic->width, 100 + f->pic->height), 50) << "the Bumblot";
    const Sprite* c = game->catcher;
    // The box is cut at row 326, where the strip begins that the game must leave alone. The limits
    // here are low floors that show something was drawn, not exact pixel counts.
    EXPECT_GT(drawn_in(c->box_left, c->box_top, c->box_right, 326), 200) << "the catcher";
    EXPECT_GT(drawn_in(10, 213, 10 + pic_w(23), 213 + 60), 500) << "a bed";
    // The outline of the falling Bumblot is black, drawn through its mask.
    bool black = false;
    for (int y = 100; y < 100 + f->pic->height; ++y)
        for (int x = 300; x < 300 + f->pic->width; ++x) black = black || pixel(x, y) == std::vector<int>{0, 0, 0};
    EXPECT_TRUE(black);
    pic_free(field);
}

TEST_F(Round6Test, ALongRunKeepsTheCountersTrue) {
    // Thousands of updates with the pointer sweeping; after every one the
    // game's counters must agree with what is really on the field.
    int waves = 0, ended = 0, catches = 0;
    int pointer = 300;
    for (int step = 0; step < 100000; ++step) {
        // The pointer moves once for every three calls, the same pace at which the scene runs.
        if (step % 3 == 0) {
            // Follow the lowest Bumblot, as a child would, now and then badly.
            const Sprite* lowest = nullptr;
            for (const Sprite* s = game->scene->head; s; s = s->next)
                if ((s->group == k_round6_bumblot || s->group == k_round6_bumblot_alt) && s->hit_class != 0 &&
                    (!lowest || s->y > lowest->y))
                    lowest = s;
            // Stretches of careless play now and then, so games end too.
            const bool careless = step % 9000 > 8000;
            if (lowest && !careless) {
                // The catcher's right edge aims 4 columns beyond the faller's corner. Since the
                // catcher moves 4 columns per pointer unit the distance is divided by 4, and the
                // limit of 12 units keeps the sweep to 48 columns a move.
                const int32_t want = lowest->box_right - game->catcher->box_right + 4;
                pointer += std::clamp(want / 4, -12, 12);
            } else {
                // A fixed sequence between -15 and 15 that leaves the random generator alone, so
                // it does not disturb the game's draws. The product stays below the int limit for
                // all 100000 steps.
                pointer += (step * 7919) % 31 - 15;
            }
            round6_set_cursor(game, pointer);
        }
        const int score = game->score;
        if (round6_timer(game)) {
            ++ended;
            // The ended game is replaced and the checks are skipped for this step, since they are
            // meant for a game in play. The pointer variable keeps its value across games.
            remake();
            continue;
        }
        if (game->score > score) ++catches;
        if (round6_holding(game)) {
            ++waves;
            // Plays the part of the caller at a wave end: the time left is paid out before the
            // wave is finished, because finishing resets the clock.
            round6_add_score(game, 10 * game->clock.left);
            round6_finish_wave(game, game->step_ticks);
        }
        int on_field = 0, bouncing = 0;
        for (const Sprite* s = game->scene->head; s; s = s->next) {
            if (s->group != k_round6_bumblot && s->group != k_round6_bumblot_alt) continue;
            ++on_field;
            // A Bumblot with a script is in its bounce and must own a slot. One that was caught
            // with no slot free has no script and falls on, so the two counts still agree.
            bouncing += s->script != nullptr;
        }
        ASSERT_EQ(game->bumblots_on_field, on_field) << step;
        ASSERT_EQ(busy_slots(), bouncing) << step;
        for (const Round6Bounce& b : game->bounces) {
            if (!b.sprite) continue;
            bool found = false;
            for (const Sprite* s = game->scene->head; s; s = s->next) found = found || s == b.sprite;
            // The slot's pointer is only compared, not followed, so the check can be made even if
            // the sprite had already been freed.
            ASSERT_TRUE(found) << step << ": a slot holds a sprite no longer in the scene";
        }
        ASSERT_GE(game->bumblots_left, 0) << step;
        ASSERT_GE(game->saves, 0) << step;
        ASSERT_GE(game->score, 0) << step;
        ASSERT_GE(game->level, 0) << step;
        ASSERT_GE(game->catcher->box_left, 67) << step;
        ASSERT_LE(game->catcher->box_right, 512) << step;
    }
    EXPECT_GT(waves, 3) << "the run got through waves";
    EXPECT_GT(catches, 100);
    EXPECT_GT(ended, 0) << "and some games ended";
}

// Goes through the ways loading can fail, from an empty folder and no folder at all to a file that
// is no bank and a bank with too few pictures. Each must yield null rather than a half-built game.
TEST(Round6, WithoutItsPicturesNoGameIsMade) {
    const TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    EXPECT_EQ(round6_new(tmp.path.c_str()), nullptr);
    EXPECT_EQ(round6_new(nullptr), nullptr);
    fs::create_directories(tmp.path / "ZVCOLOR/PPIC");
    std::ofstream(tmp.path / "ZVCOLOR/PPIC/18000.pic") << "not pictures";
    EXPECT_EQ(round6_new(tmp.path.c_str()), nullptr);
    // A bank one image short.
    const char* res = std::getenv("ZV_RES_DIR");
    // The checks above need no real resources, so they count even when the last case cannot be
    // built.
    if (!res) return;
    std::ifstream in(fs::path(res) / "ZVCOLOR/PPIC/18000.pic", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    Picture* all[k_round6_pictures] = {};
    ASSERT_EQ(pic_load_bank(res, "18000.pic", 0, k_round6_pictures, all, false), k_round6_pictures);
    std::vector<PicImage> images;
    // Each picture keeps its true size and gets blank contents, and just the last one is left out.
    // The bank is otherwise well formed, so the refusal is down to the count.
    for (int i = 0; i < k_round6_pictures - 1; ++i) {
        PicImage img;
        img.width = all[i]->width;
        img.height = all[i]->height;
        img.index.assign(static_cast<size_t>(img.width) * img.height, 0);
        images.push_back(img);
    }
    pic_free_all(all, k_round6_pictures);
    const std::vector<uint8_t> short_bank = pic_encode_ppic(images.data(), static_cast<int>(images.size()));
    ASSERT_FALSE(short_bank.empty());
    // Opening the file for writing empties it, so the short bank takes the place of the earlier
    // text.
    std::ofstream(tmp.path / "ZVCOLOR/PPIC/18000.pic", std::ios::binary)
        .write(reinterpret_cast<const char*>(short_bank.data()), static_cast<std::streamsize>(short_bank.size()));
    EXPECT_EQ(round6_new(tmp.path.c_str()), nullptr);
}

TEST(Round6, EveryEntryPointTakesAnEmptyGame) {
    round6_free(nullptr);
    round6_set_cursor(nullptr, 5);
    EXPECT_EQ(round6_pump(nullptr), 0);
    EXPECT_EQ(round6_timer(nullptr), 0);
    round6_paint(nullptr, nullptr);
    EXPECT_EQ(round6_holding(nullptr), 0);
    int wave = -1;
    // The wave must stay at -1, since there is no game to report on; the other two outputs are
    // null as well.
    round6_wave_info(nullptr, &wave, nullptr, nullptr);
    EXPECT_EQ(wave, -1);
    round6_add_score(nullptr, 1);
    round6_set_time(nullptr, 1);
    round6_tick_time(nullptr);
    round6_finish_wave(nullptr, 1);
    const GameDesc* desc = game_desc(6);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->ops, &k_round6_ops);
    EXPECT_EQ(game_for_key('d'), 6);
    EXPECT_EQ(k_round6_ops.click, nullptr) << "the game has no click";
    EXPECT_EQ(k_round6_ops.add_supply, nullptr);
}

// ---- the program, driven by the test hooks ------------------------------------------------


TEST(Round6Program, PlaysThousandsOfHookedStepsAndShowsTheField) {
    if (!std::getenv("ZV_RES_DIR") || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/zorvex";
    // The long run reaches well into play and the short one stops while early fallers are in
    // sight. Both must leave a picture with the field, beds, catcher and heads-up line in it.
    for (int ticks : {5000, 200}) {
        ProgramRun run;
        ProgramPixmap shot;
        ASSERT_TRUE(program_run_game(program, 6, ticks, 7, &run, &shot)) << run.log;
        ASSERT_EQ(run.exit_code, 0) << run.log;
        ASSERT_EQ(shot.width, 640) << run.log;
        ASSERT_EQ(shot.height, 480);
        auto at = [&](int x, int y) { return &shot.rgb[(static_cast<size_t>(y) * 640 + x) * 3]; };
        auto is = [](const uint8_t* p, int r, int g, int b) { return p[0] == r && p[1] == g && p[2] == b; };
        // The field sits at (62, 68), or at (109, 104) with the fourth frame
        // set: its heads-up strip is black.
        int field_x = 62, field_y = 68, black = 0;
        // Row 330 of the field lies in the heads-up strip, which begins at 326. If fewer than 400
        // of its 512 pixels are black at the first position, the field must be at the other one.
        for (int x = 62; x < 62 + 512; ++x) black += is(at(x, 68 + 330), 0, 0, 0);
        if (black < 400) field_x = 109, field_y = 104;
        int peach = 0, hud = 0, fallers = 0, beds = 0, catcher = 0;
        for (int y = field_y; y < field_y + 342; ++y)
            for (int x = field_x; x < field_x + 512; ++x) {
                const uint8_t* p = at(x, y);
                peach += is(p, 255, 204, 153);
                // The heads-up text and the peels share this yellow, so it is the row that tells
                // them apart: here from 326 down, for the fallers only above 260.
                hud += y >= field_y + 326 && is(p, 255, 255, 102);
                // The sky blue of the Bumblots and the yellow of the peels,
                // right of the beds, below the clouds, above the catcher.
                if (x >= field_x + 67 && y >= field_y + 14 && y < field_y + 260)
                    fallers += is(p, 0, 153, 204) || is(p, 255, 255, 102);
                // The violet night nooks of the beds, the catcher's grey.
                if (x < field_x + 67) beds += is(p, 153, 102, 204);
                if (y >= field_y + 260 && y < field_y + 326) catcher += is(p, 136, 136, 136);
            }
        // The field has 512 x 342 = 175104 pixels, so this asks for a little under half of them to
        // be plain background.
        EXPECT_GT(peach, 80000) << ticks;
        EXPECT_GT(hud, 30) << ticks << ": the heads-up line";
        EXPECT_GT(beds, 8000) << ticks;
        EXPECT_GT(catcher, 200) << ticks;
        // By then two fallers are well in view.
        if (ticks == 200) {
            EXPECT_GT(fallers, 60) << "fallers on the field";
        }
    }
}

TEST(Round6Program, ALongRunIsCleanUnderTheSanitizers) {
    if (!std::getenv("ZV_RES_DIR") || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/fuzz/zorvex_asan";
    // The sanitizer build is a separate program that need not have been made, so its absence skips
    // the test instead of failing it.
    if (!fs::exists(program)) GTEST_SKIP() << "no sanitizer build";
    ProgramRun run;
    ProgramPixmap shot;
    ASSERT_TRUE(program_run_game(program, 6, 5000, 7, &run, &shot)) << run.log;
    EXPECT_EQ(run.exit_code, 0) << run.log;
    // A good exit code is not enough, because the undefined behaviour sanitizer by default prints
    // its finding as a "runtime error" and lets the program go on. The log is therefore searched
    // for both forms of report.
    EXPECT_EQ(run.log.find("Sanitizer"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("runtime error"), std::string::npos) << run.log;
    EXPECT_EQ(shot.width, 640);
}

}  // namespace
