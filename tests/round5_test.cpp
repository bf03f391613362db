// Vegatrons: the crane and the falling items, the item choice and its random
// draws, every bin rule with its score, supplies and sounds, the robot's
// assembly and walk, rolling bugs, the wave tables and the wave end, both game
// ends, the heads-up values, the two mended faults, a long run against the
// game's own counters, and the program itself driven by the test hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bank16000.h"
#include "games.h"
#include "pic.h"
#include "play.h"
#include "round5.h"
#include "scene.h"
#include "support/game_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace fs = std::filesystem;
namespace bank = bank16000;

namespace {

// Gives null when the variable is not set, so a caller that builds a path from it has to test it
// first; round5_new itself takes null and makes no game.
const char* res_dir() { return std::getenv("ZV_RES_DIR"); }

// Where an item rests in each column: the column's left x + 19.
constexpr int32_t k_rest_x[k_round5_columns] = {19, 58, 119, 180, 241, 302, 363, 424, 463};

// HEAD, ARMS and LEGS follow the part types 0, 1 and 2 that index supply and recycled. BUG is no
// part type: a bug is told from a part by its group.
enum What { HEAD, ARMS, LEGS, BUG };

// Only compares the address until a match turns up in the scene's list, so it can be asked about a
// sprite that has already been freed. A sprite still in the list but marked dead counts as gone.
bool alive_in(const Scene* scene, const Sprite* sprite) {
    for (const Sprite* s = scene->head; s; s = s->next)
        if (s == sprite) return !s->dead;
    return false;
}

class Round5Test : public GameFixture {
public:
    // The clips are opened once for the whole suite, and the count is kept in a static so that
    // every SetUp can check it.
    static void SetUpTestSuite() { known_clips = open_sounds(5); }
    static void TearDownTestSuite() { close_sounds(); }

    // A skip raised inside the base SetUp ends only that function, so IsSkipped has to be asked
    // here; otherwise the checks below would run without what the base was to provide.
    void SetUp() override {
        GameFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(known_clips, 11) << "the clips 16000..16010 must be distinct and readable";
        fresh_game();
    }
    void TearDown() override { round5_free(game); }

    // Can be called again within a test, as the case tables do: the old game is freed first, and
    // round5_free takes the null of the first call. The fixed seed makes the draws repeatable, and
    // the bare call to played() throws away the clips heard so far, so that the next heard()
    // starts from nothing.
    void fresh_game() {
        round5_free(game);
        game = round5_new(res_dir());
        ASSERT_NE(game, nullptr);
        std::srand(k_seed);
        played();
    }

    // One scene step: the stepped update runs the scene on every third call.
    void step(int n = 1) {
        // Any three calls in a row hold exactly one scene run, so this is one step whatever phase
        // the game's tick is in.
        for (int i = 0; i < 3 * n; ++i) round5_timer(game);
    }

    // Steps until the bins are idle again.
    void settle() {
        // items_in_play returns to 0 when the bin lets go, which can be long after the item has
        // landed: a throw-out or a robot keeps it at 1 meanwhile. The limit of 800 turns a bin
        // that hangs into a failed test instead of an endless loop.
        for (int i = 0; i < 800 && game->items_in_play != 0; ++i) step();
        ASSERT_EQ(game->items_in_play, 0) << "the bins never finished";
    }

    // Makes a sprite the given item, as the crane would have made it: its
    // bottom stays where it was.
    void shape(Sprite* item, What what, int colour) {
        // Read before the picture changes, because the new item may have another height. At the
        // end y is worked out as this bottom less the new height, which is why sprite_sync must
        // bring item->pic up to date before place_sprite.
        const int32_t bottom = item->box_bottom;
        item->frame = 0;
        if (what == BUG) {
            item->group = k_round5_bug;
            // On a bug the tag is the way it rolls, -1 left and 1 right; 0 means that it has not
            // rolled yet. On a part the same field holds the part type.
            item->tag = 0;
            item->frames = &game->pictures[67];
            item->masks = &game->pictures[73];
            item->frame_count = 6;
            item->anim_every = 1;
            item->vy = game->bug_speed;
        } else {
            const int type = what == HEAD ? 0 : what == ARMS ? 1 : 2;
            item->group = k_round5_part + colour;
            item->tag = type;
            // Each colour has a block of eight pictures, and the masks lie 24 further on, past the
            // three blocks. Arms of colour 2 are picture 8 * 2 + 1 = 17 with mask 41.
            item->frames = &game->pictures[8 * colour + type];
            item->masks = &game->pictures[8 * colour + type + 24];
            item->frame_count = 8;
            item->anim_every = 0;
            item->vy = game->part_speed;
        }
        sprite_sync(item);
        place_sprite(item, item->x, bottom - item->pic->height);
    }

    // The next item the crane gives, made into the one wanted.
    Sprite* next_item(What what, int colour = 0) {
        // An item already hanging is taken as it is and no new one is waited for. The result is
        // null if none came in 400 steps, so callers check it. Whatever the crane drew is
        // overwritten by shape, which makes the drop independent of the random numbers.
        for (int i = 0; i < 400 && !game->current; ++i) step();
        Sprite* item = game->current;
        if (item) shape(item, what, colour);
        return item;
    }

    // Drops the current item into a column from just under the dividers'
    // tops, and steps until it has landed.
    void drop_into(Sprite* item, int column) {
        // The bottom is put at 203, one below the dividers' tops at 202, and x exactly on the
        // column's rest, so the next step picks the column without any drifting. In the loop the
        // test on current comes first: item->pre_move may only be read while the item is still in
        // play. A bug sent rolling stays current, and for it the loop ends because pre_move is
        // cleared.
        place_sprite(item, k_rest_x[column], 203 - item->pic->height);
        round5_click(game);
        for (int i = 0; i < 100 && game->current == item && item->pre_move; ++i) step();
    }

    // The assertion returns from this helper alone, not from the test that called it. Landing is
    // all that is waited for; a test that needs the bin to be finished calls settle afterwards.
    void drop(What what, int colour, int column) {
        Sprite* item = next_item(what, colour);
        ASSERT_NE(item, nullptr);
        drop_into(item, column);
    }

    // The clips heard since the last call, without the crane's new-item clip.
    static std::vector<int> heard() {
        // Item clips are dropped because their number depends on how long the test waited for the
        // crane, which would make the expected lists depend on timing.
        std::vector<int> ids = played();
        std::erase(ids, k_round5_sound_item);
        return ids;
    }

    TestClock clock{0, 1000000};  // the wall clock stands still
    static inline int known_clips = 0;
    // Owned by the fixture. fresh_game replaces it, so sprite, bin and cue pointers taken from an
    // earlier game must not be used after that call.
    Round5* game = nullptr;
};

TEST_F(Round5Test, StartsWithTwoRobotsWantedThreeOfEachPartAndItsSceneInOrder) {
    EXPECT_EQ(game->robots_left, 2);
    EXPECT_EQ(game->supply[0], 3);
    EXPECT_EQ(game->supply[1], 3);
    EXPECT_EQ(game->supply[2], 3);
    EXPECT_EQ(game->part_speed, 2);
    EXPECT_EQ(game->bug_speed, 4);
    EXPECT_EQ(game->bug_odds, 5);
    EXPECT_EQ(game->item_delay, 30);
    EXPECT_EQ(game->column, -1);
    // levels holds the y where the next item's bottom comes to rest. Column 0 is the recycler,
    // which stacks nothing, so the loop over real floors starts at 1.
    EXPECT_EQ(game->levels[0], 0);
    for (int c = 1; c < k_round5_columns; ++c) EXPECT_EQ(game->levels[c], 256) << c;
    for (int32_t cue : game->cues) EXPECT_EQ(cue, -1);
    for (int i = 0; i < k_round5_pictures; ++i) EXPECT_NE(game->pictures[i], nullptr) << i;

    // From the head (painted last, on top) to the tail.
    struct Expect {
        // Both numbers index game->pictures; a mask of -1 stands for a sprite whose mask must be
        // null.
        int pic, mask;
        int32_t x, y, mode;
    };
    // The seven bins (picture 80) start at 34 and are 61 apart, with the six dividers (picture 82)
    // between them. An item rests 24 to the right of its bin's x: 34 + 24 = 58 in column 1 and 156
    // + 24 = 180 in column 3. Moving a bin therefore means changing k_rest_x too.
    const Expect order[] = {
        {79, -1, 222, 0, 0},   {84, 85, 0, 164, -1}, {87, 88, 454, 163, -1}, {90, 93, 12, 214, -1},
        {82, 83, 88, 203, -1}, {82, 83, 149, 203, -1}, {82, 83, 210, 203, -1},
        {82, 83, 271, 203, -1}, {82, 83, 332, 203, -1}, {82, 83, 393, 203, -1},
        {80, -1, 34, 255, 0},  {80, -1, 95, 255, 0},  {80, -1, 156, 255, 0}, {80, -1, 217, 255, 0},
        {80, -1, 278, 255, 0}, {80, -1, 339, 255, 0}, {80, -1, 400, 255, 0},
        {86, -1, 12, 176, 0},  {89, -1, 467, 177, 0},
    };
    const Sprite* s = game->scene->head;
    int i = 0;
    // The table and the list are walked side by side. The assertion stops at a list that is too
    // short before s is read, and the null check after the loop catches sprites too many.
    for (const Expect& e : order) {
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->pic, game->pictures[e.pic]) << i;
        EXPECT_EQ(s->mask, e.mask < 0 ? nullptr : game->pictures[e.mask]) << i;
        EXPECT_EQ(s->x, e.x) << i;
        EXPECT_EQ(s->y, e.y) << i;
        EXPECT_EQ(s->paint_mode, e.mode) << i;
        EXPECT_EQ(s->hit_class, 0u) << i << ": nothing collides";
        s = s->next;
        ++i;
    }
    EXPECT_EQ(s, nullptr);

