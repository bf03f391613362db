// Spore Squad: turning by the pointer, the launch, the flight to the edge or a
// fungus and the exact return, the held button, the hit test and its points,
// the bursts with their random draws, the fungus script and its hooks, the
// cord eaten and the drift, wave ends and the game end, the clocks, the cord's
// painting, a long run against the game's own counters, and the program
// itself driven by the test hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bank17000.h"
#include "games.h"
#include "pic.h"
#include "round4.h"
#include "scene.h"
#include "sound.h"
#include "support/bank_write.h"
#include "support/game_fixture.h"
#include "support/program_run.h"
#include "support/sound_spy.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace fs = std::filesystem;

namespace {

// Null when ZV_RES_DIR is unset. The record and program tests check for that before they touch a
// bank, so they still pass or skip on a machine without the resources.
const char* res_dir() { return std::getenv("ZV_RES_DIR"); }

// Script operands are stored low byte first and are signed. The bytes F8 FF join to 0xFFF8, which
// the cast turns into -8, the hatch offset checked further down. Without the int16_t cast it would
// read as 65528.
int16_t read16(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

// A pair compared as one value, so a failed check covers both coordinates at once. The
// two-argument constructor lets checks write Pos(a, b) inside gtest macros, where the commas of a
// braced list would split the macro's arguments.
struct Pos {
    constexpr Pos() = default;
    constexpr Pos(int32_t px, int32_t py) : x(px), y(py) {}
    int32_t x = 0, y = 0;
    bool operator==(const Pos&) const = default;
};

// The launch velocities by heading.
constexpr Pos k_launch[32] = {
    {0, -32},  {6, -31},  {12, -29},  {17, -26},  {22, -22},  {26, -17},  {29, -11},  {31, -6},
    {32, 0},   {31, 6},   {29, 12},   {26, 17},   {22, 22},   {17, 26},   {11, 29},   {6, 31},
    {0, 32},   {-6, 31},  {-12, 29},  {-17, 26},  {-22, 22},  {-26, 17},  {-29, 11},  {-31, 6},
    {-32, 0},  {-31, -6}, {-29, -12}, {-26, -17}, {-22, -22}, {-17, -26}, {-11, -29}, {-6, -31},
};

// The top left corner of the resting ship, not its centre. Adding the 35 pixels the cord test uses
// gives (256, 163), the point at which the cord is fixed and around which the aiming sums below
// are made.
constexpr Pos k_home = {221, 128};

// The random draws a burst of one makes, worked out the way the rules say.
struct Draws {
    // 0 is the top, 1 the bottom, 2 the left and 3 the right, as the switch in burst_draws maps
    // them.
    int edge;
    Pos entry;
    Pos target;
    int pairs;  // target pairs drawn
};

// Takes numbers from the same std::rand sequence as the game and in the same order: edge, place
// along the edge, then target pairs. A caller seeds, calls this, seeds again with the same value
// and lets the game draw, so both see the same numbers. The spore must leave room for a target: at
// a width of 252 or a height of 159 a count below becomes 0 and the remainder is undefined.
Draws burst_draws(int32_t w, int32_t h) {
    Draws d{};
    d.edge = std::rand() & 3;
    // Only the bottom edge and the lower part of the two sides change this. An entry at y 162
    // still counts as the upper half, one at 163 as the lower.
    bool upper = true;
    switch (d.edge) {
        case 0: d.entry = {std::rand() & 511, -h}; break;
        case 1: d.entry = {std::rand() & 511, 326}; upper = false; break;
        case 2: d.entry = {0, std::rand() % 326}; upper = d.entry.y <= 162; break;
        default: d.entry = {512, std::rand() % 326}; upper = d.entry.y <= 162; break;
    }
    // The target keeps to the side the fungus came in on. On the left x runs from 4 to 255 - w and
    // on the right from 256 to 507 - w, so the spore's whole box stays within its half.
    const int32_t x_from = d.entry.x <= 255 ? 4 : 256;
    const int32_t x_count = d.entry.x <= 255 ? 256 - w - 4 : 508 - w - 256;
    // The same rule downwards: 4 to 162 - h in the upper half, 163 to 321 - h in the lower.
    const int32_t y_from = upper ? 4 : 163;
    const int32_t y_count = upper ? 163 - h - 4 : 322 - h - 163;
    // At most 64 pairs. When the last one is refused too, the loop ends with it still in d.target,
    // so it is the one used, and pairs is then 64.
    while (d.pairs < 64) {
        // The elements of a braced list are evaluated from left to right, so x is drawn before y.
        // Two arguments of an ordinary call would have no fixed order, and the pair could come out
        // swapped against the game's.
        d.target = {x_from + std::rand() % x_count, y_from + std::rand() % y_count};
        ++d.pairs;
        // The refused zone is the 160 by 128 block around the anchor point: 256 - 80 to 256 + 79
        // across and 163 - 64 to 163 + 63 down.
        if (!(d.target.x >= 176 && d.target.x <= 335 && d.target.y >= 99 && d.target.y <= 226)) break;
    }
    return d;
}

// Gives each test a new game with a known random sequence and drives it through round4_timer, by
// setting the tick marks by hand rather than by waiting. The helpers build on each other:
// still_fungus uses new_fungus, which uses update_without_run, so a fungus can be added without
// moving anything already on the field.
class Round4Test : public GameFixture {
public:
    // The clips are opened once for the whole suite. Their count is kept in a static because no
    // test object exists yet when gtest calls this.
    static void SetUpTestSuite() { known_clips = open_sounds(4); }
    static void TearDownTestSuite() { close_sounds(); }

    void SetUp() override {
        GameFixture::SetUp();
        // A skip inside the base SetUp returns only from that function, so without this check the
        // code below would go on to load a game the test is not going to use.
        if (IsSkipped()) return;
        ASSERT_EQ(known_clips, 5) << "the five clips 17000..17004 must be distinct and readable";
        fresh_game();
    }
    // gtest calls this after a skipped or failed SetUp as well, with game still null. A test that
    // frees its game early must set the pointer to null, or it would be freed twice here.
    void TearDown() override { round4_free(game); }

    // Also called in the middle of a test, once per table row, so that a row starts from the same
    // state whatever the row before it did. Sprite and slot pointers taken from the previous game
    // are dangling after this.
    void fresh_game() {
        round4_free(game);
        game = round4_new(res_dir());
        ASSERT_NE(game, nullptr);
        // Seeded after round4_new, so the draws that follow start at the same point of the
        // sequence in each new game.
        std::srand(k_seed);
        // The clips heard so far are dropped, so the next played() lists only what the test itself
        // caused.
        played();
        spore_w = game->pictures[bank17000::spore]->width;
        spore_h = game->pictures[bank17000::spore]->height;
    }

    Sprite* ship() const { return game->ship; }
    // Needs a ship: game->ship is null once a released ship has drifted off the field, so a loop
    // that runs up to the game's end must stop before calling this.
    Pos ship_at() const { return {game->ship->x, game->ship->y}; }

    // No more bursts; the wave cannot end while a fungus is still owed.
    void quiet() {
        game->bursts_left = 0;
        // The larger of the two is kept, so a new game stays at its 6 owed fungi, while a count
        // that has reached 0 is raised to 1.
        game->fungi_left = std::max(game->fungi_left, 1);
    }

    // One update whose scene run takes exactly one step.
    int step() {
        // The update raises step_ticks by one before it compares. At 10 ticks the marks become 11
        // and 8, so the run is due at 11 with 3 ticks gone, which is one step at tick_div 3. A
        // larger gap would take two or three steps. Before the first run the marks are left alone,
        // since that run takes a single step by itself.
        if (game->has_run) {
            game->next_run_tick = game->step_ticks + 1;
            game->last_run_tick = game->step_ticks - 2;
        }
        return round4_timer(game);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    // One update that does not run the scene.
    int update_without_run() {
        // has_run is set too, because a game that has not run yet would otherwise make its first
        // run now. Bursts and the wall clock are still handled by such an update, which is what
        // new_fungus and the time test count on.
        game->has_run = 1;
        game->last_run_tick = game->step_ticks;
        game->next_run_tick = game->step_ticks + 100;
        return round4_timer(game);
    }

    // A quiet field with the ship past its first step, resting at heading h.
    void ready(int32_t h = 0) {
        // Two steps are needed. The first gets the opening run out of the way, and the second puts
        // the picture and mask of heading h on the ship.
        quiet();
        step();
        game->heading = h;
        // With the mark at the pointer there is no movement left over to turn by, so the heading
        // just written survives the next step.
        game->turn_mark_x = game->pointer_x;
        step();
        played();
    }

    // One fungus from a burst of one, made by an update without a scene run.
    Sprite* new_fungus() {
        // Changes the burst settings of the game for good: burst_size stays 1 and bursts_left ends
        // at 0. A test that needs the wave's own numbers has to read them first.
        game->bursts_left = 1;
        game->burst_size = 1;
        // The new fungus is owed like the others, so that cleaning it later brings fungi_left back
        // to where it was before this call.
        ++game->fungi_left;
        game->next_burst_tick = game->step_ticks + 1;
        const int before = game->fungi_on_field;
        update_without_run();
        // A fungus that finds no slot or no room is dropped and leaves the count as it was. The
        // caller then gets null instead of an older fungus that happens to stand before the cord.
        if (game->fungi_on_field != before + 1) return nullptr;
        // New fungi are linked in just before the cord, so the cord's predecessor is the latest
        // one. If none was ever made the predecessor is the ship, which the group check turns
        // away.
        Sprite* newest = game->cord->prev;
        return newest && newest->group == k_round4_fungus ? newest : nullptr;
    }

    // A fungus that stays where it is put, showing bank picture `pic` (66..70).
    Sprite* still_fungus(int pic, int32_t x, int32_t y) {
        Sprite* f = new_fungus();
        if (!f) return nullptr;
        // Without its motion the sprite no longer follows its script, so neither the drift nor the
        // hatching can move it away from the place the test aims at.
        f->motion = nullptr;
        // Pictures 66 and 67 are frames 0 and 1 of the set that starts at the spore, and 68 to 70
        // are frames 0 to 2 of the set that starts at fungus0. Picture 70 thus becomes frame 2 of
        // the second set, with the mask at the same position in its own row.
        const bool crawling = pic >= bank17000::fungus0;
        f->frames = &game->pictures[crawling ? bank17000::fungus0 : bank17000::spore];
        f->masks = &game->pictures[crawling ? bank17000::fungus0_mask : bank17000::spore_mask];
        f->frame = pic - (crawling ? bank17000::fungus0 : bank17000::spore);
        place_sprite(f, x, y);
        played();
        return f;
    }

    // Has to be asked while the fungus is alive: cleaning empties the slot at once, although the
    // sprite stays in the scene for two more runs, and from then on the answer is null.
    Round4Slot* slot_holding(const Sprite* s) {
        for (Round4Slot& slot : game->slots)
            if (slot.sprite == s) return &slot;
        return nullptr;
    }

    // The fungi on the field stay where they are.
    void freeze_fungi() {
        // Goes by the slots, so a cleaned fungus that is still waiting in the scene for its
        // removal is not touched.
        for (Round4Slot& slot : game->slots)
            if (slot.sprite) slot.sprite->motion = nullptr;
    }

    // Compares addresses only and does not read through s, so it can be asked about a sprite that
    // the scene has already let go of.
    bool in_scene(const Sprite* s) const {
        for (const Sprite* t = game->scene->head; t; t = t->next)
            if (t == s) return true;
        return false;
    }

    TestClock clock{0, 1000000};  // the wall clock stands still until a test moves it
    static inline int known_clips = 0;
    // Owned by the fixture. Tests that must free it themselves, for instance before releasing a
    // picture its sprites still use, set it to null afterwards.
    Round4* game = nullptr;
    int32_t spore_w = 0;
    int32_t spore_h = 0;
};

// ---- creation ------------------------------------------------------------------

TEST_F(Round4Test, StartsAtTheAnchorWithWaveOneSettings) {
    for (int i = 0; i < k_round4_pictures; ++i) EXPECT_NE(game->pictures[i], nullptr) << i;
    ASSERT_NE(ship(), nullptr);
    EXPECT_EQ(ship_at(), k_home);
    EXPECT_EQ(ship()->group, k_round4_resting);
    EXPECT_EQ(ship()->pic, game->pictures[0]);
    // The bank holds the 32 ship pictures first, one a heading, and their masks in the next 32, so
    // the mask of heading n is picture 32 + n.
    EXPECT_EQ(ship()->mask, game->pictures[32]);
    EXPECT_EQ(ship()->paint_mode, -1);
    // The ship's hit class is 0 while it rests and while it returns, and bit 15, the class of the
    // fungi, while it flies. That is what limits cleaning to the way out.
    EXPECT_EQ(ship()->hit_class, 0u);
    EXPECT_EQ(ship()->owner, game);
    EXPECT_NE(ship()->pre_move, nullptr);
    EXPECT_NE(ship()->hit_test, nullptr);
    // The ship, the cord and the anchor, in that order: the anchor is painted
    // first, the ship last.
    ASSERT_NE(game->cord, nullptr);
    EXPECT_EQ(game->scene->head, ship());
    EXPECT_EQ(ship()->next, game->cord);
    const Sprite* anchor = game->cord->next;
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(game->scene->tail, anchor);
    EXPECT_EQ(anchor->pic, game->pictures[bank17000::anchor]);
    // The plate is 13 by 13 pixels, so this corner puts its middle pixel at (256, 163), the end of
    // the cord.
    EXPECT_EQ(Pos(anchor->x, anchor->y), Pos(250, 157));
    EXPECT_EQ(anchor->paint_mode, 0);
    EXPECT_EQ(Pos(game->cord->x, game->cord->y), Pos(250, 157));
    // The cord has no picture of its own. Its on_paint hook draws the line and its motion hook
    // keeps it on the ship.
    EXPECT_EQ(game->cord->pic, nullptr);
    EXPECT_EQ(game->cord->hit_class, 0u);
    EXPECT_NE(game->cord->motion, nullptr);
    EXPECT_NE(game->cord->on_paint, nullptr);
    for (const Round4Slot& slot : game->slots) {
        EXPECT_EQ(slot.game, game);
        EXPECT_EQ(slot.sprite, nullptr);
    }
    EXPECT_EQ(game->scene->tick_div, 3);
    EXPECT_EQ(game->heading, 0);
    EXPECT_EQ(game->egg_time, 24);
    EXPECT_EQ(game->crawl_divisor, 2);
    EXPECT_EQ(game->bursts_left, 3);
    EXPECT_EQ(game->burst_size, 2);
    EXPECT_EQ(game->burst_interval, 10);
    // Three bursts of two.
    EXPECT_EQ(game->fungi_left, 6);
    EXPECT_EQ(game->fungi_on_field, 0);
    // Tick 0 is already past when the first update counts to 1, so the first burst comes with that
    // update.
    EXPECT_EQ(game->next_burst_tick, 0);
    EXPECT_EQ(game->clock.left, 30);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    // The starting values all differ from the expected ones, so an output left unwritten would
    // fail its check.
    int wave = 0, score = -1, time = 0;
    round4_wave_info(game, &wave, &score, &time);
    // The count reported here starts at 1, while game->wave starts at 0.
    EXPECT_EQ(wave, 1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(time, 30);
    EXPECT_EQ(game_desc(4)->ops, &k_round4_ops);
}

// ---- steering and flight ---------------------------------------------------------

TEST_F(Round4Test, ThePointersSidewaysMovementTurnsTheShipFourPixelsAHeading) {
    ready();
    struct Case {
        int32_t heading, mark, pointer;
        int32_t heading_after, mark_after;
    };
    // The heading changes by the distance from the mark divided by 4 and rounded down, and the
    // mark moves by the whole headings used. From mark 100 the pointer at 97 is -3, rounded down
    // to -1, so heading 5 becomes 4 and the mark 96. Going past an end does not carry the rest
    // over: 30 turned by 3 gives 0, not 1, and 1 turned by -3 gives 31, not 30.
    const Case cases[] = {
        {0, 0, 4, 1, 4},        {0, 0, 3, 0, 0},        {0, 0, 7, 1, 4},
        {1, 4, 7, 1, 4},        {0, 0, 8, 2, 8},        {5, 100, 97, 4, 96},
        {5, 100, 96, 4, 96},    {5, 100, 95, 3, 92},    {30, 0, 12, 0, 12},
        {30, 0, 8, 0, 8},       {31, 0, 4, 0, 4},       {29, 0, 8, 31, 8},
        {1, 0, -12, 31, -12},   {0, 0, -4, 31, -4},     {2, 0, -8, 0, -8},
        {10, 0, 400, 0, 400},   {10, 0, -400, 31, -400},
    };
    for (const Case& c : cases) {
        game->heading = c.heading;
        game->turn_mark_x = c.mark;
        round4_set_cursor(game, c.pointer, 77);
        EXPECT_EQ(game->pointer_x, c.pointer);
        step();
        EXPECT_EQ(game->heading, c.heading_after) << c.heading << " by " << c.pointer - c.mark;
        EXPECT_EQ(game->turn_mark_x, c.mark_after) << c.heading << " by " << c.pointer - c.mark;
        EXPECT_EQ(ship()->pic, game->pictures[c.heading_after]);
        EXPECT_EQ(ship()->mask, game->pictures[32 + c.heading_after]);
        EXPECT_EQ(ship_at(), k_home) << "turning does not move it";
    }
    // Small moves add up: 4 moves of 1 pixel are one heading.
    game->heading = 7;
    // The mark is wherever the last row left it, and the small moves are measured from there. It
    // must not move during the first three of them, or the pixels would never add up to a heading.
    const int32_t start = game->turn_mark_x;
    for (int px = 1; px <= 4; ++px) {
        round4_set_cursor(game, start + px, 0);
        step();
        EXPECT_EQ(game->heading, px < 4 ? 7 : 8) << px;
    }
}

TEST_F(Round4Test, AFlyingShipKeepsItsHeadingAndAReturningOneTurnsWithoutLeavingItsPath) {
    ready(8);
    round4_click(game);
    step();
    // Forty pixels would be ten headings for a resting ship. In flight they are not used up
    // either: the mark stays, so they would take effect as soon as the ship turned back.
    round4_set_cursor(game, game->pointer_x + 40, 0);
    step();
    EXPECT_EQ(game->heading, 8);
    EXPECT_EQ(ship_at(), Pos(221 + 64, 128));
    // Back at the turn mark before the return, so only the later move turns it.
    round4_set_cursor(game, game->turn_mark_x, 0);
    while (ship()->group == k_round4_flying) step();
    const Pos turned_at = ship_at();
    // Eight pixels are two headings, 8 to 10. The picture follows, but the way home is flown by
    // the reversed launch velocity, so the ship still moves exactly 32 to the left.
    round4_set_cursor(game, game->turn_mark_x + 8, 0);
    step();
    EXPECT_EQ(game->heading, 10);
    EXPECT_EQ(ship()->pic, game->pictures[10]);
    EXPECT_EQ(ship_at(), Pos(turned_at.x - 32, turned_at.y)) << "the path is kept";
    while (ship()->group == k_round4_returning) step();
    EXPECT_EQ(ship_at(), k_home);
    EXPECT_EQ(game->heading, 10);
}

TEST_F(Round4Test, EveryHeadingFliesToTheEdgeAndRetracesItsPathToTheAnchor) {
    ready();
    // Measured once on the picture of heading 0 and used for all 32 headings.
    const int32_t w = ship()->pic->width, h = ship()->pic->height;
    for (int32_t heading = 0; heading < 32; ++heading) {
        game->heading = heading;
        step();
        played();
        round4_click(game);
        ASSERT_EQ(ship()->group, k_round4_flying) << heading;
        // The velocity is set by the click itself, while the first movement comes with the next
        // step.
        EXPECT_EQ(Pos(ship()->vx, ship()->vy), k_launch[heading]) << heading;
        EXPECT_EQ(ship()->hit_class, k_round4_bit15);
        EXPECT_EQ(played(), std::vector<int>{k_round4_sound_launch});
        // The turn comes at the first place out where the ship meets an edge.
        std::vector<Pos> path{k_home};
        // The ship turns on touching the edge, not on leaving the field. At heading 0 its y goes
        // 128, 96, 64, 32, 0 and it turns there, four steps out. At heading 24 its x passes 29 and
        // turns at -3, seven steps out.
        auto at_edge = [&](Pos p) { return p.y <= 0 || p.y + h > 325 || p.x <= 0 || p.x + w > 511; };
        while (!at_edge(path.back()))
            path.push_back({path.back().x + k_launch[heading].x, path.back().y + k_launch[heading].y});
        const size_t out = path.size() - 1;
        for (size_t k = 1; k <= out; ++k) {
            step();
            ASSERT_EQ(ship_at(), path[k]) << heading << " out " << k;
            ASSERT_EQ(ship()->group, k_round4_flying) << heading << " out " << k;
        }
        // The comparison sees k before the decrement, so with four steps out the body runs for 3,
        // 2, 1 and 0. A plain k >= 0 test would hold forever for an unsigned index.
        for (size_t k = out; k-- > 0;) {
            step();
            ASSERT_EQ(ship_at(), path[k]) << heading << " back " << k;
            ASSERT_EQ(ship()->group, k_round4_returning);
            ASSERT_EQ(ship()->hit_class, 0u);
            ASSERT_EQ(Pos(ship()->vx, ship()->vy), Pos(-k_launch[heading].x, -k_launch[heading].y));
        }
        // One more step than the path has places: on the step that brings it home the ship still
        // counts as returning, and only the following one lets it rest.
        step();
        EXPECT_EQ(ship()->group, k_round4_resting) << heading;
        EXPECT_EQ(ship_at(), k_home);
        EXPECT_EQ(Pos(ship()->vx, ship()->vy), Pos(0, 0));
        EXPECT_TRUE(played().empty());
    }
}

TEST_F(Round4Test, ALaunchIsRefusedUnlessTheShipRests) {
    struct Case {
        const char* what;
        void (*arrange)(Round4Test& t);
    };
    // The rows are lambdas without captures, so they fit a plain function pointer, and they get
    // the fixture as an argument. The last row sets only the flag and leaves a ship at rest, which
    // shows that the game's end refuses a launch by itself.
    const Case cases[] = {
        {"flying",
         [](Round4Test& t) {
             round4_click(t.game);
             t.step();
         }},
        {"returning",
         [](Round4Test& t) {
             round4_click(t.game);
             while (t.ship()->group == k_round4_flying) t.step();
         }},
        {"released", [](Round4Test& t) {
             t.game->cords_eaten = 1;
             t.step();
         }},
        {"the game is over", [](Round4Test& t) { t.game->game_over = 1; }},
    };
    for (const Case& c : cases) {
        fresh_game();
        ready(3);
        c.arrange(*this);
        // The arrangement may have launched the ship and made sounds. They are dropped so that the
        // empty list below speaks for the refused click alone.
        played();
        const int32_t kind = ship()->group, vx = ship()->vx, vy = ship()->vy;
        const uint32_t bits = ship()->hit_class;
        round4_click(game);
        EXPECT_EQ(ship()->group, kind) << c.what;
        EXPECT_EQ(Pos(ship()->vx, ship()->vy), Pos(vx, vy)) << c.what;
        EXPECT_EQ(ship()->hit_class, bits) << c.what;
        EXPECT_TRUE(played().empty()) << c.what;
    }
}

TEST_F(Round4Test, AHeldButtonRelaunchesTheShipTheMomentItIsBack) {
    ready(8);
    round4_set_button(game, 1);
    step();
    EXPECT_EQ(ship()->group, k_round4_resting) << "holding alone does not launch a resting ship";
    round4_click(game);
    played();
    while (ship()->group == k_round4_flying) step();
    while (ship_at() != k_home) step();
    // Home again but still returning. The button is looked at on the next step, where a held one
    // launches the ship and also moves it by its first 32 pixels.
    EXPECT_EQ(ship()->group, k_round4_returning);
    step();
    EXPECT_EQ(ship()->group, k_round4_flying) << "launched again at once";
    EXPECT_EQ(ship_at(), Pos(221 + 32, 128)) << "and already on its way";
    EXPECT_EQ(ship()->hit_class, k_round4_bit15);
    EXPECT_TRUE(played().empty()) << "a relaunch makes no sound";
    // Let go, and it rests the next time it is home.
    round4_set_button(game, 0);
    while (ship()->group == k_round4_flying) step();
    while (ship_at() != k_home) step();
    step();
    EXPECT_EQ(ship()->group, k_round4_resting);
    // Any nonzero value counts as held.
    round4_set_button(game, 7);
    EXPECT_EQ(game->button, 1);
}

// ---- cleaning fungi ------------------------------------------------------------

TEST_F(Round4Test, TouchingAFungusScoresByWhatItShowsAndTurnsTheShipBack) {
    struct Case {
        int pic;
        int points;
    };
    // The egg, picture 67, is worth 25. The drifting spore and the three crawling pictures are
    // worth 15 each.
    const Case cases[] = {{66, 15}, {67, 25}, {68, 15}, {69, 15}, {70, 15}};
    for (const Case& c : cases) {
        fresh_game();
        ready(0);
        // Starting from 100 tells points that are added from points that replace the score.
        game->score = 100;
        // Straight ahead: the brush reaches it on the second step out.
        const Picture* pic = game->pictures[c.pic];
        // The centre of the picture goes to (256, 71). From the ship's centre at y 163 two steps
        // take 64 pixels and the brush reaches 28 further, so after one step its tip is at 103 and
        // after two at 71.
        Sprite* f = still_fungus(c.pic, 256 - pic->width / 2, 163 - 64 - 28 - pic->height / 2);
        ASSERT_NE(f, nullptr);
        Round4Slot* slot = slot_holding(f);
        ASSERT_NE(slot, nullptr);
        const int left = game->fungi_left, on_field = game->fungi_on_field;
        round4_click(game);
        step();
        EXPECT_EQ(ship()->group, k_round4_flying) << c.pic;
        // A clip still sounding is cut off for this one.
        sound_play(k_round4_sound_settled, 1);
        played();
        sound_spy_hold(1);
        step();
        sound_spy_hold(0);
        EXPECT_EQ(game->score, 100 + c.points) << c.pic;
        EXPECT_EQ(played(), std::vector<int>{k_round4_sound_cleaned}) << c.pic;
        // Both counters fall at the moment of the touch, not when the sprite leaves the scene two
        // runs later.
        EXPECT_EQ(game->fungi_left, left - 1);
        EXPECT_EQ(game->fungi_on_field, on_field - 1);
        EXPECT_EQ(slot->sprite, nullptr) << "its slot is free";
        EXPECT_EQ(f->group, k_round4_gone);
        EXPECT_EQ(ship()->group, k_round4_returning);
        EXPECT_EQ(ship()->hit_class, 0u);
        EXPECT_EQ(Pos(ship()->vx, ship()->vy), Pos(0, 32));
        EXPECT_EQ(ship_at(), Pos(221, 64));
        // Hidden in the next run, removed one run later.
        step();
        EXPECT_EQ(ship_at(), Pos(221, 96));
        EXPECT_TRUE(in_scene(f));
        EXPECT_EQ(f->visible, 0);
        // The scene drops the sprite in this run. From here on f may only be compared by its
        // address and not read.
        step();
        EXPECT_FALSE(in_scene(f)) << c.pic;
        EXPECT_EQ(count_group(game->scene, k_round4_gone), 0);
        EXPECT_EQ(game->score, 100 + c.points) << "scored once";
    }
}

TEST_F(Round4Test, TheBrushCleansInEveryQuarterTurn) {
    for (int32_t heading : {0, 8, 16, 24}) {
        fresh_game();
        ready(heading);
        const Pos v = k_launch[heading];
        // The unit vector of the launch. It comes out right only for the four headings used here,
        // where one part is 32 or -32 and the other 0: at any other heading both parts are below
        // 32 and would divide to 0.
        const Pos dir = {v.x / 32, v.y / 32};
        // Heading 8, for example, puts the spore's centre at x 256 + 64 + 28 = 348 and y 163: two
        // steps to the right of home plus the reach of the brush.
        Sprite* f = still_fungus(66, 256 + 2 * v.x + 28 * dir.x - spore_w / 2,
                                 163 + 2 * v.y + 28 * dir.y - spore_h / 2);
        ASSERT_NE(f, nullptr);
        round4_click(game);
        step();
        EXPECT_EQ(ship()->group, k_round4_flying) << heading << ": not yet";
        step();
        EXPECT_EQ(ship()->group, k_round4_returning) << heading;
        EXPECT_EQ(f->group, k_round4_gone) << heading;
        EXPECT_EQ(game->score, 15) << heading;
    }
}

TEST_F(Round4Test, OnlyTheOutlinesMeetingCountsAndNotAFungusAtTheAnchor) {
    // Heading 4 reaches over the middle box on its first step out; a big
    // fungus there is safe while its box reaches into x <= 271, y > 147.
    struct Case {
        const char* what;
        int32_t heading;
        int pic;
        Pos at;
        bool cleaned;
    };
    // The first three rows lie one pixel apart, across and down, and so fix both limits of the
    // middle box. The last two are near misses, where the boxes overlap but the drawn shapes do
    // not.
    const Case cases[] = {
        {"into the middle box", 4, 70, {271, 118}, false},
        {"one pixel right of it", 4, 70, {272, 118}, true},
        {"one pixel above it", 4, 70, {271, 117}, true},
        {"beside the tail, boxes overlapping", 0, 66, {222, 150}, false},
        {"below the brush, boxes overlapping", 8, 66, {290, 185}, false},
    };
    for (const Case& c : cases) {
        fresh_game();
        ready(c.heading);
        Sprite* f = still_fungus(c.pic, c.at.x, c.at.y);
        ASSERT_NE(f, nullptr);
        round4_click(game);
        step();
        // Makes sure that a row expecting no cleaning is a real test: the boxes do overlap, so the
        // miss must come from the middle box rule or from the outlines.
        EXPECT_TRUE(ship()->box_left <= f->box_right && f->box_left <= ship()->box_right &&
                    ship()->box_top <= f->box_bottom && f->box_top <= ship()->box_bottom)
            << c.what << ": the boxes meet";
        step();
        EXPECT_EQ(f->group == k_round4_gone, c.cleaned) << c.what;
        EXPECT_EQ(game->score, c.cleaned ? 15 : 0) << c.what;
        EXPECT_EQ(ship()->group, c.cleaned ? k_round4_returning : k_round4_flying) << c.what;
    }
}

TEST_F(Round4Test, OneStepCleansOneFungusAtMost) {
    ready(0);
    Sprite* a = still_fungus(67, 256 - 9, 163 - 64 - 28 - 7);
    // Two pixels beside the first, so the brush meets both in the same step. Adding it does not
    // disturb the first, since new_fungus updates the game without a scene run.
    Sprite* b = still_fungus(67, 256 - 9 + 2, 163 - 64 - 28 - 7);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    round4_click(game);
    steps(2);
    EXPECT_EQ(count_group(game->scene, k_round4_gone), 1);
    EXPECT_EQ(count_group(game->scene, k_round4_fungus), 1);
    EXPECT_EQ(game->score, 25);
    EXPECT_EQ(game->fungi_on_field, 1);
}

// ---- bursts and their random draws ------------------------------------------------

TEST_F(Round4Test, ABurstEntersFromTheDrawnEdgeWithItsTargetAndScript) {
    // A seed for each edge as the first draw.
    unsigned seeds[4] = {0, 0, 0, 0};
    // The numbers of std::rand differ between libraries, so seeds are searched for instead of
    // written down. A 0 in the table means not found yet, which is why the search starts at 1.
    for (unsigned s = 1; s < 1000 && std::count(seeds, seeds + 4, 0u) > 0; ++s) {
        std::srand(s);
        const int edge = std::rand() & 3;
        if (!seeds[edge]) seeds[edge] = s;
    }
    for (int edge = 0; edge < 4; ++edge) {
        ASSERT_NE(seeds[edge], 0u);
        fresh_game();
        quiet();
        std::srand(seeds[edge]);
        const Draws d = burst_draws(spore_w, spore_h);
        // The number that follows the expected draws. If the game took one draw more or fewer, the
        // next std::rand after its burst would not match this one.
        const int after = std::rand();
        ASSERT_EQ(d.edge, edge);
        std::srand(seeds[edge]);
        Sprite* f = new_fungus();
        ASSERT_NE(f, nullptr) << edge;
        EXPECT_EQ(std::rand(), after) << edge << ": no other draws";
        const Pos entry = edge == 0 ? Pos{d.entry.x, -spore_h}
                          : edge == 1 ? Pos{d.entry.x, 326}
                          : edge == 2 ? Pos{0, d.entry.y}
                                      : Pos{512, d.entry.y};
        EXPECT_EQ(Pos(f->x, f->y), entry) << edge;
        // The head of the list is painted last, so a fungus here shows above the cord and the
        // anchor and below the ship.
        EXPECT_EQ(f->next, game->cord) << "inserted just before the cord";
        EXPECT_EQ(f->group, k_round4_fungus);
        EXPECT_EQ(f->hit_class, k_round4_bit15);
        EXPECT_EQ(f->frames, &game->pictures[66]);
        EXPECT_EQ(f->masks, &game->pictures[71]);
        EXPECT_EQ(f->pic, game->pictures[66]);
        EXPECT_EQ(f->mask, game->pictures[71]);
        EXPECT_EQ(f->frame_count, 5);
        EXPECT_EQ(f->frame, 0);
        EXPECT_EQ(f->paint_mode, -1);
        EXPECT_EQ(f->box_right, entry.x + spore_w);
        EXPECT_EQ(f->owner, &game->slots[0]);
        EXPECT_EQ(game->slots[0].sprite, f);
        EXPECT_EQ(f->tag, 0);
        ASSERT_NE(f->script, nullptr);
        // The script bytes live in the slot and not in the sprite. A slot taken again gets a new
        // script in the same place, so a sprite that has lost its slot must not go on reading from
        // it.
        EXPECT_EQ(f->script->code, game->slots[0].script);
        EXPECT_NE(f->script->hook, nullptr);
        EXPECT_EQ(game->fungi_on_field, 1);
        EXPECT_EQ(game->bursts_left, 0);
        // The interval is counted in units of 60 ticks: 10 gives 600.
        EXPECT_EQ(game->next_burst_tick, game->step_ticks + 60 * 10);

        // The script, as made for this fungus.
        const uint8_t* code = game->slots[0].script;
        // The drift covers about 8 pixels a step along the longer of the two distances. With 40
        // across and 170 down it takes 170 / 8 = 21 steps, the rest being cut off.
        const int32_t n1 = std::max(std::abs(d.target.x - entry.x), std::abs(d.target.y - entry.y)) / 8;
        // The crawl is counted the same way from the target to the anchor point, but four steps a
        // pixel divided by the wave's divisor. A distance of 100 at divisor 2 takes 200 steps, and
        // a larger divisor in later waves makes it faster.
        const int32_t n2 =
            std::max(std::abs(256 - d.target.x), std::abs(d.target.y - 163)) * 4 / game->crawl_divisor;
        // Each record starts with its opcode and its length in bytes, with 16-bit operands after
        // them. The length counts those first two bytes, so three operands make 8 and the record
        // at 2 is followed by the one at 10.
        struct Record {
            int at, op, length;
            std::vector<int> operands;
        };
        // The offsets matter beyond this test: others read the step counts and the target at 4, 6,
        // 8 and 40, and set a script's pc straight to 16, the egg's wait, or to 52, the hook that
        // eats the cord. A record added or resized here shifts all of them.
        const Record records[] = {
            {0, OP_NOP, 2, {}},
            {2, OP_MOVE_TO, 8, {n1, d.target.x, d.target.y}},
            {10, OP_SOUND, 4, {17002}},
            {14, OP_FRAME_NEXT, 2, {}},
            {16, OP_WAIT, 4, {24}},
            {20, OP_FRAME_NEXT, 2, {}},
            {22, OP_SOUND, 4, {17003}},
            {26, OP_MOVE_BY, 8, {0, -8, -8}},
            {34, OP_HOOK, 4, {-4}},
            {38, OP_MOVE_TO, 8, {n2, 240, 147}},
            {46, OP_HIDE, 2, {}},
            {48, OP_WAIT, 4, {1}},
            {52, OP_HOOK, 4, {-3}},
            {56, OP_END, 2, {}},
        };
        for (const Record& r : records) {
            EXPECT_EQ(code[r.at], r.op) << edge << " at " << r.at;
            EXPECT_EQ(code[r.at + 1], r.length) << edge << " at " << r.at;
            for (size_t i = 0; i < r.operands.size(); ++i)
                EXPECT_EQ(read16(code + r.at + 2 + 2 * i), r.operands[i]) << edge << " at " << r.at;
        }
        // The target keeps to the entry's half and side, away from the anchor.
        EXPECT_EQ(d.target.x <= 255 - spore_w, entry.x <= 255) << edge;
        EXPECT_EQ(d.target.y < 163, edge == 0 || (edge >= 2 && entry.y <= 162)) << edge;
        EXPECT_FALSE(d.target.x >= 176 && d.target.x <= 335 && d.target.y >= 99 && d.target.y <= 226);
    }
}

TEST_F(Round4Test, ATargetNearTheAnchorIsDrawnAgainUpToSixtyFourTimes) {
    // A seed whose first target lands near the anchor uses a later one.
    unsigned seed = 0;
    for (unsigned s = 1; s < 20000 && !seed; ++s) {
        std::srand(s);
        // More than one pair drawn means that the first one fell into the refused zone.
        if (burst_draws(spore_w, spore_h).pairs > 1) seed = s;
    }
    ASSERT_NE(seed, 0u);
    std::srand(seed);
    const Draws d = burst_draws(spore_w, spore_h);
    quiet();
    std::srand(seed);
    ASSERT_NE(new_fungus(), nullptr);
    // Offsets 6 and 8 hold the target of the move at 2; its step count comes before them, at 4.
    EXPECT_EQ(read16(game->slots[0].script + 6), d.target.x);
    EXPECT_EQ(read16(game->slots[0].script + 8), d.target.y);

    // A spore so big that every target lands near the anchor: the 64th pair
    // is taken whatever it is.
    Picture* big = pic_canvas(240, 100, 0, 0, 0);
    // At 240 by 100 the lower right quarter leaves 508 - 240 - 256 = 12 values for x and 322 - 100
    // - 163 = 59 for y. That is 256 to 267 by 163 to 221, which lies wholly inside the refused
    // zone, so no pair can be accepted early.
    ASSERT_NE(big, nullptr);
    Picture* spore = game->pictures[bank17000::spore];
    unsigned right_low = 0;
    for (unsigned s = 1; s < 1000 && !right_low; ++s) {
        std::srand(s);
        // Edge 3 and an entry below y 162, which together lead to the lower right quarter.
        if ((std::rand() & 3) == 3 && std::rand() % 326 > 162) right_low = s;
    }
    ASSERT_NE(right_low, 0u);
    std::srand(right_low);
    // These two calls pass over the draws for the edge and the entry, so the loop starts at the
    // first target pair.
    std::rand();
    std::rand();
    Pos last{};
    for (int i = 0; i < 64; ++i) {
        last.x = 256 + std::rand() % 12;
        last.y = 163 + std::rand() % 59;
    }
    const int after = std::rand();
    game->pictures[bank17000::spore] = big;
    std::srand(right_low);
    Sprite* f = new_fungus();
    // The game's own picture goes back before anything can end the test, so the game frees what it
    // loaded and the big one is released separately.
    game->pictures[bank17000::spore] = spore;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::rand(), after) << "exactly 64 pairs drawn";
    // Slot 1, because the fungus from the first part still holds slot 0.
    EXPECT_EQ(read16(game->slots[1].script + 6), last.x);
    EXPECT_EQ(read16(game->slots[1].script + 8), last.y);
    round4_free(game);  // its sprites still show the big picture
    game = nullptr;
    pic_free(big);
}

TEST_F(Round4Test, AFungusThatCannotBePlacedIsDroppedFromTheWave) {
    struct Case {
        const char* what;
        int32_t w, h;
        int occupied;
        int draws;
    };
    // A width of 252 leaves 256 - 252 - 4 = 0 places for x on the left and 508 - 252 - 256 = 0 on
    // the right. A height of 159 does the same for y in both halves. The edge and the entry are
    // drawn before that shows, hence two draws, whereas a full set of 16 slots is noticed before
    // the first.
    const Case cases[] = {
        {"no free slot", 0, 0, 16, 0},
        {"no room for its target across", 252, 10, 0, 2},
        {"no room for its target down", 10, 159, 0, 2},
    };
    for (const Case& c : cases) {
        fresh_game();
        quiet();
        Picture* odd = c.w > 0 ? pic_canvas(c.w, c.h, 0, 0, 0) : nullptr;
        Picture* spore = game->pictures[bank17000::spore];
        if (odd) game->pictures[bank17000::spore] = odd;
        for (int i = 0; i < c.occupied; ++i) ASSERT_NE(new_fungus(), nullptr) << i;
        // With every seed the draw falls in the empty range.
        std::srand(k_seed);
        for (int i = 0; i < c.draws; ++i) std::rand();
        const int after = std::rand();
        std::srand(k_seed);
        // Read before new_fungus raises the owed count by one. The drop must take that one off
        // again, or the wave would wait for a fungus that never comes and could not end.
        const int left = game->fungi_left, on_field = game->fungi_on_field;
        EXPECT_EQ(new_fungus(), nullptr) << c.what;
        EXPECT_EQ(game->fungi_left, left) << c.what << ": owed one more, and it is dropped";
        EXPECT_EQ(game->fungi_on_field, on_field) << c.what;
        EXPECT_EQ(std::rand(), after) << c.what;
        EXPECT_EQ(game->bursts_left, 0) << c.what;
        game->pictures[bank17000::spore] = spore;
        round4_free(game);
        game = nullptr;
        pic_free(odd);
    }
}

TEST_F(Round4Test, BurstsComeOnTimeOrAtOnceWhenTheFieldIsEmpty) {
    // The first update brings the first burst; the next comes 600 ticks later
    // while fungi are on the field.
    round4_timer(game);
    EXPECT_EQ(game->fungi_on_field, 2);
    EXPECT_EQ(game->bursts_left, 2);
    EXPECT_EQ(game->next_burst_tick, 1 + 600);
    // The first update counted to tick 1, so the second burst is due at 601. The loop stops at
    // 600, still without it.
    while (game->step_ticks < 600) {
        round4_timer(game);
        ASSERT_EQ(game->bursts_left, 2) << game->step_ticks;
    }
    round4_timer(game);
    EXPECT_EQ(game->bursts_left, 1);
    EXPECT_EQ(game->fungi_on_field, 4);
    EXPECT_EQ(game->next_burst_tick, 601 + 600);
    // An empty field brings the next at once.
    for (Round4Slot& slot : game->slots) {
        if (!slot.sprite) continue;
        slot.sprite->dead = 1;
        slot.sprite = nullptr;
    }
    game->fungi_on_field = 0;
    game->fungi_left = 2;
    // By the clock this burst was not due before tick 1201; the empty field alone brings it on
    // now.
    step();
    EXPECT_EQ(game->bursts_left, 0);
    EXPECT_EQ(game->fungi_on_field, 2);
    EXPECT_EQ(count_group(game->scene, k_round4_fungus), 2);
    // None is left to come, even to an empty field.
    game->fungi_on_field = 0;
    step();
    EXPECT_EQ(count_group(game->scene, k_round4_fungus), 2);
}

// ---- a fungus's life ----------------------------------------------------------------

TEST_F(Round4Test, AFungusDriftsInSettlesHatchesAndCrawlsToTheAnchor) {
    quiet();
    Sprite* f = new_fungus();
    ASSERT_NE(f, nullptr);
    const uint8_t* code = game->slots[0].script;
    const int32_t n1 = read16(code + 4), tx = read16(code + 6), ty = read16(code + 8);
    const int32_t n2 = read16(code + 40);
    // Later checks need room: the crawl's first step is checked on its own and six more pictures
    // are compared after it, so n2 must be at least 7.
    ASSERT_GT(n1, 1);
    ASSERT_GT(n2, 7);
    played();
    // The drift: n1 steps to the target, then the egg and its sound.
    steps(n1);
    EXPECT_EQ(Pos(f->x, f->y), Pos(tx, ty));
    EXPECT_EQ(f->pic, game->pictures[66]);
    EXPECT_TRUE(played().empty());
    step();
    EXPECT_EQ(f->pic, game->pictures[67]);
    EXPECT_EQ(played(), std::vector<int>{k_round4_sound_settled});
    // An egg for the egg time, then it hatches, 8 pixels up and left, and
    // starts to crawl.
    steps(game->egg_time - 1);
    EXPECT_EQ(f->pic, game->pictures[67]);
    // A great deal happens in this one step, since only waits and glides take time: the picture
    // changes, the sound plays, the jump by -8 is made, the hook sets up the crawling animation
    // and the first part of the crawl is moved.
    step();
    EXPECT_EQ(f->pic, game->pictures[68]);
    EXPECT_EQ(played(), std::vector<int>{k_round4_sound_hatched});
    EXPECT_EQ(f->frames, &game->pictures[68]);
    EXPECT_EQ(f->masks, &game->pictures[73]);
    EXPECT_EQ(f->frame_count, 3);
    EXPECT_EQ(f->anim_every, 3);
    EXPECT_EQ(f->frame_step, 1);
    EXPECT_EQ(f->frame_mode, 0);
    // The first crawl step, by the script's 16.16 glide from where it hatched.
    auto first_glide = [&](int32_t from, int32_t to) {
        const int32_t step16 = static_cast<int32_t>(static_cast<int64_t>(to - from) * 65536 / n2);
        return static_cast<int32_t>((static_cast<int64_t>(from) * 65536 + step16 + 32768) >> 16);
    };
    EXPECT_EQ(Pos(f->x, f->y), Pos(first_glide(tx - 8, 240), first_glide(ty - 8, 147)));
    // It bounces through its three pictures, a step every third move, as it crawls.
    std::vector<int> shown;
    // Starts at 1 because the first move of the crawl was made in the step that hatched it.
    for (int i = 1; i < n2; ++i) {
        step();
        shown.push_back(static_cast<int>(std::find(game->pictures, game->pictures + 76, f->pic) -
                                         game->pictures));
    }
    EXPECT_EQ(Pos(f->x, f->y), Pos(240, 147));
    ASSERT_GE(shown.size(), 6u);
    // Counted from the second move on. The picture changes on the third and the sixth move, so
    // move 2 shows 68, moves 3 to 5 show 69 and moves 6 and 7 show 70.
    const std::vector<int> bounce = {68, 69, 69, 69, 70, 70};
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 6), bounce);
    EXPECT_EQ(game->cords_eaten, 0);
    EXPECT_EQ(f->visible, 1);
    // It hides; on the next step it eats the cord and is gone, and the ship
    // breaks loose in that same update.
    step();
    EXPECT_EQ(f->visible, 0);
    EXPECT_EQ(game->slots[0].sprite, f);
    played();
    step();
    EXPECT_EQ(game->slots[0].sprite, nullptr);
    EXPECT_EQ(count_group(game->scene, k_round4_fungus), 0);
    EXPECT_EQ(game->cords_eaten, 2) << "one fungus, plus one for the release";
    EXPECT_EQ(ship()->group, k_round4_released);
    EXPECT_EQ(played(), std::vector<int>{k_round4_sound_cord_eaten});
    EXPECT_EQ(game->fungi_on_field, 1) << "a fungus that got to the anchor was never cleaned off";
}

// ---- the cord eaten ----------------------------------------------------------------

TEST_F(Round4Test, TheEatenCordSetsTheShipSpinningAwayAndEndsTheGameOffTheField) {
    ready(5);
    round4_set_cursor(game, 300, 0);  // the turn mark stays: a resting ship turns no more
    // With mark and pointer equal the ship keeps heading 5, which is the frame the spin has to
    // start from.
    game->turn_mark_x = 300;
    game->cords_eaten = 1;
    // The two drift draws, as signed numbers centred on 0.
    std::srand(k_seed);
    // Subtracting half the range makes the draw signed. With a RAND_MAX of 2147483647 the offset
    // is 1073741824, so about half of the results are negative, and the remainder takes the sign
    // of its left side.
    const int32_t r1 = std::rand() - (RAND_MAX / 2 + 1);
    const int32_t r2 = std::rand() - (RAND_MAX / 2 + 1);
    const int32_t vx = r1 % 24;
    // The second draw gives only the direction. The length is what is left of 24: a vx of -7 goes
    // with a vy of 17 or -17. As vx stays between -23 and 23, vy is never 0 and the ship cannot
    // stand still.
    const int32_t vy = (24 - std::abs(vx)) * (r2 < 0 ? -1 : 1);
    std::srand(k_seed);
    sound_play(k_round4_sound_settled, 1);
    played();
    sound_spy_hold(1);
    EXPECT_EQ(step(), 0);
    sound_spy_hold(0);
    EXPECT_EQ(played(), std::vector<int>{k_round4_sound_cord_eaten});
    // The release adds one to the count itself, so a single eaten cord reads 2.
    EXPECT_EQ(game->cords_eaten, 2);
    EXPECT_EQ(ship()->group, k_round4_released);
    EXPECT_EQ(game->cord->group, k_round4_gone);
    EXPECT_EQ(Pos(ship()->vx, ship()->vy), Pos(vx, vy));
    EXPECT_EQ(ship()->frames, &game->pictures[0]);
    EXPECT_EQ(ship()->masks, &game->pictures[32]);
    EXPECT_EQ(ship()->frame_count, 32);
    EXPECT_EQ(ship()->frame, 5);
    EXPECT_EQ(ship()->frame_step, 2);
    EXPECT_EQ(ship()->frame_mode, 1);
    EXPECT_EQ(ship()->anim_every, 1);
    EXPECT_EQ(ship()->step_every, 1);
    EXPECT_EQ(ship()->hit_class, 0u);
    // The hook that turned the ship and handled its flight is taken off, and a post_move hook
    // takes its place while the ship drifts.
    EXPECT_EQ(ship()->pre_move, nullptr);
    EXPECT_NE(ship()->post_move, nullptr);

    // It spins two headings a step, wrapping, and drifts by its velocity;
    // the cord is gone from the next step on.
    Pos at = ship_at();
    int32_t frame = 5;
    int updates = 0;
    int over = 0;
    // The bound only stops a run that would not end. One part of the velocity is at least 12, so a
    // drift to the right, for example, gets from x 221 past 511 in at most 25 steps.
    while (!over && updates < 200) {
        over = step();
        ++updates;
        at = {at.x + vx, at.y + vy};
        frame = (frame + 2) % 32;
        // The last step has removed the ship, so nothing below may ask for it. Its final place is
        // already in at, worked out from the velocity.
        if (over) break;
        ASSERT_EQ(ship_at(), at) << updates;
        ASSERT_EQ(ship()->pic, game->pictures[frame]) << updates;
        ASSERT_EQ(ship()->mask, game->pictures[32 + frame]);
        ASSERT_EQ(game->cord->visible, 0);
        ASSERT_EQ(game->game_over, 0);
    }
    ASSERT_EQ(over, 1);
    EXPECT_EQ(game->ship, nullptr);
    EXPECT_EQ(game->game_over, 1);
    // Its box has left the field on the last step, not before.
    const int32_t w = game->pictures[0]->width, h = game->pictures[0]->height;
    EXPECT_TRUE(at.x + w <= 0 || at.y + h <= 0 || at.x > 511 || at.y > 325);
    // Takes the last move back. The box must still have touched the field there, which shows that
    // the game did not end a step late.
    const Pos before = {at.x - vx, at.y - vy};
    EXPECT_FALSE(before.x + w <= 0 || before.y + h <= 0 || before.x > 511 || before.y > 325);

    // From now on everything says the game is over, and input is ignored.
    EXPECT_EQ(round4_timer(game), 1);
    EXPECT_EQ(round4_pump(game), 1);
    round4_set_cursor(game, 999, 0);
    round4_set_button(game, 1);
    round4_click(game);
    EXPECT_EQ(game->pointer_x, 300);
    EXPECT_EQ(game->button, 0);
    EXPECT_TRUE(played().empty());
    // With the ship gone there is nothing to release, so another eaten cord must only lead to the
    // same answer.
    ++game->cords_eaten;
    EXPECT_EQ(round4_timer(game), 1);
}

TEST_F(Round4Test, TheDriftGoesEveryWayWithTheDraws) {
    int directions[4] = {0, 0, 0, 0};
    for (unsigned seed = 1; seed < 40; ++seed) {
        fresh_game();
        ready();
        game->cords_eaten = 1;
        std::srand(seed);
        step();
        const int32_t vx = ship()->vx, vy = ship()->vy;
        ASSERT_EQ(std::abs(vx) + std::abs(vy), 24) << seed;
        ASSERT_LT(std::abs(vx), 24);
        // One index for the four diagonals: 1 is added for left and 2 for up. A vx of 0 counts as
        // right.
        ++directions[(vx < 0 ? 1 : 0) + (vy < 0 ? 2 : 0)];
    }
    for (int d = 0; d < 4; ++d) EXPECT_GT(directions[d], 0) << d;
}

TEST_F(Round4Test, TwoFungiReachingTheAnchorTogetherStillReleaseTheShipOnce) {
    // Both at the record that eats the cord, so both do it in the same run.
    game->burst_size = 2;
    round4_timer(game);
    quiet();
    // Both scripts are set to the record at 52, the hook that eats the cord, with no wait or glide
    // under way, so both run it in the next scene run.
    int at_hook = 0;
    for (Round4Slot& slot : game->slots) {
        if (!slot.sprite) continue;
        ScriptState* st = slot.sprite->script;
        ASSERT_NE(st, nullptr);
        st->pc = 52;
        st->count = st->total = 0;
        ++at_hook;
    }
    ASSERT_EQ(at_hook, 2);
    played();
    step();
    // Two fungi and one for the release. Reading 3 and not 4 shows that the second fungus did not
    // set off another release.
    EXPECT_EQ(game->cords_eaten, 3);
    ASSERT_NE(ship(), nullptr);
    EXPECT_EQ(ship()->group, k_round4_released);
    EXPECT_EQ(played(), std::vector<int>{k_round4_sound_cord_eaten});
    int updates = 0;
    while (!step() && updates < 300) ++updates;
    EXPECT_EQ(game->game_over, 1) << "the game ends once the ship has drifted off";
    EXPECT_TRUE(played().empty()) << "released once";
}

TEST_F(Round4Test, ACleanedFungusNeverOutlivesItsSlotNorActsOnceHidden) {
    ready(0);
    // An egg in the ship's way that would hatch in two steps and later eat
    // the cord if its script went on behind its hiding.
    Sprite* old = new_fungus();
    ASSERT_NE(old, nullptr);
    ScriptState* st = old->script;
    place_sprite(old, 256 - 9, 163 - 64 - 28 - 7);
    // The frame is written directly, so sprite_sync is needed to bring the sprite's picture into
    // line with it.
    old->frame = 1;
    sprite_sync(old);
    st->pc = 16;  // the egg's wait, nearly done
    st->total = 24;
    st->count = 22;
    round4_click(game);
    step();
    played();
    step();
    ASSERT_EQ(old->group, k_round4_gone);
    EXPECT_EQ(played(), std::vector<int>{k_round4_sound_cleaned});
    // The next burst takes the freed slot while the old one is still there.
    Sprite* next = new_fungus();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(game->slots[0].sprite, next);
    EXPECT_TRUE(in_scene(old));
    quiet();
    steps(2);
    EXPECT_FALSE(in_scene(old)) << "removed on time";
    EXPECT_EQ(count_group(game->scene, k_round4_gone), 0);
    EXPECT_EQ(count_group(game->scene, k_round4_fungus), 1);
    // When the old sprite is removed it must leave the slot alone; clearing it now would cut the
    // newcomer off from its record.
    EXPECT_EQ(game->slots[0].sprite, next);
    EXPECT_EQ(next->tag, 0) << "the new one keeps its own flag";
    // The newcomer lives its whole life to the anchor; the old one never
    // sounds again nor eats the cord.
    std::vector<int> heard;
    // Stops at the first eaten cord. The bound of 3000 steps only ends the loop should the fungus
    // not arrive, and the count below then fails.
    for (int i = 0; i < 3000 && game->cords_eaten == 0; ++i) {
        step();
        for (int id : played()) heard.push_back(id);
    }
    EXPECT_EQ(std::count(heard.begin(), heard.end(), k_round4_sound_hatched), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), k_round4_sound_settled), 1);
    EXPECT_EQ(game->cords_eaten, 2) << "eaten once, by the newcomer";
}

