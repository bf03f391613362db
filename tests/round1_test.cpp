// Fume Snakes: throwing, feeding, catching, escapes, the spawn rule and its
// random draws, wave ends and the game end, the wave tables and the patched
// swim script, the player's motion, the heads-up values, a long run against
// the game's own counters, and the program itself driven by the test hooks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bank6000.h"
#include "games.h"
#include "pic.h"
#include "round1.h"
#include "scene.h"
#include "sound.h"
#include "support/game_fixture.h"
#include "support/program_run.h"
#include "support/sound_spy.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Null when the variable is unset. The program tests at the end skip on that, and round1_new makes
// no game from a null folder.
const char* res_dir() { return std::getenv("ZV_RES_DIR"); }

// Joins two bytes, low byte first, and keeps the sign: D8 FF gives 65496, which as a 16-bit signed
// value is -40. The glide distances in the swim script are negative, so the sign matters.
int16_t read16(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

// Owns one running game for each test and the steps that bring a snake to a given stage. Swimming
// snake, turning snake and happy face are one and the same Sprite whose group changes, so a
// pointer from these helpers stays good from stage to stage until the sprite is caught or leaves
// the field. The members are public because the case tables reach them through a plain Round1Test
// reference, which protected access would not allow from a derived test class.
class Round1Test : public GameFixture {
public:
    // The clips are opened once for the whole suite, so the count is kept in a static that each
    // SetUp can check.
    static void SetUpTestSuite() { known_clips = open_sounds(1); }
    static void TearDownTestSuite() { close_sounds(); }

    void SetUp() override {
        GameFixture::SetUp();
        // A skip in the base SetUp only returns from that function. Without this check the rest
        // would run on and build a game all the same.
        if (IsSkipped()) return;
        ASSERT_EQ(known_clips, 5) << "the five clips 6000..6004 must be distinct and readable";
        game = round1_new(res_dir());
        ASSERT_NE(game, nullptr);
        // Seeded after the game is made, so every test begins at the same place in the random
        // sequence whatever round1_new drew.
        std::srand(k_seed);
        // Reading the played clips also empties the list. Here and in the helpers the result is
        // dropped, so that a later check sees only the sounds of the step under test.
        played();
        // A snake's size is taken from its first swimming frame; the expected spawn rows and the
        // off-field positions below are worked out from it.
        snake_h = game->pictures[bank6000::swim0]->height;
        snake_w = game->pictures[bank6000::swim0]->width;
    }
    void TearDown() override {
        // The tests that replace the game free the old one first, so there is just the current one
        // to free here, and null is accepted.
        round1_free(game);
    }

    // One update; the first snake of a wave comes in on it.
    Sprite* first_snake() {
        round1_timer(game, 1);
        return find_group(game->scene, k_round1_snake);
    }

    // A snake fed by a pie laid right on it; the feeding step has run. Only
    // this one snake is let onto the field.
    Sprite* fed_snake() {
        Sprite* snake = first_snake();
        if (!snake) return nullptr;
        // A fed snake still counts as on the field, so with a limit of one no second snake can
        // enter while it turns and floats.
        game->max_snakes = 1;
        place_sprite(snake, 300, 100);
        round1_click(game);
        Sprite* pie = find_group(game->scene, k_round1_pie);
        if (!pie) return nullptr;
        // Five rows below the snake's top, so the two overlap. A new pie does not move on its
        // first step, which means it is still here when the single step below tests for hits.
        place_sprite(pie, 300, 105);
        played();
        round1_timer(game, 1);
        return snake;
    }

    // Steps until the fed snake has become a happy face.
    Sprite* happy_face() {
        Sprite* face = fed_snake();
        // Turning takes three steps; the bound of ten only keeps a snake that never turns from
        // looping for ever, and the caller then gets null.
        for (int i = 0; face && face->group != k_round1_face && i < 10; ++i) round1_timer(game, 1);
        played();
        return face && face->group == k_round1_face ? face : nullptr;
    }

    TestClock clock{0, 1000000};  // the wall clock stands still until a test moves it
    static inline int known_clips = 0;
    Round1* game = nullptr;
    int32_t snake_h = 0;
    int32_t snake_w = 0;
};

TEST_F(Round1Test, StartsWithTwentyPiesWaveOneAndThirtySeconds) {
    EXPECT_EQ(game->pies, 20);
    // The stored wave counts from 0 while the number shown to the player counts from 1, as
    // round1_wave_info gives it further down.
    EXPECT_EQ(game->wave, 0);
    EXPECT_EQ(game->clock.left, 30);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    EXPECT_EQ(game->target_row, 163);
    EXPECT_EQ(game->snakes_left, 10);
    EXPECT_EQ(game->max_snakes, 5);
    ASSERT_NE(game->player, nullptr);
    EXPECT_EQ(game->player->x, 5);
    EXPECT_EQ(game->player->y, 163);
    EXPECT_EQ(game->player->group, k_round1_player);
    EXPECT_EQ(game->player->hit_class, k_round1_bit31 | k_round1_bit30 | k_round1_bit29);
    EXPECT_EQ(game->player->paint_mode, -1);
    for (int i = 0; i < k_round1_pictures; ++i) EXPECT_NE(game->pictures[i], nullptr) << i;
    // Each starting value differs from the expected one, so an output that is never written fails
    // the test.
    int wave = 0, score = -1, time = 0;
    round1_wave_info(game, &wave, &score, &time);
    EXPECT_EQ(wave, 1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(time, 30);
}

TEST_F(Round1Test, ClicksAreRefusedWithoutASnakeWithFivePiesOutOrWithoutPies) {
    struct Case {
        const char* what;
        void (*arrange)(Round1Test& t);
    };
    const Case cases[] = {
        {"no snake on the field", [](Round1Test&) {}},
        {"five pies in flight",
         [](Round1Test& t) {
             t.first_snake();
             // No update runs between the clicks, so all five pies are still in the air and 15 are
             // left: the sixth click is refused for the number in flight, not for want of pies.
             for (int i = 0; i < 5; ++i) round1_click(t.game);
             played();
         }},
        {"no pies left",
         [](Round1Test& t) {
             t.first_snake();
             round1_add_supply(t.game, -20);
         }},
        {"the game is over",
         [](Round1Test& t) {
             t.first_snake();
             t.game->game_over = 1;
         }},
    };
    for (const Case& c : cases) {
        // Every case starts from a new game, since the arrangement before it has used up pies or
        // ended the play.
        round1_free(game);
        game = round1_new(res_dir());
        ASSERT_NE(game, nullptr);
        c.arrange(*this);
        // Taken after the arrangement, so the checks show that the refused click itself changed
        // nothing: no pie spent, none counted, no sprite added and no sound.
        const int pies = game->pies, flying = game->pies_in_flight;
        const int pie_sprites = count_group(game->scene, k_round1_pie);
        round1_click(game);
        EXPECT_EQ(game->pies, pies) << c.what;
        EXPECT_EQ(game->pies_in_flight, flying) << c.what;
        EXPECT_EQ(count_group(game->scene, k_round1_pie), pie_sprites) << c.what;
        EXPECT_TRUE(played().empty()) << c.what;
    }
}

TEST_F(Round1Test, AThrownPieLeavesTheRaisedHandAndFliesRight) {
    ASSERT_NE(first_snake(), nullptr);
    round1_click(game);
    Sprite* pie = find_group(game->scene, k_round1_pie);
    ASSERT_NE(pie, nullptr);
    // One pixel clear of the player's right edge. Overlapping it at the start could have the pie
    // caught back at once.
    EXPECT_EQ(pie->x, game->player->box_right + 1);
    EXPECT_EQ(pie->y, game->player->box_top + 12);
    EXPECT_EQ(pie->vx, 20);
    EXPECT_EQ(pie->hit_class, k_round1_bit30);
    EXPECT_EQ(pie->paint_mode, -1);
    EXPECT_EQ(pie->owner, game);
    EXPECT_EQ(game->pies, 19);
    EXPECT_EQ(game->pies_in_flight, 1);
    EXPECT_EQ(played(), std::vector<int>{6001});
    // A fresh pie does not touch the player it leaves.
    const int32_t x = pie->x;
    // A new pie waits through its first step, so its speed of 20 shows only from the second one.
    // The count staying at 19 shows that it was not caught back meanwhile.
    round1_timer(game, 1);
    EXPECT_EQ(game->pies, 19);
    EXPECT_EQ(pie->x, x);
    round1_timer(game, 1);
    EXPECT_EQ(pie->x, x + 20);
}

TEST_F(Round1Test, TheFirstSnakeComesWithoutTheOneInSixteenDraw) {
    // The same seed gives the row the spawn rule must draw first.
    std::srand(k_seed);
    // The last 0 is the wave's span. The remainder runs from 0 to 315 - snake_h, so rows go from 5
    // to 320 - snake_h and the snake's bottom edge reaches 320 at most. Were the one-in-16 draw
    // made first, the row would come from the second number and would not match.
    const int32_t expected_y = (std::rand() & 0x7FFF) % (316 - snake_h - 0) + 5;
    std::srand(k_seed);
    Sprite* snake = first_snake();
    ASSERT_NE(snake, nullptr);
    EXPECT_EQ(game->snakes_on_field, 1);
    EXPECT_EQ(snake->y, expected_y);
    EXPECT_EQ(snake->x, 502);  // the swim script begins with a wait
    EXPECT_EQ(snake->hit_class, k_round1_bit31 | k_round1_bit30);
    EXPECT_EQ(snake->frame_count, 4);
    EXPECT_EQ(snake->frame_mode, 1);
    EXPECT_EQ(snake->frames, &game->pictures[bank6000::swim0]);
    EXPECT_EQ(snake->masks, &game->pictures[bank6000::swim0_mask]);
    ASSERT_NE(snake->script, nullptr);
    // The snake runs the game's own copy of the script, the one patched for each wave.
    EXPECT_EQ(snake->script->code, game->swim_script);
}

TEST_F(Round1Test, LaterSnakesNeedTheOneInSixteenDraw) {
    ASSERT_NE(first_snake(), nullptr);
    int spawned = 0;
    for (int update = 0; update < 80; ++update) {
        // Snakes kept away from the right edge leave every row free, so a
        // lucky first draw is followed by exactly one row draw.
        for (Sprite* s = game->scene->head; s; s = s->next)
            if (s->group == k_round1_snake) place_sprite(s, 100, s->y);
        // A new seed for each update lets the test draw the same numbers ahead of the game: the
        // first decides whether a snake comes, the second gives its row.
        const unsigned seed = k_seed + 1 + static_cast<unsigned>(update);
        std::srand(seed);
        const bool lucky = (std::rand() & 15) == 0;
        const int32_t y = (std::rand() & 0x7FFF) % (316 - snake_h) + 5;
        const int before = game->snakes_on_field;
        // Seeding again rewinds the sequence, so the game now draws the very numbers just looked
        // at.
        std::srand(seed);
        round1_timer(game, 1);
        // Luck alone is not enough: once max_snakes are on the field the count must stay as it is
        // even after a lucky draw.
        if (lucky && before < game->max_snakes) {
            ASSERT_EQ(game->snakes_on_field, before + 1) << update;
            // A new sprite goes to the end of the scene's list, so the tail is the snake that has
            // just come in.
            EXPECT_EQ(game->scene->tail->x, 502) << update;
            EXPECT_EQ(game->scene->tail->y, y) << update;
            ++spawned;
        } else {
            EXPECT_EQ(game->snakes_on_field, before) << update;
        }
    }
    EXPECT_GT(spawned, 0) << "some seed should have been lucky";
}

TEST_F(Round1Test, ASpawnGivesUpAfterTwentyOneCrowdedRows) {
    // Snakes placed by hand at the right edge, not counted by the game, so no
    // one-in-16 draw comes first; they crowd every row a new snake could take.
    for (int32_t y = 5; y < 326; y += snake_h) {
        Sprite* s = scene_add(game->scene, game->pictures[bank6000::swim0],
                              game->pictures[bank6000::swim0_mask], 490, y, -1);
        ASSERT_NE(s, nullptr);
        // The group is what makes it a snake to the spawn rule. The game's own count stays at 0,
        // so the update still treats the next one as the wave's first.
        s->group = k_round1_snake;
    }
    std::srand(k_seed);
    // Skips the 21 row draws the game is expected to make and keeps the number after them. If the
    // game draws one row more or fewer, its next number differs from this one.
    for (int i = 0; i < 21; ++i) std::rand();
    const int after_21 = std::rand();
    std::srand(k_seed);
    round1_timer(game, 1);
    EXPECT_EQ(game->snakes_on_field, 0);
    EXPECT_EQ(std::rand(), after_21) << "exactly 21 rows drawn";
}

TEST_F(Round1Test, ANewSnakeKeepsClearOfOneJustComeIn) {
    // The first drawn row c; one snake placed by hand (not counted, so no
    // one-in-16 draw) at row top and column x. A row y is refused when that
    // snake's right edge is at 501 - w or beyond and top - h < y < top + 2h.
    std::srand(k_seed);
    // The rows the game may draw, in order, up to its limit of 21 tries; a refused row makes it go
    // on to the next.
    std::vector<int32_t> rows;
    for (int i = 0; i < 21; ++i) rows.push_back((std::rand() & 0x7FFF) % (316 - snake_h) + 5);
    const int32_t c = rows[0], h = snake_h, w = snake_w;
    struct Case {
        const char* what;
        int32_t x, top;
        bool refused;
    };
    // Both ends of the window are open. Take h = 30 and c = 100: a snake at top 130 refuses rows
    // 101 to 189, so 100 is free, while at 129 it refuses 100 to 188. At top 41 it refuses 12 to
    // 100, and at 40 only 11 to 99. The column works the same way: x = 501 - 2w puts the right
    // edge at exactly 501 - w, which counts, and one pixel less does not.
    const Case cases[] = {
        {"just above the window", 501 - 2 * w, c + h, false},
        {"top of the window", 501 - 2 * w, c + h - 1, true},
        {"bottom of the window", 501 - 2 * w, c - 2 * h + 1, true},
        {"just below the window", 501 - 2 * w, c - 2 * h, false},
        {"far enough in", 500 - 2 * w, c, false},
    };
    for (const Case& t : cases) {
        round1_free(game);
        game = round1_new(res_dir());
        ASSERT_NE(game, nullptr);
        Sprite* near = scene_add(game->scene, game->pictures[bank6000::swim0],
                                 game->pictures[bank6000::swim0_mask], t.x, t.top, -1);
        ASSERT_NE(near, nullptr);
        near->group = k_round1_snake;
        // Far enough in from the right edge, the placed snake blocks no row at all, whatever its
        // height on the field.
        const bool counts = near->box_right >= 501 - w;
        int32_t expected = -1;
        for (int32_t y : rows) {
            if (!counts || !(t.top - h < y && y < t.top + 2 * h)) {
                expected = y;
                break;
            }
        }
        std::srand(k_seed);
        round1_timer(game, 1);
        ASSERT_EQ(game->snakes_on_field, 1) << t.what;
        EXPECT_EQ(game->scene->tail->y, expected) << t.what;
        // Ties the table to the computed row: the first draw is passed over in exactly the cases
        // marked as refused.
        EXPECT_EQ(expected != c, t.refused) << t.what;
    }
}

TEST_F(Round1Test, NoSnakeSpawnsWhenTheSpanLeavesNoRoomOrThereAreNoPies) {
    // The number of rows to draw from is 316 - snake_h - span. This span brings it to 0, where
    // taking a remainder would divide by zero, so the game must give up before drawing.
    game->span = 316 - snake_h;
    round1_timer(game, 1);
    EXPECT_EQ(game->snakes_on_field, 0);
    game->span = 0;
    round1_add_supply(game, -20);
    round1_timer(game, 1);
    EXPECT_EQ(game->snakes_on_field, 0);
}

TEST_F(Round1Test, APieThatHitsASnakeFeedsItAndItTurnsIntoAHappyFace) {
    Sprite* snake = fed_snake();
    ASSERT_NE(snake, nullptr);
    EXPECT_EQ(game->score, 1);
    EXPECT_EQ(game->snakes_left, 9);
    // The snake counts as a face from the moment it is fed, while still turning, and goes on
    // counting as a snake on the field too. Both counts fall together when it is caught or floats
    // away.
    EXPECT_EQ(game->faces_on_field, 1);
    EXPECT_EQ(game->snakes_on_field, 1);
    EXPECT_EQ(game->pies_in_flight, 0);
    EXPECT_EQ(count_group(game->scene, k_round1_pie), 0) << "the pie is used up";
    EXPECT_EQ(played(), std::vector<int>{6002});
    EXPECT_EQ(snake->group, k_round1_turning);
    // The swimming snake carried bit31 and bit30. What is left is a bit the player has and a pie,
    // with bit30 alone, has not.
    EXPECT_EQ(snake->hit_class, k_round1_bit29);
    EXPECT_EQ(snake->frame, 0);
    EXPECT_EQ(snake->pic, game->pictures[bank6000::turning0]);
    EXPECT_EQ(snake->mask, game->pictures[bank6000::turning0_mask]);
    ASSERT_NE(snake->script, nullptr);
    EXPECT_EQ(snake->script->code, game->face_script);
    EXPECT_NE(snake->script->hook, nullptr);

    // It hops right through its turning frames; the third step reaches the
    // hook, which makes it a face floating left at the wave's face speed.
    const int32_t x = snake->x;
    const Picture* frames[] = {game->pictures[bank6000::turning1], game->pictures[bank6000::turning2]};
    for (int step = 0; step < 2; ++step) {
        round1_timer(game, 1);
        EXPECT_EQ(snake->pic, frames[step]) << step;
        EXPECT_EQ(snake->x, x + 10 * (step + 1)) << step;
    }
    // The third hop still happens in this step, taking the snake to x + 30; only then does the
    // hook change the group, the pictures and the movement.
    round1_timer(game, 1);
    EXPECT_EQ(snake->group, k_round1_face);
    EXPECT_EQ(snake->x, x + 30);
    // The script no longer drives the sprite. From here its plain speed does, so the next step
    // goes from x + 30 back to x + 20.
    EXPECT_EQ(snake->motion, nullptr);
    EXPECT_EQ(snake->vx, -10);
    EXPECT_EQ(snake->anim_every, 2);
    EXPECT_EQ(snake->pic, game->pictures[bank6000::face0]);
    EXPECT_EQ(snake->mask, game->pictures[bank6000::face0_mask]);
    EXPECT_EQ(snake->hit_class, k_round1_bit29);
    round1_timer(game, 1);
    EXPECT_EQ(snake->x, x + 20);
    EXPECT_EQ(game->score, 1);
}

TEST_F(Round1Test, CatchingAHappyFaceScoresTen) {
    Sprite* face = happy_face();
    ASSERT_NE(face, nullptr);
    place_sprite(face, game->player->x + 4, game->player->y + 4);
    round1_timer(game, 1);
    // One point for feeding the snake and ten for catching the face.
    EXPECT_EQ(game->score, 11);
    EXPECT_EQ(game->faces_on_field, 0);
    EXPECT_EQ(game->snakes_on_field, 0);
    EXPECT_EQ(count_group(game->scene, k_round1_face), 0);
    EXPECT_EQ(played(), std::vector<int>{6004});
}

TEST_F(Round1Test, TouchingASwimmingOrTurningSnakeDoesNothing) {
    Sprite* snake = first_snake();
    ASSERT_NE(snake, nullptr);
    game->max_snakes = 1;
    // Two pixels into the player, so the sprites surely overlap and the test shows the touch being
    // ignored, not missed.
    place_sprite(snake, game->player->x + 2, game->player->y + 2);
    round1_timer(game, 1);
    EXPECT_EQ(game->score, 0);
    EXPECT_EQ(game->snakes_on_field, 1);
    EXPECT_FALSE(snake->dead);

    // With the limit at one, this helper finds the same snake again, moves it back to the middle
    // and feeds it.
    Sprite* turning = fed_snake();
    ASSERT_NE(turning, nullptr);
    played();
    // A turning snake already shares bit29 with the player, as a face does, yet it must neither be
    // caught nor make a sound until it has become a face.
    place_sprite(turning, game->player->x + 2, game->player->y + 2);
    round1_timer(game, 1);
    EXPECT_FALSE(turning->dead);
    EXPECT_TRUE(played().empty());
}

TEST_F(Round1Test, AReturningPieIsCaughtBackOrLostPastThePlayer) {
    Sprite* snake = first_snake();
    ASSERT_NE(snake, nullptr);
    game->max_snakes = 1;
    place_sprite(snake, 400, 5);  // well away from the pie's row
    round1_click(game);
    Sprite* pie = find_group(game->scene, k_round1_pie);
    ASSERT_NE(pie, nullptr);
    played();
    bool bounced = false;
    for (int i = 0; i < 80 && game->pies_in_flight > 0; ++i) {
        // Put back before every step, because the swim script would otherwise carry the snake down
        // into the pie's path or off the field.
        place_sprite(snake, 400, 5);
        round1_timer(game, 1);
        // The count is looked at first: once the pie has been caught its sprite is gone and the
        // pointer must not be read.
        if (game->pies_in_flight > 0 && pie->vx < 0) bounced = true;
    }
    EXPECT_TRUE(bounced);
    EXPECT_EQ(game->pies_in_flight, 0);
    // Throwing left 19, and catching the pie adds one to the supply again.
    EXPECT_EQ(game->pies, 20) << "the caught pie is back";
    EXPECT_EQ(played(), std::vector<int>{6003});

    // One that slips past the player is gone, without a penalty.
    round1_click(game);
    pie = find_group(game->scene, k_round1_pie);
    ASSERT_NE(pie, nullptr);
    played();
    pie->vx = -20;
    place_sprite(pie, 20 - pie->pic->width, 10);  // its right edge reaches 0 in one move
    round1_timer(game, 2);                 // a fresh pie waits one step
    EXPECT_EQ(game->pies_in_flight, 0);
    EXPECT_EQ(count_group(game->scene, k_round1_pie), 0);
    // The lost pie is not given back, but nothing more is taken either.
    EXPECT_EQ(game->pies, 19);
    EXPECT_TRUE(played().empty());
}

TEST_F(Round1Test, AnEscapingSnakeCostsFivePiesAndAFaceCostsNothing) {
    struct Case {
        const char* what;
        bool face;
        int pies;
        int pies_after;
        std::vector<int> sounds;
    };
    // An escape takes five pies but never goes below zero: 20 becomes 15, and 3 becomes 0 rather
    // than -2.
    const Case cases[] = {
        {"snake, twenty pies", false, 20, 15, {6000}},
        {"snake, three pies", false, 3, 0, {6000}},
        {"happy face", true, 20, 20, {}},
    };
    for (const Case& c : cases) {
        round1_free(game);
        game = round1_new(res_dir());
        ASSERT_NE(game, nullptr);
        Sprite* s = c.face ? happy_face() : first_snake();
        ASSERT_NE(s, nullptr) << c.what;
        game->max_snakes = 1;
        game->pies = c.pies;
        const int score = game->score;
        const int faces = game->faces_on_field;
        // Only the escape sound may cut off a clip that is still sounding.
        sound_play(6003, 1);
        played();
        sound_spy_hold(1);
        // The swimming snake is put just outside, its right edge at 0, since its script may begin
        // with a wait. The face starts with its right edge at 5 and its speed of -10 carries it
        // out in this one step.
        place_sprite(s, c.face ? -snake_w + 5 : -snake_w, s->y);
        round1_timer(game, 1);
        sound_spy_hold(0);
        EXPECT_EQ(game->pies, c.pies_after) << c.what;
        EXPECT_EQ(game->score, score) << c.what;
        EXPECT_EQ(game->snakes_on_field, 0) << c.what;
        EXPECT_EQ(game->faces_on_field, c.face ? faces - 1 : 0) << c.what;
        // Feeding already took the face off the wave's count, so 9 remain. A snake that escapes
        // unfed takes nothing off it and still has to be made up for.
        EXPECT_EQ(game->snakes_left, c.face ? 9 : 10) << c.what;
        EXPECT_EQ(played(), c.sounds) << c.what;
    }
}

TEST_F(Round1Test, AFinishedWaveHoldsWithoutRunningTheScene) {
    game->snakes_left = 0;
    // A distant row gives the player somewhere to go, so its standing still proves that the scene
    // was not run.
    round1_set_cursor(game, 300);
    const int32_t top = game->player->box_top;
    EXPECT_EQ(round1_timer(game, 1), 0);
    EXPECT_EQ(round1_holding(game), 1);
    EXPECT_EQ(game->player->box_top, top) << "the scene did not run";
    EXPECT_EQ(round1_timer(game, 3), 0);
    EXPECT_EQ(game->player->box_top, top);

    // Time spent between waves is not charged: finishing the wave sets the clock anew to 30 + 5
    // and marks the present second, so these four seconds are not taken off.
    TestClock::wall += 4;
    round1_finish_wave(game);
    EXPECT_EQ(round1_holding(game), 0);
    EXPECT_EQ(game->wave, 1);
    EXPECT_EQ(game->clock.left, 35);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    EXPECT_EQ(game->snakes_left, 10);
    round1_timer(game, 1);
    EXPECT_EQ(game->snakes_on_field, 1) << "the next wave's first snake";
}

TEST_F(Round1Test, AWaveEndsOnlyOnceEverySnakeFacePieIsGone) {
    Sprite* face = happy_face();
    ASSERT_NE(face, nullptr);
    // Only the count of snakes still to hit is cleared; the face on the field must hold the wave
    // open by itself.
    game->snakes_left = 0;
    round1_timer(game, 1);
    EXPECT_EQ(round1_holding(game), 0) << "a face is still floating";
    place_sprite(face, -snake_w + 5, face->y);
    // The end of the wave is decided before the scene moves. This step removes the face, and only
    // the following one finds the field empty.
    round1_timer(game, 1);
    EXPECT_EQ(game->faces_on_field, 0);
    EXPECT_EQ(round1_holding(game), 0) << "set on the next update";
    round1_timer(game, 1);
    EXPECT_EQ(round1_holding(game), 1);
}

TEST_F(Round1Test, TheGameEndsWithoutPiesWhileSnakesRemain) {
    struct Case {
        const char* what;
        void (*arrange)(Round1Test& t);
        int over;
    };
    // Running out of pies ends the game only when nothing can still change: a pie in the air or a
    // face on its way keeps it going, and so does a single pie left. Snakes not yet on the field
    // are enough for the game to end.
    const Case cases[] = {
        {"no pies, a snake on the field",
         [](Round1Test& t) {
             t.first_snake();
             t.game->pies = 0;
         },
         1},
        {"no pies, snakes still to come",
         [](Round1Test& t) { t.game->pies = 0; }, 1},
        {"no pies but one in flight",
         [](Round1Test& t) {
             t.first_snake();
             t.game->max_snakes = 1;
             round1_click(t.game);
             t.game->pies = 0;
         },
         0},
        {"no pies but a face on its way",
         [](Round1Test& t) {
             t.happy_face();
             t.game->pies = 0;
         },
         0},
        {"a pie left", [](Round1Test& t) { t.game->pies = 1; }, 0},
    };
    for (const Case& c : cases) {
        round1_free(game);
        game = round1_new(res_dir());
        ASSERT_NE(game, nullptr);
        c.arrange(*this);
        EXPECT_EQ(round1_timer(game, 1), c.over) << c.what;
        EXPECT_EQ(game->game_over, c.over) << c.what;
        if (!c.over) continue;
        EXPECT_GT(game->clock.left, 0) << c.what << ": bonus time is still left";
        // Once over, the game keeps saying so from both entry points, even when no time has passed
        // on the scene's clock.
        EXPECT_EQ(round1_pump(game), 1) << c.what;
        EXPECT_EQ(round1_timer(game, 1), 1) << c.what;
        const int target = game->target_row;
        round1_set_cursor(game, target + 50);
        EXPECT_EQ(game->target_row, target) << c.what << ": pointer rows are ignored";
    }
}

TEST_F(Round1Test, WaveSettingsCycleFromTheEleventhWaveAndStopAt99) {
    // Shown wave, snakes to hit, at once, face speed, span, glide steps and
    // leftward distance.
    struct Row {
        int shown, left, max, speed, span, steps, distance;
    };
    // The first ten waves have settings of their own. After them the settings of waves 7 to 10 go
    // round, but joined at 9: wave 11 is as 9, 12 as 10, 13 as 7, 14 as 8, and 15 is as 9 again.
    const Row rows[] = {
        {1, 10, 5, -10, 0, 20, 40},   {2, 10, 5, -10, 0, 15, 40},
        {3, 10, 5, -10, 0, 10, 40},   {4, 15, 10, -10, 0, 10, 45},
        {5, 15, 10, -15, 0, 5, 45},   {6, 15, 10, -15, 15, 15, 45},
        {7, 20, 10, -15, 15, 10, 50}, {8, 20, 10, -20, 20, 5, 50},
        {9, 20, 15, -20, 20, 5, 50},  {10, 25, 25, -20, 25, 5, 55},
        {11, 20, 15, -20, 20, 5, 50},  // as wave 9
        {12, 25, 25, -20, 25, 5, 55},  // as wave 10
        {13, 20, 10, -15, 15, 10, 50}, // as wave 7
        {14, 20, 10, -20, 20, 5, 50},  // as wave 8
        {15, 20, 15, -20, 20, 5, 50},
    };
    // One game is carried through all the rows, so the waves must stand in rising order; the inner
    // loop only goes forward.
    for (const Row& r : rows) {
        while (game->wave + 1 < r.shown) round1_finish_wave(game);
        EXPECT_EQ(game->snakes_left, r.left) << r.shown;
        EXPECT_EQ(game->max_snakes, r.max) << r.shown;
        EXPECT_EQ(game->face_speed, r.speed) << r.shown;
        EXPECT_EQ(game->span, r.span) << r.shown;
        EXPECT_EQ(game->clock.left, 30 + 5 * (r.shown - 1)) << r.shown;
        // The two glides of the private swim script, patched for the wave.
        const uint8_t* down = game->swim_script + 38;
        const uint8_t* up = game->swim_script + 98;
        for (const uint8_t* glide : {down, up}) {
            EXPECT_EQ(glide[0], OP_MOVE_BY) << r.shown;
            EXPECT_EQ(glide[1], 8) << r.shown;
            EXPECT_EQ(read16(glide + 2), r.steps) << r.shown;
            EXPECT_EQ(read16(glide + 4), -r.distance) << r.shown;
        }
        EXPECT_EQ(read16(down + 6), r.span) << r.shown;
        EXPECT_EQ(read16(up + 6), -r.span) << r.shown;
    }
    // More than enough to pass the last wave. The stored number stops at 98, shown as 99, and the
    // time stops growing with it at 30 + 490 = 520 seconds.
    for (int i = 0; i < 120; ++i) round1_finish_wave(game);
    EXPECT_EQ(game->wave, 98);
    EXPECT_EQ(game->clock.left, 30 + 5 * 98);
    RoundStatus status;
    round1_status(game, &status);
    EXPECT_STREQ(status.wave, "99");
}

TEST_F(Round1Test, TheSwimScriptWigglesCreepsAndGlidesAsPatched) {
    // Wave 6 (span 15, 15 steps, 45 left): after the wiggle's 12 pixels the
    // snake glides 45 left and 15 down in 15 steps, then back up.
    while (game->wave < 5) round1_finish_wave(game);
    Sprite* snake = first_snake();
    ASSERT_NE(snake, nullptr);
    game->max_snakes = 1;
    // Placed after its first step, which is only a wait, so the loop's whole movement is measured
    // from here.
    place_sprite(snake, 400, 100);
    // One loop is 50 steps here, the first already run.
    int32_t lowest = snake->y, highest = snake->y;
    for (int i = 0; i < 49; ++i) {
        round1_timer(game, 1);
        lowest = std::max(lowest, snake->y);
        highest = std::min(highest, snake->y);
    }
    // Rows grow downward, so the largest y is the lowest point: 100 + 15 after the first glide.
    // The second glide brings the snake back to 100.
    EXPECT_EQ(lowest, 115);
    EXPECT_EQ(highest, 100);
    // Each half of the loop creeps 12 pixels and glides 45, so the snake ends at 400 - 114 = 286.
    // The two glides take 30 of the 50 steps; wave 1, with glides of 20 steps, needs 60.
    EXPECT_EQ(snake->x, 400 - 2 * (12 + 45));
    EXPECT_EQ(snake->y, 100);
    // One whole loop of the script moves the snake 2 * (12 + 45) pixels left.
    round1_free(game);
    game = round1_new(res_dir());
    ASSERT_NE(game, nullptr);
    snake = first_snake();
    ASSERT_NE(snake, nullptr);
    game->max_snakes = 1;
    place_sprite(snake, 400, 100);
    // Wave 1: a wait of 2, three creeps and a wait, the glide of 20 steps
    // and three waits of 2, then three creeps and a wait, the glide and two
    // waits: 60 steps per loop, the first already run.
    for (int i = 0; i < 59; ++i) round1_timer(game, 1);
    EXPECT_EQ(snake->x, 400 - 2 * (12 + 40));
    EXPECT_EQ(snake->y, 100);
}

TEST_F(Round1Test, ThePlayerFollowsThePointerRowWithinItsRowsAndSpeed) {
    const int32_t h = game->pictures[bank6000::player]->height;
    struct Case {
        int row;
        int32_t top;
    };
    // The top edge may stand from row 5 to row 321 - h. The cases try each limit, the row on
    // either side of it and rows far outside.
    const Case cases[] = {{-50, 5}, {4, 5}, {5, 5}, {6, 6}, {200, 200},
                          {321 - h, 321 - h}, {322 - h, 321 - h}, {900, 321 - h}};
    for (const Case& c : cases) {
        round1_set_cursor(game, c.row);
        EXPECT_EQ(game->target_row, c.row) << "stored as it comes";
        int32_t last = game->player->box_top;
        // At 20 rows a step, 30 steps cover 600, more than the whole field, so the player arrives
        // from wherever the case before left it.
        for (int i = 0; i < 30; ++i) {
            round1_timer(game, 1);
            const int32_t moved = game->player->box_top - last;
            EXPECT_LE(std::abs(moved), 20) << c.row;
            last = game->player->box_top;
        }
        EXPECT_EQ(game->player->box_top, c.top) << c.row;
        // The pointer's row is kept as given until an update runs, and the update then writes the
        // limited row back.
        EXPECT_EQ(game->target_row, c.top) << c.row;
        EXPECT_EQ(game->player->x, 5) << c.row;
        // A game that is over ignores pointer rows, so further cases would show nothing.
        if (game->game_over) break;
    }
    // Far moves go at full speed.
    round1_set_cursor(game, 5);
    for (int i = 0; i < 30; ++i) round1_timer(game, 1);
    round1_set_cursor(game, 200);
    round1_timer(game, 1);
    // One step from row 5 at the full 20.
    EXPECT_EQ(game->player->box_top, 25);
}

TEST_F(Round1Test, HeadsUpValues) {
    RoundStatus status;
    // Fills the record with rubbish first, so a field that round1_status leaves unwritten cannot
    // pass by being zero already.
    std::memset(&status, 0x55, sizeof status);
    round1_status(game, &status);
    EXPECT_EQ(status.kind, 0);
    EXPECT_STREQ(status.label, "Pies:");
    EXPECT_EQ(status.label_x, 51);
    EXPECT_STREQ(status.counter, "020");
    EXPECT_STREQ(status.wave, "01");
    EXPECT_STREQ(status.time, "00:30");
    EXPECT_EQ(status.score, 0);

    round1_add_supply(game, -15);
    round1_add_score(game, 7);
    round1_set_time(game, 125);
    round1_finish_wave(game);
    // Set a second time because finishing the wave has just put the clock at 35. 125 seconds are
    // then shown as two minutes and five.
    round1_set_time(game, 125);
    round1_status(game, &status);
    EXPECT_STREQ(status.counter, "005");
    EXPECT_STREQ(status.wave, "02");
    EXPECT_STREQ(status.time, "02:05");
    EXPECT_EQ(status.score, 7);

    std::memset(&status, 0x55, sizeof status);
    // Without a game the record is still written: the label becomes null and the texts and numbers
    // are emptied, so nothing of the old contents is left to draw.
    round1_status(nullptr, &status);
    EXPECT_EQ(status.label, nullptr);
    EXPECT_EQ(status.counter[0], 0);
    EXPECT_EQ(status.score, 0);
}

TEST_F(Round1Test, ScoresSuppliesAndTimeNeverGoBelowZero) {
    round1_add_score(game, 12);
    round1_add_score(game, -20);
    EXPECT_EQ(game->score, 0);
    round1_add_supply(game, -25);
    EXPECT_EQ(game->pies, 0);
    round1_add_supply(game, 20);
    EXPECT_EQ(game->pies, 20);
    // Two of these make 4,000,000,000, beyond the 2,147,483,647 that a signed 32-bit number can
    // hold, so the sum has to be limited and not simply added.
    round1_add_score(game, 2000000000);
    round1_add_score(game, 2000000000);
    EXPECT_GT(game->score, 0) << "a huge bonus does not wrap around";

    round1_set_time(game, -3);
    EXPECT_EQ(game->clock.left, 0);
    // Setting the time also marks the present second, so only the seven seconds after it are
    // charged: 40 - 7 = 33.
    round1_set_time(game, 40);
    TestClock::wall += 7;
    round1_tick_time(game);
    EXPECT_EQ(game->clock.left, 33);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    // More seconds than the 33 left; the clock stops at 0.
    TestClock::wall += 100;
    round1_tick_time(game);
    EXPECT_EQ(game->clock.left, 0);

    // An update charges the seconds since the last one.
    round1_set_time(game, 20);
    TestClock::wall += 3;
    round1_timer(game, 1);
    EXPECT_EQ(game->clock.left, 17);
}

TEST_F(Round1Test, PumpRunsWhatTheSceneClockSaysIsDue) {
    TestClock::ms = 17 * 100;
    // The scene's clock has nothing to measure from yet, so the first call runs a single step,
    // however high the clock already stands.
    EXPECT_EQ(round1_pump(game), 0);  // the first call gives one step
    EXPECT_EQ(game->snakes_on_field, 1);
    const int32_t y = game->player->y;
    round1_set_cursor(game, 300);
    EXPECT_EQ(round1_pump(game), 0);  // no time has passed: nothing runs
    EXPECT_EQ(game->player->y, y);
    TestClock::ms += 17 * 4;  // two steps with divisor 2
    round1_pump(game);
    // Four ticks of 17 ms with a divisor of 2 make two steps, and the player, far from its target
    // row, moves 20 in each.
    EXPECT_EQ(game->player->y, y + 40);
}

TEST_F(Round1Test, PaintingShowsThePlayerAndSnakesAboveTheStatusStrip) {
    Sprite* snake = first_snake();
    ASSERT_NE(snake, nullptr);
    // A canvas of one plain colour: every pixel that later differs from it was painted by the
    // game.
    Picture* field = pic_canvas(512, 342, 102, 204, 51);
    ASSERT_NE(field, nullptr);
    place_sprite(game->player, 5, 310);  // reaches below row 325
    round1_paint(game, field);
    auto pixel = [&](int x, int y) {
        // Four bytes to a pixel and 512 pixels to a row; the fourth byte is not compared.
        const uint8_t* p = field->pixels + (static_cast<size_t>(y) * 512 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    int changed_above = 0, changed_below = 0;
    for (int y = 0; y < 342; ++y)
        for (int x = 0; x < 512; ++x)
            if (pixel(x, y) != std::vector<int>{102, 204, 51}) (y < 326 ? changed_above : changed_below)++;
    EXPECT_GT(changed_above, 0);
    EXPECT_EQ(changed_below, 0) << "rows 326.. belong to the heads-up line";
    // The snake's own violet is there, at its place.
    bool violet = false;
    // The snake has come in at column 502, so only its first ten columns lie on the canvas. The
    // inner loop stops at 512 to stay inside the pixels.
    for (int y = snake->y; y < snake->box_bottom; ++y)
        for (int x = snake->x; x < std::min(512, snake->box_right); ++x)
            violet = violet || pixel(x, y) == std::vector<int>{153, 102, 204};
    EXPECT_TRUE(violet);
    pic_free(field);
}

TEST_F(Round1Test, TheCheckNamesACounterThatDisagreesWithTheField) {
    round1_timer(game, 1);
    char why[64] = "";
    ASSERT_EQ(round1_check(game, why, sizeof why), 0) << why;
    struct Case {
        // A pointer to member lets one table reach each counter in turn.
        int32_t Round1::*counter;
        const char* named;
    };
    const Case cases[] = {
        {&Round1::pies_in_flight, "pies in flight"},
        {&Round1::snakes_on_field, "snakes on the field"},
        {&Round1::faces_on_field, "faces on the field"},
    };
    for (const Case& c : cases) {
        // Only one counter is wrong at a time, and it is put right again below, so the name given
        // can only be that of the counter just changed.
        ++(game->*c.counter);
        EXPECT_EQ(round1_check(game, why, sizeof why), 1) << c.named;
        EXPECT_STREQ(why, c.named);
        --(game->*c.counter);
    }
    // The text is optional: the check also runs without a buffer, and with no game it finds
    // nothing wrong.
    EXPECT_EQ(round1_check(game, nullptr, 0), 0);
    EXPECT_EQ(round1_check(nullptr, why, sizeof why), 0);
}

TEST_F(Round1Test, ALongRunKeepsTheCountersTrue) {
    // Thousands of updates with clicks and pointer moves; after every update
    // the game's counters must agree with what is really on the field.
    int waves = 0, ended = 0;
    for (int step = 0; step < 6000; ++step) {
        if (step % 7 == 0) round1_click(game);
        // Each pointer move lies 11 rows below the last, as 23 * 37 = 851 leaves 11 when divided
        // by 420, and starts again from the top past 419. Rows beyond the player's limit are thus
        // tried as well.
        if (step % 23 == 0) round1_set_cursor(game, (step * 37) % 420);
        // Updates of one, two and three steps take turns, so several things can happen between two
        // checks.
        if (round1_timer(game, 1 + step % 3)) {
            ++ended;
            round1_free(game);
            game = round1_new(res_dir());
            ASSERT_NE(game, nullptr);
            continue;
        }
        if (round1_holding(game)) {
            ++waves;
            // A fresh supply keeps the run going into later waves. Finishing the wave then lets
            // the scene move again, as a held game would stand still for all the updates left.
            round1_add_supply(game, 20);
            round1_finish_wave(game);
        }
        ASSERT_EQ(game->pies_in_flight, count_group(game->scene, k_round1_pie)) << step;
        // A snake is counted once in whichever of its three stages it is in. Turning snakes and
        // faces make up the smaller count checked next.
        ASSERT_EQ(game->snakes_on_field, count_group(game->scene, k_round1_snake) +
                                             count_group(game->scene, k_round1_turning) +
                                             count_group(game->scene, k_round1_face))
            << step;
        ASSERT_EQ(game->faces_on_field,
                  count_group(game->scene, k_round1_turning) + count_group(game->scene, k_round1_face))
            << step;
        ASSERT_GE(game->pies, 0);
        ASSERT_GE(game->snakes_left, 0);
        // Holds for the swimming snakes alone, which can be no more than all the snakes on the
        // field.
        ASSERT_LE(count_group(game->scene, k_round1_snake), game->max_snakes);
        ASSERT_GE(game->player->box_top, 5);
        ASSERT_LE(game->player->box_top, 321 - game->pictures[bank6000::player]->height);
    }
    EXPECT_GT(waves + ended, 0) << "the run got somewhere";
}

TEST(Round1, WithoutItsPicturesNoGameIsMade) {
    const TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    // The folder exists but is empty, so the picture bank cannot be found.
    EXPECT_EQ(round1_new(tmp.path.c_str()), nullptr);
    EXPECT_EQ(round1_new(nullptr), nullptr);
    // A bank that is not a picture file.
    fs::create_directories(tmp.path / "ZVCOLOR/PPIC");
    // The file stream lives only for this statement, so the text is written out and the file
    // closed before the game tries to read it.
    std::ofstream(tmp.path / "ZVCOLOR/PPIC/6000.pic") << "not pictures";
    EXPECT_EQ(round1_new(tmp.path.c_str()), nullptr);
}

TEST(Round1, EveryEntryPointTakesAnEmptyGame) {
    round1_free(nullptr);
    round1_set_cursor(nullptr, 5);
    round1_click(nullptr);
    EXPECT_EQ(round1_pump(nullptr), 0);
    EXPECT_EQ(round1_timer(nullptr, 1), 0);
    round1_paint(nullptr, nullptr);
    EXPECT_EQ(round1_holding(nullptr), 0);
    int wave = -1;
    round1_wave_info(nullptr, &wave, nullptr, nullptr);
    // Without a game the outputs are left as they were, unlike round1_status, which clears its
    // record.
    EXPECT_EQ(wave, -1);
    round1_add_score(nullptr, 1);
    round1_add_supply(nullptr, 1);
    round1_set_time(nullptr, 1);
    round1_tick_time(nullptr);
    round1_finish_wave(nullptr);
    // The table of games must lead to this game's own functions under number 1.
    EXPECT_EQ(game_desc(1)->ops, &k_round1_ops);
}

// ---- the program, driven by the test hooks ------------------------------------------------


TEST(Round1Program, PlaysThousandsOfHookedStepsAndShowsTheField) {
    if (!res_dir() || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/zorvex";
    // Two lengths of play: the long one shows that the program lasts and still draws, the short
    // one catches the field with snakes on it.
    for (int ticks : {5000, 300}) {
        ProgramRun run;
        ProgramPixmap shot;
        ASSERT_TRUE(program_run_game(program, 1, ticks, 7, &run, &shot)) << run.log;
        ASSERT_EQ(run.exit_code, 0) << run.log;
        ASSERT_EQ(shot.width, 640) << run.log;
        ASSERT_EQ(shot.height, 480);
        // The green field, the violet of the snakes and the heads-up yellow.
        int green = 0, violet = 0, hud = 0;
        // Three bytes to a pixel; the bound keeps a cut-off last pixel from being read past the
        // end. Each comparison adds 0 or 1 to its count.
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
            const uint8_t r = shot.rgb[i], g = shot.rgb[i + 1], b = shot.rgb[i + 2];
            green += r == 102 && g == 204 && b == 51;
            violet += r == 153 && g == 102 && b == 204;
            hud += r == 255 && g == 255 && b == 102;
        }
        EXPECT_GT(green, 100000) << ticks;
        EXPECT_GT(hud, 50) << ticks;
        // Only the short run has to show snakes; the long one is judged by the field and the
        // heads-up line alone.
        if (ticks == 300) {
            EXPECT_GT(violet, 100) << "snakes on the field";
        }
    }
}

// The same long run with the build that checks every memory access and every
// undefined operation; it comes with the fuzz targets' clang build.
TEST(Round1Program, ALongRunIsCleanUnderTheSanitizers) {
    if (!res_dir() || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/fuzz/zorvex_asan";
    // This build is optional, so its absence skips the test instead of failing it.
    if (!fs::exists(program)) GTEST_SKIP() << "no sanitizer build";
    ProgramRun run;
    ProgramPixmap shot;
    ASSERT_TRUE(program_run_game(program, 1, 5000, 7, &run, &shot)) << run.log;
    EXPECT_EQ(run.exit_code, 0) << run.log;
    // The exit code is not enough: by default the undefined-behaviour checker prints a "runtime
    // error" line and lets the program go on, so the log is searched too.
    EXPECT_EQ(run.log.find("Sanitizer"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("runtime error"), std::string::npos) << run.log;
    EXPECT_EQ(shot.width, 640);
}

}  // namespace