    EXPECT_EQ(game->crane, game->scene->head);
    EXPECT_EQ(game->crane->group, k_round5_crane);
    EXPECT_EQ(game->crane_x, 222);
    // first_bin marks the place where items are inserted, so it has to be the first bin met from
    // the head; anything before it is painted over the bins.
    EXPECT_EQ(game->first_bin, game->bins[0]);
    for (int b = 0; b < k_round5_bins; ++b) {
        const Sprite* bin = game->bins[b];
        ASSERT_NE(bin, nullptr);
        EXPECT_EQ(bin->group, k_round5_bin);
        EXPECT_EQ(bin->tag, b);
        EXPECT_EQ(bin->frames, &game->pictures[80]);
        EXPECT_EQ(bin->frame_count, 2);
    }
    // The fourth sprite from the head, the one with picture 90. Its script runs with no hook, so
    // it needs no cue.
    const Sprite* roller = game->scene->head->next->next->next;
    EXPECT_EQ(roller->frame_mode, 1);
    EXPECT_EQ(roller->frame_count, 3);
    ASSERT_NE(roller->script, nullptr);
    EXPECT_EQ(roller->script->hook, nullptr);

    // The starting values differ from the expected results, so a value that round5_wave_info
    // failed to write would be noticed.
    int wave = 0, score = -1, time = -1;
    round5_wave_info(game, &wave, &score, &time);
    EXPECT_EQ(wave, 1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(time, 0);
}

TEST_F(Round5Test, PartsAndBugsHaveTheHeightsTheBinsStackBy) {
    // A bin's levels: empty 256, over one bug 235, over two 214; a bug eating
    // the arms sinks 9, the legs 21.
    for (int c = 0; c < 3; ++c) {
        // Stacking relies on these heights: legs standing on 256 leave a level of 256 - 21 = 235,
        // and arms on them leave 235 - 9 = 226, where the head comes to rest. The pictures at
        // offsets 6 and 7 must match the arms and legs in height.
        EXPECT_EQ(game->pictures[8 * c + 1]->height, 9) << "arms of colour " << c;
        EXPECT_EQ(game->pictures[8 * c + 2]->height, 21) << "legs of colour " << c;
        EXPECT_EQ(game->pictures[8 * c + 6]->height, 9);
        EXPECT_EQ(game->pictures[8 * c + 7]->height, 21);
    }
    // All six frames of the bug share one height, so its box keeps the same height while it is
    // animated.
    for (int f = 67; f < 73; ++f) EXPECT_EQ(game->pictures[f]->height, 21) << f;
}

TEST_F(Round5Test, TheCraneFollowsTwiceThePointerAtMost32AStepAndStopsAtTheEdges) {
    // The field is 512 wide, so this is the x at which the crane's right side touches its edge.
    const int32_t right_most = 512 - game->pictures[79]->width;
    step();  // the first update brings the mark level with the pointer
    EXPECT_EQ(game->pointer_mark, game->pointer_target);
    struct Case {
        int pointer;          // frame x
        int steps;
        int32_t crane_x;      // after the steps
    };
    // The mark starts at 0, so a pointer at x asks for 2x pixels from 222.
    const Case cases[] = {
        {5, 1, 232},             // 10 wanted
        {5, 1, 232},             // nothing left to follow
        {40, 1, 264},            // 70 more wanted, 32 a step
        {40, 2, 302},            // 32 and the last 6
        {-200, 30, 0},           // stops at the edge with the mark at -222
        {-120, 5, 0},            // the pointer has not come back that far
        {-111, 1, 0},            // level with where the crane stopped
        {-105, 1, 12},           // past it: the crane comes back
        {400, 40, right_most},
    };
    // The cases share one game, each starting from the crane and mark the last one left. The mark
    // moves only as far as the crane really did: the pointer at -200 asks for -400 from a mark of
    // 80, but the crane has only 302 pixels to give, so the mark stops at 80 - 302 = -222. At -105
    // the target is -210, 12 past that, and the crane returns to 12.
    for (const Case& c : cases) {
        round5_set_cursor(game, c.pointer);
        EXPECT_EQ(game->pointer_target, 2 * c.pointer);
        step(c.steps);
        EXPECT_EQ(game->crane->x, c.crane_x) << c.pointer;
        EXPECT_EQ(game->crane_x, c.crane_x) << c.pointer;
        EXPECT_EQ(game->crane->y, 0);
    }
}

TEST_F(Round5Test, AnItemHangsUnderTheCraneSinksAndFollowsIt) {
    ASSERT_NE(next_item(LEGS, 1), nullptr);
    Sprite* item = game->current;
    const int32_t crane_h = game->pictures[79]->height;
    EXPECT_EQ(item->x, game->crane->x + 19);
    EXPECT_EQ(game->items_in_play, 1);
    EXPECT_EQ(game->column, -1);
    EXPECT_EQ(game->dropped, 0);
    EXPECT_EQ(item->paint_mode, -1);
    EXPECT_EQ(item->next, game->first_bin) << "items go in just before the bins";
    EXPECT_EQ(played(), std::vector<int>{k_round5_sound_item});
    const int32_t y = item->y;
    // An item is made with its bottom 4 below the crane's, and shape keeps that bottom. The part
    // speed allows for one step of sinking.
    EXPECT_LE(item->box_bottom, crane_h + 4 + game->part_speed);
    step();
    EXPECT_EQ(item->y, y + 2) << "sinks at the part speed";
    // The target is twice the pointer, so 8 more here asks for 16 pixels. That is below the limit
    // of 32, and one step is enough to bring the crane level.
    round5_set_cursor(game, game->pointer_target / 2 + 8);
    step();
    EXPECT_EQ(item->x, game->crane->x + 19) << "hangs under the crane as it moves";
    round5_click(game);
    EXPECT_EQ(item->vy, 24);
    EXPECT_EQ(game->dropped, 1);
}

TEST_F(Round5Test, TheFirstItemOfAWaveComesOneItemDelayAfterTheFirstUpdate) {
    int runs = 0;
    for (; runs < 20 && !game->current; ++runs) step();
    // The first update sets the tick 1 + 30; runs happen at ticks 1, 4, 7, ...
    EXPECT_EQ(runs, 11);
    EXPECT_EQ(game->step_ticks, 31 + 2);
}

TEST_F(Round5Test, ASlowItemDriftsToTheNearestColumnAFastOneJumps) {
    struct Case {
        int32_t x;
        int32_t vy;
        int column;
        int32_t x_after;
    };
    // Columns rest at 19, 58, 119, 180, 241, ... 424, 463.
    const Case cases[] = {
        {149, 2, 2, 145},   // 30 from 119, 31 from 180: four a step
        {149, 24, 2, 119},  // fast: there at once
        {150, 2, 3, 154},   // 31 from 119, 30 from 180
        {200, 7, 3, 196},   // still slow at 7
        {200, 8, 3, 180},   // fast from 8
        {88, 8, 1, 58},     // 30 from 58, 31 from 119
        {30, 2, 0, 0},      // 11 from 19: into the recycler at once
        {460, 2, 8, 463},   // within four
    };
    // The item is put just below the dividers' tops, where the column is chosen, and vy is set
    // directly instead of by a click so that speeds on both sides of the limit can be tried. Up to
    // 7 the item moves at most four pixels towards its column in a step; from 8 it is put there at
    // once. The middle between columns 2 and 3 is 149.5, so 149 and 150 go different ways.
    for (const Case& c : cases) {
        fresh_game();
        Sprite* item = next_item(ARMS);
        ASSERT_NE(item, nullptr);
        place_sprite(item, c.x, 203 - item->pic->height);
        item->vy = c.vy;
        step();
        EXPECT_EQ(game->column, c.column) << c.x;
        // An item in the recycler ends within the step, so its sprite may not be read any more and
        // the x_after of that row goes unused.
        if (c.column == 0) {
            EXPECT_EQ(game->current, nullptr) << "gone into the recycler";
            continue;
        }
        EXPECT_EQ(item->x, c.x_after) << c.x;
    }
}

TEST_F(Round5Test, AnItemOverTheRecyclerVanishesAsSoonAsItPassesTheDividerTops) {
    Sprite* item = next_item(HEAD, 2);
    ASSERT_NE(item, nullptr);
    round5_set_cursor(game, -300);
    // From 222 the crane needs seven steps of at most 32 to reach 0: six make 192 and the seventh
    // the last 30. One step is to spare.
    step(8);
    ASSERT_EQ(game->crane->x, 0);
    EXPECT_EQ(item->x, 19) << "carried along under the crane";
    round5_click(game);
    int32_t last_bottom = 0;
    for (int i = 0; i < 20 && game->current == item; ++i) {
        // Taken before each step, while the item is known to be current, because the step that
        // recycles it also ends the sprite. A clicked item falls 24 a step, which bounds how far
        // below 202 the last reading can be.
        last_bottom = item->box_bottom;
        step();
    }
    EXPECT_EQ(game->current, nullptr);
    EXPECT_GT(last_bottom, 202);
    EXPECT_LE(last_bottom, 202 + 24) << "seen at most one step below the dividers' tops";
    EXPECT_EQ(game->recycled[0], 1);
    EXPECT_EQ(game->items_in_play, 0);
}

// ---- the bin rules -------------------------------------------------------------------

struct Drop {
    // The colour has no effect on a bug. Columns count from 0, the recycler, through the seven
    // bins to 8, the bug jar.
    What what;
    int colour;
    int column;
};
// The state of one column afterwards. A row lists just the columns it cares about; the others go
// unchecked.
struct BinAfter {
    int column, count, level;
};
// Score, supply and recycled are the totals after the last drop, while the sounds run through all
// the drops in order.
struct RuleCase {
    const char* what;
    std::vector<Drop> drops;
    int score;                   // from 100
    std::array<int, 3> supply;   // heads, arms, legs, from 3 each
    std::array<int, 3> recycled;
    int blocked;
    std::vector<BinAfter> bins;
    std::vector<int> sounds;     // heard, the crane's clip left out
};

TEST_F(Round5Test, TheBinRulesScoreSpendAndSoundAsTheyShould) {
    const int placed = k_round5_sound_placed, lost = k_round5_sound_lost;
    const int lid_open = k_round5_sound_lid_open, lid_shut = k_round5_sound_lid_close;
    const int wrong = k_round5_sound_wrong;
    const std::vector<int> robot = {placed, placed, placed, k_round5_sound_spin, lid_open,
                                    lid_shut, k_round5_sound_antennae};
    // A robot earns 60 in one colour and 40 otherwise, and spends one part of each type. Throwing
    // out one, two or three parts costs 10, 15 or 20, and all of them are spent. A recycled part
    // costs 2 but stays in the supply and is only counted as recycled. A bug in the recycler costs
    // 5 and one part of every type; a bug in the jar earns 5. A bug that eats parts costs supply
    // but no score.
    const RuleCase cases[] = {
        {"a robot of one colour", {{LEGS, 1, 3}, {ARMS, 1, 3}, {HEAD, 1, 3}},
         160, {2, 2, 2}, {0, 0, 0}, 0, {{3, 0, 256}}, robot},
        {"a robot of mixed colours", {{LEGS, 0, 4}, {ARMS, 2, 4}, {HEAD, 1, 4}},
         140, {2, 2, 2}, {0, 0, 0}, 0, {{4, 0, 256}}, robot},
        {"legs and arms of one colour, a head of another", {{LEGS, 2, 5}, {ARMS, 2, 5}, {HEAD, 0, 5}},
         140, {2, 2, 2}, {0, 0, 0}, 0, {{5, 0, 256}}, robot},
        {"a head in an empty bin", {{HEAD, 0, 2}},
         90, {2, 3, 3}, {0, 0, 0}, 0, {{2, 0, 256}}, {wrong, lid_open, lid_shut}},
        {"arms in an empty bin", {{ARMS, 0, 7}},
         90, {3, 2, 3}, {0, 0, 0}, 0, {{7, 0, 256}}, {wrong, lid_open, lid_shut}},
        {"a head on the legs", {{LEGS, 0, 2}, {HEAD, 0, 2}},
         85, {2, 3, 2}, {0, 0, 0}, 0, {{2, 0, 256}}, {placed, wrong, lid_open, lid_shut}},
        {"legs on the legs and arms", {{LEGS, 0, 1}, {ARMS, 0, 1}, {LEGS, 0, 1}},
         80, {3, 2, 1}, {0, 0, 0}, 0, {{1, 0, 256}}, {placed, placed, wrong, lid_open, lid_shut}},
        {"a part recycled", {{ARMS, 1, 0}},
         98, {3, 3, 3}, {0, 1, 0}, 0, {}, {k_round5_sound_recycled, placed}},
        {"a bug in the recycler", {{BUG, 0, 0}},
         95, {2, 2, 2}, {0, 0, 0}, 0, {}, {lost}},
        {"a bug in the bug jar", {{BUG, 0, 8}},
         105, {3, 3, 3}, {0, 0, 0}, 0, {}, {k_round5_sound_bug_caught}},
        {"a part in the bug jar", {{LEGS, 2, 8}},
         95, {3, 3, 2}, {0, 0, 0}, 0, {}, {lost, placed}},
        {"a bug blocks an empty bin", {{BUG, 0, 5}},
         100, {3, 3, 3}, {0, 0, 0}, 1, {{5, 1, 235}}, {}},
        {"a part sinks past a bug and is eaten", {{BUG, 0, 5}, {LEGS, 0, 5}},
         95, {3, 3, 2}, {0, 0, 0}, 1, {{5, 1, 235}}, {lost, placed}},
        {"a second bug sits on the first", {{BUG, 0, 6}, {BUG, 0, 6}},
         100, {3, 3, 3}, {0, 0, 0}, 1, {{6, 2, 214}}, {}},
        {"a part sinks past two bugs", {{BUG, 0, 6}, {BUG, 0, 6}, {HEAD, 1, 6}},
         95, {2, 3, 3}, {0, 0, 0}, 1, {{6, 2, 214}}, {lost, placed}},
        {"a bug eats the legs", {{LEGS, 0, 6}, {BUG, 0, 6}},
         100, {3, 3, 2}, {0, 0, 0}, 1, {{6, 1, 235}}, {placed, lost}},
        {"a bug eats the legs and the arms", {{LEGS, 0, 2}, {ARMS, 1, 2}, {BUG, 0, 2}},
         100, {3, 2, 2}, {0, 0, 0}, 1, {{2, 1, 235}}, {placed, placed, lost, lost}},
        {"a third bug rolls on to the next bin", {{BUG, 0, 1}, {BUG, 0, 1}, {BUG, 0, 1}},
         100, {3, 3, 3}, {0, 0, 0}, 2, {{1, 2, 214}, {2, 1, 235}}, {}},
    };
    for (const RuleCase& c : cases) {
        fresh_game();
        // A start of 100 leaves room for the penalties to show, since the score stops at zero.
        round5_add_score(game, 100);
        for (const Drop& d : c.drops) {
            drop(d.what, d.colour, d.column);
            // The bin must be idle before the next drop, so that the late clips of a throw-out or
            // a meal come in the order the table lists. For a robot this ends as the walk begins,
            // before the parts have left the field.
            settle();
        }
        EXPECT_EQ(game->score, c.score) << c.what;
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(game->supply[t], c.supply[t]) << c.what << ", part type " << t;
            EXPECT_EQ(game->recycled[t], c.recycled[t]) << c.what << ", part type " << t;
        }
        EXPECT_EQ(game->blocked_bins, c.blocked) << c.what;
        for (const BinAfter& b : c.bins) {
            EXPECT_EQ(game->counts[b.column], b.count) << c.what << ", column " << b.column;
            EXPECT_EQ(game->levels[b.column], b.level) << c.what << ", column " << b.column;
            // A stack fills from slot 0 without gaps, so a slot is taken exactly when its index is
            // below the count. This also finds pointers left behind after a bin was emptied.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(game->stacks[b.column][i] != nullptr, i < b.count) << c.what;
        }
        EXPECT_EQ(heard(), c.sounds) << c.what;
        // A robot keeps its cue until it has walked off.
        if (c.sounds != robot) {
            for (int32_t cue : game->cues) EXPECT_EQ(cue, -1) << c.what << ": every cue is freed";
        }
    }
}