// ---- the cord ---------------------------------------------------------------------

TEST_F(Round4Test, TheCordFollowsTheShipsCentreAndStaysWhileItRests) {
    ready(8);
    round4_click(game);
    step();
    // 35 is the distance from the ship's corner to its centre, on both axes.
    EXPECT_EQ(Pos(game->cord->x, game->cord->y), Pos(221 + 32 + 35, 128 + 35));
    EXPECT_EQ(game->cord->box_left, 256) << "the ship's x is 251 or more";
    EXPECT_EQ(game->cord->box_right, 221 + 32 + 35);
    EXPECT_EQ(game->cord->box_top, 163) << "its y is 157 or less";
    EXPECT_EQ(game->cord->box_bottom, 165);
    fresh_game();
    ready(20);
    round4_click(game);
    steps(2);
    // Heading 20 moves by (-22, 22), so two steps give (-44, 44) and the ship stands at (177,
    // 172). It is left of 251 and below 157, and the cord's box now runs from the ship's centre on
    // the left and down to it, the opposite of the case above.
    const Pos at = {221 - 44, 128 + 44};
    EXPECT_EQ(Pos(game->cord->x, game->cord->y), Pos(at.x + 35, at.y + 35));
    EXPECT_EQ(game->cord->box_left, at.x + 35);
    EXPECT_EQ(game->cord->box_right, 258);
    EXPECT_EQ(game->cord->box_top, 163);
    EXPECT_EQ(game->cord->box_bottom, at.y + 35);
    while (ship()->group != k_round4_resting) step();
    EXPECT_EQ(Pos(game->cord->x, game->cord->y), Pos(256, 163)) << "home, at the anchor point";
    steps(3);
    EXPECT_EQ(Pos(game->cord->x, game->cord->y), Pos(256, 163));
}

