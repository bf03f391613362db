// Nebulon Bumblots: creation, throwing, feeding and the eating walk with its
// bolts, the head-on rule, trips, falls onto the ship, the robot dog and its
// clouds, the entry rule, the walks, wave ends and the game end, the wave
// tables, the ship's motion, the clocks, the heads-up values, a long run
// against the game's own counters, and the program driven by the test hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bank8000.h"
#include "games.h"
#include "pic.h"
#include "round3.h"
#include "scene.h"
#include "support/game_fixture.h"
#include "support/program_run.h"
#include "support/sound_spy.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace fs = std::filesystem;

namespace {

// Gives null when ZV_RES_DIR is not set. The tests outside the fixture check for that before they
// build a path from it.
const char* res_dir() { return std::getenv("ZV_RES_DIR"); }

// A range test on the group number, so it holds just as long as nothing but Bumblots is numbered
// between the two ends. Feeding adds 2 to a walker's group, which keeps it inside the range.
bool bumblot(const Sprite* s) {
    return s->group >= k_round3_walker_right && s->group <= k_round3_knocked_left;
}

// A seed whose first draw leaves a bolt standing (three in four) or makes it fall.
unsigned seed_for_bolt(bool standing) {
    // Trying a seed uses up its first draw, so a caller has to call srand again with the returned
    // seed right before the run that should see that draw.
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        // The two low bits decide: 1, 2 and 3 leave the bolt standing, 0 makes it fall.
        if (((std::rand() & 3) != 0) == standing) return seed;
    }
}

// Holds one game at a time, built from the real pictures, and drives it through its stepped clock.
// Tests with a table of cases call renew() for each case, so that counters, sprites and random
// draws of one case cannot reach the next. The usual order is enter() for each Bumblot wanted,
// settle() once, then placing and feeding them by hand.
class Round3Test : public GameFixture {
public:
    // The clips are opened once for all tests of the suite. Their number is kept in a static
    // member, so that SetUp can check it for every test.
    static void SetUpTestSuite() { known_clips = open_sounds(3); }
    static void TearDownTestSuite() { close_sounds(); }

    void SetUp() override {
        GameFixture::SetUp();
        // A skip in the base SetUp leaves just that function, so this one has to look for it and
        // stop as well, before it loads a game.
        if (IsSkipped()) return;
        ASSERT_EQ(known_clips, 8) << "the clips 6000 and 8000..8006 must be distinct and readable";
        renew();
    }
    // Runs after a skipped or failed SetUp too, when game may still be null; round3_free accepts
    // null.
    void TearDown() override { round3_free(game); }

    // Replaces the game with a new one. Every Sprite pointer taken before this call dangles
    // afterwards, so tests enter their Bumblots again after it.
    void renew() {
        round3_free(game);
        // The pointers belong to the freed game. Left in the set, they could match a new sprite
        // that happens to get the same address.
        kept.clear();
        game = round3_new(res_dir());
        ASSERT_NE(game, nullptr);
        // Seeded after the game is built, so the first run draws from the start of the k_seed
        // sequence; the entry test repeats those draws to predict the row and the end.
        std::srand(k_seed);
        // Reading the list of played sounds also empties it, so a test sees just the sounds made
        // after this point.
        played();
        // The sizes come from the loaded pictures, and the tests work out positions from them
        // rather than from fixed numbers.
        w = game->pictures[bank8000::bumblot_right0]->width;
        ship_w = game->pictures[bank8000::ship]->width;
        ship_h = game->pictures[bank8000::ship]->height;
        bolt_w = game->pictures[bank8000::bolt]->width;
        bolt_h = game->pictures[bank8000::bolt]->height;
    }

    // Steps the game's own clock until the scene has run once more (every
    // third tick); gives the last result.
    int run_scene() {
        // Every call of round3_timer is one tick. The loop stops right after the tick that ran the
        // scene, so a test's next reading shows the state of exactly one run.
        int result = 0;
        for (int i = 0; i < 3; ++i) {
            result = round3_timer(game);
            // has_run guards the comparison while no run has set last_run_tick yet. When a
            // finished wave holds the scene still, this does not come true and all three ticks are
            // used up; the wave end test counts on that.
            if (game->has_run && game->last_run_tick == game->step_ticks) break;
        }
        return result;
    }

    // Keeps the robot dog away and lets no more Bumblots in.
    void quiet() {
        // Far beyond any tick that a game stepped from zero reaches in these tests, yet below
        // 2^31, so it still fits the signed 32-bit tick.
        game->next_dog_tick = 1 << 30;
        // The limit equals the present count, so the entry rule finds the field full. If a Bumblot
        // leaves later, the count drops below the limit and entries open again until quiet() is
        // called once more.
        game->max_bumblots = game->bumblots_on_field;
    }

    // Lets Bumblots in until one of `kind` (3 or 4) comes; any other that
    // comes first leaves the field again, as if it had walked off.
    Sprite* enter(int32_t kind) {
        // Gets the wanted kind by letting the game's own entry rule work with random draws, so the
        // sprite comes with its real script and hook. Gives null if 60 runs do not bring one,
        // which the tests check.
        game->next_dog_tick = 1 << 30;
        game->max_bumblots = 10;
        // With 12 left and at most 10 on the field, neither the rule against entering more than
        // the wave has nor the end of the wave at one Bumblot left gets in the way. A higher count
        // is kept.
        game->bumblots_left = std::max(game->bumblots_left, 12);
        for (int i = 0; i < 60; ++i) {
            // The newcomer is found by comparing the scene before and after the run. Dead sprites
            // are left out of the set, since one may be freed in the run and its address given to
            // the newcomer.
            std::set<Sprite*> before;
            for (Sprite* s = game->scene->head; s; s = s->next)
                if (bumblot(s) && !s->dead) before.insert(s);
            // Without this the wait after the last entry, 40 runs, would have to pass before each
            // try.
            game->spawn_delay = 0;
            run_scene();
            Sprite* newest = nullptr;
            for (Sprite* s = game->scene->head; s && !newest; s = s->next)
                if (bumblot(s) && !s->dead && !before.count(s)) newest = s;
            if (!newest) continue;
            if (newest->group == kind && !kept.count(newest)) {
                kept.insert(newest);
                return newest;
            }
            // Marked by hand, the sprite stays linked in the scene until a run takes it out. That
            // is why settle() has to follow before positions and counters are checked.
            newest->visible = 0;
            newest->dead = 1;
        }
        return nullptr;
    }

    // Ends the entries: the ones sent off are taken away by one more run,
    // which the kept ones do not notice, since their walks start again.
    void settle() {
        // Called twice on purpose: the run in between may take sent-off Bumblots from the count,
        // and the second call lowers the limit to what is left, or newcomers could disturb the
        // test.
        quiet();
        run_scene();
        quiet();
        for (Sprite* s : kept) restart_walk(s);
    }

    // Starts a walker's walk again from its beginning, on frame 0: its next
    // step moves nothing.
    static void restart_walk(Sprite* s) {
        // The hook is what makes a fed walker eat at the end of its stride. It is saved before the
        // script is set and put back afterwards, because a restarted walker without it would just
        // keep walking.
        ScriptHookFn hook = s->script ? s->script->hook : nullptr;
        // Odd groups go right and run k_round3_cmd_l, even ones go left and run k_round3_cmd_r, so
        // the letter is not the direction of the walk. Feeding adds 2 and keeps the group odd or
        // even, so this works for fed Bumblots too.
        sprite_set_script(s, (s->group & 1) ? k_round3_cmd_l.data() : k_round3_cmd_r.data());
        s->script->hook = hook;
        s->frame = 0;
        sprite_sync(s);
    }

    // Whether a sprite is still in the scene (a dead one is freed at the end
    // of its run).
    bool alive(const Sprite* sprite) const {
        // Compares addresses and does not read through the given pointer, so it may be asked about
        // a sprite that has already been freed. A new sprite at the same address would count as
        // alive, so tests keep entries shut while they use it.
        for (const Sprite* s = game->scene->head; s; s = s->next)
            if (s == sprite) return true;
        return false;
    }

    // Makes the same change of group and hit class as a banana hit, but without the 5 points, the
    // sound or a banana in flight, so a test can start at the eating walk with its counters
    // untouched.
    static void feed(Sprite* s) {
        s->group += 2;
        s->hit_class = k_round3_fed_bits;
    }

    // Puts a Bumblot on floor `row` (0..2) with its left edge at x.
    static void place_on_row(Sprite* s, int32_t x, int row) { place_sprite(s, x, 50 + 70 * row); }

    // Counts walking, fed and knocked-off Bumblots, including dead ones that are still linked.
    int count_bumblots() const {
        int n = 0;
        for (const Sprite* s = game->scene->head; s; s = s->next) n += bumblot(s);
        return n;
    }

    TestClock clock{0, 1000000};  // the wall clock stands still until a test moves it
    static inline int known_clips = 0;
    // Owned by the fixture and freed in renew() and TearDown().
    Round3* game = nullptr;
    // The Bumblots that enter() handed out and settle() restarts. The scene owns the sprites; the
    // set just points at them.
    std::set<Sprite*> kept;
    int32_t w = 0, ship_w = 0, ship_h = 0, bolt_w = 0, bolt_h = 0;
};

// ---- creation ---------------------------------------------------------------