TEST_F(Round5Test, PenaltiesNeverTakeTheScoreBelowZero) {
    drop(HEAD, 0, 3);
    settle();
    // A new game starts at 0, so the 10 for the thrown-out head has nothing to be taken from. The
    // 5 for the recycled bug then meets the same limit.
    EXPECT_EQ(game->score, 0);
    drop(BUG, 0, 0);
    EXPECT_EQ(game->score, 0);
}

TEST_F(Round5Test, APartSinkingPastABugFallsOnAtItsOwnSpeedOrDropped) {
    for (const bool dropped : {false, true}) {
        fresh_game();
        drop(BUG, 0, 4);
        settle();
        Sprite* legs = next_item(LEGS);
        ASSERT_NE(legs, nullptr);
        // The bottom is placed at 234, one above the bug's top at 235, so both speeds, 2 and 24,
        // reach the bug in a single step.
        place_sprite(legs, k_rest_x[4], 235 - 21 - 1);
        if (dropped) round5_click(game);
        step();  // lands on the bug and sinks on
        // While a part sinks past the bug the column's level is put back to the floor at 256, so
        // that the part can fall on. It returns to 235 once the part is eaten, so a level read in
        // between does not match the stack.
        EXPECT_EQ(game->levels[4], 256) << dropped;
        EXPECT_EQ(legs->vy, dropped ? 24 : game->part_speed) << dropped;
        EXPECT_EQ(game->counts[4], 1) << "it never joins the stack";
        for (int i = 0; i < 30 && game->current == legs; ++i) step();
        EXPECT_EQ(game->levels[4], 235);
        EXPECT_EQ(game->supply[2], 2);
    }
}