TEST_F(Round4Test, TheCordIsATwoPixelBlackLineToTheAnchorPointClippedToTheField) {
    Picture* field = pic_canvas(512, 342, 192, 192, 192);
    ASSERT_NE(field, nullptr);
    // A pixel takes four bytes, colour and then opacity. The opacity is compared too, so the line
    // has to be written as solid.
    auto black = [&](int x, int y) {
        const uint8_t* p = field->pixels + (static_cast<size_t>(y) * 512 + x) * 4;
        return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
    };
    auto count_black = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += black(x, y);
        return n;
    };
    // Not shown before the first launch.
    game->ship->visible = 0;
    round4_paint(game, field);
    // The plate may have black pixels of its own, so those inside its 13 by 13 square are taken
    // off before comparing with 0.
    EXPECT_EQ(count_black(0, 0, 512, 342) - count_black(250, 157, 263, 170), 0);

    // A level line two rows high from a point to the right of the anchor.
    struct Case {
        Pos from;
        std::vector<Pos> black_at;
        std::vector<Pos> clear_at;
    };
    // Each line ends at (256, 163), and each point also blackens the pixel below it. A level line
    // is therefore two rows high, while an upright one stays a single pixel wide, with columns 255
    // and 257 clear.
    const Case cases[] = {
        {{300, 163}, {{270, 163}, {270, 164}, {299, 163}, {300, 164}}, {{270, 162}, {270, 165}, {301, 163}}},
        {{256, 100}, {{256, 100}, {256, 101}, {256, 150}}, {{255, 120}, {257, 120}, {256, 99}}},
        // Diagonal, Bresenham's points with their lower neighbours.
        {{206, 113}, {{206, 113}, {206, 114}, {230, 137}, {230, 138}}, {{230, 136}, {231, 137}}},
        // From below the field: nothing below row 325.
        {{256, 400}, {{256, 325}, {256, 200}}, {{256, 326}, {256, 341}}},
        // From left of the field: nothing to draw left of x 0.
        {{-40, 163}, {{0, 163}, {0, 164}, {200, 163}}, {}},
    };
    for (const Case& c : cases) {
        pic_fill(field, 0, 0, 512, 342, 192, 192, 192);
        // Painting does not run the scene, so the motion that ties the cord to the ship cannot
        // overwrite the place set here.
        game->cord->x = c.from.x;
        game->cord->y = c.from.y;
        round4_paint(game, field);
        for (const Pos& p : c.black_at) EXPECT_TRUE(black(p.x, p.y)) << c.from.x << "," << c.from.y << " at " << p.x << "," << p.y;
        for (const Pos& p : c.clear_at) EXPECT_FALSE(black(p.x, p.y)) << c.from.x << "," << c.from.y << " at " << p.x << "," << p.y;
        EXPECT_EQ(count_black(0, 326, 512, 342), 0);
    }
    // A canvas smaller than the clip is never written past.
    Picture* small = pic_canvas(40, 30, 192, 192, 192);
    ASSERT_NE(small, nullptr);
    game->cord->x = 0;
    game->cord->y = 0;
    round4_paint(game, small);
    EXPECT_EQ(small->pixels[0], 0) << "the line starts in the corner";
    pic_free(small);
    pic_free(field);
}