TEST_F(Round3Test, StartsWithTwentyBananasSixBumblotsAnd45Seconds) {
    EXPECT_EQ(game->bananas, 20);
    EXPECT_EQ(game->wave, 0);
    EXPECT_EQ(game->bumblots_left, 6);
    EXPECT_EQ(game->bumblots_on_field, 0);
    EXPECT_EQ(game->max_bumblots, 6);
    EXPECT_EQ(game->clock.left, 45);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    EXPECT_EQ(game->dog_rows, 2);
    EXPECT_EQ(game->spawn_delay, 0);
    // Ticks run at 60 a second, so the first dog is due 300 ticks after creation.
    EXPECT_EQ(game->next_dog_tick, 0 + 60 * 5) << "the media clock reads 0";
    for (int i = 0; i < k_round3_pictures; ++i) EXPECT_NE(game->pictures[i], nullptr) << i;

    // The walking and eating frames lose their last row, the falling ones
    // keep it: every mask still has the full height.
    for (int i = 0; i < 16; ++i) {
        for (int first : {bank8000::bumblot_right0, bank8000::bumblot_left0}) {
            // A mask lies the same number of pictures after its image for both directions, so the
            // offset taken from the rightward set finds the leftward masks too. Frame 15 is the
            // one expected to be as high as its mask.
            const int mask_h = game->pictures[first + i + bank8000::bumblot_right0_mask - bank8000::bumblot_right0]->height;
            EXPECT_EQ(game->pictures[first + i]->height, i == 15 ? mask_h : mask_h - 1) << first + i;
        }
    }
    EXPECT_GT(w, 24) << "an eaten Bumblot must be wide enough to drop a bolt";

    // The ship, then the picture at the top, then the floors, painted first.
    const Sprite* ship = game->scene->head;
    // New sprites are linked in at the head and painting starts from the tail, so the order
    // checked here is from front to back. Many tests rely on the head being the newest sprite.
    ASSERT_EQ(ship, game->ship);
    EXPECT_EQ(ship->x, (512 - ship_w) / 2);
    EXPECT_EQ(ship->y, 324 - ship_h);
    // The target starts at the ship's own place, so the ship stays put until the pointer moves.
    EXPECT_EQ(game->target_x, ship->x);
    EXPECT_EQ(ship->group, k_round3_ship);
    EXPECT_EQ(ship->hit_class, k_round3_ship_bits);
    EXPECT_EQ(ship->paint_mode, 0);
    EXPECT_EQ(ship->mask, nullptr);
    EXPECT_EQ(ship->pic, game->pictures[bank8000::ship]);
    const Sprite* top = ship->next;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->pic, game->pictures[bank8000::ceiling]);
    EXPECT_EQ(top->x, 0);
    EXPECT_EQ(top->y, 0);
    const Sprite* floor = top->next;
    // The floors lie 70 pixels apart, as the rows do: row r has its Bumblots' top at 50 + 70r and
    // its floor at 95 + 70r.
    for (int32_t y : {95, 165, 235}) {
        ASSERT_NE(floor, nullptr);
        EXPECT_EQ(floor->pic, game->pictures[bank8000::floor]);
        EXPECT_EQ(floor->y, y);
        EXPECT_EQ(floor->paint_mode, 0);
        EXPECT_EQ(floor->hit_class, 0u);
        floor = floor->next;
    }
    // Nothing else is in the scene at the start, neither a Bumblot nor a dog.
    EXPECT_EQ(floor, nullptr);

    // Score starts at -1 so that a written 0 can be told from no write at all. The wave is
    // reported counted from 1, while game->wave counts from 0.
    int wave = 0, score = -1, time = 0;
    round3_wave_info(game, &wave, &score, &time);
    EXPECT_EQ(wave, 1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(time, 45);
    EXPECT_EQ(game_desc(3)->ops, &k_round3_ops);
}

// The test clock gives milliseconds and 17 of them make a tick, so 17 * 100000 reads as tick
// 100000. The first update decides which clock counts: round3_timer moves the dog's tick onto the
// step count, from 100300 to 300, while round3_pump leaves it.
TEST_F(Round3Test, TheDogsClockIsTheOneTheUpdatesCount) {
    // Built at a late media tick: a played game counts from that tick, a
    // stepped one from its own count of steps.
    TestClock::ms = 17 * 100000;
    renew();
    EXPECT_EQ(game->next_dog_tick, 100000 + 300);
    round3_timer(game);
    EXPECT_EQ(game->next_dog_tick, 300) << "the stepped clock starts with the game";
    // Many Bumblots left but none allowed in: the wave cannot end and the dog's rule of more than
    // one left is met, so the clock alone decides when the dog comes.
    game->bumblots_left = 99;
    game->max_bumblots = 0;
    while (game->step_ticks < 299) round3_timer(game);
    EXPECT_EQ(game->dogs, 0);
    // The scene runs on every third tick, so at least one of these three updates runs it at tick
    // 300 or later.
    for (int i = 0; i < 3; ++i) round3_timer(game);
    EXPECT_EQ(game->dogs, 1) << "the first dog comes five seconds of steps in";

    renew();
    // The clock moves on two ticks between building and the first pump, so a dog's tick counted
    // again from the pump would show as 100302.
    TestClock::ms = 17 * 100002;
    round3_pump(game);
    EXPECT_EQ(game->next_dog_tick, 100000 + 300) << "a played game keeps its tick";
}

// ---- bananas ------------------------------------------------------------------

TEST_F(Round3Test, ABananaIsRefusedWithThreeInFlightOrNoneLeft) {
    struct Case {
        const char* what;
        // A plain function pointer, which lambdas without captures convert to; the fixture is
        // therefore passed in as a parameter.
        void (*arrange)(Round3Test& t);
    };
    const Case cases[] = {
        {"three in flight",
         [](Round3Test& t) {
             // No run comes between these clicks, so all three bananas are still in flight when
             // the fourth is tried.
             for (int i = 0; i < 3; ++i) round3_click(t.game);
             played();
         }},
        {"no bananas left", [](Round3Test& t) { t.game->bananas = 0; }},
        {"the game is over", [](Round3Test& t) { t.game->game_over = 1; }},
    };
    for (const Case& c : cases) {
        renew();
        c.arrange(*this);
        // Read after arrange(), since arranging may itself throw bananas; the refused click is
        // measured against this state.
        const int bananas = game->bananas, flying = game->bananas_in_flight;
        const int sprites = count_group(game->scene, k_round3_banana);
        round3_click(game);
        EXPECT_EQ(game->bananas, bananas) << c.what;
        EXPECT_EQ(game->bananas_in_flight, flying) << c.what;
        EXPECT_EQ(count_group(game->scene, k_round3_banana), sprites) << c.what;
        EXPECT_TRUE(played().empty()) << c.what;
    }
}

// Checks where a banana starts, how it moves and when it goes. One that misses is not given back:
// the stock stays at 19 and the score at 0.
TEST_F(Round3Test, ABananaLeavesTheShipsTopAndFliesStraightUp) {
    quiet();
    round3_click(game);
    Sprite* banana = game->scene->head;
    ASSERT_EQ(banana->group, k_round3_banana);
    const Picture* pic = game->pictures[bank8000::banana];
    // Centred over the ship, with its bottom edge on the ship's top edge.
    EXPECT_EQ(banana->x, game->ship->x + (ship_w - pic->width) / 2);
    EXPECT_EQ(banana->y, game->ship->y - pic->height);
    EXPECT_EQ(banana->vy, -10);
    EXPECT_EQ(banana->vx, 0);
    EXPECT_EQ(banana->hit_class, k_round3_banana_bits);
    EXPECT_EQ(banana->mask, game->pictures[bank8000::banana_mask]);
    EXPECT_EQ(banana->paint_mode, -1);
    EXPECT_EQ(game->bananas, 19);
    EXPECT_EQ(game->bananas_in_flight, 1);
    EXPECT_EQ(played(), std::vector<int>{8000});

    const int32_t y = banana->y;
    run_scene();  // a new sprite waits its first step
    run_scene();
    EXPECT_EQ(banana->y, y - 10);
    // Gone once its bottom edge reaches the top of the field.
    place_sprite(banana, banana->x, 10 - pic->height);
    // Starting at 10 - height, one step of -10 puts the top at -height and so the bottom edge at
    // 0, which is where the banana is taken out.
    run_scene();
    EXPECT_EQ(game->bananas_in_flight, 0);
    EXPECT_EQ(count_group(game->scene, k_round3_banana), 0);
    EXPECT_EQ(game->bananas, 19);
    EXPECT_EQ(game->score, 0);
}

TEST_F(Round3Test, ABananaFeedsAWalkerAndFliesOnAsAPeel) {
    for (int32_t kind : {k_round3_walker_right, k_round3_walker_left}) {
        SCOPED_TRACE(kind);
        renew();
        Sprite* walker = enter(kind);
        ASSERT_NE(walker, nullptr);
        // The walk is restarted here, so the walker stands still during the next run and the hit
        // happens at the place set below.
        settle();
        place_on_row(walker, 200, 2);
        round3_click(game);
        run_scene();  // the banana's first step
        Sprite* banana = find_group(game->scene, k_round3_banana);
        ASSERT_NE(banana, nullptr);
        // The banana moves before collisions are looked for: from y 200 it goes to 190, level with
        // the walker's top on row 2, and 8 pixels in from its left edge.
        place_sprite(banana, 208, 200);
        // Drops the sound of the throw, so that the list checked below holds just the hit.
        played();
        const int score = game->score;
        run_scene();
        EXPECT_EQ(walker->group, kind + 2);
        EXPECT_EQ(walker->hit_class, k_round3_fed_bits);
        EXPECT_EQ(game->score, score + 5);
        EXPECT_EQ(played(), std::vector<int>{8004});
        EXPECT_EQ(banana->pic, game->pictures[bank8000::peel]);
        EXPECT_EQ(banana->mask, game->pictures[bank8000::peel_mask]);
        EXPECT_EQ(banana->box_right - banana->box_left, game->pictures[bank8000::peel]->width);
        // With no hit bits the peel takes part in no more collisions, so one banana cannot feed
        // two walkers. It still counts as in flight until it leaves the field.
        EXPECT_EQ(banana->hit_class, 0u);
        EXPECT_EQ(banana->vy, -10);
        EXPECT_EQ(game->bananas_in_flight, 1) << "the peel is still in the air";
        // A second banana on the fed one passes by.
        round3_click(game);
        run_scene();
        Sprite* second = game->scene->head;
        ASSERT_EQ(second->group, k_round3_banana);
        // The same offsets from the walker as the first banana's, so the different result comes
        // from the walker already being fed.
        place_sprite(second, walker->x + 8, walker->y + 10);
        run_scene();
        EXPECT_EQ(second->pic, game->pictures[bank8000::banana]);
        EXPECT_EQ(game->score, score + 5);
    }
}

// ---- the walks, the eating walk and its bolt ---------------------------------

TEST_F(Round3Test, AWalkerStridesTwentyNinePixelsEveryFourteenSteps) {
    // After a restart the first step moves nothing, so a full stride of 14 steps and 29 pixels is
    // complete at step 15 and the second one at step 29.
    for (int32_t kind : {k_round3_walker_right, k_round3_walker_left}) {
        SCOPED_TRACE(kind);
        renew();
        Sprite* walker = enter(kind);
        ASSERT_NE(walker, nullptr);
        settle();
        place_on_row(walker, 240, 1);
        const int32_t dir = kind == k_round3_walker_right ? 1 : -1;
        std::vector<int> frames;
        for (int step = 1; step <= 29; ++step) {
            run_scene();
            // Records a frame when it changes, so the list shows the order of the frames and not
            // how long each one stays.
            if (frames.empty() || frames.back() != walker->frame) frames.push_back(walker->frame);
            if (step == 15) {
                EXPECT_EQ(walker->x, 240 + dir * 29);
                EXPECT_EQ(walker->frame, 0);
            }
        }
        EXPECT_EQ(walker->x, 240 + dir * 58);
        EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0}));
        EXPECT_EQ(walker->pic, game->pictures[kind == k_round3_walker_right ? bank8000::bumblot_right0
                                                                             : bank8000::bumblot_left0]);
        EXPECT_EQ(walker->y, 120);
    }
}