TEST_F(Round5Test, ThrownOutPartsFallThroughTheOpenLidOneAfterTheOther) {
    drop(LEGS, 0, 3);
    drop(ARMS, 0, 3);
    // Kept now because the throw-out clears the stack slots at once, while the sprites go on
    // standing in the bin until the lid opens.
    Sprite* legs = game->stacks[3][0];
    Sprite* arms = game->stacks[3][1];
    Sprite* extra = next_item(LEGS);
    ASSERT_NE(extra, nullptr);
    drop_into(extra, 3);
    // bins counts from 0 and columns from 1, so column 3 is bins[2].
    const Sprite* bin = game->bins[2];
    EXPECT_EQ(game->counts[3], 0);
    EXPECT_EQ(game->levels[3], 256);
    // The lid waits 10 steps, opens, and lets one part go each step.
    const int32_t y_legs = legs->y, y_arms = arms->y, y_extra = extra->y;
    // Counted from the landing: the lid stays shut for 9 steps, opens on the 10th, and the legs,
    // the arms and the extra part start on the 11th, 12th and 13th. Each moves 135 / 5 = 27 a
    // step. If all started together, the three saved heights would change on the same step.
    step(9);
    EXPECT_EQ(bin->frame, 0);
    step();
    EXPECT_EQ(bin->frame, 1) << "open";
    EXPECT_EQ(legs->y, y_legs);
    step();
    EXPECT_EQ(legs->y, y_legs + 27) << "the bottom part falls first, 135 in five steps";
    EXPECT_EQ(arms->y, y_arms);
    step();
    EXPECT_EQ(arms->y, y_arms + 27);
    EXPECT_EQ(extra->y, y_extra);
    step();
    EXPECT_EQ(extra->y, y_extra + 27);
    settle();
    EXPECT_EQ(bin->frame, 0) << "shut again";
    EXPECT_EQ(count_group(game->scene, k_round5_part), 0);
}

TEST_F(Round5Test, ABinWithTwoBugsSendsTheNextOneRolling) {
    struct Case {
        int column;
        int32_t tag;      // the falling bug's roll direction so far
        int next;
    };
    // A bug with no direction yet draws one, except in the end bins, which have a neighbouring bin
    // on one side only. A bug that is already rolling keeps its tag, unless it is at an end bin.
    const Case cases[] = {
        {1, 0, 2}, {1, -1, 2},  // always right from the first bin
        {7, 0, 6}, {7, 1, 6},   // always left from the last
        {4, 0, 5},              // the random draw is never negative
        {4, 1, 5}, {4, -1, 3},  // a bug keeps its way
    };
    for (const Case& c : cases) {
        fresh_game();
        drop(BUG, 0, c.column);
        drop(BUG, 0, c.column);
        settle();
        Sprite* bug = next_item(BUG);
        ASSERT_NE(bug, nullptr);
        // Set before the landing, since that is when the tag is read to choose the next column.
        bug->tag = c.tag;
        drop_into(bug, c.column);
        EXPECT_EQ(game->column, c.next) << c.column << " " << c.tag;
        EXPECT_EQ(game->next_column, c.next);
        EXPECT_EQ(bug->tag, c.next > c.column ? 1 : -1);
        EXPECT_EQ(game->counts[c.column], 2);
        // The third bug never takes the third slot; the bin keeps its two, and the level stays at
        // 256 - 2 * 21 = 214.
        EXPECT_EQ(game->stacks[c.column][2], nullptr);
        EXPECT_EQ(game->levels[c.column], 214);
        EXPECT_EQ(game->current, bug) << "still the item in play";
        const int32_t bottom = bug->box_bottom;
        step(9);  // the wait and half the roll: up over the divider
        EXPECT_LT(bug->box_bottom, bottom);
        settle();
        EXPECT_EQ(game->counts[c.next], 1) << c.column << " " << c.tag;
        EXPECT_EQ(game->stacks[c.next][0], bug);
        EXPECT_EQ(bug->x, k_rest_x[c.next]);
        EXPECT_EQ(bug->box_bottom, 256);
        // blocked_bins counts bins and not bugs: the full bin counts once, and the one the bug
        // rolled into makes two.
        EXPECT_EQ(game->blocked_bins, 2);
        for (int32_t cue : game->cues) EXPECT_EQ(cue, -1);
    }
}

TEST_F(Round5Test, ARollingBugKeepsRollingOverBinsWithTwoBugs) {
    // Bins 1 and 2 full of bugs: a bug into bin 1 rolls right, over bin 2, into 3.
    for (int column : {1, 2}) {
        drop(BUG, 0, column);
        drop(BUG, 0, column);
    }
    settle();
    // The first roll leaves the bug with a rightward tag. That is what takes it on from bin 2 to
    // bin 3 instead of back into bin 1.
    drop(BUG, 0, 1);
    settle();
    EXPECT_EQ(game->counts[1], 2);
    EXPECT_EQ(game->counts[2], 2);
    EXPECT_EQ(game->counts[3], 1);
    EXPECT_EQ(game->blocked_bins, 3);
}