TEST_F(Round4Test, PaintingShowsTheShipOnTopOfTheCordAndTheFungi) {
    ready(8);
    // Up on the left, away from the ship that flies to the right, so that the two colours can be
    // told apart by place.
    Sprite* f = still_fungus(70, 100, 40);
    ASSERT_NE(f, nullptr);
    round4_click(game);
    steps(2);
    Picture* field = pic_canvas(512, 342, 192, 192, 192);
    ASSERT_NE(field, nullptr);
    round4_paint(game, field);
    auto rgb = [&](int x, int y) {
        const uint8_t* p = field->pixels + (static_cast<size_t>(y) * 512 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The anchor plate is painted whole; the cord runs from it to the ship.
    int changed_in_anchor = 0;
    for (int y = 157; y < 170; ++y)
        for (int x = 250; x < 263; ++x) changed_in_anchor += rgb(x, y) != std::vector<int>{192, 192, 192};
    EXPECT_EQ(changed_in_anchor, 13 * 13);
    // The cord runs from x 256 to the ship's centre at 221 + 64 + 35 = 320, and the ship's box
    // begins at 285, so this point shows the bare line.
    EXPECT_EQ(rgb(270, 163), (std::vector<int>{0, 0, 0}));
    // The ship's sky-blue hull and the fungus's magenta cap, each in its place.
    int hull = 0, cap = 0, elsewhere = 0;
    auto in_box = [](const Sprite* s, int x, int y) {
        return x >= s->x && x < s->box_right && y >= s->y && y < s->box_bottom;
    };
    for (int y = 0; y < 326; ++y)
        for (int x = 0; x < 512; ++x) {
            const std::vector<int> c = rgb(x, y);
            // The condition picks which of the two counters is raised. A hull pixel outside the
            // ship's box goes to elsewhere, which must end at 0.
            if (c == std::vector<int>{0, 153, 204}) (in_box(ship(), x, y) ? hull : elsewhere) += 1;
            if (c == std::vector<int>{255, 51, 255}) (in_box(f, x, y) ? cap : elsewhere) += 1;
        }
    EXPECT_EQ(elsewhere, 0);
    EXPECT_GT(hull, 200) << "the sky-blue hull";
    EXPECT_GT(cap, 50) << "the fungus's magenta cap";
    int below = 0;
    for (int y = 326; y < 342; ++y)
        for (int x = 0; x < 512; ++x) below += rgb(x, y) != std::vector<int>{192, 192, 192};
    EXPECT_EQ(below, 0) << "rows 326.. belong to the heads-up line";
    pic_free(field);
}

// ---- waves -----------------------------------------------------------------------

TEST_F(Round4Test, AWaveEndsOnlyWithEveryFungusGoneAndTheShipHome) {
    ready(0);
    // new_fungus adds one to the owed count, so from 0 the wave is left with exactly this one
    // fungus.
    game->fungi_left = 0;
    Sprite* f = still_fungus(66, 256 - 9, 163 - 64 - 28 - 7);
    ASSERT_NE(f, nullptr);
    game->bursts_left = 0;
    EXPECT_EQ(game->fungi_left, 1);
    round4_set_button(game, 1);
    round4_click(game);
    steps(2);
    EXPECT_EQ(game->fungi_left, 0);
    EXPECT_EQ(game->fungi_on_field, 0);
    // Held, the button keeps the ship going out, so the wave goes on.
    for (int i = 0; i < 12; ++i) {
        step();
        ASSERT_EQ(round4_holding(game), 0) << i;
    }
    round4_set_button(game, 0);
    while (ship()->group != k_round4_resting) {
        step();
        ASSERT_EQ(round4_holding(game), 0);
    }
    EXPECT_EQ(round4_holding(game), 0) << "found on the next update";
    step();
    EXPECT_EQ(round4_holding(game), 1);
    EXPECT_EQ(game->wave_done, 1);
    // A finished wave holds still.
    round4_set_cursor(game, game->pointer_x + 40, 0);
    const int32_t heading = game->heading, ticks = game->last_run_tick;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(round4_timer(game), 0);
    EXPECT_EQ(game->heading, heading) << "the scene did not run";
    EXPECT_EQ(game->last_run_tick, ticks);
}

TEST_F(Round4Test, EachWaveTakesItsSettingsAndTheNumberStopsAt99) {
    struct Case {
        int32_t wave;  // counted from 0
        int32_t bursts, size, interval, egg, divisor;
    };
    // From wave 10 on, counted from 0, the rows repeat those of waves 6 to 9, chosen by the wave's
    // remainder by 4, and the divisor grows by the wave minus 9. Wave 14 has remainder 2, so it
    // takes the row of wave 8 with divisor 5 + 5 = 10. Wave 97 has remainder 1 and takes that of
    // wave 7 with 4 + 88 = 92.
    const Case cases[] = {
        {0, 3, 2, 10, 24, 2}, {1, 3, 3, 9, 24, 2},  {2, 3, 4, 9, 24, 2},  {3, 3, 5, 8, 32, 3},
        {4, 4, 5, 8, 32, 3},  {5, 4, 6, 6, 32, 3},  {6, 5, 6, 6, 24, 4},  {7, 5, 7, 5, 16, 4},
        {8, 5, 7, 4, 12, 5},  {9, 5, 8, 4, 8, 5},   {10, 5, 7, 4, 12, 6}, {11, 5, 8, 4, 8, 7},
        {12, 5, 6, 6, 24, 7}, {13, 5, 7, 5, 16, 8}, {14, 5, 7, 4, 12, 10}, {97, 5, 7, 5, 16, 92},
        {98, 5, 7, 4, 12, 94},
    };
    round4_set_cursor(game, 123, 0);
    int32_t wave = 0;
    for (const Case& c : cases) {
        while (wave < c.wave) {
            game->wave_done = 1;
            // The wall clock moves between waves, so the check of clock.mark fails unless each new
            // wave takes the time afresh.
            TestClock::wall += 1;
            round4_finish_wave(game);
            ++wave;
        }
        EXPECT_EQ(game->wave, c.wave);
        EXPECT_EQ(game->wave_done, 0);
        EXPECT_EQ(game->bursts_left, c.bursts) << c.wave;
        EXPECT_EQ(game->burst_size, c.size) << c.wave;
        EXPECT_EQ(game->burst_interval, c.interval) << c.wave;
        EXPECT_EQ(game->egg_time, c.egg) << c.wave;
        EXPECT_EQ(game->crawl_divisor, c.divisor) << c.wave;
        EXPECT_EQ(game->fungi_left, c.bursts * c.size) << c.wave;
        EXPECT_EQ(game->fungi_on_field, 0);
        EXPECT_EQ(game->clock.left, 5 * c.wave + 30) << c.wave;
        EXPECT_EQ(game->clock.mark, TestClock::wall);
        if (c.wave > 0) {
            EXPECT_EQ(game->turn_mark_x, 123) << "the heading does not jump";
        }
    }
    // One more finish at the last wave changes neither the number nor the time: 98 stays, shown as
    // 99, with 520 seconds.
    round4_finish_wave(game);
    EXPECT_EQ(game->wave, 98);
    EXPECT_EQ(game->clock.left, 5 * 98 + 30);
    RoundStatus status;
    round4_status(game, &status);
    EXPECT_STREQ(status.wave, "99");
}

TEST_F(Round4Test, TheNextWaveBeginsWithABurstOnItsFirstUpdate) {
    // Far ahead of the step count, so the burst below can only come from the empty field and not
    // from the clock.
    game->next_burst_tick = 5000;
    game->wave_done = 1;
    round4_finish_wave(game);
    EXPECT_EQ(game->next_burst_tick, 5000) << "left as it was";
    round4_timer(game);
    // Three fungi are the burst size of the second wave, so its settings are already in force.
    EXPECT_EQ(game->fungi_on_field, 3);
    EXPECT_EQ(game->bursts_left, 2);
}

// ---- clocks ----------------------------------------------------------------------

TEST_F(Round4Test, TheSceneRunsEveryThirdTickCatchingUpAtMostThreeSteps) {
    // A ship flying right shows how many steps a run took.
    struct Case {
        int32_t gap;  // ticks since the last run
        int32_t steps;
    };
    // The steps are the gap divided by 3 with the rest dropped, and at most 3: a gap of 8 gives 2,
    // and 40 gives 3 as 9 does.
    const Case cases[] = {{2, 0}, {3, 1}, {5, 1}, {6, 2}, {8, 2}, {9, 3}, {11, 3}, {12, 3}, {40, 3}};
    for (const Case& c : cases) {
        fresh_game();
        quiet();
        game->heading = 8;
        // A tick is 17 milliseconds long, so this is tick 1000.
        TestClock::ms = 17 * 1000;
        EXPECT_EQ(round4_pump(game), 0);  // the first run, one step
        EXPECT_EQ(game->last_run_tick, 1000);
        round4_click(game);
        const int32_t x = ship()->x;
        TestClock::ms += 17 * static_cast<uint64_t>(c.gap);
        round4_pump(game);
        EXPECT_EQ(ship()->x, x + 32 * c.steps) << c.gap;
        // The next run is counted from the run just made, not from when it was due. After a gap of
        // 5 it is set for 1008 and not 1006, so late ticks are not saved up.
        EXPECT_EQ(game->next_run_tick, c.steps ? 1000 + c.gap + 3 : 1003) << c.gap;
    }
    // No time gone, nothing runs; a clock gone back neither.
    fresh_game();
    TestClock::ms = 17 * 500;
    round4_pump(game);
    const int32_t last = game->last_pump_tick;
    EXPECT_EQ(round4_pump(game), 0);
    TestClock::ms = 17 * 400;
    EXPECT_EQ(round4_pump(game), 0);
    EXPECT_EQ(game->last_pump_tick, last);
}

TEST_F(Round4Test, TheTickCountsKeepGoingPastTheirThirtyTwoBitWrap) {
    // The media clock's tick wraps from the largest 32-bit value to the
    // smallest; the game keeps running and the next burst keeps its time.
    const uint64_t near_wrap = 0x7fffffffull - 10;
    // 2147483637 ticks, ten short of the largest signed 32-bit number. One tick after that the
    // count turns to -2147483648, so the runs below pass over it early on.
    TestClock::ms = 17 * near_wrap;
    round4_pump(game);
    EXPECT_EQ(game->fungi_on_field, 2);
    // The sum is made unsigned, where going past the end is defined, and then turned back into the
    // signed value the game keeps.
    EXPECT_EQ(game->next_burst_tick, static_cast<int32_t>(static_cast<uint32_t>(near_wrap + 600)));
    // Nearly 600 ticks pass below, so the fungi are stopped: one that reached the anchor would
    // release the ship and change the course of the test.
    freeze_fungi();
    quiet();
    game->bursts_left = 1;
    int runs = 0;
    // From 3 to 597 in steps of 3, which makes 199 updates with one scene run each, the last of
    // them 3 ticks before the burst is due.
    for (uint64_t t = near_wrap + 3; t < near_wrap + 600; t += 3) {
        TestClock::ms = 17 * t;
        const int32_t before = game->last_run_tick;
        round4_pump(game);
        runs += game->last_run_tick != before;
        ASSERT_EQ(game->bursts_left, 1) << "not before its time, at " << t - near_wrap;
    }
    EXPECT_EQ(runs, 199) << "the scene ran on past the wrap";
    TestClock::ms = 17 * (near_wrap + 600);
    round4_pump(game);
    EXPECT_EQ(game->bursts_left, 0) << "on time";

    // The stepping count wraps too.
    fresh_game();
    // The first update takes the count to INT32_MAX and brings a burst, so the next one is due
    // past the wrap, 600 updates later: 599 must pass without it.
    game->step_ticks = INT32_MAX - 1;
    round4_timer(game);
    EXPECT_EQ(game->next_burst_tick, static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) + 600u));
    freeze_fungi();
    quiet();
    game->bursts_left = 1;
    for (int i = 0; i < 599; ++i) {
        round4_timer(game);
        ASSERT_EQ(game->bursts_left, 1) << i;
    }
    round4_timer(game);
    EXPECT_EQ(game->bursts_left, 0);
}

