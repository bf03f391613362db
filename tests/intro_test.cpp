// The opening animation: its keys and clicks, the pacing of its steps, the
// cue counter's walk through the whole story with the sprites it shows and
// hides, the places it paints them, a broken bank, and the built tree's art
// kept inside the field. With ZV_INTRO_FRAMES=n set, the whole run over the
// built tree also saves every n-th frame as build/tests/intro_NNN.ppm.
#include "intro.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "media.h"
#include "pic.h"
#include "scene.h"
#include "select.h"
#include "support/bank_write.h"
#include "support/headless_screen.h"
#include "support/sound_spy.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_last_step = 739;

std::string built_tree() {
    const char* res = std::getenv("ZV_RES_DIR");
    return res ? res : "";
}

// The story's sprites in creation order, numbered from 1 as they are made.
// Ended sprites are freed, so a sprite is looked at only while the scene
// still holds it.
struct Cast {
    std::vector<Sprite*> sprites;

    void take(const Intro* intro) {
        sprites.clear();
        for (Sprite* s = intro->scene->head; s; s = s->next) sprites.push_back(s);
    }
    Sprite* alive(const Intro* intro, int number) const {
        for (Sprite* s = intro->scene->head; s; s = s->next) {
            if (s == sprites[number - 1]) return s;
        }
        return nullptr;
    }
    bool visible(const Intro* intro, int number) const {
        const Sprite* s = alive(intro, number);
        return s && s->visible;
    }
};

// The animation on a headless screen, stepped one 51 ms step per tick.
class IntroRun : public ::testing::Test {
protected:
    void SetUp() override {
        select_set_frame_set(0);
        ASSERT_TRUE(screen.open("intro test")) << media_error();
    }
    void TearDown() override {
        intro_free(intro);
        select_set_frame_set(-1);
    }

    // Builds the animation on `root` and starts its clock (no step yet).
    void start(const std::string& root) {
        intro = intro_new(screen.renderer, root.c_str());
        ASSERT_NE(intro, nullptr) << root;
        ASSERT_EQ(intro->scene->head ? 1 : 0, 1);
        cast.take(intro);
        ASSERT_EQ(cast.sprites.size(), 20u);
        EXPECT_EQ(intro_tick(intro), 0);
        steps = 0;
    }
    int step() {
        TestClock::ms += 51;
        ++steps;
        return intro_tick(intro);
    }
    void run_to(int target) {
        while (steps < target) step();
    }
    ScreenShot draw() {
        intro_draw(screen.renderer, intro);
        ScreenShot shot;
        EXPECT_TRUE(screen.read(&shot));
        return shot;
    }
    // The screen colour at a point of the field.
    ScreenRgb field_at(const ScreenShot& shot, int x, int y) const {
        return shot.at(intro->field_x + x, intro->field_y + y);
    }

    TestClock clock{1000};
    HeadlessScreen screen;
    Intro* intro = nullptr;
    Cast cast;
    int steps = 0;
};

// ---- keys and clicks -----------------------------------------------------------

TEST(IntroInput, KeysQuitSkipOrPass) {
    Intro intro{};
    struct Key {
        int32_t key;
        uint32_t mods;
        int result;
    };
    const Key keys[] = {
        {'q', MEDIA_MOD_CTRL, 101}, {'q', MEDIA_MOD_ALT, 101},     {'q', 0, 0},
        {MEDIA_KEY_ESCAPE, 0, 2},   {MEDIA_KEY_RETURN, 0, 1},      {MEDIA_KEY_KP_ENTER, 0, 1},
        {MEDIA_KEY_SPACE, 0, 0},    {'a', MEDIA_MOD_CTRL, 0},      {MEDIA_KEY_F1, 0, 0},
        {MEDIA_KEY_RETURN, MEDIA_MOD_SHIFT, 1},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE("key " + std::to_string(k.key) + " mods " + std::to_string(k.mods));
        EXPECT_EQ(intro_key(&intro, k.key, k.mods), k.result);
    }
    EXPECT_EQ(intro_key(nullptr, MEDIA_KEY_ESCAPE, 0), 0);
}