TEST_F(Round5Test, AFinishedRobotAssemblesAndWalksOffToTheRight) {
    // Three different colours, red legs, blue arms and a green head, so that each later picture
    // shows which part it took its colour from: the antennae from the head, the waving body from
    // the arms.
    drop(LEGS, 0, 4);
    drop(ARMS, 1, 4);
    Sprite* legs = game->stacks[4][0];
    Sprite* arms = game->stacks[4][1];
    Sprite* head = next_item(HEAD, 2);
    ASSERT_NE(head, nullptr);
    drop_into(head, 4);
    ASSERT_EQ(game->counts[4], 0);
    const int32_t x = legs->x;
    EXPECT_EQ(legs->box_bottom, 256);
    EXPECT_EQ(arms->box_bottom, 235);
    EXPECT_EQ(head->box_bottom, 226);
    EXPECT_EQ(game->current, head) << "the head is the item until the bin lets go";

    // Three hidden pictures at the tail, sharing the bin's cue.
    Sprite* antenna_a = nullptr;
    Sprite* antenna_b = nullptr;
    Sprite* body = nullptr;
    // New sprites stand behind first_bin, so the search starts there. Both antennae have the same
    // picture and are told apart by order alone: the first one found is at the robot's x, the
    // second at the offset.
    for (Sprite* s = game->first_bin; s; s = s->next) {
        if (s->pic == game->pictures[bank::green_antenna] && !antenna_a) antenna_a = s;
        else if (s->pic == game->pictures[bank::green_antenna]) antenna_b = s;
        else if (s->pic == game->pictures[bank::blue_wave0]) body = s;
    }
    ASSERT_TRUE(antenna_a && antenna_b && body);
    EXPECT_EQ(antenna_a->x, x);
    EXPECT_EQ(antenna_b->x, x + 6) << "the offset of the head's colour";
    EXPECT_EQ(antenna_a->y, 284);
    EXPECT_EQ(antenna_a->paint_mode, 1);
    EXPECT_EQ(body->x, x - 4);
    EXPECT_EQ(body->y, 298);
    EXPECT_EQ(body->masks, &game->pictures[bank::red_wave0_mask]) << "one set of masks for every colour";
    EXPECT_EQ(body->frame_count, 4);
    EXPECT_FALSE(antenna_a->visible || antenna_b->visible || body->visible);
    ASSERT_NE(head->script, nullptr);
    // Head, body and bin run separate scripts that keep together through this one number. It
    // reaches 2 when the head is on and the lid may open, 7 when the walk may begin, and is -1
    // when free. It is read again after the head's sprite has ended, so it has to outlive the
    // sprites.
    const int32_t* cue = static_cast<const int32_t*>(head->script->hook_data);
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(body->script->hook_data, cue);
    EXPECT_EQ(game->bins[3]->script->hook_data, cue);

    // The head turns round twice, screwing itself two pixels down.
    bool seen_back = false;
    for (int i = 0; i < 60 && *cue < 2; ++i) {
        step();
        seen_back = seen_back || head->pic == game->pictures[bank::green_head_back];
    }
    EXPECT_TRUE(seen_back);
    // The head goes from 226 to 228 and presses the arms down from 235 to 236, while the legs keep
    // their place on the floor.
    EXPECT_EQ(head->box_bottom, 228);
    EXPECT_EQ(arms->box_bottom, 236);
    EXPECT_EQ(head->pic, game->pictures[bank::green_head]) << "facing us again";
    // Then the lid opens and the robot drops 71.
    step(7);
    EXPECT_EQ(game->bins[3]->frame, 1);
    EXPECT_EQ(legs->box_bottom, 256 + 71);
    EXPECT_EQ(head->box_bottom, 228 + 71);
    // On the way to 7 the antennae rise and the body waves, and the robot is taken off the count
    // of those still wanted.
    for (int i = 0; i < 60 && *cue < 7; ++i) step();
    EXPECT_FALSE(arms->visible) << "the waving body stands in for the arms";
    EXPECT_TRUE(body->visible);
    EXPECT_EQ(body->pic, game->pictures[bank::blue_wave3]);
    EXPECT_EQ(antenna_a->y, 274) << "the antennae came up 10";
    EXPECT_EQ(game->robots_left, 1);
    EXPECT_EQ(game->items_in_play, 0) << "in the first wave the bin lets go as the walk begins";

    // It turns right and walks 4 a step until it has left the field. New
    // items meanwhile go to the bug jar, out of its way.
    round5_set_cursor(game, 1000);
    // Nine steps at 4 pixels make 36. The check falls between two changes: the second antenna has
    // just ended, and the waving body lasts one step more.
    step(9);
    EXPECT_EQ(head->pic, game->pictures[bank::green_head_right]);
    EXPECT_EQ(legs->pic, game->pictures[bank::red_legs_walking]);
    EXPECT_EQ(legs->x, x + 36);
    EXPECT_FALSE(alive_in(game->scene, antenna_b)) << "one antenna goes as it turns";
    EXPECT_EQ(antenna_a->x, x + 36 + 2);
    step();
    EXPECT_FALSE(alive_in(game->scene, body));
    // The arms were only hidden, not ended, and come back in the walking picture. They have to be
    // at the legs' x again by then, although the body stood in for them at the start of the walk.
    EXPECT_TRUE(arms->visible);
    EXPECT_EQ(arms->pic, game->pictures[bank::blue_arms_walking]);
    EXPECT_EQ(arms->x, legs->x);
    // alive_in is asked again before every read, because any step may be the one that ends the
    // head.
    for (int i = 0; i < 200 && alive_in(game->scene, head); ++i) {
        EXPECT_EQ(head->x, legs->x);
        step();
    }
    EXPECT_FALSE(alive_in(game->scene, head));
    EXPECT_FALSE(alive_in(game->scene, legs));
    EXPECT_FALSE(alive_in(game->scene, arms));
    EXPECT_EQ(*cue, -1) << "the head frees the cue at the end";
}

TEST_F(Round5Test, AfterTheFirstWaveTheNextItemComesWhileTheRobotIsStillInItsBin) {
    // Leaves the first wave, in which a bin holds on to its robot until the walk begins. From the
    // second wave on it lets go earlier.
    round5_finish_wave(game);
    drop(LEGS, 0, 4);
    drop(ARMS, 0, 4);
    Sprite* head = next_item(HEAD, 0);
    ASSERT_NE(head, nullptr);
    drop_into(head, 4);
    const int32_t* cue = static_cast<const int32_t*>(head->script->hook_data);
    for (int i = 0; i < 40 && game->items_in_play; ++i) step();
    EXPECT_EQ(game->items_in_play, 0);
    // The loop stops on the step in which the bin lets go, so an exact cue shows the moment: 2 is
    // the start of the drop, well before the 7 that starts the walk.
    EXPECT_EQ(*cue, 2) << "let go as the robot drops";
    step();
    EXPECT_NE(game->current, nullptr) << "the next item comes on the next update";
}

// ---- the item choice -------------------------------------------------------------------

// The current item given up, and the next one made on the next update with
// the random numbers of `seed`.
Sprite* item_from_seed(Round5* game, unsigned seed) {
    // The old item is marked dead for the scene to clear away. Its own routines will not report
    // back, so current and items_in_play have to be reset here, or no new item would be made.
    if (Sprite* old = game->current) {
        old->visible = 0;
        old->dead = 1;
        game->current = nullptr;
        game->items_in_play = 0;
    }
    // Tick 1 has been reached by the next update, so the item is due at once. The seed is set
    // last, right before the updates, so that the first draws go to the item choice. One of the
    // three calls is sure to run the scene, and the loop stops at the call that makes the item.
    game->next_item_tick = 1;
    std::srand(seed);
    for (int i = 0; i < 3 && !game->current; ++i) round5_timer(game);
    return game->current;
}

TEST_F(Round5Test, TheItemDrawsABugThenAColourThenATypeByWhatIsLeft) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const int odds = game->bug_odds;
        int w[3];
        // A type's weight is what is left of it less what was recycled. If that comes to nothing
        // for all three, the full supply counts again: supplies of 2, 1, 2 all recycled are
        // weighted 2, 1, 2.
        for (int t = 0; t < 3; ++t) w[t] = game->supply[t] - game->recycled[t];
        if (w[0] + w[1] + w[2] == 0)
            for (int t = 0; t < 3; ++t) w[t] = game->supply[t];
        std::srand(seed);
        // Just one remainder means a bug: with odds of 5 it is 5 / 2 = 2, so one draw in five. The
        // draws must be repeated in the game's order, bug, then colour, then type, because one
        // draw more or less shifts all that follow.
        const bool bug = std::rand() % odds == odds / 2;
        int colour = 0, type = 0;
        if (!bug) {
            colour = std::rand() % 3;
            const int total = w[0] + w[1] + w[2];
            const int r = total > 0 ? std::rand() % total : 0;
            // The number is taken through the weights in turn. With weights 3, 3, 3 a draw of 4 is
            // past the heads, and 4 - 3 = 1 falls within the arms; 6 to 8 give legs.
            type = total <= 0 ? 0 : r < w[0] ? 0 : r - w[0] < w[1] ? 1 : 2;
        }
        Sprite* item = item_from_seed(game, seed);
        ASSERT_NE(item, nullptr) << seed;
        const int32_t crane_h = game->pictures[79]->height;
        EXPECT_EQ(item->x, game->crane->x + 19) << seed;
        EXPECT_EQ(item->y, crane_h - item->pic->height + 4) << seed;
        if (bug) {
            EXPECT_EQ(item->group, k_round5_bug) << seed;
            EXPECT_EQ(item->frames, &game->pictures[67]) << seed;
            EXPECT_EQ(item->masks, &game->pictures[73]) << seed;
            EXPECT_EQ(item->frame_count, 6);
            EXPECT_EQ(item->anim_every, 1);
            EXPECT_EQ(item->vy, game->bug_speed);
        } else {
            EXPECT_EQ(item->group, k_round5_part + colour) << seed;
            EXPECT_EQ(item->tag, type) << seed;
            EXPECT_EQ(item->frames, &game->pictures[8 * colour + type]) << seed;
            EXPECT_EQ(item->masks, &game->pictures[8 * colour + type + 24]) << seed;
            EXPECT_EQ(item->frame_count, 8);
            EXPECT_EQ(item->anim_every, 0);
            EXPECT_EQ(item->vy, game->part_speed);
        }
        // Change what is left now and then, so that the weights differ.
        game->supply[seed % 3] = 1 + static_cast<int32_t>(seed % 5);
        // Supplies stay at 1 or more and recycled at 0 or 1, so no weight goes below zero and the
        // sums above need no limit. Larger recycled counts are left to the next test.
        game->recycled[(seed + 1) % 3] = static_cast<int32_t>(seed % 2);
    }
}