TEST_F(Round4Test, ScoresAndTimeNeverGoBelowZero) {
    round4_add_score(game, 12);
    round4_add_score(game, -20);
    EXPECT_EQ(game->score, 0);
    // The two bonuses add up to 4000000000, more than a signed 32-bit score can hold.
    round4_add_score(game, 2000000000);
    round4_add_score(game, 2000000000);
    EXPECT_GT(game->score, 0) << "a huge bonus does not wrap around";
    round4_set_time(game, -3);
    EXPECT_EQ(game->clock.left, 0);
    round4_set_time(game, 40);
    TestClock::wall += 7;
    round4_tick_time(game);
    EXPECT_EQ(game->clock.left, 33);
    EXPECT_EQ(game->clock.mark, TestClock::wall);
    TestClock::wall += 100;
    round4_tick_time(game);
    EXPECT_EQ(game->clock.left, 0);
    // An update charges the seconds since the last one, run or not.
    round4_set_time(game, 20);
    TestClock::wall += 3;
    // Three seconds are charged though the scene stands still: the time goes by the wall clock and
    // not by scene runs.
    update_without_run();
    EXPECT_EQ(game->clock.left, 17);
    // The time running out does not end the game.
    TestClock::wall += 100;
    EXPECT_EQ(round4_timer(game), 0);
    EXPECT_EQ(game->clock.left, 0);
}