// Follows one fed Bumblot through the end of its stride, the eating walk, the change back to a
// plain walker and the bolt it drops, for both directions and both sorts of bolt.
TEST_F(Round3Test, AFedWalkerEatsAtTheEndOfItsStrideThenDropsABolt) {
    // Kind, the bolt's sort, and where it comes: standing behind the
    // Bumblot, or falling from under its middle.
    struct Case {
        int32_t kind;
        bool standing;
    };
    const Case cases[] = {{k_round3_walker_right, true}, {k_round3_walker_right, false},
                          {k_round3_walker_left, true}, {k_round3_walker_left, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.standing ? " standing" : " falling"));
        renew();
        Sprite* walker = enter(c.kind);
        ASSERT_NE(walker, nullptr);
        settle();
        place_on_row(walker, 240, 0);
        feed(walker);
        const int32_t dir = c.kind == k_round3_walker_right ? 1 : -1;
        // settle() has shut out the Bumblots and the dog, which would also draw random numbers.
        // Seeding before every run then makes the wanted draw the first one, whichever run drops
        // the bolt.
        const unsigned seed = seed_for_bolt(c.standing);
        std::vector<int> frames;
        int steps = 0;
        // The group changes back to the walker's in the run that drops the bolt, so the loop stops
        // with the bolt still at its starting place. The limit of 60 keeps a failure from looping
        // for ever.
        while (walker->group != c.kind && steps < 60) {
            std::srand(seed);  // the bolt's draw is the only one of a run here
            run_scene();
            ++steps;
            if (frames.empty() || frames.back() != walker->frame) frames.push_back(walker->frame);
        }
        ASSERT_EQ(walker->group, c.kind) << "the eating walk gives the walk back";
        EXPECT_EQ(walker->hit_class, k_round3_walker_bits);
        ASSERT_NE(walker->script, nullptr);
        EXPECT_EQ(walker->script->code,
                  (c.kind == k_round3_walker_right ? k_round3_cmd_l : k_round3_cmd_r).data());
        EXPECT_NE(walker->script->hook, nullptr);
        // Six strides of its walk, then the eating walk's 32 pixels.
        EXPECT_EQ(walker->x, 240 + dir * (26 + 32));
        EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 5, 6, 0}));

        ASSERT_EQ(game->bolts, 1);
        Sprite* bolt = find_group(game->scene, k_round3_bolt);
        ASSERT_NE(bolt, nullptr);
        EXPECT_EQ(bolt->pic, game->pictures[bank8000::bolt]);
        EXPECT_EQ(bolt->mask, game->pictures[bank8000::bolt_mask]);
        EXPECT_EQ(bolt->paint_mode, -1);
        if (c.standing) {
            // Behind means on the side the Bumblot came from, with one pixel between the boxes, so
            // it does not trip over its own bolt.
            EXPECT_EQ(bolt->x, dir > 0 ? walker->box_left - bolt_w - 1 : walker->box_right + 1);
            EXPECT_EQ(bolt->y, walker->box_bottom - bolt_h + 6);
            EXPECT_EQ(bolt->hit_class, k_round3_standing_bolt_bits);
            EXPECT_EQ(bolt->vy, 0);
        } else {
            // Centred under the Bumblot, in whole pixels, and one pixel below its box.
            EXPECT_EQ(bolt->x, walker->box_left + (walker->box_right - walker->box_left - bolt_w) / 2);
            EXPECT_EQ(bolt->y, walker->box_bottom + 1);
            EXPECT_EQ(bolt->hit_class, k_round3_falling_bolt_bits);
            EXPECT_EQ(bolt->vy, 5);
        }
        // The next hook of the walk, unfed, drops nothing.
        for (int i = 0; i < 20; ++i) run_scene();
        EXPECT_EQ(game->bolts, 1);
    }
}

// Tests each limit on both sides: a tenth bolt is allowed and an eleventh is not, and the eater
// may be at x 487 but not at 488 when it finishes. No seed is set, as either sort of bolt counts.
TEST_F(Round3Test, NoBoltPastTheTenthOrBeyondX487) {
    struct Case {
        const char* what;
        int32_t start_x;  // the walk ends 58 further right
        int bolts_before;
        bool dropped;
    };
    const Case cases[] = {
        {"nine bolts", 100, 9, true},
        {"ten bolts", 100, 10, false},
        {"ends at x 487", 487 - 58, 0, true},
        {"ends at x 488", 488 - 58, 0, false},
    };
    for (const Case& c : cases) {
        renew();
        Sprite* walker = enter(k_round3_walker_right);
        ASSERT_NE(walker, nullptr) << c.what;
        settle();
        place_on_row(walker, c.start_x, 1);
        feed(walker);
        game->bolts = c.bolts_before;  // counted only: the sprites need not exist
        for (int i = 0; i < 60 && walker->group != k_round3_walker_right; ++i) run_scene();
        ASSERT_EQ(walker->group, k_round3_walker_right) << c.what;
        // Makes sure that the walk really ended 58 pixels on, so that the cases at 487 and 488
        // test the edge they name.
        EXPECT_EQ(walker->x, c.start_x + 58) << c.what;
        EXPECT_EQ(count_group(game->scene, k_round3_bolt), c.dropped ? 1 : 0) << c.what;
        game->bolts = 0;
    }
}

// ---- knocked off: head-on, by a bolt, onto the ship ---------------------------

TEST_F(Round3Test, HeadOnMeetingsKnockBothOffWhenOneWasFed) {
    // A rightward Bumblot at x 200 meets a leftward one `overlap` pixels
    // into it (negative: the leftward one is behind it, walking away). Each
    // may be fed; `right_first` puts the rightward one first in the scene,
    // so its routine runs first.
    struct Case {
        const char* what;
        bool right_fed, left_fed;
        int32_t overlap;
        bool right_first;
        bool knocked;
    };
    const Case cases[] = {
        {"fed meets walker", true, false, 5, true, true},
        {"fed meets walker, walker first", true, false, 5, false, true},
        {"walker meets fed", false, true, 5, true, true},
        {"walker meets fed, fed first", false, true, 5, false, true},
        {"fed meets fed", true, true, 5, true, true},
        {"fifteen pixels in", true, false, 15, true, true},
        {"fifteen pixels in, walker first", true, false, 15, false, true},
        {"sixteen pixels in", true, false, 16, true, false},
        {"sixteen pixels in, walker first", true, false, 16, false, false},
        {"two walkers pass", false, false, 5, true, false},
        {"back to back", true, true, -20, true, false},
    };
    // Each fed and walker pair is tried in both scene orders, because the rule must give the same
    // result whichever Bumblot's routine runs first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        // The one entered last comes first in the scene.
        Sprite* first_in = enter(c.right_first ? k_round3_walker_left : k_round3_walker_right);
        Sprite* second_in = enter(c.right_first ? k_round3_walker_right : k_round3_walker_left);
        ASSERT_NE(first_in, nullptr);
        ASSERT_NE(second_in, nullptr);
        settle();
        Sprite* right = c.right_first ? second_in : first_in;
        Sprite* left = c.right_first ? first_in : second_in;
        // Walks the list and tells which of the two it meets first. It is asserted below because
        // otherwise both orders of a case could silently test the same thing.
        const bool order_right_first = [&] {
            for (const Sprite* s = game->scene->head; s; s = s->next) {
                if (s == right) return true;
                if (s == left) return false;
            }
            return false;
        }();
        ASSERT_EQ(order_right_first, c.right_first);
        // With overlap 5 the leftward one starts at 200 + w - 5, so its front is 5 pixels inside
        // the other. With -20 it starts at 220 - w, so it covers x 200 to 220 from behind while
        // both walk away from each other.
        const int32_t left_x = c.overlap >= 0 ? 200 + w - c.overlap : 200 - w - c.overlap;
        place_on_row(right, 200, 1);
        place_on_row(left, left_x, 1);
        if (c.right_fed) feed(right);
        if (c.left_fed) feed(left);
        // Read after feeding, so that a case without a knock is held to the fed group and not to
        // the walker's.
        const int right_kind = right->group, left_kind = left->group;
        const int score = game->score;
        // Clears the sounds made so far, so that the list below belongs to this one run.
        played();
        run_scene();
        if (c.knocked) {
            EXPECT_EQ(right->group, k_round3_knocked_right);
            EXPECT_EQ(left->group, k_round3_knocked_left);
            for (Sprite* s : {right, left}) {
                EXPECT_EQ(s->hit_class, k_round3_knocked_bits);
                ASSERT_NE(s->script, nullptr);
                // Without the eating hook a knocked-off Bumblot cannot go back to eating or drop a
                // bolt while it falls.
                EXPECT_EQ(s->script->hook, nullptr);
            }
            // A rightward walker is knocked back to the left, and the other way.
            EXPECT_EQ(right->script->code, k_round3_cmd_b.data());
            EXPECT_EQ(left->script->code, k_round3_cmd_a.data());
            // The 50 points are given once for the pair although both routines take part; the
            // sound is played once for each.
            EXPECT_EQ(game->score, score + 50);
            EXPECT_EQ(played(), (std::vector<int>{8002, 8002}));
            EXPECT_EQ(right->x, 200) << "knocked off in the collision, after the moves";
        } else {
            EXPECT_EQ(right->group, right_kind);
            EXPECT_EQ(left->group, left_kind);
            EXPECT_EQ(game->score, score);
            EXPECT_TRUE(played().empty());
        }
    }
}

// One of the two is fed and their boxes overlap, yet both go right: groups, score and sounds stay
// as they were.
TEST_F(Round3Test, BumblotsGoingTheSameWayNeverReact) {
    Sprite* a = enter(k_round3_walker_right);
    Sprite* b = enter(k_round3_walker_right);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    settle();
    place_on_row(a, 200, 0);
    place_on_row(b, 210, 0);
    feed(a);
    played();
    run_scene();
    EXPECT_EQ(a->group, k_round3_fed_right);
    EXPECT_EQ(b->group, k_round3_walker_right);
    EXPECT_EQ(game->score, 0);
    EXPECT_TRUE(played().empty());
}