TEST_F(Round5Test, TheItemChoiceLeavesOutWhatIsUsedUpOrRecycled) {
    struct Case {
        const char* what;
        std::array<int32_t, 3> supply, recycled;
        std::set<int32_t> types;
        bool recycled_reset;
    };
    // A type with more recycled than left has a weight of 1 - 2 = -1 and must count as none, not
    // take away from the others. With no supply at all the choice falls to type 0, a head.
    const Case cases[] = {
        {"plenty of everything", {3, 3, 3}, {0, 0, 0}, {0, 1, 2}, false},
        {"no heads left", {0, 3, 3}, {0, 0, 0}, {1, 2}, false},
        {"only legs left", {0, 0, 4}, {0, 0, 0}, {2}, false},
        {"every head left recycled", {2, 3, 3}, {2, 1, 0}, {1, 2}, false},
        {"everything left recycled: the counts start again", {2, 1, 2}, {2, 1, 2}, {0, 1, 2}, true},
        {"nothing left at all", {0, 0, 0}, {0, 0, 0}, {0}, false},
        {"more heads recycled than are left", {1, 3, 3}, {2, 0, 0}, {1, 2}, false},
    };
    for (const Case& c : cases) {
        fresh_game();
        std::set<int32_t> seen;
        for (unsigned seed = 1; seed <= 200; ++seed) {
            for (int t = 0; t < 3; ++t) {
                // Set again for every seed, because the choice itself may clear the recycled
                // counts.
                game->supply[t] = c.supply[t];
                game->recycled[t] = c.recycled[t];
            }
            Sprite* item = item_from_seed(game, seed);
            ASSERT_NE(item, nullptr);
            // The bug is decided before the weights are looked at, so after a bug the recycled
            // counts say nothing about the reset.
            if (item->group == k_round5_bug) continue;
            seen.insert(item->tag);
            for (int t = 0; t < 3; ++t)
                EXPECT_EQ(game->recycled[t], c.recycled_reset ? 0 : c.recycled[t]) << c.what;
        }
        // Equal sets show both things: no type that is left out was drawn, and every type still
        // allowed came up within the 200 seeds.
        EXPECT_EQ(seen, c.types) << c.what;
    }
}

// ---- waves and the game end -----------------------------------------------------------------

TEST_F(Round5Test, WaveTablesAddRobotsAndPartsAndStopAt99) {
    // shown is the wave as the player sees it, one more than game->wave; extra is the number of
    // robots the wave adds.
    struct Row {
        int shown, extra, part_speed, bug_speed, odds, delay;
    };
    const Row rows[] = {
        {2, 3, 3, 5, 5, 26},  {3, 4, 4, 6, 4, 22},  {4, 5, 5, 9, 4, 20},  {5, 5, 6, 9, 3, 18},
        {6, 6, 7, 9, 3, 16},  {7, 7, 8, 10, 3, 14}, {8, 8, 8, 10, 3, 14}, {9, 9, 9, 11, 4, 12},
        {10, 10, 9, 11, 4, 12}, {11, 10, 9, 11, 4, 12}, {30, 10, 9, 11, 4, 12},
    };
    for (const Row& r : rows) {
        while (game->wave + 2 < r.shown) round5_finish_wave(game);
        // The counters are set by hand before the last finish, so that each row's sums do not
        // depend on the waves passed on the way.
        game->robots_left = 1;  // one robot still wanted carries over
        game->supply[0] = 0;
        game->supply[1] = 4;
        game->supply[2] = 7;
        game->recycled[1] = 2;
        game->wave_done = 1;
        game->next_item_tick = 55;
        round5_finish_wave(game);
        EXPECT_EQ(game->wave + 1, r.shown);
        EXPECT_EQ(game->wave_done, 0);
        EXPECT_EQ(game->robots_left, 1 + r.extra) << r.shown;
        const int early = r.shown <= 5 ? 1 : 0;  // the new wave, counted from 0, is at most 4
        // The 1 is the robot carried over: every supply grows by the new number of robots wanted,
        // and by one more in the early waves. For wave 2 the heads become 0 + (1 + 3) + 1 = 5.
        EXPECT_EQ(game->supply[0], 0 + 1 + r.extra + early) << r.shown;
        EXPECT_EQ(game->supply[1], 4 + 1 + r.extra + early) << r.shown;
        EXPECT_EQ(game->supply[2], 7 + 1 + r.extra + early) << r.shown;
        EXPECT_EQ(game->part_speed, r.part_speed) << r.shown;
        EXPECT_EQ(game->bug_speed, r.bug_speed) << r.shown;
        EXPECT_EQ(game->bug_odds, r.odds) << r.shown;
        EXPECT_EQ(game->item_delay, r.delay) << r.shown;
        EXPECT_EQ(game->recycled[1], 0);
        EXPECT_EQ(game->next_item_tick, 0);
    }
    // Far more finishes than there are waves, to show that the count stays at 98, shown as 99.
    for (int i = 0; i < 120; ++i) round5_finish_wave(game);
    EXPECT_EQ(game->wave, 98);
    int wave = 0;
    round5_wave_info(game, &wave, nullptr, nullptr);
    EXPECT_EQ(wave, 99);
}

TEST_F(Round5Test, TheWaveEndsWhenTheRobotsAreBuiltAndNoItemIsInPlay) {
    game->robots_left = 1;
    drop(LEGS, 0, 2);
    drop(ARMS, 0, 2);
    drop(HEAD, 0, 2);
    for (int i = 0; i < 100 && game->robots_left > 0; ++i) {
        EXPECT_EQ(round5_holding(game), 0);
        step();
    }
    EXPECT_EQ(game->robots_left, 0);
    // The robot was taken off the count inside a scene run; it takes another update before the
    // game reports that it is holding for the next wave.
    round5_timer(game);
    EXPECT_EQ(round5_holding(game), 1);
    // Nothing comes while the wave is done.
    step(40);
    EXPECT_EQ(game->current, nullptr);
    round5_finish_wave(game);
    EXPECT_EQ(round5_holding(game), 0);
    EXPECT_EQ(game->robots_left, 3);
    // No robot is carried over here, so the supply grows by the three new robots and the early
    // extra: 3 + 1 = 4 on the two heads left.
    EXPECT_EQ(game->supply[0], 2 + 4);
}

TEST_F(Round5Test, AfterTheFirstWaveAnItemMadeDuringTheWalkMustBePlacedFirst) {
    round5_finish_wave(game);
    game->robots_left = 1;
    drop(LEGS, 0, 2);
    drop(ARMS, 0, 2);
    drop(HEAD, 0, 2);
    for (int i = 0; i < 100 && game->robots_left > 0; ++i) step();
    ASSERT_EQ(game->robots_left, 0);
    ASSERT_NE(game->current, nullptr) << "an item came while the robot stood in its bin";
    step(5);
    EXPECT_EQ(round5_holding(game), 0);
    // The item is whatever the crane drew. The recycler takes parts and bugs alike at once, with
    // no lid or roll to wait for.
    drop_into(game->current, 0);
    round5_timer(game);
    EXPECT_EQ(round5_holding(game), 1);
}

TEST_F(Round5Test, TheGameEndsWhenAPartRunsOutOrBugsBlockEveryBin) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and are handed the fixture to
        // work on.
        void (*arrange)(Round5Test& t);
        int over;
    };
    // A type that has run out ends the game only if robots are still wanted, no item is in play
    // and no such part waits in a bin. A bug in a bin does not count as a part. Seven blocked bins
    // end the game even with an item hanging.
    const Case cases[] = {
        {"no heads left, robots wanted", [](Round5Test& t) { t.game->supply[0] = 0; }, 1},
        {"no legs left, but legs wait in a bin",
         [](Round5Test& t) {
             t.drop(LEGS, 0, 3);
             t.game->supply[2] = 0;
         },
         0},
        {"no arms left and only a bug in a bin",
         [](Round5Test& t) {
             t.drop(BUG, 0, 3);
             t.game->supply[1] = 0;
         },
         1},
        {"no heads left, but one still hangs from the crane",
         [](Round5Test& t) {
             t.next_item(HEAD);
             t.game->supply[0] = 0;
         },
         0},
        {"no parts left and no robots wanted",
         [](Round5Test& t) {
             t.game->supply[0] = t.game->supply[1] = t.game->supply[2] = 0;
             t.game->robots_left = 0;
         },
         0},
        {"seven bins blocked",
         [](Round5Test& t) {
             for (int c = 1; c <= 6; ++c) {
                 t.drop(BUG, 0, c);
                 t.settle();
             }
             t.drop(BUG, 0, 7);
         },
         1},
        {"seven bins blocked with an item in play",
         [](Round5Test& t) {
             t.next_item(ARMS);
             t.game->blocked_bins = 7;
         },
         1},
        {"six bins blocked", [](Round5Test& t) { t.game->blocked_bins = 6; }, 0},
    };
    for (const Case& c : cases) {
        fresh_game();
        c.arrange(*this);
        int over = 0;
        // Up to three calls, so that at least one runs the scene, whatever tick the arrangement
        // stopped at.
        for (int i = 0; i < 3 && !over; ++i) over = round5_timer(game);
        EXPECT_EQ(over, c.over) << c.what;
        EXPECT_EQ(game->game_over, c.over) << c.what;
        if (!c.over) continue;
        // The end is lasting: timer and pump keep returning 1, and input no longer changes
        // anything.
        EXPECT_EQ(round5_timer(game), 1) << c.what;
        EXPECT_EQ(round5_pump(game), 1) << c.what;
        const int32_t target = game->pointer_target;
        round5_set_cursor(game, 100);
        EXPECT_EQ(game->pointer_target, target) << c.what << ": the pointer is ignored";
        if (Sprite* item = game->current) {
            const int32_t vy = item->vy;
            round5_click(game);
            EXPECT_EQ(item->vy, vy) << c.what << ": clicks are ignored";
        }
    }
}