TEST_F(Round4Test, HeadsUpShowsTheTitleWaveTimeAndScore) {
    RoundStatus status;
    // Fills the record with junk, so a field that round4_status leaves unwritten shows up as a
    // wrong value. The second fill does the same for the call without a game.
    std::memset(&status, 0x55, sizeof status);
    round4_status(game, &status);
    EXPECT_EQ(status.kind, 1);
    EXPECT_STREQ(status.label, "Spore Squad");
    EXPECT_EQ(status.label_x, 32);
    EXPECT_STREQ(status.counter, "");
    EXPECT_STREQ(status.wave, "01");
    EXPECT_STREQ(status.time, "00:30");
    EXPECT_EQ(status.score, 0);
    round4_add_score(game, 40);
    round4_finish_wave(game);
    round4_set_time(game, 125);
    round4_status(game, &status);
    EXPECT_STREQ(status.wave, "02");
    EXPECT_STREQ(status.time, "02:05");
    EXPECT_EQ(status.score, 40);
    std::memset(&status, 0x55, sizeof status);
    round4_status(nullptr, &status);
    EXPECT_EQ(status.label, nullptr);
    EXPECT_EQ(status.kind, 0);
    EXPECT_EQ(status.score, 0);
    EXPECT_EQ(game_desc(4)->hud.kind, HUD_TITLE);
}