TEST(IntroInput, OnlyAPressAndAReleaseBothOnTheFieldSkip) {
    // The field is 512 x 342 at select_place's corner, which moves under set 3.
    struct Set {
        int set, fx, fy;
    };
    const Set sets[] = {{0, 62, 68}, {3, 109, 104}};
    struct Click {
        int press_dx, press_dy, release_dx, release_dy;
        int skips;
    };
    const Click clicks[] = {
        {10, 10, 10, 10, 1},    {0, 0, 511, 341, 1},   {-1, 10, 10, 10, 0},
        {10, -1, 10, 10, 0},    {512, 10, 10, 10, 0},  {10, 342, 10, 10, 0},
        {10, 10, 512, 10, 0},   {10, 10, 10, 342, 0},  {10, 10, -1, -1, 0},
    };
    for (const Set& s : sets) {
        select_set_frame_set(s.set);
        Intro intro{};
        select_place(512, 342, &intro.field_x, &intro.field_y);
        ASSERT_EQ(intro.field_x, s.fx);
        ASSERT_EQ(intro.field_y, s.fy);
        for (const Click& c : clicks) {
            SCOPED_TRACE("set " + std::to_string(s.set) + ": press (" + std::to_string(c.press_dx) +
                         ", " + std::to_string(c.press_dy) + "), release (" +
                         std::to_string(c.release_dx) + ", " + std::to_string(c.release_dy) + ")");
            intro_press(&intro, s.fx + c.press_dx, s.fy + c.press_dy);
            EXPECT_EQ(intro_release(&intro, s.fx + c.release_dx, s.fy + c.release_dy), c.skips);
            EXPECT_EQ(intro.pressed, 0);
        }
        // A release alone, or a second release, does nothing; a later press
        // off the field forgets an earlier one on it.
        EXPECT_EQ(intro_release(&intro, s.fx + 10, s.fy + 10), 0);
        intro_press(&intro, s.fx + 10, s.fy + 10);
        intro_press(&intro, s.fx - 10, s.fy + 10);
        EXPECT_EQ(intro_release(&intro, s.fx + 10, s.fy + 10), 0);
    }
    select_set_frame_set(-1);
    intro_press(nullptr, 100, 100);
    EXPECT_EQ(intro_release(nullptr, 100, 100), 0);
}

// ---- pacing --------------------------------------------------------------------

// The controller waits 24 steps first: its wait's count is the steps run.
int32_t steps_run(const Intro* intro) { return intro->scene->head->script->count; }

TEST_F(IntroRun, StepsTakeFiftyOneMillisecondsEachAndALongPauseOnlyThree) {
    start(built_tree());
    EXPECT_EQ(steps_run(intro), 0) << "the first tick only starts the clock";
    struct Tick {
        uint32_t after_ms;
        int32_t total_steps;
    };
    const Tick ticks[] = {
        {17, 0},  {33, 0},    // 50 ms in all: not yet a step
        {1, 1},               // 51
        {101, 2},             // 101: one step, the other 50 dropped
        {40, 2},              // so 40 more are not a step
        {153, 5},  {203, 8},  // three steps at most
        {1000, 11},           // a second's pause: still three
        {51, 12},             // and no catching up afterwards
    };
    for (const Tick& t : ticks) {
        TestClock::ms += t.after_ms;
        EXPECT_EQ(intro_tick(intro), 0);
        EXPECT_EQ(steps_run(intro), t.total_steps) << "after " << t.after_ms << " ms";
    }
}

TEST_F(IntroRun, TheClockWrapsInThirtyTwoBits) {
    TestClock::ms = 0xFFFFFFFFull - 20;
    start(built_tree());
    TestClock::ms += 51;  // past 2^32
    intro_tick(intro);
    EXPECT_EQ(steps_run(intro), 1);
}

TEST(IntroEmpty, EveryOperationTakesNothing) {
    EXPECT_EQ(intro_tick(nullptr), 1);
    intro_draw(nullptr, nullptr);
    intro_free(nullptr);
}

// ---- the whole story -------------------------------------------------------------

// The step at which the counter first reaches each value, 1 .. 21; 14 and 15
// come in the same step, when the rocket sets off.
constexpr int k_cue_steps[22] = {0,   25,  49,  73,  97,  129, 145, 197, 205, 213, 221,
                                 298, 311, 341, 371, 371, 403, 426, 427, 451, 475, 499};