TEST_F(Round3Test, AKnockedOffBumblotTumblesFallsAndScoresWhenItIsGone) {
    Sprite* right = enter(k_round3_walker_right);
    Sprite* left = enter(k_round3_walker_left);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    settle();
    place_on_row(right, 60, 0);
    // Overlaps the other by 3 pixels, well inside the 15 that still count as head-on.
    place_on_row(left, 60 + w - 3, 0);
    feed(right);
    run_scene();
    ASSERT_EQ(right->group, k_round3_knocked_right);
    ASSERT_EQ(left->group, k_round3_knocked_left);
    // Both Bumblots are about to leave the field; a limit of 0 keeps newcomers out, so the
    // counters at the end can be checked exactly.
    game->max_bumblots = 0;
    played();
    // Knocked back 15 pixels over two frames, dazed, then the fall with its
    // sound; the ship is well away.
    game->target_x = 400;
    std::vector<int> frames;
    int32_t lowest = 0;
    for (int i = 0; i < 10; ++i) {
        run_scene();
        if (frames.empty() || frames.back() != right->frame) frames.push_back(right->frame);
    }
    // Each goes back the way it came, 15 pixels: the rightward one from 60 to 45, the leftward one
    // the same distance to the right. The height stays at 50 until the fall starts.
    EXPECT_EQ(right->x, 60 - 15);
    EXPECT_EQ(left->x, 60 + w - 3 + 15);
    EXPECT_EQ(right->y, 50);
    // Taken before either is gone, since the points for the fall and the drop in Bumblots left
    // come just when a sprite leaves.
    const int left_before = game->bumblots_left, score = game->score;
    for (int i = 0; i < 40 && alive(right); ++i) {
        run_scene();
        // The run may have freed the sprite, so this has to be asked before its fields are read
        // again.
        if (!alive(right)) break;
        lowest = std::max(lowest, right->y);
        if (frames.back() != right->frame) frames.push_back(right->frame);
    }
    // One more run gives the other Bumblot time to leave as well, whichever of the two goes first.
    run_scene();
    EXPECT_EQ(frames, (std::vector<int>{12, 13, 14, 15}));
    // Falling 320 pixels from 50 brings its top to 370, which is below the 342 rows of the field.
    EXPECT_EQ(lowest, 50 + 320);
    EXPECT_EQ(played(), (std::vector<int>{8003, 8003}));
    EXPECT_EQ(game->bumblots_on_field, 0);
    EXPECT_EQ(game->bumblots_left, left_before - 2);
    // Ten points for each of the two; the 50 for the meeting were counted before score was read.
    EXPECT_EQ(game->score, score + 20);
    EXPECT_EQ(count_bumblots(), 0);
}