// ---- a long run --------------------------------------------------------------------

TEST_F(Round4Test, TheCheckNamesWhatDisagreesWithTheField) {
    round4_timer(game);
    char why[64] = "";
    ASSERT_EQ(round4_check(game, why, sizeof why), 0) << why;
    // Static, because the lambdas must stay free of captures to become function pointers, and a
    // static local can be used without one.
    static Sprite* stash = nullptr;
    struct Case {
        const char* named;
        void (*spoil)(Round4* g);
        void (*mend)(Round4* g);
    };
    // Each row breaks one thing and puts it back. Taking 6 from the wave's 6 leaves 0 owed with 2
    // on the field. In the last row the ship is also away from the anchor, but the distance to its
    // cord is named, so the order in which round4_check tests matters here.
    const Case cases[] = {
        {"fungi on the field", [](Round4* g) { ++g->fungi_on_field; }, [](Round4* g) { --g->fungi_on_field; }},
        {"fungi left fewer than on the field", [](Round4* g) { g->fungi_left -= 6; },
         [](Round4* g) { g->fungi_left += 6; }},
        {"cords eaten", [](Round4* g) { g->cords_eaten = -1; }, [](Round4* g) { g->cords_eaten = 0; }},
        {"fungi in slots",
         [](Round4* g) {
             stash = g->slots[0].sprite;
             g->slots[0].sprite = nullptr;
         },
         [](Round4* g) { g->slots[0].sprite = stash; }},
        {"a slot's fungus", [](Round4* g) { g->slots[0].sprite->owner = &g->slots[1]; },
         [](Round4* g) { g->slots[0].sprite->owner = &g->slots[0]; }},
        {"the ship's picture", [](Round4* g) { g->heading = 3; }, [](Round4* g) { g->heading = 0; }},
        {"the resting ship away from the anchor", [](Round4* g) { place_sprite(g->ship, 100, 100); },
         [](Round4* g) { place_sprite(g->ship, 221, 128); }},
        {"the ship off its cord", [](Round4* g) { place_sprite(g->ship, -200, 100); },
         [](Round4* g) { place_sprite(g->ship, 221, 128); }},
    };
    for (const Case& c : cases) {
        c.spoil(game);
        EXPECT_EQ(round4_check(game, why, sizeof why), 1) << c.named;
        EXPECT_STREQ(why, c.named);
        c.mend(game);
        ASSERT_EQ(round4_check(game, why, sizeof why), 0) << c.named << ": " << why;
    }
    EXPECT_EQ(round4_check(game, nullptr, 0), 0);
    EXPECT_EQ(round4_check(nullptr, why, sizeof why), 0);
    EXPECT_NE(k_round4_ops.check, nullptr);
}