// When each sprite is shown: from `first` to `last` step in up to three
// spells (0 = never); a sprite is gone after it ends.
struct Spells {
    int number;
    int from[3];
    int to[3];
};
constexpr Spells k_spells[] = {
    {1, {0, 0, 0}, {0, 0, 0}},                    // the controller is never seen
    {2, {0, 0, 0}, {739, 0, 0}},                  // the station, all along
    {3, {0, 0, 0}, {739, 0, 0}},                  // its sign
    {4, {0, 0, 0}, {739, 0, 0}},                  // the hangar door
    {5, {25, 0, 0}, {298, 0, 0}},                 // the tale, lines 1 to 3
    {6, {49, 0, 0}, {298, 0, 0}},
    {7, {73, 0, 0}, {298, 0, 0}},
    {8, {130, 198, 214}, {145, 205, 221}},        // the host's speech
    {9, {0, 0, 0}, {297, 0, 0}},                  // the host, from below until it ends
    {10, {311, 0, 0}, {425, 0, 0}},               // lines 4 and 5
    {11, {341, 0, 0}, {425, 0, 0}},
    {12, {0, 0, 0}, {416, 0, 0}},                 // the rocket, from the left until docked
    {13, {427, 0, 0}, {739, 0, 0}},               // the title card, in three parts
    {14, {427, 0, 0}, {739, 0, 0}},
    {15, {451, 0, 0}, {739, 0, 0}},
    {16, {451, 0, 0}, {739, 0, 0}},
    {17, {451, 0, 0}, {739, 0, 0}},
    {18, {475, 0, 0}, {739, 0, 0}},
    {19, {475, 0, 0}, {739, 0, 0}},
    {20, {499, 0, 0}, {739, 0, 0}},
};

bool shown_at(const Spells& s, int step) {
    for (int i = 0; i < 3; ++i) {
        if (s.to[i] != 0 && step >= s.from[i] && step <= s.to[i]) return true;
    }
    return false;
}

TEST_F(IntroRun, TheCueCounterWalksTheStoryToItsEndAtStep739) {
    ASSERT_GT(sound_spy_open_known(built_tree(), {{4000, 1}}), 0);
    start(built_tree());
    std::map<int, int> first_step;  // counter value -> step
    std::vector<int> door_sound_steps;
    std::string wrong;
    for (int s = 0; s <= k_last_step; ++s) {
        const size_t heard = sound_spy_played().size();
        if (s > 0) {
            EXPECT_EQ(step(), s == k_last_step ? 1 : 0) << "step " << s;
        }
        if (sound_spy_played().size() > heard) door_sound_steps.push_back(s);
        for (int v = 1; v <= 21; ++v) {
            if (intro->cue >= v && !first_step.count(v)) first_step[v] = s;
        }
        for (const Spells& sp : k_spells) {
            if (cast.visible(intro, sp.number) != shown_at(sp, s)) {
                wrong += " sprite " + std::to_string(sp.number) + " at step " + std::to_string(s);
            }
        }
    }
    sound_spy_close();
    EXPECT_EQ(wrong, "") << "shown or hidden at the wrong step";
    for (int v = 1; v <= 21; ++v) EXPECT_EQ(first_step[v], k_cue_steps[v]) << "counter " << v;
    // The last step raises it to 22, finishes and shuts it at once, so the
    // sprites waiting for 22 never see it.
    EXPECT_EQ(intro->cue, -1);
    EXPECT_EQ(intro->finished, 1);
    EXPECT_TRUE(cast.visible(intro, 4));
    EXPECT_EQ(intro_tick(intro), 1);
    EXPECT_EQ(door_sound_steps, std::vector<int>{372}) << "the door opens with its sound";
}

TEST_F(IntroRun, TheSpeechShowsItsSecondPictureTwiceAndThenItsFirst) {
    start(built_tree());
    const struct {
        int step;
        int image;
    } spells[] = {{130, 31}, {145, 31}, {198, 31}, {205, 31}, {214, 30}, {221, 30}};
    for (const auto& sp : spells) {
        run_to(sp.step);
        const Sprite* speech = cast.alive(intro, 8);
        ASSERT_NE(speech, nullptr);
        EXPECT_EQ(speech->pic, intro->first[sp.image]) << "step " << sp.step;
    }
}

// ---- where the sprites are painted --------------------------------------------------

// A tree whose images are 24 x 24 squares, each of one colour, with black
// masks, so every visible sprite paints exactly its own square.
constexpr uint8_t M = 14;  // a mask: black inside
const std::vector<uint8_t> k_first_colours = {
    10, 3, M,  9, M,  5,  6,  7, 8, 11, 12, 13, 0, M, 1, M, 2, M, 4,
    7,  2, 5, 11, 6,  M,  M,  M, M, M,  M,  11, 12, 3, M, 4, M, 13, M};
const std::vector<uint8_t> k_second_colours = {8, M, 1, 2, 3, 5, 6, 3, 9, M};