// ---- the two faults mended ------------------------------------------------------------------

TEST_F(Round5Test, AThrownOutPartIsNeverReachedAfterItsSpriteEnds) {
    Sprite* head = next_item(HEAD);
    ASSERT_NE(head, nullptr);
    drop_into(head, 5);
    EXPECT_EQ(game->current, head);
    // The part falls and ends before the lid shuts and lets the bin go.
    for (int i = 0; i < 40 && alive_in(game->scene, head); ++i) {
        step();
        round5_click(game);  // a click on the way never finds a freed sprite
    }
    EXPECT_EQ(game->current, nullptr);
    EXPECT_EQ(game->items_in_play, 1) << "the lid is still busy";
    // With no robot wanted, the item count is the one thing that keeps the wave from ending.
    game->robots_left = 0;
    round5_timer(game);
    EXPECT_EQ(round5_holding(game), 0) << "the wave waits for the lid";
    round5_click(game);
    settle();
    round5_timer(game);
    EXPECT_EQ(round5_holding(game), 1);
}

TEST_F(Round5Test, ALidScriptThatTakesOverAnOpenLidShutsItFirst) {
    // After the first wave the bin lets go as the robot drops, with its lid
    // open; a wrong part dropped at once into the same bin starts a lid script
    // while the lid is still open.
    round5_finish_wave(game);
    drop(LEGS, 0, 6);
    drop(ARMS, 0, 6);
    drop(HEAD, 0, 6);
    Sprite* bin = game->bins[5];
    for (int i = 0; i < 60 && game->items_in_play; ++i) step();
    ASSERT_EQ(bin->frame, 1);
    Sprite* arms = next_item(ARMS);
    ASSERT_NE(arms, nullptr);
    // The bottom is at 255, one above the floor, so the arms land in the very next step, before
    // the robot's own script gets to shut the lid. Arms in an empty bin are wrong and start a
    // throw-out.
    place_sprite(arms, k_rest_x[6], 256 - 9 - 1);
    step();
    ASSERT_EQ(game->counts[6], 0) << "thrown out";
    EXPECT_EQ(bin->frame, 0);
    settle();
    EXPECT_EQ(bin->frame, 0) << "the lid shuts after its throw";
    EXPECT_EQ(bin->frame_step, 1);
}

TEST_F(Round5Test, TheHeadsUpCounterStaysInsideItsField) {
    RoundStatus status;
    // Filled with a byte that is neither zero nor a digit, so a field left unwritten or a string
    // without its end shows up.
    std::memset(&status, 0x55, sizeof status);
    round5_status(game, &status);
    EXPECT_EQ(status.kind, HUD_DROIDS);
    EXPECT_STREQ(status.label, "Parts:");
    EXPECT_EQ(status.label_x, 32);
    EXPECT_STREQ(status.counter, "03-03-03");
    EXPECT_STREQ(status.wave, "01");
    // This round has no clock, so the time field carries the number of robots still wanted.
    EXPECT_STREQ(status.time, "02");
    EXPECT_EQ(status.score, 0);

    game->supply[0] = 7;
    game->supply[1] = 123;
    game->supply[2] = 0;
    round5_add_score(game, 250);
    round5_finish_wave(game);
    round5_status(game, &status);
    // Each number has at least two digits and grows when it needs more. All three supplies gained
    // 2 + 3 + 1 = 6: the two robots left over, three new ones and the early extra.
    EXPECT_STREQ(status.counter, "13-129-06");
    EXPECT_STREQ(status.wave, "02");
    EXPECT_STREQ(status.time, "05");
    EXPECT_EQ(status.score, 250);

    game->supply[0] = game->supply[1] = game->supply[2] = 2000000000;
    std::memset(&status, 0x55, sizeof status);
    round5_status(game, &status);
    // Three supplies of ten digits cannot fit, so the text is cut to 15 characters,
    // 2000000000-2000, with its end mark inside the field.
    EXPECT_EQ(std::strlen(status.counter), sizeof status.counter - 1);
    EXPECT_EQ(std::string(status.counter), std::string("2000000000-2000000000").substr(0, 15));
    EXPECT_STREQ(status.wave, "02") << "the next field is untouched";

    std::memset(&status, 0x55, sizeof status);
    round5_status(nullptr, &status);
    // Without a game the status is cleared and not left as it was, so a reader finds no label and
    // empty text.
    EXPECT_EQ(status.label, nullptr);
    EXPECT_EQ(status.kind, 0);
    EXPECT_EQ(status.counter[0], 0);
}

TEST_F(Round5Test, TheHeadsUpLineShowsTheDroidsLeftAndNoClock) {
    round5_add_score(game, 1234);
    RoundStatus status;
    round5_status(game, &status);
    char score_text[16];
    PlayHudItem items[k_hud_max_items];
    const int n = play_hud_items(status, score_text, items);
    std::vector<std::pair<std::string, int>> line;
    // The texts are copied into strings so that the comparison below goes by content and not by
    // pointer.
    for (int i = 0; i < n; ++i) line.emplace_back(items[i].text, items[i].x);
    const std::vector<std::pair<std::string, int>> expected = {
        {"Parts:", 32},       {"03-03-03", 75}, {"Wave:", 163},  {"01", 207},
        {"Droids left:", 257}, {"02", 336},     {"Score:", 381}, {"001234", 425},
    };
    EXPECT_EQ(line, expected);
}

TEST_F(Round5Test, PumpRunsTheSceneByTheMediaClock) {
    // One tick is taken as 17 ms, so whole multiples of 17 move the game by whole ticks.
    TestClock::ms = 17 * 1000;
    round5_set_cursor(game, 4000);  // far right: the crane moves 32 a step
    struct Case {
        int ticks;      // since the last pump
        int32_t moved;  // crane pixels
    };
    // The first pump runs one step, with the mark brought level first.
    EXPECT_EQ(round5_pump(game), 0);
    EXPECT_EQ(game->crane->x, 222);
    // No time gone: nothing; 3 ticks: a step; 2 more: not yet due, 3 ticks
    // after the last run; 1 more: due, a step; then a step per 3 ticks, at
    // most three.
    const Case cases[] = {{0, 0},  {3, 32},  {2, 0},   {1, 32},  {6, 64},
                          {8, 64}, {9, 96},  {11, 96}, {12, 96}, {400, 96}};
    for (const Case& c : cases) {
        TestClock::ms += 17 * static_cast<uint64_t>(c.ticks);
        // The crane's place is kept both in its sprite and in crane_x, and both are put back for
        // each case. With the mark 96 short of the target there is work for three full steps, so
        // the distance moved divided by 32 is the number of steps that ran. After 400 ticks that
        // is still three: lost time is not caught up.
        place_sprite(game->crane, 100, 0);
        game->crane_x = 100;
        game->pointer_mark = game->pointer_target - 96;  // three full moves wanted
        EXPECT_EQ(round5_pump(game), 0);
        EXPECT_EQ(game->crane->x - 100, c.moved) << c.ticks;
    }
}