// A player for long runs, with its own random numbers (the game's are
// reseeded with every new game): it jiggles the pointer, aims at a fungus
// now and then, clicks, and holds and lets go of the button.
struct Monkey {
    // The seed is fixed, so every run of the program plays the same moves and a failure comes back
    // at the same update.
    uint32_t state = 12345;
    uint32_t next() {
        // The sum wraps at 32 bits, which is defined for unsigned numbers. The low bits of such a
        // generator repeat after very few steps, so the lowest eight are thrown away.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    void play(Round4* game) {
        const uint32_t r = next();
        // One number decides about all the moves, so several can fall on the same update. The
        // jiggle lies between -4 and 4 pixels, one heading at most.
        if (r % 7 == 0) round4_set_cursor(game, game->pointer_x + static_cast<int>(r % 9) - 4, 0);
        if (r % 5 == 0) aim(game, r);
        if (r % 3 == 0) round4_click(game);
        if (r % 61 == 0) round4_set_button(game, (r >> 6) & 1);
    }
    // Turns a resting ship towards a fungus on its next step: four pixels a
    // heading.
    static void aim(Round4* game, uint32_t r) {
        // The ship can be null at the end of a game, and one in flight does not turn, so there is
        // nothing to aim then.
        if (!game->ship || game->ship->group != k_round4_resting) return;
        const Sprite* f = nullptr;
        // Begins at a random slot and goes round once, so the first slots are not preferred and an
        // empty one is passed over.
        for (int i = 0; i < k_round4_slots && !f; ++i) f = game->slots[(r + i) % k_round4_slots].sprite;
        if (!f) return;
        const double dx = (f->box_left + f->box_right) / 2.0 - 256;
        const double dy = (f->box_top + f->box_bottom) / 2.0 - 163;
        // Swapping the arguments and negating dy puts 0 at straight up and counts clockwise, as
        // the headings do; 16 / pi turns radians into 32nds of a circle. A fungus level on the
        // right gives 8. One on the left gives -8, and adding 32 before the remainder makes that
        // 24.
        const int target = static_cast<int>(std::lround(std::atan2(dx, -dy) * 16 / M_PI) + 32) % 32;
        // Turns through the numbers without crossing the ends, since a turn past 31 or 0 would not
        // carry its rest over. From 30 to 2 the pointer goes 112 pixels to the left.
        round4_set_cursor(game, game->turn_mark_x + 4 * (target - game->heading), 0);
    }
};

TEST_F(Round4Test, ALongRunWithHeldButtonsKeepsTheCountersTrue) {
    Monkey monkey;
    int waves = 0, ended = 0, far_updates = 0;
    for (int n = 0; n < 150000; ++n) {
        monkey.play(game);
        if (round4_timer(game)) {
            ++ended;
            fresh_game();
            // Every other game starts far on, where bursts fill the slots
            // and fungi crawl fast.
            const int far = ended % 2 ? 10 + static_cast<int>(monkey.next() % 89) : 0;
            for (int w = 0; w < far; ++w) round4_finish_wave(game);
            continue;
        }
        if (round4_holding(game)) {
            ++waves;
            round4_add_score(game, 100);
            round4_finish_wave(game);
        }
        far_updates += game->wave >= 10;
        char why[64] = "";
        // Runs after each update except those that end a game, so a counter that goes wrong is
        // caught at the update that did it, whose number is in the message.
        ASSERT_EQ(round4_check(game, why, sizeof why), 0) << n << ": " << why;
    }
    // These guard the test itself: without them a player that never cleared a wave or lost a ship
    // would pass without having tried those paths.
    EXPECT_GT(waves, 5) << "the run got past some waves";
    EXPECT_GT(far_updates, 5000) << "and a good part of it far on";
    EXPECT_GT(ended, 0) << "and to the end of a game";
}

// ---- failures and empty games ------------------------------------------------------------

TEST(Round4, WithoutAllItsPicturesNoGameIsMade) {
    const TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    EXPECT_EQ(round4_new(tmp.path.c_str()), nullptr);
    EXPECT_EQ(round4_new(nullptr), nullptr);
    fs::create_directories(tmp.path / "ZVCOLOR/PPIC");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next call reads it.
    std::ofstream(tmp.path / "ZVCOLOR/PPIC/17000.pic") << "not pictures";
    EXPECT_EQ(round4_new(tmp.path.c_str()), nullptr);
    // 75 images are one too few; 76 will do.
    const std::string bank = (tmp.path / "ZVCOLOR/PPIC/17000.pic").string();
    ASSERT_TRUE(bank_write(bank, 8, 8, std::vector<uint8_t>(75, 3)));
    EXPECT_EQ(round4_new(tmp.path.c_str()), nullptr);
    ASSERT_TRUE(bank_write(bank, 8, 8, std::vector<uint8_t>(76, 3)));
    Round4* game = round4_new(tmp.path.c_str());
    EXPECT_NE(game, nullptr);
    round4_free(game);
}

TEST(Round4, EveryEntryPointTakesAnEmptyGame) {
    round4_free(nullptr);
    round4_set_cursor(nullptr, 5, 5);
    round4_set_button(nullptr, 1);
    round4_click(nullptr);
    EXPECT_EQ(round4_pump(nullptr), 0);
    EXPECT_EQ(round4_timer(nullptr), 0);
    round4_paint(nullptr, nullptr);
    EXPECT_EQ(round4_holding(nullptr), 0);
    // The output must keep its -1: without a game nothing is written, and the two null outputs are
    // left alone.
    int wave = -1;
    round4_wave_info(nullptr, &wave, nullptr, nullptr);
    EXPECT_EQ(wave, -1);
    round4_add_score(nullptr, 1);
    round4_set_time(nullptr, 1);
    round4_tick_time(nullptr);
    round4_finish_wave(nullptr);
    round4_status(nullptr, nullptr);
    EXPECT_NE(k_round4_ops.set_button, nullptr);
    EXPECT_NE(k_round4_ops.click, nullptr);
    EXPECT_NE(k_round4_ops.set_time, nullptr);
    // This game has no supplies, so its entry is null, and a caller has to look before it calls.
    EXPECT_EQ(k_round4_ops.add_supply, nullptr);
}

TEST(Round4, ItsRecordHoldsThePreviewThePanesAndTheSounds) {
    const GameDesc& g = *game_desc(4);
    EXPECT_STREQ(g.title, "Spore Squad");
    EXPECT_EQ(g.hot_key, 's');
    EXPECT_EQ(g.bonus_rate, 10);
    EXPECT_EQ(g.supply_per_wave, 0);
    EXPECT_TRUE(g.has_clock);
    EXPECT_EQ(g.sounds[0].first, 17000);
    EXPECT_EQ(g.sounds[0].count, 5);
    EXPECT_STREQ(g.preview.bank, "17100.pic");
    EXPECT_EQ(g.preview.image_count, 6);
    ASSERT_EQ(g.preview.sprite_count, 3);
    const Pos at[3] = {{0, 6}, {22, 0}, {44, 6}};
    // Each of the three preview sprites starts a different picture ahead, so they do not all show
    // the same frame at once.
    const int32_t frame_after_sync[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        const PreviewSprite& p = g.preview.sprites[i];
        EXPECT_EQ(Pos(p.x, p.y), at[i]) << i;
        EXPECT_EQ(p.first_frame, 0);
        EXPECT_EQ(p.first_mask, 3);
        EXPECT_EQ(p.frame_count, 3);
        EXPECT_EQ(p.anim_every, 3);
        EXPECT_EQ(p.frame_after_sync, frame_after_sync[i]);
        EXPECT_EQ(p.code, nullptr);
    }
    EXPECT_EQ(g.help.images, 10);
    ASSERT_EQ(g.help.pane_count, 3);
    struct Pane {
        int32_t x, y, w, h, frame, mask, anim_every, frames;
    };
    // The rows use up the ten images of the bank: frames 0 to 2 with masks 3 to 5, then one frame
    // and its mask at 6 and 7, and another pair at 8 and 9.
    const Pane panes[3] = {{39, 70, 17, 17, 0, 3, 3, 3}, {41, 43, 17, 16, 6, 7, 0, 1},
                           {41, 94, 21, 18, 8, 9, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const PaneLayout& p = g.help.panes[i];
        EXPECT_EQ((std::vector<int32_t>{p.x, p.y, p.w, p.h}),
                  (std::vector<int32_t>{panes[i].x, panes[i].y, panes[i].w, panes[i].h})) << i;
        ASSERT_EQ(p.sprite_count, 1);
        const PaneSprite& s = p.sprites[0];
        EXPECT_EQ(s.first_frame, panes[i].frame) << i;
        EXPECT_EQ(s.first_mask, panes[i].mask) << i;
        EXPECT_EQ(Pos(s.x, s.y), Pos(0, 0)) << i;
        EXPECT_EQ(s.anim_every, panes[i].anim_every) << i;
        EXPECT_EQ(s.frame_count, panes[i].frames) << i;
        EXPECT_EQ(s.frame_step, 1);
        EXPECT_EQ(s.frame_mode, k_pane_bounce);
        EXPECT_EQ(s.code, nullptr);
    }
    // The bank has what the preview and the panes take.
    if (!res_dir()) return;
    // The checks above need only the built-in record. From here on the bank itself is read, which
    // takes the resource folder.
    Picture* pics[10] = {};
    EXPECT_EQ(pic_load_bank(res_dir(), "17100.pic", 0, 10, pics, false), 10);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(pics[i], nullptr);
        EXPECT_LE(at[i].x + pics[i]->width, 77) << "inside the preview";
        EXPECT_LE(at[i].y + pics[i]->height, 38);
    }
    ASSERT_NE(pics[6], nullptr);
    ASSERT_NE(pics[8], nullptr);
    // The limits are twice the pane sizes above: 17 becomes 34, 16 becomes 32, 21 becomes 42 and
    // 18 becomes 36.
    EXPECT_LE(pics[0]->width, 34);
    EXPECT_LE(pics[6]->width, 34);
    EXPECT_LE(pics[6]->height, 32);
    EXPECT_LE(pics[8]->width, 42);
    EXPECT_LE(pics[8]->height, 36);
    pic_free_all(pics, 10);
}

// ---- the program, driven by the test hooks ------------------------------------------------


TEST(Round4Program, PlaysThousandsOfHookedStepsAndShowsTheField) {
    if (!res_dir() || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/zorvex";
    // The long run is there for the stepping itself. The ship's colour is looked for only after
    // 100 ticks, because by the end of the long one the ship may have drifted away.
    for (int ticks : {20000, 100}) {
        ProgramRun run;
        ProgramPixmap shot;
        ASSERT_TRUE(program_run_game(program, 4, ticks, 10, &run, &shot)) << run.log;
        ASSERT_EQ(run.exit_code, 0) << run.log;
        ASSERT_EQ(shot.width, 640) << run.log;
        ASSERT_EQ(shot.height, 480);
        int grey = 0, hull = 0, hud = 0;
        // Three bytes a pixel; the bound on i + 2 keeps a short buffer from being read past its
        // end.
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
            const uint8_t r = shot.rgb[i], g = shot.rgb[i + 1], b = shot.rgb[i + 2];
            grey += r == 192 && g == 192 && b == 192;
            hull += r == 0 && g == 153 && b == 204;
            hud += r == 255 && g == 255 && b == 102;
        }
        // The field has 512 * 326 = 166912 pixels, so well over half of it must show the plain
        // grey ground.
        EXPECT_GT(grey, 100000) << ticks;
        EXPECT_GT(hud, 50) << ticks;
        if (ticks == 100) {
            EXPECT_GT(hull, 200) << "the ship on the field";
        }
    }
}

TEST(Round4Program, ALongRunIsCleanUnderTheSanitizers) {
    if (!res_dir() || !std::getenv("ZV_BUILD_DIR")) GTEST_SKIP() << "no build folder";
    const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/fuzz/zorvex_asan";
    if (!fs::exists(program)) GTEST_SKIP() << "no sanitizer build";
    ProgramRun run;
    ProgramPixmap shot;
    ASSERT_TRUE(program_run_game(program, 4, 20000, 10, &run, &shot)) << run.log;
    EXPECT_EQ(run.exit_code, 0) << run.log;
    // The log is searched as well as the exit code, since the undefined behaviour sanitizer by
    // default prints its runtime error and lets the program go on to a normal end.
    EXPECT_EQ(run.log.find("Sanitizer"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("runtime error"), std::string::npos) << run.log;
    EXPECT_EQ(shot.width, 640);
}

}  // namespace