class IntroPlaces : public IntroRun {
protected:
    void SetUp() override {
        IntroRun::SetUp();
        ASSERT_EQ(k_first_colours.size(), 38u);
        ASSERT_TRUE(bank_write(tree.path / "ZVCOLOR/PPIC/4001.pic", 24, 24, k_first_colours));
        ASSERT_TRUE(bank_write(tree.path / "ZVCOLOR/PPIC/4002.pic", 24, 24, k_second_colours));
    }
    ScreenRgb colour(uint8_t index) const {
        return {k_pal[index].r, k_pal[index].g, k_pal[index].b};
    }

    TempDir tree{"zv_intro"};
};

TEST_F(IntroPlaces, AFrameDumpShowsEachSpriteWhereTheTablePutsIt) {
    start(tree.path.string());
    struct Spot {
        int step;
        int x, y;          // a point of the field
        int bank, image;   // the picture expected there; bank -1: the black canvas
    };
    const Spot spots[] = {
        {0, 5, 5, 0, 0},        // the background at the field's corner
        {0, 401, 74, 0, 1},     // the station
        {0, 390, 75, 0, 1},     // over the door where they meet
        {0, 375, 85, 0, 3},     // the door
        {0, 441, 40, 0, 5},     // the sign's first frame
        {0, 26, 28, -1, 0},     // no tale yet
        {0, 200, 330, -1, 0},   // the host below the field
        {2, 441, 40, 0, 6},     // the sign has blinked once
        {130, 26, 28, 0, 12},   // the tale's first three lines
        {130, 26, 54, 0, 14},
        {130, 26, 81, 0, 16},
        {130, 195, 290, 0, 18}, // the host risen into view, smiling
        {130, 217, 318, 0, 31}, // its speech beside it
        {341, 26, 28, 0, 32},   // the tale's last lines
        {341, 26, 54, 0, 34},
        {390, 170, 175, 1, 8},  // the rocket on its way, at (162, 167)
        {427, 72, 31, 0, 36},   // the title card: the name, the board
        {427, 29, 97, 1, 0},
        {506, 70, 190, 1, 2},   // its five lines and the risen strip
        {506, 70, 203, 1, 3},
        {506, 70, 219, 1, 4},
        {506, 70, 250, 1, 5},
        {506, 70, 264, 1, 6},
        {506, 58, 336, 1, 7},
    };
    for (const Spot& s : spots) {
        run_to(s.step);
        const ScreenShot shot = draw();
        const uint8_t index = s.bank < 0   ? 14
                              : s.bank == 0 ? k_first_colours[s.image]
                                            : k_second_colours[s.image];
        EXPECT_EQ(field_at(shot, s.x, s.y), colour(index))
            << "step " << s.step << " at (" << s.x << ", " << s.y << ")";
    }
}

TEST_F(IntroPlaces, ABankWithAMissingImageGivesNoAnimation) {
    struct Broken {
        const char* file;
        int images;  // how many the broken bank keeps; 0: no file at all
    };
    const Broken cases[] = {{"4001.pic", 37}, {"4002.pic", 9}, {"4001.pic", 0}, {"4002.pic", 0}};
    for (const Broken& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " with " + std::to_string(c.images) + " images");
        const fs::path bank = tree.path / "ZVCOLOR/PPIC" / c.file;
        const std::vector<uint8_t>& all =
            std::string(c.file) == "4001.pic" ? k_first_colours : k_second_colours;
        fs::remove(bank);
        if (c.images > 0) {
            ASSERT_TRUE(bank_write(bank, 24, 24, std::vector<uint8_t>(all.begin(), all.begin() + c.images)));
        }
        EXPECT_EQ(intro_new(screen.renderer, tree.path.c_str()), nullptr);
        ASSERT_TRUE(bank_write(bank, 24, 24, all));
        Intro* whole = intro_new(screen.renderer, tree.path.c_str());
        EXPECT_NE(whole, nullptr);
        intro_free(whole);
    }
    EXPECT_EQ(intro_new(screen.renderer, nullptr), nullptr);
    EXPECT_EQ(intro_new(nullptr, tree.path.c_str()), nullptr) << "no field texture";
}

// ---- the built tree's art ------------------------------------------------------------

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
};
Box box_of(const Sprite* s) {
    return {s->x, s->y, s->x + (s->pic ? s->pic->width : 0), s->y + (s->pic ? s->pic->height : 0)};
}
bool inside_field(const Box& b) {
    return b.left >= 0 && b.top >= 0 && b.right <= 512 && b.bottom <= 342;
}
bool off_field(const Box& b) {
    return b.right <= 0 || b.bottom <= 0 || b.left >= 512 || b.top >= 342;
}