// The bolt is dropped by a real eater and not built by hand, so it has the hit class and the count
// the game gives it. A standing bolt trips fed and unfed walkers alike, a falling one passes
// through.
TEST_F(Round3Test, AWalkerTripsOverAStandingBoltButNotAFallingOne) {
    struct Case {
        const char* what;
        int32_t kind;
        bool fed;
        bool standing;
        int32_t tripped_kind;  // 0: nothing happens
    };
    const Case cases[] = {
        {"rightward walker", k_round3_walker_right, false, true, k_round3_knocked_right},
        {"leftward walker", k_round3_walker_left, false, true, k_round3_knocked_left},
        {"fed leftward", k_round3_walker_left, true, true, k_round3_knocked_left},
        {"falling bolt", k_round3_walker_right, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        // Another Bumblot eats and drops the bolt, then walks off unseen.
        Sprite* eater = enter(k_round3_walker_right);
        Sprite* walker = enter(c.kind);
        ASSERT_NE(eater, nullptr);
        ASSERT_NE(walker, nullptr);
        settle();
        place_on_row(eater, 100, 1);
        feed(eater);
        // On another row than the eater, so the two cannot meet while the bolt is being made.
        place_on_row(walker, 400, 0);
        const unsigned seed = seed_for_bolt(c.standing);
        for (int i = 0; i < 60 && game->bolts == 0; ++i) {
            std::srand(seed);
            run_scene();
        }
        Sprite* bolt = find_group(game->scene, k_round3_bolt);
        ASSERT_NE(bolt, nullptr);
        // The eater is back to walking and close to the bolt; taken out by hand, it cannot get
        // mixed up with the walker placed there next.
        eater->visible = 0;
        eater->dead = 1;
        // It has been walking while the bolt was made. Restarted, it stays at the place set below
        // for the run that is checked.
        restart_walk(walker);
        if (c.standing) {
            place_on_row(walker, bolt->x - 3, 1);  // its front edge over the bolt
        } else {
            place_on_row(walker, 300, 1);
            place_sprite(bolt, 305, walker->y + 10);  // falling right through it
        }
        // Fed after the restart, just before the run under test, so it is still at the start of
        // its stride and not eating.
        if (c.fed) feed(walker);
        played();
        run_scene();
        if (c.tripped_kind) {
            EXPECT_EQ(walker->group, c.tripped_kind);
            EXPECT_EQ(walker->hit_class, k_round3_knocked_bits);
            ASSERT_NE(walker->script, nullptr);
            EXPECT_EQ(walker->script->code, k_round3_cmd_hit.data());
            EXPECT_EQ(walker->script->hook, nullptr);
            EXPECT_EQ(played(), std::vector<int>{8001});
            EXPECT_EQ(count_group(game->scene, k_round3_bolt), 0) << "the bolt is used up";
            EXPECT_EQ(game->bolts, 0);
            EXPECT_EQ(game->score, 0) << "a trip scores only when the Bumblot is gone";
            // Down on the spot, then the quicker fall.
            const int32_t x = walker->x;
            std::vector<int> frames;
            for (int i = 0; i < 40 && walker->frame != 15; ++i) {
                run_scene();
                if (frames.empty() || frames.back() != walker->frame) frames.push_back(walker->frame);
            }
            EXPECT_EQ(frames, (std::vector<int>{13, 14, 15}));
            EXPECT_EQ(walker->x, x);
            // Read when the fall has begun and the Bumblot still counts, so the difference of one
            // belongs to its leaving.
            const int left = game->bumblots_left;
            for (int i = 0; i < 20 && alive(walker); ++i) run_scene();
            EXPECT_FALSE(alive(walker));
            EXPECT_EQ(game->bumblots_left, left - 1);
            EXPECT_EQ(game->score, 10);
        } else {
            EXPECT_EQ(walker->group, c.kind);
            EXPECT_TRUE(played().empty());
            EXPECT_EQ(count_group(game->scene, k_round3_bolt), 1);
        }
    }
}

// Each case makes its faller by the game's own rules, clears the field of everything else, and
// then puts the faller on the ship for one run.
TEST_F(Round3Test, WhatFallsOnTheShipCostsBananas) {
    // A knocked-off Bumblot costs 5 and still scores 10 as it goes; a falling
    // bolt costs 5; a cloud 2. Never below 0; the ship's sound cuts in.
    struct Case {
        const char* what;
        int32_t kind;
        int bananas, bananas_after, points;
    };
    const Case cases[] = {
        {"a knocked-off Bumblot", k_round3_knocked_right, 20, 15, 10},
        {"a knocked-off Bumblot, three bananas", k_round3_knocked_left, 3, 0, 10},
        {"a falling bolt", k_round3_bolt, 20, 15, 0},
        {"a cloud", k_round3_cloud, 20, 18, 0},
        {"a cloud, one banana", k_round3_cloud, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        Sprite* faller = nullptr;
        if (c.kind == k_round3_cloud) {
            // The first update moves the dog's tick onto the stepped clock, so next_dog_tick can
            // be set by hand just after it.
            run_scene();
            game->next_dog_tick = 0;
            // At 0 a cloud is due as soon as the dog walks; a few runs are allowed for the dog to
            // come and drop it.
            game->cloud_countdown = 0;
            for (int i = 0; i < 5 && game->clouds == 0; ++i) run_scene();
            faller = find_group(game->scene, k_round3_cloud);
        } else if (c.kind == k_round3_bolt) {
            Sprite* eater = enter(k_round3_walker_right);
            ASSERT_NE(eater, nullptr);
            settle();
            place_on_row(eater, 100, 2);
            feed(eater);
            // A standing bolt would stay on its floor, so the seed has to be one that makes it
            // fall.
            const unsigned seed = seed_for_bolt(false);
            for (int i = 0; i < 60 && game->bolts == 0; ++i) {
                std::srand(seed);
                run_scene();
            }
            faller = find_group(game->scene, k_round3_bolt);
            // The eater must be gone, or its leaving would change the counters that are compared
            // below.
            eater->dead = 1;  // walks off unseen
        } else {
            Sprite* right = enter(k_round3_walker_right);
            Sprite* left = enter(k_round3_walker_left);
            ASSERT_NE(right, nullptr);
            ASSERT_NE(left, nullptr);
            settle();
            place_on_row(right, 300, 2);
            place_on_row(left, 300 + w - 3, 2);
            feed(right);
            run_scene();
            faller = c.kind == k_round3_knocked_right ? right : left;
            (faller == right ? left : right)->dead = 1;
        }
        ASSERT_NE(faller, nullptr);
        ASSERT_EQ(faller->group, c.kind);
        quiet();
        game->next_dog_tick = 1 << 30;
        // Frees whatever was marked dead above. The stock, the score and the count left are read
        // after it, so they belong to the last run alone.
        run_scene();
        game->bananas = c.bananas;
        const int score = game->score, left_before = game->bumblots_left;
        // Whatever it is, it comes down onto the middle of the ship.
        if (Sprite* dog = game->dog) dog->dead = 1;
        place_sprite(faller, game->ship->x + 4, game->ship->y - 2);
        // Keeps a sound going during the run; clip 6000 has to be played in spite of it.
        sound_spy_hold(1);  // something is still sounding
        played();
        run_scene();
        sound_spy_hold(0);
        EXPECT_FALSE(alive(faller));
        EXPECT_EQ(game->bananas, c.bananas_after);
        EXPECT_EQ(game->score, score + c.points);
        EXPECT_EQ(played(), std::vector<int>{6000});
        // Points are given here for Bumblots alone, so the same column tells whether the wave's
        // count must drop by one.
        EXPECT_EQ(game->bumblots_left, left_before - (c.points ? 1 : 0));
        // The game's counters must match the sprites that are left, which shows that the faller
        // was both counted off and freed.
        EXPECT_EQ(game->clouds, count_group(game->scene, k_round3_cloud));
        EXPECT_EQ(game->bolts, count_group(game->scene, k_round3_bolt));
    }
}

// Leaving by the side takes a Bumblot off the field but not off the wave: the count left stays and
// no points are given, so another one has to enter in its place.
TEST_F(Round3Test, AWalkerThatWalksOffTheFarSideIsNotKnockedOff) {
    struct Case {
        // Five pixels of the walker still show at the start. At about two pixels a step, eight
        // runs are enough for it to leave.
        int32_t kind, x;
    };
    for (const Case c : {Case{k_round3_walker_right, 512 - 5}, Case{k_round3_walker_left, -w + 5}}) {
        SCOPED_TRACE(c.kind);
        renew();
        Sprite* walker = enter(c.kind);
        ASSERT_NE(walker, nullptr);
        settle();
        place_on_row(walker, c.x, 0);
        const int left = game->bumblots_left, on_field = game->bumblots_on_field;
        for (int i = 0; i < 8 && game->bumblots_on_field == on_field; ++i) run_scene();
        EXPECT_EQ(game->bumblots_on_field, on_field - 1);
        EXPECT_EQ(game->bumblots_left, left);
        EXPECT_EQ(game->score, 0);
    }
}

// ---- entries --------------------------------------------------------------------

TEST_F(Round3Test, TheFirstBumblotEntersAtOnceWhereTheDrawsSay) {
    // With no walker anywhere, a row is drawn (mod 3) and then an end (bit 0).
    std::srand(k_seed);
    // Repeats the two draws of the entry rule in their order, cut to 15 bits like the game's;
    // srand is then called again so that the game draws the same numbers.
    const int row = (std::rand() & 0x7FFF) % 3;
    const bool from_left = (std::rand() & 1) == 1;
    std::srand(k_seed);
    run_scene();
    ASSERT_EQ(game->bumblots_on_field, 1);
    Sprite* s = game->scene->head;
    ASSERT_TRUE(bumblot(s));
    EXPECT_EQ(s->y, 50 + 70 * row);
    EXPECT_EQ(s->x, from_left ? -30 : 512) << "the walk starts with a wait";
    EXPECT_EQ(s->group, from_left ? k_round3_walker_right : k_round3_walker_left);
    EXPECT_EQ(s->frames, &game->pictures[from_left ? bank8000::bumblot_right0 : bank8000::bumblot_left0]);
    EXPECT_EQ(s->masks, &game->pictures[from_left ? bank8000::bumblot_right0_mask : bank8000::bumblot_left0_mask]);
    EXPECT_EQ(s->frame_count, 16);
    EXPECT_EQ(s->hit_class, k_round3_walker_bits);
    EXPECT_EQ(s->paint_mode, -1);
    ASSERT_NE(s->script, nullptr);
    EXPECT_EQ(s->script->code, (from_left ? k_round3_cmd_l : k_round3_cmd_r).data());
    EXPECT_NE(s->script->hook, nullptr);
    // Counted in runs of the scene: the entry has set the wait for the next one.
    EXPECT_EQ(game->spawn_delay, 40);
}

// Each case starts from a new game and makes one run. The table shows that a floor with a single
// walker is preferred, that an end with a walker near it is closed, and that the wait starts again
// at 40 even if every end is taken.
TEST_F(Round3Test, TheEntryRuleWaitsPrefersALoneWalkersFloorAndNeedsAFreeEnd) {
    // Walkers placed by hand at the given floor and x; the wait before; the
    // draws the rule should make; where the newcomer should come.
    struct Placed {
        int row;
        int32_t x;
    };
    struct Case {
        const char* what;
        std::vector<Placed> placed;
        int32_t delay_before;
        int expect_row;       // -1: nobody enters
        int expect_left;      // 1 left end, 0 right end, -1 any
        // The cut-short case has one walker and a wait of 30: nobody enters, but the wait is drawn
        // anew. With three walkers the same wait just drops to 29.
        int32_t delay_after;  // -1: a fresh draw of 7..18
    };
    const int32_t near_left = 0, near_right = 480, middle = 240;
    const Case cases[] = {
        {"the floor with one walker", {{1, middle}}, 0, 1, -1, 40},
        {"the lone walker's free end", {{2, near_left}}, 0, 2, 0, 40},
        {"its other free end", {{0, near_right}}, 0, 0, 1, 40},
        {"all ends taken",
         {{0, near_left}, {0, near_right}, {1, near_left}, {1, near_right}, {2, near_left},
          {2, near_right}},
         0, -1, -1, 40},
        {"a long wait with few walking is cut short", {{1, middle}}, 30, -1, -1, -1},
        {"counting down", {{1, middle}, {1, middle}, {2, middle}}, 30, -1, -1, 29},
        {"the last count lets one in", {{1, middle}, {1, middle}, {2, middle}}, 1, 2, -1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        quiet();
        // quiet() is used here to keep the dog away; the entry limit it sets is opened again,
        // since entries are what is tested.
        game->max_bumblots = 10;
        game->bumblots_left = 20;
        for (const Placed& p : c.placed) {
            Sprite* s = scene_add(game->scene, game->pictures[bank8000::bumblot_right0],
                                  game->pictures[bank8000::bumblot_right0_mask], p.x, 50 + 70 * p.row, -1);
            ASSERT_NE(s, nullptr);
            s->group = k_round3_walker_right;  // stands still: no routines
            // The sprites are added past the entry rule, so the game's count has to be raised by
            // hand or it would not match the scene.
            ++game->bumblots_on_field;
        }
        game->spawn_delay = c.delay_before;
        const int before = game->bumblots_on_field;
        run_scene();
        if (c.expect_row < 0) {
            EXPECT_EQ(game->bumblots_on_field, before);
        } else {
            ASSERT_EQ(game->bumblots_on_field, before + 1);
            // The newcomer was linked in last, so it stands before the walkers placed by hand.
            Sprite* s = game->scene->head;
            ASSERT_TRUE(bumblot(s));
            EXPECT_EQ(s->y, 50 + 70 * c.expect_row);
            if (c.expect_left >= 0) {
                EXPECT_EQ(s->x, c.expect_left ? -30 : 512);
            }
        }
        if (c.delay_after >= 0) {
            EXPECT_EQ(game->spawn_delay, c.delay_after);
        } else {
            // The size of the draw is not fixed by the rule, so just its bounds are checked.
            EXPECT_GE(game->spawn_delay, 7);
            EXPECT_LE(game->spawn_delay, 18);
        }
    }
}

// In each case the wait stays at 0 instead of starting again at 40, so a Bumblot can come in the
// first run in which the limit no longer holds.
TEST_F(Round3Test, NoEntryAtTheLimitsOrWithoutBananas) {
    struct Case {
        const char* what;
        void (*arrange)(Round3* g);
    };
    const Case cases[] = {
        {"no bananas", [](Round3* g) { g->bananas = 0; }},
        {"as many on the field as allowed", [](Round3* g) { g->max_bumblots = 0; }},
        {"all of the wave already on the field", [](Round3* g) { g->bumblots_left = 0; }},
    };
    for (const Case& c : cases) {
        renew();
        c.arrange(game);
        game->next_dog_tick = 1 << 30;
        // Raised without a sprite. The game ends when no bananas are left or in the air, and a
        // wave with one Bumblot left or none ends under the same condition, so this keeps the
        // scene running.
        ++game->bananas_in_flight;  // no game end, no wave end
        run_scene();
        EXPECT_EQ(game->bumblots_on_field, 0) << c.what;
        EXPECT_EQ(game->spawn_delay, 0) << c.what << ": the next run tries again";
    }
}

// ---- the robot dog and its clouds ------------------------------------------------

TEST_F(Round3Test, TheDogComesWhenDueAndNoneIsOutAndMoreThanOneBumblotIsLeft) {
    struct Case {
        const char* what;
        int32_t due_in;   // ticks from the coming run
        bool dog_out;
        int left;
        bool comes;
        bool pushed_back;
    };
    const Case cases[] = {
        {"due", 0, false, 6, true, true},
        {"not yet due", 5, false, 6, false, false},
        {"a dog is out", 0, true, 6, false, true},
        {"one Bumblot left", 0, false, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        game->max_bumblots = 0;
        ++game->bananas_in_flight;  // keeps the wave going with one Bumblot left
        run_scene();
        if (c.dog_out) {
            // Lets the game send a dog by itself, so that the case starts with a real one on the
            // field.
            game->next_dog_tick = 0;
            run_scene();
            ASSERT_EQ(game->dogs, 1);
        }
        game->bumblots_left = c.left;
        // The last run was at step_ticks and the next is three ticks later, so due_in 0 means due
        // exactly then and 5 means two ticks after the run that follows.
        const int32_t t = game->step_ticks + 3;  // the tick of the next run
        game->next_dog_tick = t + c.due_in;
        const int dogs = game->dogs;
        std::srand(k_seed);
        // The first wave uses two rows for the dog, so the draw is taken mod 2; the generator is
        // then seeded again for the game.
        const int row = (std::rand() & 0x7FFF) % 2;
        std::srand(k_seed);
        played();
        run_scene();
        ASSERT_EQ(game->last_run_tick, t);
        EXPECT_EQ(game->dogs, dogs + (c.comes ? 1 : 0));
        // Fourteen seconds in the first wave, which is 840 ticks from the run and not from the old
        // due tick.
        EXPECT_EQ(game->next_dog_tick, c.pushed_back ? t + 60 * 14 : t + c.due_in);
        if (!c.comes) {
            EXPECT_TRUE(played().empty());
            continue;
        }
        EXPECT_EQ(played(), std::vector<int>{8006});
        Sprite* dog = game->dog;
        ASSERT_NE(dog, nullptr);
        EXPECT_EQ(dog, game->scene->tail) << "behind everything";
        // Its feet are on the floor of its row, at 95 or 165, so the picture's height is taken
        // off.
        EXPECT_EQ(dog->y, row * 70 + 95 - game->pictures[bank8000::dog0]->height);
        EXPECT_EQ(dog->x, 512) << "a new sprite waits its first step";
        EXPECT_EQ(dog->vx, -6);
        EXPECT_EQ(dog->hit_class, k_round3_dog_bits);
        EXPECT_EQ(dog->anim_every, 4);
        EXPECT_EQ(dog->frame_count, 2);
        EXPECT_EQ(dog->frames, &game->pictures[bank8000::dog0]);
        EXPECT_EQ(dog->masks, &game->pictures[bank8000::dog0_mask]);
        // It trots off the left side and is gone.
        for (int i = 0; i < 200 && game->dogs > 0; ++i) run_scene();
        EXPECT_EQ(game->dogs, 0);
        // The scene frees the sprite, so the game's own pointer has to be cleared with it or it
        // would dangle.
        EXPECT_EQ(game->dog, nullptr);
    }
}

// The period is 16 in the first wave. The count stands at 15 after the dog's first run, reaches 0
// at run 15, and the run that finds it at 0 drops the cloud and sets 16 again: run 16, then 17
// runs later run 33.
TEST_F(Round3Test, ACloudComesEveryPeriodAndOneRunsWhileTheDogWalks) {
    game->max_bumblots = 0;
    run_scene();  // the stepped clock starts
    ++game->bananas_in_flight;
    game->next_dog_tick = 0;
    run_scene();
    ASSERT_EQ(game->dogs, 1);
    game->next_dog_tick = 1 << 30;
    EXPECT_EQ(game->cloud_countdown, 15) << "counted down in the dog's first run";
    std::vector<int> cloud_runs;
    for (int run = 1; run <= 40; ++run) {
        const int clouds = game->clouds;
        // At 6 pixels a run the dog could leave before run 40, and the countdown moves just while
        // it walks.
        place_sprite(game->dog, 400, game->dog->y);  // keeps it on the field
        run_scene();
        if (game->clouds > clouds) cloud_runs.push_back(run);
        // Raised by hand without sprites, so at run 33 the limit alone keeps the cloud from
        // coming.
        if (run == 20) game->clouds = game->max_clouds;  // counted full: none comes
    }
    EXPECT_EQ(cloud_runs, std::vector<int>{16});
    // Reloaded at run 33 too, though no cloud came then.
    EXPECT_EQ(game->cloud_countdown, 16 - (40 - 33));
}

TEST_F(Round3Test, ACloudIsAimedAtTheShipWithinItsDrift) {
    // The cloud leaves the dog at (dog x + 40, dog y + 5) and drifts by
    // (ship x - ship width / 2 - cloud x) / s, s the steps down to the ship's
    // middle, held to the wave's drift either way.
    struct Case {
        const char* what;
        int32_t ship_x, dog_x;
        int32_t drift, speed;
    };
    const Case cases[] = {
        {"straight below", 300, 300, 2, 4},
        {"a little left", 200, 300, 2, 4},
        {"far left, held to the drift", 0, 460, 2, 4},
        {"far right, held to the drift", 468, 0, 3, 5},
        {"no drift", 0, 460, 0, 4},
        {"no speed", 0, 460, 2, 0},
        {"too fast to count steps", 0, 460, 8, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        game->max_bumblots = 0;
        ++game->bananas_in_flight;
        run_scene();
        game->next_dog_tick = 0;
        run_scene();
        ASSERT_NE(game->dog, nullptr);
        place_sprite(game->ship, c.ship_x, game->ship->y);
        // The target has to move with the ship, or the ship would start back towards the pointer
        // during the run and the aim would be taken from another place.
        game->target_x = c.ship_x;
        place_sprite(game->dog, c.dog_x, game->dog->y);
        game->cloud_drift = c.drift;
        game->cloud_speed = c.speed;
        game->cloud_countdown = 0;
        played();
        run_scene();
        // The new cloud is first in the list and has not moved yet, so its position is exactly
        // where it left the dog.
        Sprite* cloud = game->scene->head;
        ASSERT_EQ(cloud->group, k_round3_cloud);
        EXPECT_EQ(played(), std::vector<int>{8005});
        EXPECT_EQ(game->clouds, 1);
        EXPECT_EQ(cloud->x, c.dog_x + 40);
        EXPECT_EQ(cloud->y, game->dog->y + 5);
        EXPECT_EQ(cloud->vy, c.speed);
        EXPECT_EQ(cloud->pic, game->pictures[bank8000::cloud0]);
        EXPECT_EQ(cloud->frame_count, 3);
        EXPECT_EQ(cloud->anim_every, 0);
        EXPECT_EQ(cloud->hit_class, k_round3_cloud_bits);
        int32_t vx = 0;
        if (c.speed != 0 && c.drift != 0) {
            // Whole steps from the cloud down to the ship's middle. At a speed of 1000 the
            // distance is shorter than one step, so the division gives 0 and the cloud must fall
            // straight down instead of dividing by it.
            const int32_t s = (game->ship->y + ship_h / 2 - cloud->y) / c.speed;
            if (s != 0) vx = std::clamp((c.ship_x - ship_w / 2 - cloud->x) / s, -c.drift, c.drift);
        }
        EXPECT_EQ(cloud->vx, vx);
        // The formula alone could agree without its limit being reached; these cases must end
        // exactly at the drift, to either side.
        if (std::string(c.what).find("held") != std::string::npos) {
            EXPECT_EQ(std::abs(cloud->vx), c.drift);
        }
    }
}

TEST_F(Round3Test, ACloudThatMissesLeavesAtTheBottom) {
    game->max_bumblots = 0;
    run_scene();  // the stepped clock starts
    ++game->bananas_in_flight;
    game->next_dog_tick = 0;
    // At 1 the dog's first run counts it down to 0 and the next run drops the cloud.
    game->cloud_countdown = 1;
    run_scene();
    run_scene();
    ASSERT_EQ(game->clouds, 1);
    // The ship goes to the left edge, with its target, so the cloud placed at x 400 misses it.
    game->target_x = 0;
    place_sprite(game->ship, 0, game->ship->y);
    Sprite* cloud = find_group(game->scene, k_round3_cloud);
    ASSERT_NE(cloud, nullptr);
    cloud->vx = 0;
    place_sprite(cloud, 400, 300);
    // Keeps a second cloud from coming while the first one leaves, so the count can reach 0.
    game->cloud_countdown = 100;
    for (int i = 0; i < 10 && game->clouds > 0; ++i) run_scene();
    EXPECT_EQ(game->clouds, 0);
    EXPECT_EQ(game->bananas, 20);
}

// ---- wave end and game end -------------------------------------------------------

TEST_F(Round3Test, TheWaveEndsWithAtMostOneBumblotLeftAndNothingInTheAir) {
    struct Case {
        const char* what;
        int left, on_field, in_flight, clouds;
        bool ends;
    };
    const Case cases[] = {
        {"one left, walking", 1, 1, 0, 0, true},
        {"none left", 0, 0, 0, 0, true},
        {"two left", 2, 1, 0, 0, false},
        {"two walking", 1, 2, 0, 0, false},
        {"a banana in the air", 1, 1, 1, 0, false},
        {"a cloud falling", 1, 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        quiet();
        // One ordinary run comes first, so the game is under way and last_run_tick is set before
        // the counters are changed.
        run_scene();
        game->bumblots_left = c.left;
        game->bumblots_on_field = c.on_field;
        game->bananas_in_flight = c.in_flight;
        game->clouds = c.clouds;
        const int32_t top = game->ship->box_left;
        // Sets the ship a target 40 pixels away, so a scene that still ran would show by the ship
        // moving.
        game->target_x = top + 40;
        EXPECT_EQ(run_scene(), 0);
        EXPECT_EQ(round3_holding(game), c.ends ? 1 : 0);
        if (!c.ends) continue;
        // run_scene() made three updates without a run. The first one noticed the end, two ticks
        // before the present count.
        EXPECT_EQ(game->wave_end_tick, game->step_ticks - 2) << "the first update found it done";
        EXPECT_EQ(game->ship->box_left, top) << "the scene stands still";
        EXPECT_EQ(round3_timer(game), 0);
        EXPECT_EQ(round3_pump(game), 0);
    }
}

// The leftover walker is still on the field when the second wave starts. It is counted on top of
// the wave's 8, giving 9, and each of the 9 brings a banana, so 7 become 16.
TEST_F(Round3Test, TheNextWaveCountsTheLeftoverAndGrantsABananaForEach) {
    Sprite* walker = enter(k_round3_walker_right);
    ASSERT_NE(walker, nullptr);
    settle();
    game->bumblots_left = 1;
    game->bananas = 7;
    run_scene();
    ASSERT_EQ(round3_holding(game), 1);
    const int32_t end_tick = game->wave_end_tick;
    // The wall clock moves while the wave is over; the new wave must take its mark from now, or
    // those nine seconds would be charged to it.
    TestClock::wall += 9;
    round3_finish_wave(game, 0);  // 0: the tick the wave ended
    EXPECT_EQ(round3_holding(game), 0);
    EXPECT_EQ(game->wave, 1);
    EXPECT_EQ(game->bumblots_left, 1 + 8);
    EXPECT_EQ(game->bananas, 7 + 9);
    EXPECT_EQ(game->clock.left, 55);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    // The dog's first delay is 4 seconds in the second wave, 240 ticks from the tick passed in or,
    // for 0, from the tick the wave ended.
    EXPECT_EQ(game->next_dog_tick, end_tick + 60 * 4);
    EXPECT_EQ(game->max_bumblots, 6);
    EXPECT_EQ(game->dog_rows, 2);
    EXPECT_EQ(game->bumblots_on_field, 2) << "a Bumblot enters at once";
    EXPECT_EQ(game->spawn_delay, 40);
    EXPECT_FALSE(walker->dead) << "the leftover walks on into the next wave";

    round3_finish_wave(game, 5000);
    EXPECT_EQ(game->next_dog_tick, 5000 + 60 * 4);
}

// Walks through the waves in order and compares every setting with its row. Rows 10, 11 and 40 are
// the same, because the tables stay at their last entry while the time keeps growing by 10 seconds
// a wave.
TEST_F(Round3Test, WaveSettingsFollowTheTablesFromTheTenthWaveOnAndStopAt99) {
    struct Row {
        // shown is the wave as the player sees it, one more than game->wave. arm and interval are
        // in seconds, period in runs of the scene.
        int shown, left, max, bolt_vy, arm, interval, speed, shots, dx, vy, period;
    };
    const Row rows[] = {
        {1, 6, 6, 5, 5, 14, 6, 4, 2, 4, 16},    {2, 8, 6, 5, 4, 12, 7, 4, 3, 5, 15},
        {3, 8, 6, 5, 4, 10, 8, 4, 3, 5, 15},    {4, 10, 8, 6, 3, 9, 8, 5, 4, 5, 14},
        {5, 10, 8, 6, 3, 9, 8, 5, 4, 6, 14},    {6, 12, 8, 7, 2, 8, 8, 5, 5, 6, 12},
        {7, 12, 10, 7, 2, 8, 8, 5, 5, 6, 12},   {8, 14, 10, 8, 1, 7, 8, 5, 6, 7, 10},
        {9, 16, 10, 8, 1, 6, 8, 6, 7, 7, 10},   {10, 18, 10, 9, 1, 5, 8, 6, 8, 8, 10},
        {11, 18, 10, 9, 1, 5, 8, 6, 8, 8, 10},  {40, 18, 10, 9, 1, 5, 8, 6, 8, 8, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown);
        while (game->wave + 1 < r.shown) {
            // Without a leftover the new count is the table's number alone.
            game->bumblots_left = 0;
            round3_finish_wave(game, 100);
        }
        EXPECT_EQ(game->bumblots_left, r.left);
        EXPECT_EQ(game->max_bumblots, r.max);
        EXPECT_EQ(game->bolt_speed, r.bolt_vy);
        EXPECT_EQ(game->first_dog_delay, r.arm);
        EXPECT_EQ(game->dog_interval, r.interval);
        EXPECT_EQ(game->dog_speed, r.speed);
        EXPECT_EQ(game->max_clouds, r.shots);
        EXPECT_EQ(game->cloud_drift, r.dx);
        EXPECT_EQ(game->cloud_speed, r.vy);
        EXPECT_EQ(game->cloud_period, r.period);
        EXPECT_EQ(game->cloud_countdown, r.period);
        // For wave 10 this gives 10 * 9 + 45 = 135 seconds.
        EXPECT_EQ(game->clock.left, 10 * (r.shown - 1) + 45);
    }
    // More finished waves than it takes to reach the end: game->wave stays at 98, so the two
    // digits on the screen stop at 99 and the time stops at 1025.
    for (int i = 0; i < 120; ++i) round3_finish_wave(game, 100);
    EXPECT_EQ(game->wave, 98);
    EXPECT_EQ(game->clock.left, 10 * 98 + 45);
    RoundStatus status;
    round3_status(game, &status);
    EXPECT_STREQ(status.wave, "99");
}

// An update looks for the end of the wave before the end of the game, so a player who finishes a
// wave with the last banana goes on, and gets new ones from the next wave.
TEST_F(Round3Test, TheGameEndsWhenTheBananasAreGoneAndNoneIsInTheAir) {
    struct Case {
        const char* what;
        void (*arrange)(Round3Test& t);
        int over;
    };
    const Case cases[] = {
        {"no bananas", [](Round3Test& t) { t.game->bananas = 0; }, 1},
        {"no bananas, one in the air",
         [](Round3Test& t) {
             round3_click(t.game);
             t.game->bananas = 0;
         },
         0},
        {"one banana left", [](Round3Test& t) { t.game->bananas = 1; }, 0},
        {"no bananas but the wave is done first",
         [](Round3Test& t) {
             t.game->bananas = 0;
             t.game->bumblots_left = 1;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        c.arrange(*this);
        // A single update is enough, as the end is looked for on every update and not just on
        // those that run the scene.
        EXPECT_EQ(round3_timer(game), c.over);
        EXPECT_EQ(game->game_over, c.over);
        if (game->bananas == 0) {
            EXPECT_EQ(game->bumblots_on_field, 0) << "no Bumblot enters without bananas";
        }
        if (!c.over) continue;
        EXPECT_EQ(round3_pump(game), 1);
        EXPECT_EQ(round3_timer(game), 1);
        const int32_t target = game->target_x;
        round3_set_cursor(game, target + 50);
        EXPECT_EQ(game->target_x, target) << "pointer moves are ignored";
        // With an empty stock the click would be refused anyway; five bananas show that the end of
        // the game is what refuses it.
        game->bananas = 5;
        round3_click(game);
        EXPECT_EQ(game->bananas, 5) << "and clicks";
    }
}

// ---- the ship, the clocks, the heads-up line ---------------------------------------

TEST_F(Round3Test, TheShipFollowsThePointerWithinTheFieldAndItsSpeed) {
    quiet();
    const int32_t last = 512 - ship_w;
    struct Case {
        int x;
        int32_t left;
    };
    const Case cases[] = {{-50, 0}, {0, 0}, {1, 1}, {250, 250}, {last, last}, {last + 1, last}, {900, last}};
    for (const Case& c : cases) {
        round3_set_cursor(game, c.x);
        EXPECT_EQ(game->target_x, c.x) << "stored as it comes";
        int32_t x = game->ship->box_left;
        // Fifteen runs cover up to 720 pixels, more than the field is wide, so the ship arrives
        // whatever its start.
        for (int i = 0; i < 15; ++i) {
            run_scene();
            EXPECT_LE(std::abs(game->ship->box_left - x), 48) << c.x;
            x = game->ship->box_left;
        }
        EXPECT_EQ(game->ship->box_left, c.left) << c.x;
        EXPECT_EQ(game->target_x, c.left) << c.x;
        EXPECT_EQ(game->ship->y, 324 - ship_h);
    }
    round3_set_cursor(game, 0);
    for (int i = 0; i < 15; ++i) run_scene();
    // The target is more than 48 pixels away, so one run shows the full step and no more.
    round3_set_cursor(game, 400);
    run_scene();
    EXPECT_EQ(game->ship->box_left, 48);
}

// When updates come late, a run makes up for lost time with more steps, one for each full three
// ticks and three at most. The ship's motion, 48 pixels a step, shows how many were made.
TEST_F(Round3Test, PumpCountsMediaTicksAndRunsTheSceneEveryThird) {
    quiet();
    game->max_bumblots = 6;
    TestClock::ms = 17 * 1000;
    EXPECT_EQ(round3_pump(game), 0);
    EXPECT_EQ(game->last_run_tick, 1000) << "the first call runs the scene";
    EXPECT_EQ(game->bumblots_on_field, 1);
    struct Step {
        int32_t tick;
        bool runs;
        int32_t steps;  // the walker's steps since the last run
    };
    // 1001, 1002: too soon; 1003: due, 3 ticks on: one step; 1010: 7 ticks
    // on: two steps; 1030: 20 ticks on: three at most.
    const Step steps[] = {{1000, false, 0}, {1001, false, 0}, {1002, false, 0}, {1003, true, 1},
                          {1010, true, 2},  {1030, true, 3}};
    round3_set_cursor(game, 0);
    int32_t last_run = game->last_run_tick;
    for (const Step& s : steps) {
        const int32_t x = game->ship->box_left;
        TestClock::ms = 17ull * s.tick;
        round3_pump(game);
        if (s.runs) last_run = s.tick;
        EXPECT_EQ(game->last_run_tick, last_run) << s.tick;
        // The ship cannot pass the left edge, so close to it the motion is the distance that was
        // left.
        EXPECT_EQ(x - game->ship->box_left, std::min(x, 48 * s.steps)) << s.tick;
        if (s.runs) {
            // Counted from the tick of the run, not from the missed one: after the late run at
            // 1010 the next is due at 1013.
            EXPECT_EQ(game->next_run_tick, s.tick + 3) << s.tick;
        }
    }
}

// The 32-bit ticks wrap at 2^31 (signed) and 2^32: the scene runs every
// third tick and the dog comes on time across either wrap, whether the media
// clock or the game's own count of steps drives it.
TEST_F(Round3Test, TheTicksKeepTheirRhythmAcrossBothWraps) {
    for (const uint64_t wrap : {uint64_t{1} << 31, uint64_t{1} << 32}) {
        SCOPED_TRACE(wrap);
        // Starting ten ticks before the wrap puts the wrap between two runs and the dog's due
        // tick, 300 ticks on, beyond it.
        const uint64_t start = wrap - 10;
        TestClock::ms = 17 * start;
        renew();
        // Cut to 32 bits first and then read as signed, the way the game stores its ticks; past
        // 2^31 the number is negative.
        const int32_t due = static_cast<int32_t>(static_cast<uint32_t>(start + 300));
        EXPECT_EQ(game->next_dog_tick, due);
        game->bumblots_left = 99;
        game->max_bumblots = 0;
        int32_t last_run = 0;
        int runs = 0;
        for (uint64_t tick = start; tick <= start + 320; ++tick) {
            TestClock::ms = 17 * tick;
            const int32_t before = game->last_run_tick;
            round3_pump(game);
            // The first pump runs the scene, but its tick could equal the value last_run_tick
            // already had, so the start is counted without comparing.
            if (game->last_run_tick != before || tick == start) {
                if (runs > 0) {
                    // A plain subtraction could overflow at the signed wrap, so the difference is
                    // taken with the game's own wrapping function.
                    ASSERT_EQ(round_tick_diff(game->last_run_tick, last_run), 3) << tick;
                }
                last_run = game->last_run_tick;
                ++runs;
            }
            ASSERT_EQ(game->dogs, tick - start >= 300 ? 1 : 0) << "tick " << tick - start << " after the start";
        }
        // Runs come at 0, 3, and so on up to 318 ticks after the start: 318 / 3 + 1 = 107. The
        // dog's tick, 300, is one of them, so it comes exactly then.
        EXPECT_EQ(runs, 107);

        // The game's own count of steps from just before the wrap.
        renew();
        // The first update starts the stepped clock and moves the dog's tick onto it, so the ticks
        // near the wrap can be set by hand just after it.
        round3_timer(game);
        game->bumblots_left = 99;
        game->max_bumblots = 0;
        game->step_ticks = static_cast<int32_t>(static_cast<uint32_t>(start));
        // Set two ticks back and one ahead, the last and the next run keep their distance of
        // three. The scene then runs at steps 1, 4 and so on to 31, which makes 11, and the dog
        // due at 30 comes with the run at 31.
        game->last_run_tick = round_tick_add(game->step_ticks, -2);
        game->next_run_tick = round_tick_add(game->step_ticks, 1);
        game->next_dog_tick = static_cast<int32_t>(static_cast<uint32_t>(start + 30));
        runs = 0;
        for (int i = 1; i <= 33; ++i) {
            const int32_t before = game->last_run_tick;
            round3_timer(game);
            const bool ran = game->last_run_tick != before;
            EXPECT_EQ(ran, i % 3 == 1) << "step " << i;
            runs += ran;
            EXPECT_EQ(game->dogs, i >= 31 ? 1 : 0) << "step " << i;
        }
        EXPECT_EQ(runs, 11);
    }
}

TEST_F(Round3Test, HeadsUpValues) {
    RoundStatus status;
    // Filled with a pattern first, so a field that round3_status does not write shows up as
    // rubbish instead of passing as zero.
    std::memset(&status, 0x55, sizeof status);
    round3_status(game, &status);
    EXPECT_EQ(status.kind, 0);
    EXPECT_STREQ(status.label, "Bananas:");
    EXPECT_EQ(status.label_x, 23);
    EXPECT_STREQ(status.counter, "020");
    EXPECT_STREQ(status.wave, "01");
    EXPECT_STREQ(status.time, "00:45");
    EXPECT_EQ(status.score, 0);

    game->bananas = 7;
    game->bumblots_left = 0;  // the next wave brings its 8, and 8 bananas
    round3_add_score(game, 1234);
    // Bananas become 7 + 8 = 15. The time is set after this call, because the new wave sets its
    // own.
    round3_finish_wave(game, 1);
    round3_set_time(game, 125);
    round3_status(game, &status);
    EXPECT_STREQ(status.counter, "015");
    EXPECT_STREQ(status.wave, "02");
    EXPECT_STREQ(status.time, "02:05");
    EXPECT_EQ(status.score, 1234);

    std::memset(&status, 0x55, sizeof status);
    // Without a game the status is still written, with everything empty, so a caller may show it
    // as it is.
    round3_status(nullptr, &status);
    EXPECT_EQ(status.label, nullptr);
    EXPECT_EQ(status.counter[0], 0);
    EXPECT_EQ(status.score, 0);
}

// 12 - 20 is held at 0, as is a time of -3. Passing time takes the difference from the mark, moves
// the mark to now, and also stops at 0: after 33, a gap of 100 seconds leaves 0.
TEST_F(Round3Test, ScoresAndTimeNeverGoBelowZero) {
    round3_add_score(game, 12);
    round3_add_score(game, -20);
    EXPECT_EQ(game->score, 0);
    round3_set_time(game, -3);
    EXPECT_EQ(game->clock.left, 0);
    round3_set_time(game, 40);
    TestClock::wall += 7;
    round3_tick_time(game);
    EXPECT_EQ(game->clock.left, 33);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    TestClock::wall += 100;
    round3_tick_time(game);
    EXPECT_EQ(game->clock.left, 0);
    // An update charges the seconds since the last one.
    round3_set_time(game, 20);
    TestClock::wall += 3;
    round3_timer(game);
    EXPECT_EQ(game->clock.left, 17);
}

TEST_F(Round3Test, PaintingShowsTheFloorsShipAndWalkersAboveTheStatusStrip) {
    Sprite* walker = enter(k_round3_walker_left);
    ASSERT_NE(walker, nullptr);
    settle();
    place_on_row(walker, 200, 1);
    // The canvas is filled with the field's peach beforehand, so a pixel that still has this
    // colour has not been painted over by something else.
    Picture* field = pic_canvas(512, 342, 255, 204, 153);
    ASSERT_NE(field, nullptr);
    round3_paint(game, field);
    auto pixel = [&](int x, int y) {
        // Four bytes a pixel and 512 pixels a row, of which the first three bytes are compared.
        const uint8_t* p = field->pixels + (static_cast<size_t>(y) * 512 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    int below = 0, sky = 0, grey = 0;
    for (int y = 0; y < 342; ++y)
        for (int x = 0; x < 512; ++x) {
            const std::vector<int> p = pixel(x, y);
            // The scene must stop above row 326 even where a sprite could reach further down.
            if (y >= 326 && p != std::vector<int>{255, 204, 153}) ++below;
            if (y >= 120 && y < 167 && x >= 200 && x < 200 + w && p == std::vector<int>{0, 153, 204}) ++sky;
            if (y >= 165 && y < 179 && p == std::vector<int>{136, 136, 136}) ++grey;
        }
    EXPECT_EQ(below, 0) << "rows 326.. belong to the heads-up line";
    EXPECT_GT(sky, 100) << "the Bumblot's blue";
    EXPECT_GT(grey, 512) << "the second floor";
    // The ship copied whole at its place.
    const Picture* ship = game->pictures[bank8000::ship];
    int same = 0;
    for (int y = 0; y < ship->height; ++y)
        for (int x = 0; x < ship->width; ++x)
            same += std::memcmp(ship->pixels + (static_cast<size_t>(y) * ship->width + x) * 4,
                                field->pixels + (static_cast<size_t>(game->ship->y + y) * 512 + game->ship->x + x) * 4,
                                3) == 0;
    // The ship is painted without a mask and stands in front of the rest, so every one of its
    // pixels must match the picture.
    EXPECT_EQ(same, ship->width * ship->height);
    // The canvas was made by this test, so it is freed here and not with the game.
    pic_free(field);
}

// ---- a long run ------------------------------------------------------------------------

TEST_F(Round3Test, ALongRunKeepsTheCountersTrue) {
    // Thousands of updates with clicks and pointer moves; after every update
    // the game's counters must agree with what is really on the field.
    // The player follows the lowest walker it sees and throws when under it,
    // or now and then anywhere.
    int waves = 0, ended = 0, knocked = 0;
    // One update a step, so about every third one runs the scene. A game that ends is replaced by
    // a new one and the loop goes on to the full count.
    for (int step = 0; step < 30000; ++step) {
        // The walker furthest down wins, as it is nearest to the bananas. The ones still entering
        // or about to leave are passed over.
        const Sprite* aim = nullptr;
        for (const Sprite* s = game->scene->head; s; s = s->next)
            if ((s->group == k_round3_walker_right || s->group == k_round3_walker_left) &&
                s->x > 0 && s->x < 480 && (!aim || s->y > aim->y))
                aim = s;
        int32_t target = aim ? aim->x + w / 2 - ship_w / 2 : game->target_x;
        // Out of the way of whatever falls.
        for (const Sprite* s = game->scene->head; s; s = s->next) {
            const bool falls = s->group == k_round3_knocked_right || s->group == k_round3_knocked_left ||
                               s->group == k_round3_cloud || (s->group == k_round3_bolt && s->vy > 0);
            // Twelve pixels are added on both sides of the falling sprite. If the ship would stand
            // under it there, the target goes to its left when it is in the right half of the
            // field, else to its right, where there is more room.
            if (falls && s->box_right + 12 >= target && s->box_left - 12 <= target + ship_w)
                target = s->box_left > 256 ? s->box_left - ship_w - 20 : s->box_right + 20;
        }
        if (step % 2 == 0) round3_set_cursor(game, target);
        const int32_t centre = game->ship->x + ship_w / 2;
        if ((aim && game->bananas_in_flight == 0 && std::abs(aim->x + w / 2 - centre) < 8) ||
            step % 97 == 0)
            round3_click(game);
        // Now and then the pointer jumps, over a range from -20 to 539, so that places outside the
        // field on either side come up too.
        if (step % 211 == 0) round3_set_cursor(game, (step * 37) % 560 - 20);
        if (round3_timer(game)) {
            ++ended;
            renew();
            // Every other game starts further on, so the later rows of the
            // tables are played too.
            if (ended % 2 == 1) {
                // Set to an odd number below 12, and the finish that follows moves it one further.
                // The old game's pointers are gone after renew(), so the loop goes straight to the
                // next step.
                game->wave = ended % 12;
                game->bumblots_left = 0;
                round3_finish_wave(game, game->step_ticks);
            }
            continue;
        }
        // Without this call the scene would stand still for the rest of the run.
        if (round3_holding(game)) {
            ++waves;
            round3_finish_wave(game, game->step_ticks);
        }
        // Checked after any end of a wave has been dealt with, so the counts also have to hold
        // across the change.
        const Scene* scene = game->scene;
        ASSERT_EQ(game->bananas_in_flight, count_group(scene, k_round3_banana)) << step;
        ASSERT_EQ(game->bolts, count_group(scene, k_round3_bolt)) << step;
        ASSERT_EQ(game->clouds, count_group(scene, k_round3_cloud)) << step;
        ASSERT_EQ(game->dogs, count_group(scene, k_round3_dog)) << step;
        ASSERT_EQ(game->bumblots_on_field, count_bumblots()) << step;
        ASSERT_LE(game->bolts, 10) << step;
        ASSERT_LE(game->bananas_in_flight, 3) << step;
        ASSERT_LE(game->dogs, 1) << step;
        ASSERT_LE(game->clouds, game->max_clouds) << step;
        ASSERT_GE(game->bananas, 0) << step;
        ASSERT_GE(game->bumblots_left, 0) << step;
        ASSERT_GE(game->ship->box_left, 0) << step;
        ASSERT_LE(game->ship->box_left, 512 - ship_w) << step;
        ASSERT_TRUE(game->dog == nullptr || game->dog->group == k_round3_dog) << step;
        // Adds up what is seen on each step, so one falling Bumblot counts many times; the number
        // is good just for telling that some were knocked off.
        knocked += count_group(scene, k_round3_knocked_right) + count_group(scene, k_round3_knocked_left);
    }
    EXPECT_GT(waves, 0) << "waves were finished";
    EXPECT_GT(knocked, 0) << "Bumblots were knocked off";
}

// ---- failures and empty games -----------------------------------------------------------

TEST(Round3, WithoutAllItsPicturesNoGameIsMade) {
    const TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    EXPECT_EQ(round3_new(tmp.path.c_str()), nullptr);
    EXPECT_EQ(round3_new(nullptr), nullptr);
    fs::create_directories(tmp.path / "ZVCOLOR/PPIC");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // game reads the file.
    std::ofstream(tmp.path / "ZVCOLOR/PPIC/8000.pic") << "not pictures";
    EXPECT_EQ(round3_new(tmp.path.c_str()), nullptr);
    // The cases above need no resources; the last one needs the real bank to cut.
    if (!res_dir()) return;
    // The real bank cut short: its last images do not decode.
    const fs::path real = fs::path(res_dir()) / "ZVCOLOR/PPIC/8000.pic";
    const auto size = fs::file_size(real);
    // The text file from the case before has the same name, so overwriting has to be allowed.
    fs::copy_file(real, tmp.path / "ZVCOLOR/PPIC/8000.pic", fs::copy_options::overwrite_existing);
    fs::resize_file(tmp.path / "ZVCOLOR/PPIC/8000.pic", size - 40);
    EXPECT_EQ(round3_new(tmp.path.c_str()), nullptr);
}

// Calls the round3 functions without a game. Those with a result give 0, and the others must
// simply return.
TEST(Round3, EveryEntryPointTakesAnEmptyGame) {
    round3_free(nullptr);
    round3_set_cursor(nullptr, 5);
    round3_click(nullptr);
    EXPECT_EQ(round3_pump(nullptr), 0);
    EXPECT_EQ(round3_timer(nullptr), 0);
    round3_paint(nullptr, nullptr);
    EXPECT_EQ(round3_holding(nullptr), 0);
    int wave = -1;
    round3_wave_info(nullptr, &wave, nullptr, nullptr);
    // The value passed in is left as it was, so a caller's defaults survive. The other two outputs
    // are null, which is accepted as well.
    EXPECT_EQ(wave, -1);
    round3_add_score(nullptr, 1);
    round3_set_time(nullptr, 1);
    round3_tick_time(nullptr);
    round3_finish_wave(nullptr, 1);
}

// ---- the program, driven by the test hooks ------------------------------------------------


TEST(Round3Program, PlaysThousandsOfHookedStepsAndShowsTheField) {
    if (!res_dir() || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/zorvex";
    for (int ticks : {8000, 300}) {
        SCOPED_TRACE(ticks);
        ProgramRun run;
        ProgramPixmap shot;
        ASSERT_TRUE(program_run_game(program, 3, ticks, 10, &run, &shot)) << run.log;
        ASSERT_EQ(run.exit_code, 0) << run.log;
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 480);
        // The field sits at one of two places, by the frame set: its rows
        // 0..325 peach, the heads-up strip black below.
        auto at = [&](int x, int y) {
            // The picture is 640 pixels wide with three bytes a pixel.
            const size_t i = (static_cast<size_t>(y) * 640 + x) * 3;
            return std::vector<int>{shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]};
        };
        const std::vector<int> peach = {255, 204, 153}, black = {0, 0, 0};
        // Tries the first place by looking for peach just above the strip and black inside it, and
        // otherwise takes the second. The two checks that follow hold for either, so a field at
        // neither place fails.
        int fx = 62, fy = 68;
        if (!(at(fx + 2, fy + 320) == peach && at(fx + 2, fy + 330) == black)) fx = 109, fy = 104;
        ASSERT_EQ(at(fx + 2, fy + 320), peach);
        ASSERT_EQ(at(fx + 2, fy + 330), black);
        // In the playing rows: the floors' grey, the Bumblots' blue off the
        // floors, the bananas' yellow below the ceiling; the heads-up yellow.
        int grey = 0, blue = 0, yellow = 0, hud = 0;
        for (int y = 0; y < 342; ++y)
            for (int x = 0; x < 512; ++x) {
                const std::vector<int> p = at(fx + x, fy + y);
                // Each floor is 14 rows high. These rows are left out of the blue count, so that
                // the colour comes from the Bumblots above them.
                const bool on_floor = (y >= 95 && y < 109) || (y >= 165 && y < 179) || (y >= 235 && y < 249);
                if (y >= 326) {
                    hud += p == std::vector<int>{255, 255, 102};
                    continue;
                }
                grey += p == std::vector<int>{136, 136, 136};
                blue += !on_floor && p == std::vector<int>{0, 153, 204};
                // Row 56 is below the ceiling's picture and row 290 above the ship, so yellow in
                // either of those is not taken for a banana.
                yellow += y >= 56 && y < 290 && p == std::vector<int>{255, 255, 102};
            }
        // More than one full row of grey for each of the three floors, with room for what stands
        // in front of them.
        EXPECT_GT(grey, 3 * 512);
        EXPECT_GT(hud, 50);
        // Just the short run must show Bumblots and bananas; the long one is held to the floors
        // and the heads-up line.
        if (ticks == 300) {
            EXPECT_GT(blue, 200) << "Bumblots on the floors";
            EXPECT_GT(yellow, 30) << "bananas in the air";
        }
    }
}

}  // namespace
