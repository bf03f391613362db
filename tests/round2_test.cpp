// Bookwumps: throwing, reading and dropping, catching comics back, falling
// objects and their aim, the spawn rule and its random draws, turning at the
// rows' ends and the computer room, the run-off, wave ends and the game end,
// the wave tables and the patched walk scripts, the game's own step clock, the
// player's motion, the heads-up values, a long run against the game's own
// counters, and the program itself driven by the test hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "games.h"
#include "pic.h"
#include "round2.h"
#include "scene.h"
#include "script.h"
#include "sound.h"
#include "support/bank_write.h"
#include "support/game_fixture.h"
#include "support/program_run.h"
#include "support/sound_spy.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace fs = std::filesystem;

namespace {

// Null when the variable is unset. A game test hands it straight to round2_new, which answers null
// with null, while the two program tests at the end skip themselves on it.
const char* res_dir() { return std::getenv("ZV_RES_DIR"); }

// Reads a little-endian 16-bit operand out of a walk script. The cast brings back the sign: the
// bytes 0xE2 0xFF join to 65506 and come out as -30, the leftward stride of the first wave.
int16_t read16(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

// Integer division, so a y some pixels below a row's top still gives that row. It also cuts
// towards zero: a y less than one gap above the first row gives 0 and not -1, so pass it the y of
// a Bookwump that stands on a row.
int row_of(int32_t y) { return (y - k_round2_first_row) / k_round2_row_gap; }

// Holds one game per test and the helpers that bring it into a known state. Everything is public
// because the case tables use lambdas without captures that get a Round2Test&; a TEST_F body could
// not reach protected members through a reference to the base class. Sprite pointers handed out by
// the helpers belong to the scene and end with it at the next fresh_game().
class Round2Test : public GameFixture {
public:
    // The sounds are opened once for the whole suite. gtest builds a new fixture object for each
    // test, so the number of clips found has to live in a static member until SetUp checks it.
    static void SetUpTestSuite() { known_clips = open_sounds(2); }
    static void TearDownTestSuite() { close_sounds(); }

    void SetUp() override {
        GameFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be looked for
        // here; without this the game would be built in a test that is already skipped.
        if (IsSkipped()) return;
        ASSERT_EQ(known_clips, 7) << "6000, 9005 and 7000..7004 must be distinct and readable";
        fresh_game();
        // The sizes come from the game's own decoded pictures and not from constants, so the
        // expected positions follow the art. Picture 0 is a walking frame, picture 18 the player.
        walker_w = game->pictures[0]->width;
        walker_h = game->pictures[0]->height;
        player_w = game->pictures[18]->width;
        player_h = game->pictures[18]->height;
    }
    // gtest calls this after a skipped SetUp too; game is then still null, which round2_free
    // accepts.
    void TearDown() override { round2_free(game); }

    // Starts over with a new game, which the table tests do for each case so that no case inherits
    // counters or sprites from the one before. Any Sprite pointer taken earlier is dead after this
    // call.
    void fresh_game() {
        round2_free(game);
        game = round2_new(res_dir());
        ASSERT_NE(game, nullptr);
        // Seeded after the game is built, so the random sequence starts at the same place for the
        // first update whatever was drawn before.
        std::srand(k_seed);
        // Called for its side effect: it takes away the sounds recorded so far, so that the next
        // played() tells only what the test itself caused.
        played();
    }

    // One scene step: the game's clock steps the scene once per three of its
    // ticks, and a new game steps on its first tick.
    void step(int n = 1) {
        // The scene moves on the first of each three timer calls. From a count that is a multiple
        // of 3, n steps are 3n calls and end on such a multiple again; a test that calls
        // round2_timer by hand a number of times not divisible by 3 cannot use step() on that game
        // afterwards.
        ASSERT_EQ(game->test_steps % 3, 0) << "in step with the game's clock";
        for (int i = 0; i < 3 * n; ++i) round2_timer(game);
    }

    // The wave's first Bookwump, walking right on the top row; no other one
    // is let in.
    Sprite* first_walker() {
        step();
        // Set after the step, as a limit of 0 before it would keep the first Bookwump out as well.
        // round2_finish_wave loads the limit of the next wave, so a test that changes waves has to
        // set the 0 again.
        game->max_walkers = 0;
        return find_group(game->scene, k_round2_walk_right);
    }

    // A Bookwump walking left on the second row: the first one, turned at
    // the top row's end.
    Sprite* left_walker() {
        Sprite* s = first_walker();
        if (!s) return nullptr;
        // 513 is the first left edge that counts as past the right end; at 512 a walker still goes
        // on. The step then turns it onto the second row, and the group check makes the helper
        // return null if that did not happen.
        place_sprite(s, 513, k_round2_first_row);
        step();
        return s->group == k_round2_walk_left ? s : nullptr;
    }

    // A thrown comic laid over a Bookwump, so they meet in the next step.
    Sprite* comic_on(const Sprite* target) {
        // Goes through a real throw, so it costs a comic, sets comic_out and plays the throw
        // sound; tests that look at sounds call played() after it. A new comic does not move in
        // its first step, so the place given here still holds when the hit is looked for. If the
        // throw is refused because a comic is already out, that one is moved instead.
        round2_click(game);
        Sprite* comic = find_group(game->scene, k_round2_comic);
        if (comic) place_sprite(comic, target->x + 9, target->y + 2);
        return comic;
    }

    // Takes every Bookwump off the field without counting it as gone.
    void clear_walkers() {
        for (Sprite* s = game->scene->head; s; s = s->next) {
            // The four Bookwump kinds are numbered from k_round2_walk_right upwards, so this one
            // comparison leaves the player, the decorations, a comic and falling objects alone.
            if (s->group < k_round2_walk_right) continue;
            // Without its update routine the Bookwump cannot count itself as gone, turn or drop
            // something during the run below.
            s->on_tick = nullptr;
            s->dead = 1;
            s->visible = 0;
        }
        // The loop above only marks the sprites and keeps their links whole while it follows them;
        // this run deals with the marked ones. The counters are then set by hand, and left keeps
        // its value, so the wave still waits for as many Bookwumps as before.
        scene_run(game->scene, 0);
        game->walkers = 0;
        game->readers = 0;
    }

    // Steps until the Bookwump's walk script will not move it in the next step.
    void hold_still(const Sprite* bw) {
        // The record with the stride starts at byte 18 of the walk script, so a script standing at
        // 16 or 18 is about to move the sprite. One cycle takes twelve steps, which bounds the
        // wait. These are full steps of the game, so place the Bookwump after this call and not
        // before.
        for (int i = 0; i < 12 && (bw->script->pc == 16 || bw->script->pc == 18); ++i) step();
    }

    // Leaves out sprites marked dead that are still linked into the scene, which matters right
    // after a hit, when a used-up comic and a newly dropped one may share the list. The comparison
    // adds 0 or 1 for each sprite.
    int live(int32_t group) const {
        int n = 0;
        for (const Sprite* s = game->scene->head; s; s = s->next) n += s->group == group && !s->dead;
        return n;
    }

    TestClock clock{0, 1000000};  // the wall clock stands still until a test moves it
    static inline int known_clips = 0;
    // Owned by the fixture: fresh_game() replaces it and TearDown frees it.
    Round2* game = nullptr;
    int32_t walker_w = 0, walker_h = 0, player_w = 0, player_h = 0;
};

TEST_F(Round2Test, StartsWithTwentyComicsWaveOneAndTheRoomInPlace) {
    EXPECT_EQ(game->comics, 20);
    // Counted from 0 inside the game and shown from 1, so the call to round2_wave_info further
    // down gives 1 for the same state.
    EXPECT_EQ(game->wave, 0);
    EXPECT_EQ(game->clock.left, 45);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    EXPECT_EQ(game->left, 5);
    EXPECT_EQ(game->max_walkers, 2);
    EXPECT_EQ(game->walkers, 0);
    for (int i = 0; i < k_round2_pictures; ++i) EXPECT_NE(game->pictures[i], nullptr) << i;

    // The player stands on the bottom, in the middle.
    Sprite* player = game->player;
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->x, (512 - player_w) / 2);
    EXPECT_EQ(player->y, 324 - player_h);
    EXPECT_EQ(player->group, k_round2_player);
    // Comics and Bookwumps carry bit 15 and falling objects bit 14. The player carries both, and
    // so it catches a dropped comic and is hit by an object as well.
    EXPECT_EQ(player->hit_class, k_round2_bit15 | k_round2_bit14);
    EXPECT_EQ(player->paint_mode, 0);
    EXPECT_EQ(player->mask, nullptr);
    EXPECT_EQ(player->owner, game);
    // The pointer target starts where the player stands, so it stays put until the first call of
    // round2_set_cursor.
    EXPECT_EQ(game->target_column, player->box_left);
    EXPECT_EQ(game->scene->head, player);

    // The floors and the wall pictures follow it in this order.
    struct Place {
        int image;
        int32_t x, y;
    };
    // Six floors 44 pixels apart, from 32 to 252, then the wall pictures, left and right in turn.
    // The order is part of the check, since the loop follows the next links, and the null at its
    // end proves that nothing else is in the scene.
    const Place places[] = {{20, 0, 32},   {20, 0, 76},    {20, 0, 120},  {20, 0, 164},
                            {20, 0, 208},  {20, 0, 252},   {22, 4, 40},   {26, 463, 84},
                            {23, 4, 128},  {27, 463, 172}, {24, 4, 216},  {28, 417, 216}};
    const Sprite* s = player->next;
    for (const Place& p : places) {
        ASSERT_NE(s, nullptr) << p.image;
        EXPECT_EQ(s->pic, game->pictures[p.image]) << p.image;
        EXPECT_EQ(s->x, p.x) << p.image;
        EXPECT_EQ(s->y, p.y) << p.image;
        EXPECT_EQ(s->group, k_round2_decoration) << p.image;
        EXPECT_EQ(s->hit_class, 0u) << p.image;
        EXPECT_EQ(s->paint_mode, 0) << p.image;
        s = s->next;
    }
    EXPECT_EQ(s, nullptr);

    // The score starts at -1 so that the expected 0 must have been written by the call.
    int wave = 0, score = -1, time = 0;
    round2_wave_info(game, &wave, &score, &time);
    EXPECT_EQ(wave, 1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(time, 45);
}

TEST_F(Round2Test, TheWalkingAndReadingFramesLoseTheirSpareBottomRow) {
    // The bank's frames are a row taller than what the game shows; the
    // undecoded height is the one a fresh decode gives.
    Picture* raw[k_round2_pictures] = {};
    ASSERT_EQ(pic_load_bank(res_dir(), "7000.pic", 0, k_round2_pictures, raw, false), k_round2_pictures);
    for (int i = 0; i < k_round2_pictures; ++i) {
        // Only images 0 to 15, the walking and reading frames, lose a row, and a picture of a
        // single row would keep it. A frame 10 rows high in the bank is 9 high in the game, while
        // a player picture of 10 stays at 10.
        const int32_t expected = i < 16 && raw[i]->height > 1 ? raw[i]->height - 1 : raw[i]->height;
        EXPECT_EQ(game->pictures[i]->height, expected) << i;
        EXPECT_EQ(game->pictures[i]->width, raw[i]->width) << i;
    }
    // A walker stands on the floor under its row.
    EXPECT_EQ(k_round2_first_row + walker_h, 76);
    // This second set of pictures belongs to the test; the game's own set goes with the game.
    pic_free_all(raw, k_round2_pictures);
}

// Each case brings the game into a state that must refuse a throw, then compares the counters with
// what they were just before the click. Fixed numbers would not do, because the first case has
// already thrown a comic itself.
TEST_F(Round2Test, ThrowsAreRefusedWhileAComicIsOutWithoutComicsOrOnceOver) {
    struct Case {
        const char* what;
        void (*arrange)(Round2Test& t);
    };
    const Case cases[] = {
        {"a comic is out", [](Round2Test& t) { round2_click(t.game); }},
        {"no comics left", [](Round2Test& t) { round2_add_supply(t.game, -20); }},
        {"the game is over", [](Round2Test& t) { t.game->game_over = 1; }},
        {"no comic picture",
         [](Round2Test& t) {
             pic_free(t.game->pictures[19]);
             // Cleared right after the free, so that neither the throw below nor the round2_free
             // in the next fresh_game() meets a pointer to freed memory.
             t.game->pictures[19] = nullptr;
         }},
    };
    for (const Case& c : cases) {
        fresh_game();
        c.arrange(*this);
        // Drops the sound of the arranging throw; otherwise the check for silence at the end would
        // fail in the first case.
        played();
        const int comics = game->comics, out = game->comic_out;
        const int sprites = count_group(game->scene, k_round2_comic);
        round2_click(game);
        EXPECT_EQ(game->comics, comics) << c.what;
        EXPECT_EQ(game->comic_out, out) << c.what;
        EXPECT_EQ(count_group(game->scene, k_round2_comic), sprites) << c.what;
        EXPECT_TRUE(played().empty()) << c.what;
    }
}

TEST_F(Round2Test, AThrownComicLeavesAboveThePlayerAndFliesStraightUp) {
    round2_set_cursor(game, 100);
    // Moved away from the starting place first, so a comic that used the start position instead of
    // the player's present box would show.
    step(3);  // the player moves left first
    played();
    round2_click(game);
    Sprite* comic = find_group(game->scene, k_round2_comic);
    ASSERT_NE(comic, nullptr);
    const Sprite* player = game->player;
    const int32_t comic_w = game->pictures[19]->width, comic_h = game->pictures[19]->height;
    EXPECT_EQ(comic->x, player->box_left + (player_w - comic_w) / 2);
    // One pixel of air is left: with the comic's height added again its bottom comes to box_top -
    // 1. That keeps the comic from meeting the player, with whom it shares a hit bit, as it is
    // thrown.
    EXPECT_EQ(comic->y, player->box_top - comic_h - 1);
    EXPECT_EQ(comic->box_bottom, player->box_top - 1) << "clear of the player";
    EXPECT_EQ(comic->vy, -10);
    EXPECT_EQ(comic->vx, 0);
    EXPECT_EQ(comic->hit_class, k_round2_bit15);
    EXPECT_EQ(comic->paint_mode, 0);
    EXPECT_EQ(comic->mask, nullptr);
    EXPECT_EQ(comic->owner, game);
    EXPECT_EQ(game->comics, 19);
    EXPECT_EQ(game->comic_out, 1);
    EXPECT_EQ(played(), std::vector<int>{7000});

    // Straight up, 10 pixels a step after its first, until it is off the top.
    game->max_walkers = 0;
    const int32_t x = comic->x, y = comic->y;
    // A sprite added between steps stays where it is in its first step and moves from the second
    // on, which the next two checks pin down.
    step();
    EXPECT_EQ(comic->y, y);
    step();
    EXPECT_EQ(comic->y, y - 10);
    EXPECT_EQ(comic->x, x);
    int steps = 0;
    // The comic starts above a player whose feet are at 324, so 40 steps of 10 pixels are more
    // than enough; the limit only keeps a comic that does not end from hanging the test.
    while (game->comic_out && steps < 40) {
        step();
        ++steps;
    }
    EXPECT_EQ(game->comic_out, 0);
    EXPECT_EQ(count_group(game->scene, k_round2_comic), 0);
    // The first moving step is already done, so the bottom stands at y - 10 + comic_h and the
    // division rounds up. From a bottom of 95 it takes (95 + 9) / 10 = 10 steps: after nine the
    // bottom is at 5 and still in view, after ten it is at -5.
    EXPECT_EQ(steps, (y - 10 + comic_h + 9) / 10) << "gone once its bottom reaches the top";
    EXPECT_EQ(game->comics, 19) << "a lost comic is not given back";
}

TEST_F(Round2Test, AHitMakesABookwumpReadAndASecondMakesItDropTheComic) {
    struct Case {
        const char* what;
        bool leftwards;
        int walk_pic, read_pic;
    };
    // The pictures lie in blocks of four: 0 to 3 walking right, 4 to 7 reading right, 8 to 11
    // walking left and 12 to 15 reading left. Both cases run the same cycle, once for each
    // direction.
    const Case cases[] = {{"walking right", false, 0, 4}, {"walking left", true, 8, 12}};
    for (const Case& c : cases) {
        fresh_game();
        Sprite* bw = c.leftwards ? left_walker() : first_walker();
        ASSERT_NE(bw, nullptr) << c.what;
        const int32_t walk_kind = c.leftwards ? k_round2_walk_left : k_round2_walk_right;
        // Put in the middle of the row, so that neither a turn at an end nor the entry place plays
        // into the hits.
        place_sprite(bw, 240, bw->y);
        ASSERT_NE(comic_on(bw), nullptr) << c.what;
        played();
        // Remembered before the step, as the change to reading must swap the set of pictures
        // without starting the walk again from frame 0.
        const int frame = bw->frame;
        step();
        // The reading kind is the walking kind plus one in both directions, and the second hit
        // takes the same step back.
        EXPECT_EQ(bw->group, walk_kind + 1) << c.what;
        EXPECT_EQ(bw->frames, &game->pictures[c.read_pic]) << c.what;
        EXPECT_EQ(bw->frame, frame) << c.what << ": the same frame of the reading walk";
        EXPECT_EQ(bw->hit_class, k_round2_bit15) << c.what;
        EXPECT_EQ(game->readers, 1) << c.what;
        // Ten points is the value of a reader in the first wave; the second hit further down
        // leaves the score as it is.
        EXPECT_EQ(game->score, 10) << c.what;
        EXPECT_EQ(game->comic_out, 0) << c.what;
        EXPECT_EQ(count_group(game->scene, k_round2_comic), 0) << c.what << ": the comic is its now";
        EXPECT_EQ(played(), std::vector<int>{7001}) << c.what;

        // Hit again, it walks on without the comic, which falls from under it.
        ASSERT_NE(comic_on(bw), nullptr) << c.what;
        played();
        step();
        EXPECT_EQ(bw->group, walk_kind) << c.what;
        EXPECT_EQ(bw->frames, &game->pictures[c.walk_pic]) << c.what;
        EXPECT_EQ(game->readers, 0) << c.what;
        EXPECT_EQ(game->score, 10) << c.what << ": no points taken away";
        EXPECT_EQ(game->walkers, 1) << c.what;
        EXPECT_EQ(game->left, 5) << c.what;
        EXPECT_EQ(played(), std::vector<int>{7003}) << c.what;
        Sprite* dropped = find_group(game->scene, k_round2_comic);
        ASSERT_NE(dropped, nullptr) << c.what;
        EXPECT_EQ(live(k_round2_comic), 1) << c.what;
        EXPECT_EQ(dropped->vy, 10) << c.what;
        EXPECT_EQ(dropped->hit_class, k_round2_bit15) << c.what;
        EXPECT_EQ(dropped->owner, game) << c.what;
        // Placed under the Bookwump as it stood at the hit; it has not moved
        // since (a fresh sprite).
        EXPECT_EQ(dropped->y, bw->box_bottom + 1) << c.what;
        // The dropped comic comes out near the Bookwump's middle. Only a band of 8 pixels to
        // either side is checked for x, while y is exact.
        EXPECT_GE(dropped->x, 240 + walker_w / 2 - 8) << c.what;
        EXPECT_LE(dropped->x, 240 + walker_w / 2 + 8) << c.what;
        EXPECT_EQ(game->comic_out, 1) << c.what << ": the dropped comic is in the air";
    }
}

TEST_F(Round2Test, ADroppedComicIsCaughtBackOrLost) {
    // Both runs are the same up to the moment the comic falls; only the column it is laid in
    // differs.
    for (bool caught : {true, false}) {
        fresh_game();
        Sprite* bw = first_walker();
        ASSERT_NE(bw, nullptr);
        place_sprite(bw, 240, bw->y);
        ASSERT_NE(comic_on(bw), nullptr);
        step();
        ASSERT_NE(comic_on(bw), nullptr);
        step();
        Sprite* dropped = find_group(game->scene, k_round2_comic);
        ASSERT_NE(dropped, nullptr);
        played();
        // A throw waits while it falls.
        round2_click(game);
        // Two throws have brought 20 down to 18, and the refused click takes nothing more.
        EXPECT_EQ(game->comics, 18);
        EXPECT_EQ(live(k_round2_comic), 1);
        // It falls 10 pixels a step; laid just above the player, or beside it.
        const Sprite* player = game->player;
        // For the catch the comic is laid 4 pixels in from the player's left edge. For the miss it
        // goes to the side away from the player: a player standing right of 200 gets it at 20,
        // otherwise at 480.
        place_sprite(dropped, caught ? player->x + 4 : (player->x > 200 ? 20 : 480),
                     player->y - dropped->pic->height - 5);
        int steps = 0;
        while (game->comic_out && steps < 20) {
            step();
            ++steps;
        }
        EXPECT_EQ(game->comic_out, 0) << caught;
        EXPECT_EQ(count_group(game->scene, k_round2_comic), 0) << caught;
        // Catching gives back the one comic, 18 to 19. A comic that falls past the player is gone
        // and makes no sound.
        EXPECT_EQ(game->comics, caught ? 19 : 18) << caught;
        EXPECT_EQ(played(), caught ? std::vector<int>{7004} : std::vector<int>{}) << caught;
    }
}

TEST_F(Round2Test, AFallingObjectCostsThePlayerFiveComicsNotBelowZero) {
    struct Case {
        int comics, after;
    };
    // Five comics are taken each time, and the last case shows the floor: 3 - 5 stops at 0.
    for (const Case& c : {Case{20, 15}, Case{7, 2}, Case{3, 0}}) {
        fresh_game();
        Sprite* bw = first_walker();
        ASSERT_NE(bw, nullptr);
        place_sprite(bw, 240, bw->y);
        game->max_falling = 1;
        // Draw until it drops something.
        for (int i = 0; i < 200 && game->falling == 0; ++i) {
            // Put back in the middle before each step, so that it stays fully inside the field and
            // draws for a drop every time. At one chance in eight, 200 steps are ample.
            place_sprite(bw, 240, bw->y);
            step();
        }
        ASSERT_EQ(game->falling, 1) << c.comics;
        // Falling objects are put at the front of the scene's list, whereas new Bookwumps go to
        // its tail. The assertion on the group confirms that the head really is the new object.
        Sprite* object = game->scene->head;
        ASSERT_TRUE(object->group == k_round2_calculator || object->group == k_round2_protector);
        // Set only now, so the count before the hit is exactly the case's number.
        game->comics = c.comics;
        played();
        // Other sounds may come from the Bookwump; only the object's are read.
        place_sprite(object, game->player->x + 2, game->player->y - 2);
        sound_spy_hold(1);  // only the hit sound may cut in
        step();
        sound_spy_hold(0);
        EXPECT_EQ(game->comics, c.after) << c.comics;
        EXPECT_EQ(game->falling, 0) << c.comics;
        EXPECT_EQ(count_group(game->scene, k_round2_calculator) +
                      count_group(game->scene, k_round2_protector),
                  0)
            << c.comics;
        EXPECT_EQ(played(), std::vector<int>{6000}) << c.comics;
    }
}

TEST_F(Round2Test, WalkersDropObjectsOnlyFullyInsideAndWalkingOneDrawInEight) {
    // One Bookwump on the field and no spawning: each run makes its draws
    // only in the Bookwump's end-of-run routine.
    struct Case {
        const char* what;
        int32_t x;
        bool right_edge;  // x is where its right edge stands
        bool reads;
        int max_falling;
        bool draws, may_drop;
    };
    // The edges themselves belong to the field: a left edge at 0 and a right edge at 512 still
    // draw, one pixel further out does not. A reader and a walker under a full limit do make the
    // first draw; only its result is ignored, so those cases cost one number and drop nothing.
    const Case cases[] = {
        {"inside, walking", 240, false, false, 1, true, true},
        {"touching the left edge", 0, false, false, 1, true, true},
        {"touching the right edge", 512, true, false, 1, true, true},
        {"a little out on the left", -1, false, false, 1, false, false},
        {"a little out on the right", 513, true, false, 1, false, false},
        {"reading", 240, false, true, 1, true, false},
        {"enough objects falling", 240, false, false, 0, true, false},
    };
    for (const Case& c : cases) {
        int dropped = 0, tried = 0;
        // With one chance in eight, 48 seeds give several drops to look at and many misses in the
        // cases that allow a drop, and fixed seeds make each run repeat the same ones.
        for (unsigned seed = 1; seed <= 48; ++seed) {
            fresh_game();
            Sprite* bw = first_walker();
            ASSERT_NE(bw, nullptr);
            if (c.reads) bw->group = k_round2_read_right;  // counted as a reader too
            if (c.reads) ++game->readers;
            game->max_falling = c.max_falling;
            // For the right-hand cases x names the right edge; taking off the width turns 512 into
            // the left edge that place_sprite wants.
            const int32_t x = c.right_edge ? c.x - walker_w : c.x;
            // Waits for a part of the walk without a stride, so that the measured step does not
            // move the Bookwump across the edge under test. It runs before the placing because its
            // own steps may move the Bookwump.
            hold_still(bw);
            place_sprite(bw, x, bw->y);
            played();
            std::srand(seed);
            // The first three numbers of the seed are looked at in advance and the seed is then
            // set again. The number that comes after the step tells how many the step used:
            // getting second means one draw, getting third means two.
            const int first = std::rand(), second = std::rand(), third = std::rand();
            std::srand(seed);
            step();
            const int drawn_next = std::rand();
            // The first draw decides: only a number whose low three bits are zero drops something,
            // which is one in eight. A second draw is then made to choose the object, hence two
            // draws for a drop and one without.
            const bool drops = c.may_drop && (first & 7) == 0;
            ++tried;
            const int draws = !c.draws ? 0 : drops ? 2 : 1;
            EXPECT_EQ(drawn_next, draws == 0 ? first : draws == 1 ? second : third)
                << c.what << " seed " << seed << ": " << draws << " draws";
            EXPECT_EQ(game->falling, drops ? 1 : 0) << c.what << " seed " << seed;
            if (!drops) continue;
            ++dropped;
            Sprite* object = game->scene->head;
            // The low bit of the second draw picks the object: 0 gives picture 16 and group 3, 1
            // gives picture 17 and group 4.
            const int k = second & 1;
            const Picture* pic = game->pictures[16 + k];
            EXPECT_EQ(object->group, 3 + k) << c.what;
            EXPECT_EQ(object->pic, pic) << c.what;
            // Centred under the Bookwump with its top at the Bookwump's bottom. It is still there
            // after the step that made it, as a new sprite does not move at once.
            EXPECT_EQ(object->x, bw->box_left + (walker_w - pic->width) / 2) << c.what;
            EXPECT_EQ(object->y, bw->box_bottom) << c.what;
            EXPECT_EQ(object->vy, 5) << c.what;
            EXPECT_EQ(object->vx, 0) << c.what << ": no aim in the first waves";
            EXPECT_EQ(object->hit_class, k_round2_bit14) << c.what;
            EXPECT_EQ(object->paint_mode, 0) << c.what;
            EXPECT_EQ(object->owner, game) << c.what;
            EXPECT_EQ(played(), std::vector<int>{7002}) << c.what;
        }
        EXPECT_EQ(tried, 48);
        if (c.may_drop) {
            // Guards against a loop that checks nothing: if no seed dropped an object, all the
            // checks on the object would have been passed over.
            EXPECT_GT(dropped, 0) << c.what << ": some seed is lucky";
        }
    }
}

// The object's sideways speed is worked out when it is dropped, from where the player stands at
// that moment, so the test holds both in place until a drop comes and then repeats the sum.
TEST_F(Round2Test, FromTheNinthWaveObjectsAreAimedAtThePlayerWithinTheLimit) {
    while (game->wave < 8) round2_finish_wave(game);
    // Wave 8 counted from 0 is shown as the ninth, the first with an aim limit above 0; the object
    // falls 5 pixels a step here and may drift up to 5.
    ASSERT_EQ(game->aim_limit, 5);
    ASSERT_EQ(game->fall_speed, 5);
    // Finishing a wave lets a Bookwump in at once, and it may be in another lane. It is cleared
    // away, and with one usable lane the next one has to come in on the top row.
    clear_walkers();
    game->lane_setting = 5;
    step();
    // The Bookwump's bottom is at 76; the player's x and y are set by hand.
    struct Case {
        int32_t player_x, player_y;
    };
    const Case cases[] = {{240, 284}, {250, 284}, {300, 284}, {0, 284},
                          {480, 284}, {235, 284}, {200, 80},  {200, 60}};
    for (const Case& c : cases) {
        Sprite* bw = find_group(game->scene, k_round2_walk_right);
        ASSERT_NE(bw, nullptr);
        game->max_walkers = 0;
        game->max_falling = 1;
        place_sprite(game->player, c.player_x, c.player_y);
        Sprite* object = nullptr;
        for (int i = 0; i < 300 && !object; ++i) {
            place_sprite(bw, 240, k_round2_first_row);
            place_sprite(game->player, c.player_x, c.player_y);
            // The target is moved along with the player; otherwise the step would walk the player
            // back towards the old target and change the aim.
            game->target_column = c.player_x;
            step();
            if (game->falling) object = game->scene->head;
        }
        ASSERT_NE(object, nullptr) << c.player_x;
        // n is the number of steps the object needs to fall to the player's middle, and the
        // sideways distance is spread over them. Taking 20 as half the player's height, a player
        // at 284 and an object at 76 give (208 + 20) / 5 = 45 steps, while a player at 60 gives
        // (-16 + 20) / 5 = 0. The second is why n is tested before the division: so near, the
        // object just falls straight down.
        const int32_t n = (c.player_y - object->y + player_h / 2) / 5;
        const int32_t vx = n == 0 ? 0 : std::clamp((c.player_x - player_w / 2 - object->x) / n, -5, 5);
        EXPECT_EQ(object->vx, vx) << c.player_x << "," << c.player_y;
        // Marked dead by hand, the object is still counted off by the game in the next step, as
        // the assertion on falling shows. With the limit at 1 no further object could come until
        // then.
        object->dead = 1;  // out of the way for the next case
        object->visible = 0;
        step();
        ASSERT_EQ(game->falling, 0);
    }
}

TEST_F(Round2Test, InTheFirstWaveEveryBookwumpEntersTheTopRowFromTheLeft) {
    std::srand(k_seed);
    step();
    Sprite* bw = find_group(game->scene, k_round2_walk_right);
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(game->walkers, 1);
    EXPECT_EQ(bw->x, -30);
    EXPECT_EQ(bw->y, 58);
    EXPECT_EQ(bw->frames, &game->pictures[0]);
    EXPECT_EQ(bw->frame_count, 4);
    EXPECT_EQ(bw->frame, 0);
    EXPECT_EQ(bw->hit_class, k_round2_bit15);
    EXPECT_EQ(bw->paint_mode, 0);
    EXPECT_EQ(bw->owner, game);
    ASSERT_NE(bw->script, nullptr);
    EXPECT_EQ(bw->script->code, game->walk_right);
    // New Bookwumps are added at the end of the list, so the tests below take the tail as the
    // latest one.
    EXPECT_EQ(game->scene->tail, bw);
    // The next one waits until the first is three widths in.
    int steps = 0;
    while (game->walkers < 2 && steps < 100) {
        // Read before the step, since the game decides about letting the next one in from the
        // places at the start of the step. Compared with the place afterwards, the check would be
        // off by a stride whenever the first Bookwump moved in that same step.
        const int32_t right = bw->box_right;  // where it stood when the step began
        step();
        ++steps;
        if (game->walkers < 2) {
            EXPECT_LE(right, 3 * walker_w) << steps;
        } else {
            EXPECT_GT(right, 3 * walker_w) << steps;
        }
    }
    ASSERT_EQ(game->walkers, 2);
    EXPECT_EQ(game->scene->tail->y, 58);
    EXPECT_EQ(game->scene->tail->x, -30);
    // Two walk at most in the first wave.
    for (int i = 0; i < 200; ++i) {
        step();
        // Readers are taken off the count, because the limit holds for those still walking without
        // a comic.
        ASSERT_LE(game->walkers - game->readers, 2);
    }
}

TEST_F(Round2Test, ANewBookwumpTakesTheFirstDrawnLaneThatIsFree) {
    // Four lanes, as from the seventh wave; Bookwumps placed by hand (not
    // counted by the game) near an edge block the lane they would run into.
    const int32_t w3 = 3 * walker_w;
    // One hand-placed Bookwump, given by the edge that matters: its right edge near the left side
    // of the field, its left edge near the right side. The kinds 5 and 7 walk right and left, 6
    // and 8 are the same two reading.
    struct Blocker {
        int32_t kind, right_or_left, row;  // right edge for the left side, left edge for the right
        bool left_side;
    };
    struct Case {
        const char* what;
        std::vector<Blocker> blockers;
        std::vector<int> blocked;
    };
    // A lane is blocked by a Bookwump near its entry and also by one in the row above that is
    // about to turn down into it: a walker heading left on row 1 near the left end blocks lane 2.
    // The end of the fourth row leads to the last row, which has no lane, and the last row leads
    // to the room, so those two block nothing. The pairs w3 and w3 + 1, 512 - w3 and 511 - w3 fix
    // the limits to the pixel.
    const Case cases[] = {
        {"nothing near the edges", {}, {}},
        {"just in on the top row", {{5, w3, 0, true}}, {0}},
        {"a little further in", {{5, w3 + 1, 0, true}}, {}},
        {"about to turn into the third row", {{7, 10, 1, true}}, {2}},
        {"just in on the third row", {{6, 0, 2, true}}, {2}},
        {"left end of the fourth row", {{7, 5, 3, true}}, {}},
        {"right end of the top row", {{5, 512 - w3, 0, false}}, {1}},
        {"further from the right end", {{5, 511 - w3, 0, false}}, {}},
        {"just in on the second row", {{7, 500, 1, false}}, {1}},
        {"right end of the third row", {{6, 512, 2, false}}, {3}},
        {"just in on the fourth row", {{8, 480, 3, false}}, {3}},
        {"right end of the last row", {{5, 480, 4, false}}, {}},
        {"three lanes taken",
         {{5, 20, 0, true}, {7, 490, 1, false}, {8, 470, 3, false}},
         {0, 1, 3}},
        {"every lane taken",
         {{5, 20, 0, true}, {7, 490, 1, false}, {6, 10, 2, true}, {8, 470, 3, false}},
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        fresh_game();
        game->lane_setting = 2;
        // The other limits are raised out of the way, so only the lanes decide whether a Bookwump
        // comes.
        game->max_walkers = 10;
        game->left = 20;
        for (const Blocker& b : c.blockers) {
            // Added straight to the scene with a kind and a place but without script or update
            // routine, so the blockers stand still. They are not in the game's counters either,
            // and the expected walkers below stay at 0 or 1.
            Sprite* s = scene_add(game->scene, game->pictures[0], nullptr, 0,
                                  k_round2_first_row + k_round2_row_gap * b.row, 0);
            ASSERT_NE(s, nullptr);
            s->group = b.kind;
            place_sprite(s, b.left_side ? b.right_or_left - walker_w : b.right_or_left, s->y);
        }
        std::srand(k_seed);
        std::vector<int> draws;
        int expected = -1;
        // The loop inside ends only on a free lane, so with all four taken it must not be entered;
        // expected then stays at -1.
        if (c.blocked.size() < 4) {
            for (;;) {
                // Repeats the game's own way of choosing: a number taken modulo 4, drawn again as
                // long as the lane is blocked. The test needs the same draws in the same order to
                // predict the lane.
                const int lane = (std::rand() & 0x7FFF) % 4;
                draws.push_back(lane);
                if (std::find(c.blocked.begin(), c.blocked.end(), lane) == c.blocked.end()) {
                    expected = lane;
                    break;
                }
            }
        }
        // The number that follows the expected draws. If the game's next number is the same one,
        // it has drawn exactly as often. With every lane taken this is the very first number,
        // which shows that the game does not draw in vain.
        const int after = std::rand();
        std::srand(k_seed);
        step();
        if (expected < 0) {
            EXPECT_EQ(game->walkers, 0) << c.what;
            EXPECT_EQ(std::rand(), after) << c.what << ": nothing drawn";
            continue;
        }
        ASSERT_EQ(game->walkers, 1) << c.what;
        const Sprite* bw = game->scene->tail;
        EXPECT_EQ(bw->y, k_round2_first_row + k_round2_row_gap * expected) << c.what;
        // Odd lanes are entered at the right edge, at 512 and walking left, even ones at -30 and
        // walking right, so a Bookwump moves into the field either way.
        const bool odd = expected % 2 == 1;
        EXPECT_EQ(bw->group, odd ? k_round2_walk_left : k_round2_walk_right) << c.what;
        EXPECT_EQ(bw->x, odd ? 512 : -30) << c.what;
        EXPECT_EQ(bw->frames, &game->pictures[odd ? 8 : 0]) << c.what;
        EXPECT_EQ(bw->script->code, odd ? game->walk_left : game->walk_right) << c.what;
        EXPECT_EQ(std::rand(), after) << c.what << ": " << draws.size() << " lanes drawn";
    }
}

TEST_F(Round2Test, OnlyTheUsableLanesAreDrawnFrom) {
    // Lane settings 5, 4 and 3 use one, two and three lanes from lane 0.
    for (int setting : {5, 4, 3, 2}) {
        fresh_game();
        game->lane_setting = setting;
        game->max_walkers = 100;
        game->left = 100;
        int seen[4] = {};
        // Each step may let one more in, as the limits are at 100 and the ends are kept free, so
        // 400 steps give each usable lane many chances to be drawn.
        for (int i = 0; i < 400; ++i) {
            // Everyone already in is taken away from the edges.
            for (Sprite* s = game->scene->head; s; s = s->next)
                if (s->group >= k_round2_walk_right) place_sprite(s, 200, s->y);
            // The tail is the newcomer only if the count went up in this step; otherwise it is an
            // older one, or no Bookwump at all, and must not be counted again.
            const int before = game->walkers;
            step();
            if (game->walkers > before) ++seen[row_of(game->scene->tail->y)];
            // The crowd drops objects on the player, and a game that has run out of comics lets
            // nobody in any more.
            if (game->game_over) break;
        }
        for (int lane = 0; lane < 4; ++lane) {
            // The number of usable lanes is 6 minus the setting: 5 leaves lane 0 alone and 2 opens
            // all four. The lanes beyond that must not turn up even once.
            if (lane < 6 - setting) {
                EXPECT_GT(seen[lane], 0) << setting << " lane " << lane;
            } else {
                EXPECT_EQ(seen[lane], 0) << setting << " lane " << lane;
            }
        }
    }
}

TEST_F(Round2Test, NoBookwumpComesWithEnoughWalkingAllInOrWithoutComics) {
    struct Case {
        const char* what;
        void (*arrange)(Round2* g);
    };
    const Case cases[] = {
        {"as many walking as allowed", [](Round2* g) { g->walkers = g->max_walkers; }},
        {"every one of the wave in", [](Round2* g) { g->left = 0; }},
        {"no comics left", [](Round2* g) { g->comics = 0; }},
        {"no walker picture",
         [](Round2* g) {
             // One missing frame of the four is enough to keep Bookwumps out. The pointer is
             // cleared so that the picture is not freed a second time with the game.
             pic_free(g->pictures[3]);
             g->pictures[3] = nullptr;
         }},
    };
    for (const Case& c : cases) {
        fresh_game();
        c.arrange(game);
        // Taken after arranging, because the first case sets the counter itself without putting
        // any sprite on the field.
        const int walkers = game->walkers;
        std::srand(k_seed);
        const int first = std::rand();
        std::srand(k_seed);
        step();
        EXPECT_EQ(count_group(game->scene, k_round2_walk_right) +
                      count_group(game->scene, k_round2_walk_left),
                  0)
            << c.what;
        EXPECT_EQ(game->walkers, walkers) << c.what;
        EXPECT_EQ(std::rand(), first) << c.what << ": nothing drawn";
    }
    // Readers do not count against the walkers allowed.
    fresh_game();
    // Two on the field with one reading leaves one walking, below the limit of 2, so a third may
    // come in. With a limit on all of them together the count would stay at 2.
    game->walkers = 2;
    game->readers = 1;
    step();
    EXPECT_EQ(game->walkers, 3);
}

TEST_F(Round2Test, AtARowsEndAWalkerTurnsDownAndAReaderWalksOff) {
    struct Case {
        const char* what;
        int32_t kind, row;
        int32_t edge;  // box_left heading right, box_right heading left
        int32_t kind_after, row_after;
        bool gone;
    };
    // A walker past the end goes down one row and turns back; a reader leaves the field whatever
    // row it is on. The last two cases stand exactly on the edge, where nothing happens yet, so
    // the limit is one pixel further out at both ends.
    const Case cases[] = {
        {"right end of the top row", k_round2_walk_right, 0, 513, k_round2_walk_left, 1, false},
        {"right end of the third row", k_round2_walk_right, 2, 513, k_round2_walk_left, 3, false},
        {"left end of the second row", k_round2_walk_left, 1, -1, k_round2_walk_right, 2, false},
        {"left end of the fourth row", k_round2_walk_left, 3, -1, k_round2_walk_right, 4, false},
        {"reading at the right end", k_round2_read_right, 2, 513, 0, 0, true},
        {"reading at the left end", k_round2_read_left, 1, -1, 0, 0, true},
        {"reading at the end of the last row", k_round2_read_right, 4, 513, 0, 0, true},
        {"exactly at the right edge", k_round2_walk_right, 0, 512, k_round2_walk_right, 0, false},
        {"exactly at the left edge", k_round2_walk_left, 1, 0, k_round2_walk_left, 1, false},
    };
    for (const Case& c : cases) {
        fresh_game();
        Sprite* bw = first_walker();
        ASSERT_NE(bw, nullptr) << c.what;
        const bool reading = c.kind == k_round2_read_right || c.kind == k_round2_read_left;
        const bool leftwards = c.kind == k_round2_walk_left || c.kind == k_round2_read_left;
        bw->group = c.kind;
        // Eight pictures on for walking left and four more for reading, so a reader walking left
        // begins at picture 12.
        bw->frames = &game->pictures[(leftwards ? 8 : 0) + (reading ? 4 : 0)];
        // Set by hand along with the kind; the game takes the reader off this counter when it
        // leaves, and the check for 0 below would otherwise fail.
        if (reading) ++game->readers;
        const int32_t y = k_round2_first_row + k_round2_row_gap * c.row;
        place_sprite(bw, leftwards ? c.edge - walker_w : c.edge, y);
        played();
        step();
        if (c.gone) {
            EXPECT_EQ(count_group(game->scene, c.kind), 0) << c.what;
            EXPECT_EQ(game->walkers, 0) << c.what;
            EXPECT_EQ(game->readers, 0) << c.what;
            // One of the wave's five is done with. A Bookwump that merely turns stays in this
            // count.
            EXPECT_EQ(game->left, 4) << c.what;
            EXPECT_EQ(game->room_reached, 0) << c.what;
            continue;
        }
        EXPECT_EQ(bw->group, c.kind_after) << c.what;
        EXPECT_EQ(bw->y, k_round2_first_row + k_round2_row_gap * c.row_after) << c.what;
        EXPECT_EQ(bw->box_top, bw->y) << c.what;
        EXPECT_EQ(game->room_reached, 0) << c.what;
        // The cases on the edge itself end here: kind and row are unchanged and there is no new
        // script to look at.
        if (c.kind_after == c.kind) continue;
        const bool right_after = c.kind_after == k_round2_walk_right;
        EXPECT_EQ(bw->frames, &game->pictures[right_after ? 0 : 8]) << c.what;
        EXPECT_EQ(bw->frame, 0) << c.what;
        EXPECT_EQ(bw->frame_count, 4) << c.what;
        EXPECT_EQ(bw->script->code, right_after ? game->walk_right : game->walk_left) << c.what;
        // Turning changes row, kind, pictures and script, but not the column. The new script
        // starts to act in the next step, so the Bookwump is still just past the edge when this
        // step ends.
        EXPECT_EQ(bw->x, leftwards ? c.edge - walker_w : c.edge) << c.what << ": the first record waits";
        EXPECT_TRUE(played().empty()) << c.what;
    }
}

TEST_F(Round2Test, AWalkerPastTheLastRowsEndGetsIntoTheRoomAndTheGameEnds) {
    Sprite* bw = first_walker();
    ASSERT_NE(bw, nullptr);
    game->max_falling = 0;  // nothing falls on the kid meanwhile
    // From the left end of the fourth row, it turns onto the last row.
    bw->group = k_round2_walk_left;
    // Changing the kind alone would leave the rightward script running, so the script is set to
    // match before the step.
    sprite_set_script(bw, game->walk_left);
    place_sprite(bw, -1 - walker_w, k_round2_first_row + 3 * k_round2_row_gap);
    step();
    EXPECT_EQ(bw->group, k_round2_walk_right);
    EXPECT_EQ(bw->y, k_round2_last_row);
    EXPECT_EQ(game->game_over, 0);
    // It walks the whole last row, then into the room.
    played();
    int steps = 0;
    // Crossing 512 pixels at 30 for every twelve steps takes about 216 steps, so 400 leaves plenty
    // of room.
    while (!game->room_reached && steps < 400) {
        ASSERT_EQ(bw->y, k_round2_last_row);
        step();
        ++steps;
    }
    EXPECT_EQ(game->room_reached, 1);
    EXPECT_GT(bw->box_left, 512);
    EXPECT_FALSE(bw->dead) << "it walks on";
    EXPECT_EQ(played().back(), 9005);
    EXPECT_EQ(game->game_over, 1);
    // Once over, both clocks report 1 on each further call, and the pointer and the throw change
    // nothing any more.
    EXPECT_EQ(round2_timer(game), 1);
    EXPECT_EQ(round2_pump(game), 1);
    const int target = game->target_column;
    round2_set_cursor(game, target + 50);
    EXPECT_EQ(game->target_column, target) << "pointer columns are ignored";
    const int comics = game->comics;
    round2_click(game);
    EXPECT_EQ(game->comics, comics);
}

TEST_F(Round2Test, TheWalkScriptStridesOnceEveryTwelveSteps) {
    // Frames shown over one cycle, and where the stride falls.
    const int frames[12] = {0, 0, 1, 2, 3, 3, 3, 3, 2, 2, 1, 1};
    // Three waves with different strides, 30, 45 and 160, run the same script. Only the operand of
    // the stride is changed between waves, so the frames must come in the same rhythm.
    for (int shown : {1, 4, 16}) {
        fresh_game();
        while (game->wave + 1 < shown) round2_finish_wave(game);
        const int32_t stride = read16(game->walk_right + 22);
        EXPECT_EQ(read16(game->walk_left + 22), -stride) << shown;
        clear_walkers();
        game->lane_setting = 5;  // the top row only
        step();
        Sprite* bw = find_group(game->scene, k_round2_walk_right);
        ASSERT_NE(bw, nullptr) << shown;
        game->max_walkers = 0;
        // Starts the script from its first record with the frame back at 0, so that step 0 of the
        // loop is the first step of a cycle. Starting at x = 0, even two strides of 160 keep the
        // left edge inside the field and away from the turn.
        sprite_set_script(bw, game->walk_right);
        bw->frame = 0;
        place_sprite(bw, 0, bw->y);
        for (int cycle = 0; cycle < 2; ++cycle) {
            for (int i = 0; i < 12; ++i) {
                step();
                EXPECT_EQ(bw->frame, frames[i]) << shown << " step " << i;
                EXPECT_EQ(bw->pic, game->pictures[frames[i]]) << shown << " step " << i;
                // The place is checked in the first four steps, before the stride, and again at
                // the cycle's end. With a stride of 30 the second cycle therefore begins at 30 and
                // ends at 60.
                if (i < 4) {
                    EXPECT_EQ(bw->x, cycle * stride) << shown << " step " << i;
                }
            }
            EXPECT_EQ(bw->x, (cycle + 1) * stride) << shown;
        }
    }
}

TEST_F(Round2Test, WaveSettingsCycleFromTheSeventeenthWaveAndStopAt99) {
    struct Row {
        int shown, left, max, lanes, speed, comic, shots, vy, dx, pts, stride;
    };
    // Waves past the sixteenth use rows 13 to 16 again, and each time round adds 10 to the stride,
    // up to 100. The 40 of wave 13 becomes 50 in wave 17, 60 in wave 21 and 70 in wave 25; wave 41
    // would come to 110 and is held at 100. The 160 of wave 16 is above that limit already and
    // stays as it is.
    const Row rows[] = {
        {1, 5, 2, 5, 8, 10, 1, 5, 0, 10, 30},      {2, 6, 3, 4, 8, 10, 1, 5, 0, 10, 35},
        {3, 7, 3, 3, 9, 10, 2, 6, 0, 10, 40},      {4, 8, 3, 3, 9, 11, 2, 6, 0, 10, 45},
        {5, 12, 4, 3, 10, 11, 3, 7, 0, 12, 30},    {6, 12, 4, 3, 10, 12, 3, 8, 0, 12, 35},
        {7, 12, 5, 2, 11, 12, 4, 8, 0, 12, 40},    {8, 12, 6, 2, 11, 13, 4, 9, 0, 12, 45},
        {9, 10, 3, 3, 12, 13, 2, 5, 5, 15, 35},    {10, 10, 4, 3, 12, 14, 2, 6, 3, 15, 40},
        {11, 10, 5, 3, 13, 14, 3, 6, 4, 15, 45},   {12, 10, 6, 3, 13, 15, 3, 6, 5, 15, 50},
        {13, 14, 4, 2, 14, 15, 3, 4, 3, 18, 40},   {14, 16, 5, 2, 14, 16, 4, 5, 5, 18, 50},
        {15, 20, 6, 2, 15, 16, 4, 6, 5, 18, 55},   {16, 5, 1, 4, 15, 17, 0, 0, 0, 75, 160},
        // From here the last four rows over again, with a longer stride.
        {17, 14, 4, 2, 14, 15, 3, 4, 3, 18, 50},   {18, 16, 5, 2, 14, 16, 4, 5, 5, 18, 60},
        {19, 20, 6, 2, 15, 16, 4, 6, 5, 18, 65},   {20, 5, 1, 4, 15, 17, 0, 0, 0, 75, 160},
        {21, 14, 4, 2, 14, 15, 3, 4, 3, 18, 60},   {25, 14, 4, 2, 14, 15, 3, 4, 3, 18, 70},
        {40, 5, 1, 4, 15, 17, 0, 0, 0, 75, 160},   {42, 16, 5, 2, 14, 16, 4, 5, 5, 18, 100},
        {41, 14, 4, 2, 14, 15, 3, 4, 3, 18, 100},  {99, 20, 6, 2, 15, 16, 4, 6, 5, 18, 100},
    };
    for (const Row& r : rows) {
        // Waves only count upwards, so a row that lies before the present wave, such as 41 after
        // 42, needs a new game.
        if (game->wave + 1 > r.shown) fresh_game();
        while (game->wave + 1 < r.shown) round2_finish_wave(game);
        ASSERT_EQ(game->wave + 1, r.shown);
        EXPECT_EQ(game->left, r.left) << r.shown;
        EXPECT_EQ(game->max_walkers, r.max) << r.shown;
        EXPECT_EQ(game->lane_setting, r.lanes) << r.shown;
        EXPECT_EQ(game->player_speed, r.speed) << r.shown;
        EXPECT_EQ(game->comic_speed, r.comic) << r.shown;
        EXPECT_EQ(game->max_falling, r.shots) << r.shown;
        EXPECT_EQ(game->fall_speed, r.vy) << r.shown;
        EXPECT_EQ(game->aim_limit, r.dx) << r.shown;
        EXPECT_EQ(game->points, r.pts) << r.shown;
        // The bonus time grows by 10 seconds a wave, so wave 99 starts with 45 + 980 = 1025
        // seconds.
        EXPECT_EQ(game->clock.left, 45 + 10 * (r.shown - 1)) << r.shown;
        for (const uint8_t* walk : {game->walk_right, game->walk_left}) {
            const int sign = walk == game->walk_right ? 1 : -1;
            EXPECT_EQ(walk[18], OP_MOVE_BY) << r.shown;
            EXPECT_EQ(walk[19], 8) << r.shown;
            EXPECT_EQ(read16(walk + 20), 4) << r.shown;
            // Both scripts have the same layout, with the stride at byte 22 and its sign turned
            // round for walking left. The bytes around it are checked as well, since a stride
            // written at a wrong offset would damage another record.
            EXPECT_EQ(read16(walk + 22), sign * r.stride) << r.shown;
            EXPECT_EQ(read16(walk + 24), 0) << r.shown;
            EXPECT_EQ(walk[40], OP_RESTART) << r.shown;
        }
    }
    // Wave 98 inside the game is the last; finishing it again loads the same wave, with the same
    // time, so the two-digit wave text does not run over.
    for (int i = 0; i < 10; ++i) round2_finish_wave(game);
    EXPECT_EQ(game->wave, 98);
    EXPECT_EQ(game->clock.left, 45 + 10 * 98);
    RoundStatus status;
    round2_status(game, &status);
    EXPECT_STREQ(status.wave, "99");
}

TEST_F(Round2Test, OnceEveryBookwumpLeftReadsTheyAllRunOff) {
    Sprite* bw = first_walker();
    ASSERT_NE(bw, nullptr);
    // With one Bookwump left and that one reading, nobody is still to be given a comic, which is
    // the condition for the run-off.
    game->left = 1;  // the last of its wave
    place_sprite(bw, 200, bw->y);
    ASSERT_NE(comic_on(bw), nullptr);
    step();
    ASSERT_EQ(bw->group, k_round2_read_right);
    // The next update sends it off: no more hits, 15 pixels a step on its
    // last reading frame.
    const int32_t x = bw->x;
    step();
    EXPECT_EQ(bw->hit_class, 0u);
    ASSERT_NE(bw->script, nullptr);
    // The run-off script holds the last of the four reading frames, picture 4 + 3 = 7 when heading
    // right and 12 + 3 = 15 when heading left.
    EXPECT_EQ(bw->frame, 3);
    EXPECT_EQ(bw->pic, game->pictures[7]);
    EXPECT_EQ(bw->x, x + 15);
    step();
    EXPECT_EQ(bw->x, x + 30);
    // A comic passes through it now.
    ASSERT_NE(comic_on(bw), nullptr);
    step();
    EXPECT_EQ(bw->group, k_round2_read_right);
    EXPECT_EQ(game->score, 10);
    // The comic is still alive after lying right on the Bookwump, so with its hit class at 0 it
    // was neither taken nor used up.
    EXPECT_EQ(live(k_round2_comic), 1);
    // It walks off the right end; with every Bookwump gone the wave ends.
    int steps = 0;
    // From 230 to past 512 is about 19 steps of 15 pixels. The comic thrown above also has to
    // leave the field before the wave can end.
    while (!round2_holding(game) && steps < 60) {
        step();
        ++steps;
    }
    EXPECT_EQ(round2_holding(game), 1);
    EXPECT_EQ(game->left, 0);
    EXPECT_EQ(game->walkers, 0);
    EXPECT_EQ(game->readers, 0);

    // A reader walking left runs off leftwards.
    fresh_game();
    bw = left_walker();
    ASSERT_NE(bw, nullptr);
    game->left = 1;
    place_sprite(bw, 300, bw->y);
    ASSERT_NE(comic_on(bw), nullptr);
    step();
    ASSERT_EQ(bw->group, k_round2_read_left);
    step();
    EXPECT_EQ(bw->pic, game->pictures[15]);
    // Taken after the run-off has begun, so the difference below is exactly one step of it.
    const int32_t lx = bw->x;
    step();
    EXPECT_EQ(bw->x, lx - 15);
}

TEST_F(Round2Test, AWaveEndsOnlyWithNothingLeftInTheAirOrOnTheField) {
    struct Case {
        const char* what;
        void (*arrange)(Round2Test& t);
        int done;
    };
    // Each case leaves one reason for the wave to go on, and the falling object is given through
    // its counter alone, without a sprite. In the second and fourth cases the throw or the walker
    // must come first, because with left at 0 the game would let neither a new walker nor the wave
    // go on.
    const Case cases[] = {
        {"everyone gone", [](Round2Test& t) { t.game->left = 0; }, 1},
        {"a comic out",
         [](Round2Test& t) {
             round2_click(t.game);
             t.game->left = 0;
         },
         0},
        {"an object falling",
         [](Round2Test& t) {
             t.game->left = 0;
             t.game->falling = 1;
         },
         0},
        {"a Bookwump on the field",
         [](Round2Test& t) {
             t.first_walker();
             t.game->left = 0;
         },
         0},
        {"Bookwumps still to come", [](Round2Test&) {}, 0},
    };
    for (const Case& c : cases) {
        fresh_game();
        c.arrange(*this);
        // A far target makes any run of the scene visible, since the player would set off to the
        // left.
        round2_set_cursor(game, 0);
        const int32_t x = game->player->x;
        const int32_t steps = game->test_steps;
        round2_timer(game);
        EXPECT_EQ(round2_holding(game), c.done) << c.what;
        if (!c.done) continue;
        EXPECT_EQ(game->player->x, x) << c.what << ": the scene did not run";
        // While the wave is held, the two clocks return 0, as the game is not over, and leave the
        // scene as it is. Only the timer calls are counted in test_steps, so it grows by 2 and not
        // by 3.
        EXPECT_EQ(round2_timer(game), 0) << c.what;
        EXPECT_EQ(round2_pump(game), 0) << c.what;
        EXPECT_EQ(game->player->x, x) << c.what;
        EXPECT_EQ(game->test_steps, steps + 2) << c.what;
    }

    // The next wave: its time, its settings and its first Bookwump at once.
    fresh_game();
    game->left = 0;
    round2_timer(game);
    ASSERT_EQ(round2_holding(game), 1);
    // Four seconds pass between the waves. They are not taken from the new wave's time, because
    // finishing sets the clock's mark to the present.
    TestClock::wall += 4;
    game->comics = 40;
    round2_finish_wave(game);
    EXPECT_EQ(round2_holding(game), 0);
    EXPECT_EQ(game->wave, 1);
    EXPECT_EQ(game->clock.left, 55);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    EXPECT_EQ(game->left, 6);
    // The first Bookwump is let in by round2_finish_wave itself; no timer call has been made
    // since.
    EXPECT_EQ(game->walkers, 1);
    EXPECT_EQ(count_group(game->scene, k_round2_walk_right), 1);
}

TEST_F(Round2Test, AWholeWaveOfReadersEndsInTheWaveCompleteState) {
    // Every walker that comes is given a comic at once; five of them read and
    // walk off, and the wave ends with its clock untouched.
    game->max_falling = 0;
    int steps = 0;
    // The limit on the steps turns a wave that does not end into a failed check instead of an
    // endless loop.
    while (!round2_holding(game) && !game->game_over && steps < 3000) {
        for (Sprite* s = game->scene->head; s; s = s->next) {
            if (s->group == k_round2_walk_right || s->group == k_round2_walk_left) {
                // Waits until a walker is wholly inside and no comic is out, since only then does
                // a throw go through. Readers are passed over by the group test, as a second comic
                // would make them walk again.
                if (s->box_left >= 0 && s->box_right <= 512 && !game->comic_out) {
                    comic_on(s);
                    // One throw a step is all the game takes, and the throw has just added a
                    // sprite to the list being followed.
                    break;
                }
            }
        }
        step();
        ++steps;
    }
    EXPECT_EQ(round2_holding(game), 1);
    EXPECT_EQ(game->game_over, 0);
    // Five readers at the first wave's ten points each.
    EXPECT_EQ(game->score, 50);
    EXPECT_EQ(game->left, 0);
    EXPECT_EQ(game->clock.left, 45);
    int wave = 0, score = 0, time = 0;
    round2_wave_info(game, &wave, &score, &time);
    EXPECT_EQ(wave, 1);
    EXPECT_EQ(score, 50);
    EXPECT_EQ(time, 45);
}

TEST_F(Round2Test, TheGameEndsWithoutComicsAndNoneInTheAir) {
    struct Case {
        const char* what;
        void (*arrange)(Round2Test& t);
        int over;
    };
    // The game ends when comics is 0 and no comic is in the air, whether thrown or dropped, as
    // either may still change the count. Readers on their way out do not hold it up, and a
    // Bookwump in the room ends it whatever the supply.
    const Case cases[] = {
        {"no comics left", [](Round2Test& t) { t.game->comics = 0; }, 1},
        {"the last comic in the air",
         [](Round2Test& t) {
             t.game->comics = 1;
             round2_click(t.game);
         },
         0},
        {"no comics, readers walking off",
         [](Round2Test& t) {
             Sprite* bw = t.first_walker();
             t.game->left = 1;
             place_sprite(bw, 200, bw->y);
             t.comic_on(bw);
             t.step();
             t.game->comics = 0;
         },
         1},
        {"the last comic dropped by a reader and still falling",
         [](Round2Test& t) {
             Sprite* bw = t.first_walker();
             place_sprite(bw, 200, bw->y);
             t.comic_on(bw);
             t.step();
             // Left with a single comic, the throw that follows takes the supply to 0. The reader
             // then drops the comic it holds, so one is falling that the player can still catch.
             t.game->comics = 1;
             t.comic_on(bw);
             t.step();
         },
         0},
        {"a comic left", [](Round2Test& t) { t.game->comics = 1; }, 0},
        {"a Bookwump in the room", [](Round2Test& t) { t.game->room_reached = 1; }, 1},
    };
    for (const Case& c : cases) {
        fresh_game();
        c.arrange(*this);
        // Arranging the case must not have ended the game already, or the calls below would prove
        // nothing.
        EXPECT_EQ(game->game_over, 0) << c.what;
        // The ending update may be one of the clock's in-between ticks.
        int over = 0;
        for (int i = 0; i < 3 && !over; ++i) over = round2_timer(game);
        EXPECT_EQ(over, c.over) << c.what;
        EXPECT_EQ(game->game_over, c.over) << c.what;
        if (!c.over) continue;
        EXPECT_EQ(round2_pump(game), 1) << c.what;
        EXPECT_EQ(round2_timer(game), 1) << c.what;
        // Shows that the end came from the comics or the room and not from the clock.
        EXPECT_GT(game->clock.left, 0) << c.what << ": bonus time is still left";
    }
}

TEST_F(Round2Test, ThePlayerFollowsThePointerColumnWithinTheFieldAndItsSpeed) {
    const int32_t max_x = 512 - player_w;
    struct Case {
        int column;
        int32_t left;
    };
    // Columns outside the field are taken in as they are and brought to the nearest end when the
    // player moves: -50 ends at 0 and 900 at max_x. The stored target is corrected along with it,
    // which the check after the loop reads.
    const Case cases[] = {{-50, 0},  {0, 0},       {1, 1},           {243, 243},
                          {300, 300}, {max_x, max_x}, {max_x + 1, max_x}, {900, max_x}};
    game->max_walkers = 0;
    for (const Case& c : cases) {
        round2_set_cursor(game, c.column);
        EXPECT_EQ(game->target_column, c.column) << "stored as it comes";
        int32_t last = game->player->box_left;
        // 70 steps of 8 pixels make 560, more than the whole width, so the player arrives from
        // wherever the last case left it.
        for (int i = 0; i < 70; ++i) {
            step();
            EXPECT_LE(std::abs(game->player->box_left - last), 8) << c.column;
            last = game->player->box_left;
        }
        EXPECT_EQ(game->player->box_left, c.left) << c.column;
        EXPECT_EQ(game->target_column, c.left) << c.column;
        EXPECT_EQ(game->player->y, 324 - player_h) << c.column;
    }
    // Far moves go at the wave's speed.
    while (game->wave < 14) round2_finish_wave(game);
    // Wave 14, shown as 15, has a speed of 15. Finishing the waves brought in Bookwumps and a new
    // limit, so both are cleared once more to keep the field empty.
    clear_walkers();
    game->max_walkers = 0;
    round2_set_cursor(game, 0);
    step(70);
    round2_set_cursor(game, 400);
    step();
    EXPECT_EQ(game->player->box_left, 15);
}

TEST_F(Round2Test, PumpStepsTheSceneOncePerThreeTicksCatchingUpByThree) {
    // The player walking right shows the steps: 8 pixels each.
    struct Case {
        int32_t gap;  // ticks after the last step
        int steps;
        int updated;
    };
    // The steps are the gap divided by 3 and rounded down, with 3 as the most for one call: 8
    // ticks give 2 steps, and 500 give 3, the rest being dropped instead of run through in one go.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1},  {2, 0, 1},  {3, 1, 1},   {5, 1, 1},
                          {6, 2, 1}, {8, 2, 1},  {9, 3, 1},  {11, 3, 1},  {12, 3, 1}, {500, 3, 1}};
    for (const Case& c : cases) {
        fresh_game();
        game->max_walkers = 0;
        round2_set_cursor(game, 480);
        // A tick is 17 milliseconds, so this sets the clock to tick 1000 and the gaps below can be
        // written in ticks.
        TestClock::ms = 17 * 1000;
        EXPECT_EQ(round2_pump(game), 0);  // the first call steps (the player is still fresh)
        TestClock::ms += 17 * 3;
        round2_pump(game);
        const int32_t x = game->player->x;
        ASSERT_EQ(x, (512 - player_w) / 2 + 8);
        TestClock::wall += 2;
        TestClock::ms += 17 * c.gap;
        round2_pump(game);
        EXPECT_EQ(game->player->x, x + 8 * c.steps) << c.gap;
        // An update also charges the bonus clock, stepped or not.
        EXPECT_EQ(game->clock.left, c.updated ? 43 : 45) << c.gap;
    }
    // Across the wrap of the 32-bit tick the steps go on as before.
    fresh_game();
    game->max_walkers = 0;
    round2_set_cursor(game, 480);
    // Four ticks before 2^31. Steps of 3 ticks lead to 2^31 - 1, then 2^31 + 2, so the second one
    // crosses into the values that are negative as a signed number.
    TestClock::ms = 17ull * ((1ull << 31) - 4);
    round2_pump(game);  // the player is still fresh
    for (int i = 1; i <= 3; ++i) {
        TestClock::ms += 17 * 3;
        round2_pump(game);
        EXPECT_EQ(game->player->x, (512 - player_w) / 2 + 8 * i) << i;
    }
    EXPECT_LT(game->last_tick, 0) << "the tick has wrapped";

    // Across the unsigned wrap at 2^32, also when the tick jumps past the
    // step that was due on the last tick before it (4294967295).
    fresh_game();
    game->max_walkers = 0;
    round2_set_cursor(game, 480);
    TestClock::ms = 17ull * ((1ull << 32) - 4);
    round2_pump(game);  // the player is still fresh
    // The step is due 3 ticks after 2^32 - 4, which is the largest 32-bit value. The next tick
    // seen is 1, and a plain comparison of 1 with 4294967295 would call the step not yet due and
    // hold the scene still for a very long time; the difference between the two, taken in 32 bits,
    // is 2 and gives the right answer.
    ASSERT_EQ(game->next_step, 0xFFFFFFFFu);
    const uint64_t landings[] = {1, 4, 7};  // ticks after the wrap
    for (size_t i = 0; i < std::size(landings); ++i) {
        TestClock::ms = 17ull * ((1ull << 32) + landings[i]);
        round2_pump(game);
        EXPECT_EQ(game->player->x, (512 - player_w) / 2 + 8 * static_cast<int>(i + 1)) << landings[i];
    }

    // The timer's count across both wraps: a step every third call exactly.
    for (const int32_t start : {INT32_MAX - 16, -16}) {
        fresh_game();
        game->max_walkers = 0;
        round2_set_cursor(game, 480);
        game->test_steps = start;
        const int32_t from = game->player->x;
        for (int i = 0; i < 31; ++i) round2_timer(game);
        EXPECT_EQ(game->player->x, from + 8 * 10) << "steps at calls 1, 4, ... 31 from " << start
                                                  << "; the first is fresh";
    }

    // Without the media clock: one step per three calls of the timer.
    fresh_game();
    game->max_walkers = 0;
    round2_set_cursor(game, 480);
    const int32_t x = game->player->x;
    for (int i = 0; i < 10; ++i) round2_timer(game);
    EXPECT_EQ(game->player->x, x + 8 * 3) << "steps at calls 1, 4, 7 and 10; the first is fresh";
}

TEST_F(Round2Test, HeadsUpValues) {
    RoundStatus status;
    // Filled with a pattern so that a field the call leaves alone shows up as garbage and not as a
    // lucky zero.
    std::memset(&status, 0x55, sizeof status);
    round2_status(game, &status);
    EXPECT_EQ(status.kind, 0);
    EXPECT_STREQ(status.label, "Comics:");
    EXPECT_EQ(status.label_x, 32);
    EXPECT_STREQ(status.counter, "020");
    EXPECT_STREQ(status.wave, "01");
    EXPECT_STREQ(status.time, "00:45");
    EXPECT_EQ(status.score, 0);

    round2_add_supply(game, -15);
    round2_add_score(game, 7);
    round2_finish_wave(game);
    // Set after the wave is finished, because finishing loads the new wave's 55 seconds. 125
    // seconds come out as two minutes and five.
    round2_set_time(game, 125);
    round2_status(game, &status);
    EXPECT_STREQ(status.counter, "005");
    EXPECT_STREQ(status.wave, "02");
    EXPECT_STREQ(status.time, "02:05");
    EXPECT_EQ(status.score, 7);

    std::memset(&status, 0x55, sizeof status);
    // Without a game the status is still written, all empty, so the caller can draw from it
    // without looking at the pattern left from before.
    round2_status(nullptr, &status);
    EXPECT_EQ(status.label, nullptr);
    EXPECT_EQ(status.counter[0], 0);
    EXPECT_EQ(status.score, 0);
    EXPECT_EQ(k_game2.hud.kind, HUD_COUNTER);
}

TEST_F(Round2Test, ScoresComicsAndTimeNeverGoBelowZero) {
    round2_add_score(game, 12);
    round2_add_score(game, -20);
    EXPECT_EQ(game->score, 0);
    round2_add_supply(game, -25);
    EXPECT_EQ(game->comics, 0);
    round2_add_supply(game, 20);
    EXPECT_EQ(game->comics, 20);
    // Twice two thousand million is above the largest 32-bit signed value, 2147483647; a plain
    // addition would run over. Only a positive result is asked for here, not a certain limit.
    round2_add_score(game, 2000000000);
    round2_add_score(game, 2000000000);
    EXPECT_GT(game->score, 0) << "a huge bonus does not wrap around";

    round2_set_time(game, -3);
    EXPECT_EQ(game->clock.left, 0);
    round2_set_time(game, 40);
    // The clock is charged by the seconds since its mark, and the mark then moves to the present,
    // so the same seconds are not taken twice: 40 - 7 = 33, and the next 100 stop at 0.
    TestClock::wall += 7;
    round2_tick_time(game);
    EXPECT_EQ(game->clock.left, 33);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    TestClock::wall += 100;
    round2_tick_time(game);
    EXPECT_EQ(game->clock.left, 0);
}

TEST_F(Round2Test, PaintingCopiesEverySpriteSquareAboveTheStatusStrip) {
    Sprite* bw = first_walker();
    ASSERT_NE(bw, nullptr);
    place_sprite(bw, 200, bw->y);
    // Placed lower than the game would put it, so that its picture reaches into the rows where
    // painting has to stop.
    place_sprite(game->player, 100, 310);  // reaches below row 325
    // The canvas starts in a colour that serves as a mark: a pixel that still has it was not
    // painted.
    Picture* field = pic_canvas(512, 342, 1, 2, 3);
    ASSERT_NE(field, nullptr);
    round2_paint(game, field);
    auto pixel = [&](int x, int y) {
        // Four bytes a pixel and 512 pixels a row, of which the first three are the colour. The
        // row is widened to size_t before the multiplication.
        const uint8_t* p = field->pixels + (static_cast<size_t>(y) * 512 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> background{1, 2, 3};
    // Below the field's rows nothing is painted.
    for (int y = 326; y < 342; ++y)
        for (int x = 0; x < 512; ++x) ASSERT_EQ(pixel(x, y), background) << x << "," << y;
    // Each sprite covers its whole box: the images carry the field's colour.
    for (int y = bw->y; y < bw->box_bottom; ++y)
        for (int x = bw->x; x < bw->box_right; ++x) ASSERT_NE(pixel(x, y), background) << x << "," << y;
    EXPECT_EQ(pixel(bw->x, bw->y), (std::vector<int>{153, 255, 255})) << "the field's pale cyan";
    bool green = false;
    for (int y = bw->y; y < bw->box_bottom; ++y)
        for (int x = bw->x; x < bw->box_right; ++x) green = green || pixel(x, y) == std::vector<int>{102, 204, 51};
    EXPECT_TRUE(green) << "the Bookwump's green";
    for (int x = 0; x < 512; ++x) EXPECT_NE(pixel(x, 32), background) << "the top floor at " << x;
    pic_free(field);
}

TEST_F(Round2Test, ALongRunKeepsTheCountersTrue) {
    // Thousands of updates with throws and pointer moves; after every update
    // the game's counters agree with what is really on the field. The player
    // mostly follows the lowest walker and throws when under it, and now and
    // then wanders and throws at random. In the first half the comics are
    // topped up, so the run gets through waves; then games end.
    int waves = 0, ended = 0;
    for (int call = 0; call < 30000; ++call) {
        // Topped up only in the first half, since a run without comics ends the game; the second
        // half is left to run dry so that games end and start again.
        if (call < 15000 && game->comics < 5) round2_add_supply(game, 20);
        const Sprite* lowest = nullptr;
        for (const Sprite* s = game->scene->head; s; s = s->next) {
            if ((s->group == k_round2_walk_right || s->group == k_round2_walk_left) &&
                (!lowest || s->y > lowest->y))
                lowest = s;
        }
        // In 300 of each 400 calls the player goes after the walker with the largest y, the one
        // nearest to the room. The search is done anew for each call, because the sprite may be
        // gone after any update.
        if (call % 400 < 300 && lowest) {
            round2_set_cursor(game, lowest->box_left);
            if (std::abs(game->player->box_left - lowest->box_left) < 12) round2_click(game);
        } else {
            if (call % 11 == 0) round2_click(game);
            // The columns run from -20 to 539, so both ends of the field are overstepped too.
            if (call % 29 == 0) round2_set_cursor(game, (call * 37) % 560 - 20);
        }
        if (round2_timer(game)) {
            ++ended;
            fresh_game();
            // Every other game starts further on, up to past the sixteenth wave.
            const int start = ended % 2 ? (ended * 7) % 24 : 0;
            while (game->wave < start) round2_finish_wave(game);
            // Finishing waves one after another brings in a Bookwump each time without a step
            // between them; they are taken off so the game starts with an empty field. Every
            // second game begins in a later wave: the first end leads to wave 7, the third to 21
            // and the fifth to 11.
            clear_walkers();
            continue;
        }
        // A finished wave stands still until it is told to go on, so the run has to do here what
        // the program does after the wave's bonus screen.
        if (round2_holding(game)) {
            ++waves;
            round2_add_supply(game, 20);
            round2_finish_wave(game);
        }
        char why[64] = "";
        // Run after each update and not just at the end, so a failure names the very call at which
        // a counter went wrong.
        ASSERT_EQ(round2_check(game, why, sizeof why), 0) << call << ": " << why;
        ASSERT_LE(game->falling, std::max(game->max_falling, 0)) << call;
    }
    EXPECT_GT(waves, 0) << "the run got past a wave";
    EXPECT_GT(ended, 0) << "and to a game's end";
}

TEST_F(Round2Test, TheCheckFindsCountersThatDisagreeWithTheField) {
    // A game in play with a reader, a comic in the air and an object falling.
    Sprite* bw = first_walker();
    ASSERT_NE(bw, nullptr);
    place_sprite(bw, 200, bw->y);
    ASSERT_NE(comic_on(bw), nullptr);
    step();
    ASSERT_EQ(bw->group, k_round2_read_right);
    round2_click(game);
    game->max_falling = 1;
    // A second Bookwump is needed because the first is reading, and readers do not drop anything.
    Sprite* other = nullptr;
    for (int i = 0; i < 100 && game->falling == 0; ++i) {
        if (!other) {
            // The limit is opened for a single step and closed again, so at most one more Bookwump
            // comes in per try.
            game->max_walkers = 2;
            step();
            game->max_walkers = 0;
            for (Sprite* s = game->scene->head; s; s = s->next)
                if (s->group == k_round2_walk_right && s != bw) other = s;
            continue;
        }
        place_sprite(other, 300, other->y);
        step();
    }
    ASSERT_EQ(game->falling, 1);
    char why[64] = "";
    // The state must pass before it is spoilt; otherwise the cases below could fail for a reason
    // of their own.
    ASSERT_EQ(round2_check(game, why, sizeof why), 0) << why;

    struct Case {
        const char* what;
        void (*spoil)(Round2Test& t);
        const char* why;
    };
    // Each case spoils one thing and names the message that goes with it. The first six change a
    // counter in the game itself, the last two move a sprite, which the check compares with the
    // rows and the floor.
    const Case cases[] = {
        {"no comic out", [](Round2Test& t) { t.game->comic_out = 0; }, "comic out"},
        {"one object too many", [](Round2Test& t) { ++t.game->falling; }, "falling objects"},
        {"a walker not counted", [](Round2Test& t) { --t.game->walkers; }, "Bookwumps on the field"},
        {"a reader too many", [](Round2Test& t) { ++t.game->readers; }, "readers on the field"},
        {"fewer left than walking", [](Round2Test& t) { t.game->left = 1; },
         "more Bookwumps on the field than left"},
        {"comics below zero", [](Round2Test& t) { t.game->comics = -1; }, "a count below zero"},
        {"between two rows",
         [](Round2Test& t) {
             Sprite* s = find_group(t.game->scene, k_round2_read_right);
             place_sprite(s, s->x, s->y + 3);
         },
         "a Bookwump off its row"},
        {"the kid past the edge", [](Round2Test& t) { place_sprite(t.game->player, 500, t.game->player->y); },
         "the player off the floor"},
    };
    // A flat copy of the struct, whose pointers lead to the same scene and pictures. It can be put
    // back only because no step runs in between that would add or remove sprites.
    Round2 saved = *game;
    for (const Case& c : cases) {
        const int32_t y = bw->y, px = game->player->x;
        c.spoil(*this);
        // Cleared so that a message from the case before cannot pass for this one's.
        std::memset(why, 0, sizeof why);
        EXPECT_EQ(round2_check(game, why, sizeof why), 1) << c.what;
        EXPECT_STREQ(why, c.why) << c.what;
        std::memcpy(static_cast<void*>(game), &saved, sizeof saved);
        // The copy brings back the counters but not the sprites, which live outside the struct, so
        // the two that a case may have moved are put back by hand.
        place_sprite(bw, bw->x, y);
        place_sprite(game->player, px, game->player->y);
        ASSERT_EQ(round2_check(game, why, sizeof why), 0) << c.what << ": " << why;
    }
    EXPECT_EQ(round2_check(nullptr, why, sizeof why), 0);
    EXPECT_NE(k_round2_ops.check, nullptr);
}

// The tests from here to the end do not use the fixture, as they make their own game from a folder
// of their own or have none at all.
TEST(Round2, WithoutItsPicturesNoGameIsMade) {
    const TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    EXPECT_EQ(round2_new(tmp.path.c_str()), nullptr);
    EXPECT_EQ(round2_new(nullptr), nullptr);
    fs::create_directories(tmp.path / "ZVCOLOR/PPIC");
    // The stream is a temporary and is closed at the end of the statement, so the text is in the
    // file before round2_new opens it.
    std::ofstream(tmp.path / "ZVCOLOR/PPIC/7000.pic") << "not pictures";
    EXPECT_EQ(round2_new(tmp.path.c_str()), nullptr);
    // Without its image 18 there is no player and no game.
    const std::string bank = (tmp.path / "ZVCOLOR/PPIC/7000.pic").string();
    // Eighteen images are numbers 0 to 17, one short of the player's.
    ASSERT_TRUE(bank_write(bank, 10, 10, std::vector<uint8_t>(18, 5)));
    EXPECT_EQ(round2_new(tmp.path.c_str()), nullptr);
}

TEST(Round2, MissingImagesLeaveThingsOut) {
    // A bank that ends after the player: no comic to throw, no decorations;
    // Bookwumps still come.
    const TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    // Nineteen images end with number 18. The comic is number 19 and the floors start at 20, so a
    // game is made but both are absent.
    ASSERT_TRUE(bank_write((tmp.path / "ZVCOLOR/PPIC/7000.pic").string(), 10, 10,
                           std::vector<uint8_t>(19, 5)));
    Round2* game = round2_new(tmp.path.c_str());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->scene->head, game->player);
    EXPECT_EQ(game->player->next, nullptr) << "no decorations";
    EXPECT_EQ(game->pictures[0]->height, 9);
    EXPECT_EQ(game->pictures[18]->height, 10);
    round2_click(game);
    EXPECT_EQ(game->comics, 20);
    EXPECT_EQ(game->comic_out, 0);
    // The very first call steps the scene, and the frames 0 to 3 that a walker needs are all
    // there, so one comes in.
    round2_timer(game);
    EXPECT_EQ(game->walkers, 1);
    round2_free(game);
}

TEST(Round2, EveryEntryPointTakesAnEmptyGame) {
    round2_free(nullptr);
    round2_set_cursor(nullptr, 5);
    round2_click(nullptr);
    EXPECT_EQ(round2_pump(nullptr), 0);
    EXPECT_EQ(round2_timer(nullptr), 0);
    round2_paint(nullptr, nullptr);
    EXPECT_EQ(round2_holding(nullptr), 0);
    // The start value must survive: without a game the call writes nothing, and it also takes null
    // for the values that are not wanted.
    int wave = -1;
    round2_wave_info(nullptr, &wave, nullptr, nullptr);
    EXPECT_EQ(wave, -1);
    round2_add_score(nullptr, 1);
    round2_add_supply(nullptr, 1);
    round2_set_time(nullptr, 1);
    round2_tick_time(nullptr);
    round2_finish_wave(nullptr);
    EXPECT_EQ(game_desc(2)->ops, &k_round2_ops);
}

// ---- the program, driven by the test hooks ------------------------------------------------


TEST(Round2Program, PlaysThousandsOfHookedStepsAndShowsTheField) {
    if (!res_dir() || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/zorvex";
    // The long run proves that the program gets through thousands of updates. Where the game
    // stands by then is not fixed, so Bookwumps and a comic are looked for only after the short
    // one.
    for (int ticks : {6000, 450}) {
        ProgramRun run;
        ProgramPixmap shot;
        ASSERT_TRUE(program_run_game(program, 2, ticks, 10, &run, &shot)) << run.log;
        ASSERT_EQ(run.exit_code, 0) << run.log;
        ASSERT_EQ(shot.width, 640) << run.log;
        ASSERT_EQ(shot.height, 480);
        // In the field (from (62, 68) or (109, 104)): the pale cyan, the
        // Bookwumps' green between the floors, the kid's orange on the
        // bottom, the heads-up yellow in the strip under it.
        auto at = [&](int x, int y) { return &shot.rgb[(static_cast<size_t>(y) * 640 + x) * 3]; };
        int fx = 62, fy = 68;
        // The field can lie at one of two places in the window. The red value of 153 belongs to
        // the field's pale cyan, so a pixel just inside the first place tells which one it is.
        if (at(fx + 5, fy + 5)[0] != 153) {
            fx = 109;
            fy = 104;
        }
        // A thrown comic's yellow in the kid's column (the kid stays in the
        // middle: no pointer moves it).
        int cyan = 0, green = 0, orange = 0, hud = 0, comic = 0;
        for (int y = 0; y < 342; ++y) {
            for (int x = 0; x < 512; ++x) {
                const uint8_t* p = at(fx + x, fy + y);
                if (p[0] == 153 && p[1] == 255 && p[2] == 255) ++cyan;
                // Limited to the rows between the top and the bottom floor and to columns clear of
                // the wall pictures at either side, so that the green counted comes from
                // Bookwumps.
                if (y >= 32 && y < 252 && x >= 50 && x < 417 && p[0] == 102 && p[1] == 204 && p[2] == 51) ++green;
                if (y >= 260 && y < 326 && p[0] == 255 && p[1] == 153 && p[2] == 0) ++orange;
                if (y >= 326 && p[0] == 255 && p[1] == 255 && p[2] == 102) ++hud;
                // The comic and the heads-up text share one yellow. They are told apart by place:
                // the text lies from row 326 down, the comic above the kid's head in the 20
                // columns around the middle.
                if (y < 282 && x >= 246 && x < 266 && p[0] == 255 && p[1] == 255 && p[2] == 102) ++comic;
            }
        }
        // The area looked at has 512 x 342 = 175104 pixels, so well over half must show the
        // field's colour; a black or half-drawn window would fail here.
        EXPECT_GT(cyan, 100000) << ticks;
        EXPECT_GT(hud, 20) << ticks;
        EXPECT_GT(orange, 50) << ticks << ": the kid";
        if (ticks == 450) {
            EXPECT_GT(green, 100) << "Bookwumps on the field";
            EXPECT_GT(comic, 20) << "a comic in the air";
        }
    }
}

// The same long run with the build that checks every memory access and every
// undefined operation; it comes with the fuzz targets' clang build.
TEST(Round2Program, ALongRunIsCleanUnderTheSanitizers) {
    if (!res_dir() || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/fuzz/zorvex_asan";
    // This build is made apart from the normal one, so its absence is a skip and not a failure.
    if (!fs::exists(program)) GTEST_SKIP() << "no sanitizer build";
    ProgramRun run;
    ProgramPixmap shot;
    ASSERT_TRUE(program_run_game(program, 2, 6000, 10, &run, &shot)) << run.log;
    EXPECT_EQ(run.exit_code, 0) << run.log;
    // The log is searched as well as the exit code, because the undefined behaviour checks can
    // report an error and let the program run on to a normal end.
    EXPECT_EQ(run.log.find("Sanitizer"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("runtime error"), std::string::npos) << run.log;
    EXPECT_EQ(shot.width, 640);
}

}  // namespace