TEST_F(IntroRun, TheBuiltArtStaysInTheFieldButWhereTheStoryTakesItOut) {
    start(built_tree());
    const char* every = std::getenv("ZV_INTRO_FRAMES");
    const int save_every = every ? std::atoi(every) : 0;
    // The host rises from below and walks off to the left, the rocket comes
    // in from the left, the strip rises from below: each is wholly out of the
    // field before and after, and wholly in it while the story rests it.
    const Box host_start = box_of(cast.sprites[8]);
    const Box rocket_start = box_of(cast.sprites[11]);
    const Box strip_start = box_of(cast.sprites[19]);
    EXPECT_TRUE(off_field(host_start));
    EXPECT_TRUE(off_field(rocket_start));
    EXPECT_TRUE(off_field(strip_start));
    std::string wrong;
    for (int s = 0; s <= k_last_step; ++s) {
        if (s > 0) step();
        if (save_every > 0 && s % save_every == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "intro_%03d.ppm", s);
            draw().save(name);
        }
        for (int n = 1; n <= 20; ++n) {
            const Sprite* sprite = cast.alive(intro, n);
            if (!sprite || !sprite->visible || !sprite->pic) continue;
            const Box b = box_of(sprite);
            const bool moving_out = (n == 9 && (s < 121 || s >= 278)) ||
                                    (n == 12 && s < 380) || (n == 20 && s < 506);
            if (!inside_field(b) && !moving_out) {
                wrong += " sprite " + std::to_string(n) + " at step " + std::to_string(s);
            }
        }
        if (s == 297) {
            EXPECT_TRUE(off_field(box_of(cast.sprites[8]))) << "the host has walked off";
        }
    }
    EXPECT_EQ(wrong, "") << "partly out of the field";
}

// The speech is painted without a mask over the host: its plate must carry
// exactly what lies behind it, so that it hides nothing of the smiling host.
TEST_F(IntroRun, TheSpeechPlateHidesNothingOfTheHost) {
    start(built_tree());
    for (int at : {130, 214}) {
        run_to(at);
        Sprite* speech = cast.alive(intro, 8);
        const Sprite* host = cast.alive(intro, 9);
        ASSERT_NE(speech, nullptr);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(speech->visible);
        const ScreenShot with = draw();
        speech->visible = 0;
        const ScreenShot without = draw();
        speech->visible = 1;
        int bubble = 0;
        int host_hidden = 0;
        for (int y = speech->y; y < speech->y + speech->pic->height; ++y) {
            for (int x = speech->x; x < speech->x + speech->pic->width; ++x) {
                if (field_at(with, x, y) == field_at(without, x, y)) continue;
                ++bubble;
                const int hx = x - host->x;
                const int hy = y - host->y;
                const bool on_host = hx >= 0 && hy >= 0 && hx < host->mask->width &&
                                     hy < host->mask->height &&
                                     host->mask->pixels[(hy * host->mask->width + hx) * 4] == 0;
                if (on_host) ++host_hidden;
            }
        }
        EXPECT_GT(bubble, 0) << "no bubble at step " << at;
        EXPECT_EQ(host_hidden, 0) << "pixels of the host hidden at step " << at;
    }
}

ScreenRgb pixel_of(const Picture* pic, int x, int y) {
    const uint8_t* p = pic->pixels + (static_cast<size_t>(y) * pic->width + x) * 4;
    return {p[0], p[1], p[2]};
}

// The board lies over its five lines: it must be open where each goes, and
// show there, until the line comes, just the plate the line is drawn on.
TEST_F(IntroRun, TheTitleCardsLinesShowThroughTheBoardOnlyOnceTheyCome) {
    start(built_tree());
    run_to(506);
    const ScreenShot with = draw();
    std::vector<Sprite*> lines;
    for (int n = 15; n <= 19; ++n) {
        Sprite* line = cast.alive(intro, n);
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(line->visible);
        lines.push_back(line);
    }
    for (Sprite* line : lines) line->visible = 0;
    const ScreenShot without = draw();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Sprite* line = lines[i];
        const ScreenRgb plate = pixel_of(line->pic, 0, 0);
        int hidden = 0;
        int showing = 0;
        for (int y = 0; y < line->pic->height; ++y) {
            for (int x = 0; x < line->pic->width; ++x) {
                hidden += field_at(with, line->x + x, line->y + y) != pixel_of(line->pic, x, y);
                showing += field_at(without, line->x + x, line->y + y) != plate;
            }
        }
        EXPECT_EQ(hidden, 0) << "line " << i + 1 << ": pixels the board covers";
        EXPECT_EQ(showing, 0) << "line " << i + 1 << ": pixels that show before it comes";
    }
}

}  // namespace