TEST_F(Round5Test, PaintingShowsTheFactoryAboveTheHeadsUpStrip) {
    Sprite* item = next_item(LEGS, 1);
    ASSERT_NE(item, nullptr);
    drop_into(item, 3);
    Picture* field = pic_canvas(512, 342, 255, 255, 102);
    ASSERT_NE(field, nullptr);
    round5_paint(game, field);
    auto pixel = [&](int x, int y) {
        // Four bytes to a pixel, rows from the top, 512 pixels to a row; the fourth byte is left
        // out of the comparison.
        const uint8_t* p = field->pixels + (static_cast<size_t>(y) * 512 + x) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    int changed_below = 0;
    for (int y = 326; y < 342; ++y)
        for (int x = 0; x < 512; ++x) changed_below += pixel(x, y) != std::array<int, 3>{255, 255, 102};
    EXPECT_EQ(changed_below, 0) << "rows 326.. belong to the heads-up line";
    // The blue legs stand on the lid of bin 3.
    int blue = 0;
    // The box of legs at rest in column 3: x from 180, and y from 256 - 21 = 235 down to 255.
    for (int y = 235; y < 256; ++y)
        for (int x = 180; x < 211; ++x) blue += pixel(x, y) == std::array<int, 3>{0, 153, 204};
    EXPECT_GT(blue, 40);
    pic_free(field);
}

// Where a careful player sends the current item: bugs to the jar, parts to a
// bin that wants them next, anything else to the recycler.
int good_column(const Round5* game) {
    // Needs a current item; the long run asks only while one hangs from the crane.
    const Sprite* item = game->current;
    if (item->group == k_round5_bug) return k_round5_bug_bin;
    const int32_t wanted_count = 2 - item->tag;  // legs on nothing, arms on legs, a head on both
    for (int c = 1; c <= k_round5_bins; ++c) {
        const Sprite* bottom = game->stacks[c][0];
        // The bottom sprite has to be looked at as well as the count: a bin with two bugs has the
        // same count as one ready for a head, and a bin with one bug looks ready for arms.
        if (game->counts[c] == wanted_count && !(bottom && bottom->group == k_round5_bug)) return c;
    }
    return k_round5_recycle;
}

TEST_F(Round5Test, ALongRunKeepsTheCountersTrue) {
    // Thousands of steps, in turns played carefully (so that waves are won
    // and robots built) and wildly (so that bins fill with bugs and parts run
    // out); after every step the game's counters must agree with what is in
    // its bins and on the field.
    int waves = 0, ended = 0, robots = 0;
    for (int step_no = 0; step_no < 60000; ++step_no) {
        // Turns of 6000 timer calls, the careful ones first. A call is a third of a scene step, so
        // a turn is 2000 steps.
        const bool careful = step_no / 6000 % 2 == 0;
        if (careful && game->current && game->current->pre_move && game->column < 0) {
            // The way the crane has to go for the item, which hangs 19 to its right, to be over
            // the column. The target is twice the pointer, so half is asked for, and halving can
            // lose a pixel: from mark 0 and crane 222 to column 3, want is -61, the pointer -30
            // and the target -60. One pixel off is therefore good enough to click, and the landing
            // corrects it.
            const int32_t want = k_rest_x[good_column(game)] - 19 - game->crane_x;
            round5_set_cursor(game, (game->pointer_mark + want) / 2);
            if (want == 0 || std::abs(want) == 1) round5_click(game);
        } else if (!careful) {
            if (step_no % 11 == 0) round5_click(game);
            if (step_no % 17 == 0) round5_set_cursor(game, (step_no * 53) % 700 - 50);
        }
        const int robots_before = game->robots_left;
        // At a game end everything is replaced, so the rest of the loop is left out; comparing the
        // new game's robots with the old count would mean nothing.
        if (round5_timer(game)) {
            ++ended;
            fresh_game();
            continue;
        }
        // Counted before round5_finish_wave, which raises robots_left again and would hide the
        // robot just built.
        robots += game->robots_left < robots_before;
        if (round5_holding(game)) {
            ++waves;
            round5_finish_wave(game);
        }
        ASSERT_GE(game->items_in_play, 0) << step_no;
        ASSERT_LE(game->items_in_play, 1) << step_no;
        if (game->current) {
            ASSERT_TRUE(alive_in(game->scene, game->current)) << step_no;
            ASSERT_EQ(game->items_in_play, 1) << step_no;
        }
        int bug_bottoms = 0;
        for (int c = 1; c <= k_round5_bins; ++c) {
            ASSERT_GE(game->counts[c], 0);
            // Two is the most that stays: a third part finishes a robot or empties the bin, and a
            // third bug rolls on.
            ASSERT_LE(game->counts[c], 2) << step_no;
            int32_t level = 256;
            for (int i = 0; i < 3; ++i) {
                Sprite* s = game->stacks[c][i];
                ASSERT_EQ(s != nullptr, i < game->counts[c]) << step_no << " column " << c;
                if (!s) continue;
                ASSERT_TRUE(alive_in(game->scene, s)) << step_no;
                level -= s->pic->height;
            }
            if (game->counts[c] > 0 && game->stacks[c][0]->group == k_round5_bug) {
                ++bug_bottoms;
                level = game->counts[c] == 2 ? 214 : 235;
            }
            // The column of the item in play is left out, because its level is moved to the floor
            // while a part sinks past a bug there.
            if (!(game->current && game->column == c)) {
                ASSERT_EQ(game->levels[c], level) << step_no << " column " << c;
            }
        }
        // While an item is in play a bug may already lie at the bottom of a bin that is not yet
        // counted as blocked. The two agree again when the bins are idle.
        ASSERT_LE(game->blocked_bins, bug_bottoms) << step_no;
        if (game->items_in_play == 0) {
            ASSERT_EQ(game->blocked_bins, bug_bottoms) << step_no;
        }
        for (int t = 0; t < 3; ++t) ASSERT_GE(game->supply[t], 0);
        ASSERT_GE(game->score, 0);
        ASSERT_GE(game->robots_left, 0);
        // Only the current item falls by its own routines.
        for (const Sprite* s = game->scene->head; s; s = s->next) {
            if (!s->dead && s->pre_move && s != game->crane) {
                ASSERT_EQ(s, game->current) << step_no;
            }
        }
    }
    // These totals show that the run really reached wave ends, game ends and finished robots;
    // without them the checks above could pass on a game that stood still.
    EXPECT_GT(waves, 5) << "careful play wins waves";
    EXPECT_GT(ended, 5) << "wild play loses games";
    EXPECT_GT(robots, 20);
}

TEST(Round5, WithoutItsPicturesNoGameIsMade) {
    const TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    EXPECT_EQ(round5_new(tmp.path.c_str()), nullptr);
    EXPECT_EQ(round5_new(nullptr), nullptr);
    fs::create_directories(tmp.path / "ZVCOLOR/PPIC");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before round5_new reads it.
    std::ofstream(tmp.path / "ZVCOLOR/PPIC/16000.pic") << "not pictures";
    EXPECT_EQ(round5_new(tmp.path.c_str()), nullptr);
    // A bank cut short: the last images do not decode.
    if (!res_dir()) return;
    std::ifstream in(fs::path(res_dir()) / "ZVCOLOR/PPIC/16000.pic", std::ios::binary);
    // The extra brackets around the first argument are needed, or the line would declare a
    // function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that taking 100 bytes off the end cannot wrap round and still leaves a good part
    // of the bank.
    ASSERT_GT(bytes.size(), 200u);
    std::ofstream(tmp.path / "ZVCOLOR/PPIC/16000.pic", std::ios::binary)
        << bytes.substr(0, bytes.size() - 100);
    EXPECT_EQ(round5_new(tmp.path.c_str()), nullptr);
}

TEST(Round5, EveryEntryPointTakesAnEmptyGame) {
    round5_free(nullptr);
    round5_set_cursor(nullptr, 5);
    round5_click(nullptr);
    EXPECT_EQ(round5_pump(nullptr), 0);
    EXPECT_EQ(round5_timer(nullptr), 0);
    round5_paint(nullptr, nullptr);
    EXPECT_EQ(round5_holding(nullptr), 0);
    // A value outside the range of waves; it must still be there afterwards, since without a game
    // nothing is written.
    int wave = -1;
    round5_wave_info(nullptr, &wave, nullptr, nullptr);
    EXPECT_EQ(wave, -1);
    round5_add_score(nullptr, 1);
    round5_finish_wave(nullptr);
    const GameDesc* desc = game_desc(5);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->ops, &k_round5_ops);
    EXPECT_EQ(k_round5_ops.set_time, nullptr) << "no clock";
    EXPECT_EQ(k_round5_ops.add_supply, nullptr);
    EXPECT_NE(k_round5_ops.click, nullptr);
}

// ---- the program, driven by the test hooks ------------------------------------------------


TEST(Round5Program, PlaysThousandsOfHookedStepsAndShowsTheFactory) {
    if (!res_dir() || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/zorvex";
    // A long and a short run, each a new process with its own picture, so the field is checked
    // both early and late in play.
    for (int ticks : {6000, 300}) {
        ProgramRun run;
        ProgramPixmap shot;
        ASSERT_TRUE(program_run_game(program, 5, ticks, 9, &run, &shot)) << run.log;
        ASSERT_EQ(run.exit_code, 0) << run.log;
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 480);
        // The yellow field (also the heads-up colour) and the machines' violet.
        int yellow = 0, violet = 0;
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
            const uint8_t r = shot.rgb[i], g = shot.rgb[i + 1], b = shot.rgb[i + 2];
            yellow += r == 255 && g == 255 && b == 102;
            violet += r == 153 && g == 102 && b == 204;
        }
        // The picture has 640 * 480 = 307200 pixels, so about a third of it must be the field's
        // yellow. The bounds are loose because the items and the robots cover differing amounts.
        EXPECT_GT(yellow, 100000) << ticks;
        EXPECT_GT(violet, 500) << ticks;
    }
}

TEST(Round5Program, ALongRunIsCleanUnderTheSanitizers) {
    if (!res_dir() || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/fuzz/zorvex_asan";
    if (!fs::exists(program)) GTEST_SKIP() << "no sanitizer build";
    ProgramRun run;
    ProgramPixmap shot;
    ASSERT_TRUE(program_run_game(program, 5, 6000, 9, &run, &shot)) << run.log;
    EXPECT_EQ(run.exit_code, 0) << run.log;
    // The log is searched as well as the exit code, because a runtime error report does not by
    // default stop the program or change its exit code.
    EXPECT_EQ(run.log.find("Sanitizer"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("runtime error"), std::string::npos) << run.log;
    EXPECT_EQ(shot.width, 640);
}

}  // namespace
