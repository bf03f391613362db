// Scenes: pacing, stepping, velocity, frame animation, collisions, removal of
// dead sprites and painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pic.h"
#include "scene.h"
#include "support/test_clock.h"

namespace {

using PicPtr = std::unique_ptr<Picture, decltype(&pic_free)>;
// Returns an owning pointer that calls pic_free when it goes out of scope. Sprites are given the
// raw pointer from get(), so a test must keep its PicPtr alive for as long as it steps or paints
// the scene. Without colour arguments the canvas is solid red.
PicPtr make_pic(int32_t w, int32_t h, int r = 255, int g = 0, int b = 0) {
    return PicPtr(pic_canvas(w, h, r, g, b), pic_free);
}

// Every callback writes a line here; the sprite's `tag` names it.
std::vector<std::string> events;
// Logs the callback's name and the sprite's tag as one string, for example "pre 1". Tests compare
// the whole vector, so a wrong order fails just as a missing call does.
void note(const char* what, const Sprite* s) {
    events.push_back(std::string(what) + " " + std::to_string(s->tag));
}
// Logs a collision from the side of the sprite being called: "hit 1-2 first" means sprite 1 was
// called about sprite 2 with a non-zero first flag. The partner's call reads "hit 2-1 second".
void note_pair(const char* what, const Sprite* self, const Sprite* other, int32_t first) {
    events.push_back(std::string(what) + " " + std::to_string(self->tag) + "-" +
                     std::to_string(other->tag) + (first ? " first" : " second"));
}

// Gives each test a fresh scene with divisor 1, since the test framework builds a new fixture
// object per test. Pictures local to a test body are destroyed before TearDown frees the scene, so
// the scene borrows them and does not own them.
class SceneTest : public ::testing::Test {
protected:
    // The log is a global that outlives the fixture, so without this a test would see lines left
    // by the one before it.
    void SetUp() override { events.clear(); }
    // Frees whatever scene the member points to at the end, which lets a test free the first scene
    // and put another in its place.
    void TearDown() override { scene_free(scene); }

    // Appends a sprite and tags it afterwards, because scene_add takes no tag. Later calls land
    // nearer the tail, so tags given in rising order also show the list order.
    Sprite* add(int tag, Picture* pic = nullptr, int32_t x = 0, int32_t y = 0) {
        Sprite* s = scene_add(scene, pic, nullptr, x, y, 0);
        s->tag = tag;
        return s;
    }
    // Follows the next links from the head, giving the order in which sprites are stepped.
    std::vector<int> order() const {
        std::vector<int> tags;
        for (Sprite* s = scene->head; s; s = s->next) tags.push_back(s->tag);
        return tags;
    }
    // Follows the prev links from the tail and inserts each tag at the front, so the result reads
    // head to tail. It equals order() only if both directions of the links agree.
    std::vector<int> order_backwards() const {
        std::vector<int> tags;
        for (Sprite* s = scene->tail; s; s = s->prev) tags.insert(tags.begin(), s->tag);
        return tags;
    }

    // Tests that free this scene assign a new one here, so that TearDown does not free the same
    // scene twice.
    Scene* scene = scene_new(1);
};

// ---- pacing ----------------------------------------------------------------------

// The millisecond count at which the 32-bit tick clock reads `tick`.
uint64_t ms_at_tick(int32_t tick) { return uint64_t{static_cast<uint32_t>(tick)} * 17; }

// One scene's life as a series of scene_due calls. The calls of a case build on each other,
// because the scene remembers the tick up to which steps were given out.
struct DueCase {
    const char* name;
    int32_t div;
    std::vector<std::pair<int32_t, int32_t>> calls;  // clock, steps expected
};

// Steps are the ticks since the mark divided by the divisor, at least one if the clock moved and
// at most three. With divisor 2, tick 3 after tick 0 gives 3 / 2 = 1 and moves the mark to 3, not
// 2; tick 4 is then one tick later and still gives one step, and tick 10 gives 6 / 2 = 3.
TEST(SceneDue, PacesByTheClockAndTheDivisor) {
    const DueCase cases[] = {
        {"first call gives one step, same tick none", 1, {{100, 1}, {100, 0}}},
        {"five ticks over divisor two", 2, {{0, 1}, {5, 2}}},
        {"one tick over divisor three is still one", 3, {{0, 1}, {1, 1}}},
        {"a long gap gives at most three", 1, {{0, 1}, {100, 3}}},
        {"the whole gap is used up", 2, {{0, 1}, {3, 1}, {4, 1}, {4, 0}, {10, 3}}},
        {"a clock going back gives none and keeps the mark", 1, {{50, 1}, {40, 0}, {52, 2}}},
        {"the clock may start negative", 1, {{-7, 1}, {-5, 2}}},
    };
    TestClock clock;
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene per case starts without a mark, so the first call of the case gives one step
        // whatever the clock reads.
        Scene* scene = scene_new(c.div);
        for (auto [now, expected] : c.calls) {
            // Each tick is 17 ms, so tick 100 is set as 1700 ms. A negative tick goes through its
            // unsigned 32-bit form, so the clock reads it back as the same negative number.
            TestClock::ms = ms_at_tick(now);
            EXPECT_EQ(scene_due(scene), expected) << "at " << now;
        }
        scene_free(scene);
    }
}

// A divisor below one would divide by zero or pace backwards, so scene_new is expected to store 1
// instead. A null scene yields no steps.
TEST(SceneDue, NewSceneAndDivisorsBelowOne) {
    for (int32_t div : {0, -4}) {
        Scene* scene = scene_new(div);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->tick_div, 1);
        EXPECT_EQ(scene->started, 0);
        EXPECT_EQ(scene->head, nullptr);
        scene_free(scene);
    }
    EXPECT_EQ(scene_due(nullptr), 0);
}

// Runs without setting a test time. The first call gives one step regardless of the time and the
// divisor of 3, so the result does not depend on when the test runs.
TEST(SceneDue, RealClockStartsWithOneStep) {
    Scene* scene = scene_new(3);
    EXPECT_EQ(scene_due(scene), 1);
    EXPECT_EQ(scene->started, 1);
    scene_free(scene);
}

// ---- sprites and the list --------------------------------------------------------

TEST_F(SceneTest, AddSetsDefaultsAndTheBoxFromThePicture) {
    // The picture is 12 wide and 7 high, two different numbers, so a box built with width and
    // height swapped would show.
    PicPtr pic = make_pic(12, 7);
    PicPtr mask = make_pic(12, 7);
    Sprite* s = scene_add(scene, pic.get(), mask.get(), 30, 40, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->visible, 1);
    EXPECT_EQ(s->fresh, 1);
    EXPECT_EQ(s->step_every, 1);
    EXPECT_EQ(s->frame_step, 1);
    EXPECT_EQ(s->paint_mode, 2);
    EXPECT_EQ(s->pic, pic.get());
    EXPECT_EQ(s->mask, mask.get());
    // The box runs from the sprite's place to place plus picture size: 30 + 12 = 42 on the right
    // and 40 + 7 = 47 at the bottom.
    EXPECT_EQ(s->box_left, 30);
    EXPECT_EQ(s->box_top, 40);
    EXPECT_EQ(s->box_right, 42);
    EXPECT_EQ(s->box_bottom, 47);
    EXPECT_EQ(s->script, nullptr);
    EXPECT_EQ(s->motion, nullptr);

    // Without a picture the box shrinks to the sprite's own point, so right equals left and bottom
    // equals top.
    Sprite* empty = scene_add(scene, nullptr, nullptr, 5, 6, 0);
    EXPECT_EQ(empty->box_right, 5);
    EXPECT_EQ(empty->box_bottom, 6);
    EXPECT_EQ(scene_add(nullptr, pic.get(), nullptr, 0, 0, 0), nullptr);
}

// The third argument is the sprite to go in front of, and null means the end of the list. Starting
// from 1, 2 the calls give 0 1 2, then 0 1 9 2, then 0 1 9 2 3, which covers a new head, a middle
// place and a new tail.
TEST_F(SceneTest, InsertLinksBeforeTheGivenSprite) {
    Sprite* one = add(1);
    Sprite* two = add(2);
    scene_insert(scene, one, nullptr, nullptr, 0, 0, 0)->tag = 0;
    scene_insert(scene, two, nullptr, nullptr, 0, 0, 0)->tag = 9;
    scene_insert(scene, nullptr, nullptr, nullptr, 0, 0, 0)->tag = 3;
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 9, 2, 3}));
    // Checks the prev links as well, which an insertion could leave wrong without the forward walk
    // noticing.
    EXPECT_EQ(order_backwards(), order());
    EXPECT_EQ(scene->head->tag, 0);
    EXPECT_EQ(scene->tail->tag, 3);
}

// Changing frame, x or y by hand leaves the picture and box as they were until sprite_sync is
// called. Here it takes entry 1 of both arrays and rebuilds the box from x = 7 and the 10 x 20
// picture, giving a right edge of 17 and a bottom of 25.
TEST_F(SceneTest, SyncTakesTheFrameAndRecomputesTheBox) {
    PicPtr small = make_pic(4, 4);
    PicPtr big = make_pic(10, 20);
    PicPtr mask = make_pic(10, 20);
    Picture* frames[] = {small.get(), big.get()};
    Picture* masks[] = {nullptr, mask.get()};
    Sprite* s = add(1, small.get(), 3, 5);
    s->frames = frames;
    s->masks = masks;
    s->frame = 1;
    s->x = 7;
    EXPECT_EQ(sprite_sync(s), big.get());
    EXPECT_EQ(s->mask, mask.get());
    EXPECT_EQ(s->box_left, 7);
    EXPECT_EQ(s->box_right, 17);
    EXPECT_EQ(s->box_bottom, 25);

    s->frame = -1;  // keeps the current pictures
    s->y = 0;
    // With a negative frame the big picture stays, but the box is still rebuilt: y is now 0, so
    // the bottom is 0 + 20.
    EXPECT_EQ(sprite_sync(s), big.get());
    EXPECT_EQ(s->box_bottom, 20);
    EXPECT_EQ(sprite_sync(nullptr), nullptr);
}

// ---- stepping --------------------------------------------------------------------

void note_pre(Sprite* s) { note("pre", s); }
void note_post(Sprite* s) { note("post", s); }
// Writes the flag into the event name, so the log shows which calls were the first step of their
// run.
void note_motion(Sprite* s, int32_t first_step) { note(first_step ? "motion1" : "motion0", s); }
void note_tick(Sprite* s) { note("tick", s); }

// The two counters run independently. With step_every 3 the callback fires in steps 3, 6 and 9,
// while anim_every 2 moves the frame in steps 2, 4, 6 and 8. Frame mode 2 lets the number grow
// without wrapping, so each change stays visible.
TEST_F(SceneTest, BehaviourRunsEveryStepEveryStepsAndAnimationKeepsItsOwnPace) {
    Sprite* s = add(1);
    s->step_every = 3;
    s->anim_every = 2;
    s->frame_count = 100;
    s->frame_mode = 2;
    s->pre_move = note_pre;
    std::vector<int> behaviour_steps;
    std::vector<int> frames;
    for (int step = 1; step <= 9; ++step) {
        // Clearing before each single step makes a non-empty log mean that the behaviour ran in
        // this very step.
        events.clear();
        scene_run(scene, 1);
        if (!events.empty()) behaviour_steps.push_back(step);
        frames.push_back(s->frame);
    }
    EXPECT_EQ(behaviour_steps, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4}));
}

// A pace of 0 or -1 switches the behaviour off altogether instead of being raised to 1, unlike the
// scene's own divisor.
TEST_F(SceneTest, StepEveryBelowOneNeverBehaves) {
    for (int32_t every : {0, -1}) {
        Sprite* s = add(every);
        s->step_every = every;
        s->pre_move = note_pre;
    }
    scene_run(scene, 20);
    EXPECT_TRUE(events.empty());
}

// Within a step the order is pre_move, motion, post_move; on_tick comes once per scene_run, after
// its steps. The run of two steps therefore logs one tick, and the flag is 1 again in the first
// step of the second run, so it belongs to the run and not to the sprite's life.
TEST_F(SceneTest, BehaviourOrderAndTheFirstStepFlag) {
    Sprite* s = add(1);
    s->pre_move = note_pre;
    s->motion = note_motion;
    s->post_move = note_post;
    s->on_tick = note_tick;
    s->vx = 5;  // ignored while there is a motion routine
    scene_run(scene, 2);
    scene_run(scene, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"pre 1", "motion1 1", "post 1", "pre 1",
                                                "motion0 1", "post 1", "tick 1", "pre 1",
                                                "motion1 1", "post 1", "tick 1"}));
    // Three steps at vx 5 would have left x at 15, so a motion routine replaces velocity instead
    // of adding to it.
    EXPECT_EQ(s->x, 0);
}

// A new sprite is fresh and stands still for its first step, so it is shown once where it was
// placed. Four steps thus move it three times: x is 10 + 3 * 4 = 22 and y is 20 - 3 = 17, and the
// box follows.
TEST_F(SceneTest, VelocityWaitsForTheFirstStepToPass) {
    PicPtr pic = make_pic(8, 8);
    Sprite* s = add(1, pic.get(), 10, 20);
    s->vx = 4;
    s->vy = -1;
    std::vector<int> xs;
    for (int step = 0; step < 4; ++step) {
        scene_run(scene, 1);
        xs.push_back(s->x);
    }
    EXPECT_EQ(xs, (std::vector<int>{10, 14, 18, 22}));
    EXPECT_EQ(s->y, 17);
    EXPECT_EQ(s->box_left, 22);
    EXPECT_EQ(s->box_right, 30);
    EXPECT_EQ(s->box_top, 17);
    EXPECT_EQ(s->box_bottom, 25);
    EXPECT_EQ(s->fresh, 0);
}

// A sprite added by a callback in the middle of a step takes part in that step.
void spawn_once(Sprite* s) {
    // The tag doubles as a guard: the parent changes its own tag from 1 to 10 at the end, so it
    // returns here in the next step and spawns one child in total.
    if (s->tag != 1) return;
    // Callbacks receive the sprite alone, so the test passes the scene through the owner field,
    // which must be set before the run.
    Scene* scene = static_cast<Scene*>(s->owner);
    Sprite* child = scene_add(scene, nullptr, nullptr, 0, 0, 0);
    child->tag = 2;
    child->pre_move = note_pre;
    child->vx = 3;
    s->tag = 10;
}

// The child is appended behind its parent while the list is being walked, so the same walk still
// reaches it. That gives "pre 2" in both steps.
TEST_F(SceneTest, SpritesAddedDuringAStepRunInThatStep) {
    Sprite* parent = add(1);
    parent->owner = scene;
    parent->pre_move = spawn_once;
    scene_run(scene, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"pre 2", "pre 2"}));
    ASSERT_EQ(order(), (std::vector<int>{10, 2}));
    EXPECT_EQ(scene->tail->x, 3);  // fresh in its first step, moved in the second
}

// One animation setting with the frames it should show. The length of shown also decides how many
// steps the case runs.
struct FrameCase {
    const char* name;
    int32_t mode;
    int32_t count;
    int32_t step;
    std::vector<int> shown;  // the frame before the run, then after each step
};

// Bouncing shows each end twice: after 2 it shows 2 again and then goes down. Wrapping is taken
// modulo the count, so a step of 2 over 3 frames goes 0, 2, 4 - 3 = 1, 3 - 3 = 0. An unlisted mode
// such as 5 runs past the count to frame 4, which is why the frame array has five entries.
TEST_F(SceneTest, FrameAnimationBouncesWrapsOrRunsOn) {
    const FrameCase cases[] = {
        {"bounce", 0, 3, 1, {0, 1, 2, 2, 1, 0, 0, 1}},
        {"bounce over one frame", 0, 1, 1, {0, 0, 0, 0}},
        {"wrap", 1, 3, 1, {0, 1, 2, 0, 1}},
        {"wrap backwards", 1, 3, -1, {0, 2, 1, 0, 2}},
        {"wrap by two", 1, 3, 2, {0, 2, 1, 0}},
        {"no range check", 5, 3, 1, {0, 1, 2, 3, 4}},
    };
    std::vector<PicPtr> pics;
    Picture* frames[5];
    for (int i = 0; i < 5; ++i) {
        // The sizes differ for each frame, 1 x 1, 2 x 3, 3 x 5 and so on, so the box checks below
        // also catch a box left over from the previous frame.
        pics.push_back(make_pic(i + 1, 2 * i + 1));
        frames[i] = pics.back().get();
    }
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* s = add(1, frames[0], 4, 6);
        s->frames = frames;
        s->frame_count = c.count;
        s->frame_mode = c.mode;
        s->frame_step = c.step;
        s->anim_every = 1;
        std::vector<int> shown{s->frame};
        for (size_t i = 1; i < c.shown.size(); ++i) {
            scene_run(scene, 1);
            shown.push_back(s->frame);
            EXPECT_EQ(s->pic, frames[s->frame]);
            EXPECT_EQ(s->box_right, 4 + s->pic->width);
            EXPECT_EQ(s->box_bottom, 6 + s->pic->height);
        }
        EXPECT_EQ(shown, c.shown);
        // Marks the sprite dead and runs no steps, which removes it without animating anything, so
        // that the next case starts with an empty list.
        s->dead = 1;
        scene_run(scene, 0);
    }
}

// Frame -3 advances to -1 in two steps and is still negative, so the frame array is not consulted
// and the 5 x 5 picture stays. Velocity skips the first step and adds 2 in the second, so the box
// ends at 2 to 7.
TEST_F(SceneTest, NegativeFrameKeepsThePictureButMovesTheBox) {
    PicPtr pic = make_pic(5, 5);
    PicPtr other = make_pic(9, 9);
    Picture* frames[] = {other.get()};
    Sprite* s = add(1, pic.get());
    s->frames = frames;
    s->frame = -3;
    s->frame_mode = 2;
    s->anim_every = 1;
    s->vx = 2;
    scene_run(scene, 2);
    EXPECT_EQ(s->frame, -1);
    EXPECT_EQ(s->pic, pic.get());
    EXPECT_EQ(s->box_left, 2);
    EXPECT_EQ(s->box_right, 7);
}

// ---- collisions ------------------------------------------------------------------

void note_hit(Sprite* self, Sprite* other, int32_t first) { note_pair("hit", self, other, first); }
// Hit tests log before they answer, so a test that was not asked can be told from one that
// refused.
int32_t test_yes(Sprite* self, Sprite* other, int32_t first) {
    note_pair("test", self, other, first);
    return 1;
}
int32_t test_no(Sprite* self, Sprite* other, int32_t first) {
    note_pair("test", self, other, first);
    return 0;
}

// Describes two sprites through what decides a meeting: different groups, a common class bit,
// touching boxes and visibility.
struct PairCase {
    const char* name;
    int32_t group_a, group_b;
    uint32_t class_a, class_b;
    int32_t bx, by;  // B's place; A is a 10 x 10 box at (0, 0)
    int32_t visible_b;
    bool hit;
};

// Boxes that share an edge count as touching: B at x = 10 meets A's right edge at 10, and at x =
// 11 it does not. Classes are compared bit by bit, so 0xf0f0 and 0x0011 share 0x0010 and meet,
// while 0x6 and 0x9 share nothing.
TEST_F(SceneTest, PairsMeetByGroupClassBitsBoxesAndVisibility) {
    const PairCase cases[] = {
        {"overlapping", 1, 2, 1, 1, 5, 5, 1, true},
        {"same group", 3, 3, 1, 1, 5, 5, 1, false},
        {"no shared class bit", 1, 2, 0x6, 0x9, 5, 5, 1, false},
        {"one shared bit among many", 1, 2, 0xf0f0, 0x0011, 5, 5, 1, true},
        {"no class bits at all", 1, 2, 0, 0, 5, 5, 1, false},
        {"touching at the right edge", 1, 2, 1, 1, 10, 0, 1, true},
        {"touching at the bottom edge", 1, 2, 1, 1, 0, 10, 1, true},
        {"touching at the left edge", 1, 2, 1, 1, -10, 3, 1, true},
        {"touching corners", 1, 2, 1, 1, 10, 10, 1, true},
        {"one pixel apart", 1, 2, 1, 1, 11, 0, 1, false},
        {"one pixel above", 1, 2, 1, 1, 0, -11, 1, false},
        {"hidden", 1, 2, 1, 1, 5, 5, 0, false},
    };
    PicPtr pic = make_pic(10, 10);
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        Sprite* a = add(1, pic.get(), 0, 0);
        Sprite* b = add(2, pic.get(), c.bx, c.by);
        a->group = c.group_a;
        b->group = c.group_b;
        a->hit_class = c.class_a;
        b->hit_class = c.class_b;
        b->visible = c.visible_b;
        a->on_hit = b->on_hit = note_hit;
        scene_run(scene, 1);
        if (c.hit)
            EXPECT_EQ(events, (std::vector<std::string>{"hit 1-2 first", "hit 2-1 second"}));
        else
            EXPECT_TRUE(events.empty());
        // Both sprites are taken out between cases; otherwise the pairs of an earlier case would
        // go on hitting in the next one.
        a->dead = b->dead = 1;
        scene_run(scene, 0);
    }
}

// All three boxes overlap and the groups differ, so 2 and 3 would qualify as a pair, yet the pass
// pairs sprite 1 with the others and then ends. Each step makes its own pass, so two steps log the
// same four lines twice.
TEST_F(SceneTest, FirstSpriteHitsBothButTheOthersDoNotMeetInThatPass) {
    PicPtr pic = make_pic(10, 10);
    for (int tag = 1; tag <= 3; ++tag) {
        Sprite* s = add(tag, pic.get(), tag, tag);
        s->group = tag;
        s->hit_class = 1;
        s->on_hit = note_hit;
    }
    scene_run(scene, 2);
    const std::vector<std::string> pass = {"hit 1-2 first", "hit 2-1 second", "hit 1-3 first",
                                           "hit 3-1 second"};
    std::vector<std::string> two_passes = pass;
    two_passes.insert(two_passes.end(), pass.begin(), pass.end());
    EXPECT_EQ(events, two_passes);
}

struct TestCase {
    const char* name;
    SpriteHitTestFn test_a, test_b;
    std::vector<std::string> expected;
};

// The first sprite's test acts as the gate: only if it exists and says yes is the second sprite's
// test asked. Both must agree before either on_hit runs, and a missing test on the second sprite
// counts as agreement.
TEST_F(SceneTest, HitTestsAskTheFirstSpriteThenTheSecond) {
    const TestCase cases[] = {
        {"a says no", test_no, test_yes, {"test 1-2 first"}},
        {"a yes, b no", test_yes, test_no, {"test 1-2 first", "test 2-1 second"}},
        {"both yes",
         test_yes,
         test_yes,
         {"test 1-2 first", "test 2-1 second", "hit 1-2 first", "hit 2-1 second"}},
        {"a alone yes", test_yes, nullptr, {"test 1-2 first", "hit 1-2 first", "hit 2-1 second"}},
        {"b's no is never asked without a test on a",
         nullptr,
         test_no,
         {"hit 1-2 first", "hit 2-1 second"}},
    };
    PicPtr pic = make_pic(10, 10);
    for (const TestCase& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        Sprite* a = add(1, pic.get());
        Sprite* b = add(2, pic.get());
        // Sprite 1 keeps the default group, so one changed group is enough to let the two meet.
        b->group = 1;
        a->hit_class = b->hit_class = 4;
        a->hit_test = c.test_a;
        b->hit_test = c.test_b;
        a->on_hit = b->on_hit = note_hit;
        scene_run(scene, 1);
        EXPECT_EQ(events, c.expected);
        a->dead = b->dead = 1;
        scene_run(scene, 0);
    }
}

// A's handler kills C and hides itself when it meets B.
void hit_and_change(Sprite* self, Sprite* other, int32_t first) {
    note_pair("hit", self, other, first);
    // The partner's call logs its line too, but only the sprite tagged 1 changes anything.
    if (self->tag != 1) return;
    // Relies on the list order 1, 2, 3, 4: the sprite after number 2 is number 3.
    if (other->tag == 2) other->next->dead = 1;
    if (other->tag == 3) self->visible = 0;
}

TEST_F(SceneTest, HandlersChangeTheRemainingPairsOfThePass) {
    PicPtr pic = make_pic(10, 10);
    for (int tag = 1; tag <= 4; ++tag) {
        Sprite* s = add(tag, pic.get());
        s->group = tag;
        s->hit_class = 1;
        s->on_hit = hit_and_change;
        s->pre_move = note_pre;
    }
    scene_run(scene, 2);
    // C, killed during the first pass, still meets A in it; A then hides and
    // meets nothing more. In the second step C is skipped and, with A hidden,
    // B leads and hits D.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "pre 1", "pre 2", "pre 3", "pre 4",
                          "hit 1-2 first", "hit 2-1 second", "hit 1-3 first", "hit 3-1 second",
                          "pre 1", "pre 2", "pre 4",
                          "hit 2-4 first", "hit 4-2 second"}));
    // Hiding does not remove a sprite. Number 1 stays in the list although it is invisible, and
    // only the dead number 3 is gone.
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 4}));
}

// ---- the end of a run ------------------------------------------------------------

TEST_F(SceneTest, DeadSpritesAreSkippedThenRemovedAfterTheirTick) {
    Sprite* s = add(1);
    // The owner field serves as a "called before" flag. The first call finds it null and sets it,
    // the second finds it set and marks the sprite dead, and the third step skips the sprite. That
    // explains two "pre 1" lines in three steps, followed by one last tick before removal.
    s->pre_move = [](Sprite* self) {
        note("pre", self);
        if (self->owner) self->dead = 1;
        self->owner = self;
    };
    s->on_tick = note_tick;
    add(2)->on_tick = note_tick;
    scene_run(scene, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"pre 1", "pre 1", "tick 1", "tick 2"}));
    EXPECT_EQ(order(), (std::vector<int>{2}));
    EXPECT_EQ(order_backwards(), (std::vector<int>{2}));
}

// Names the sprites to mark dead and those that should remain. The cases take out the head, the
// middle, the tail, both ends, everything and nothing.
struct RemoveCase {
    std::vector<int> dead;  // tags marked dead, of sprites 1, 2, 3
    std::vector<int> left;
};

// With zero steps no behaviour runs, but on_tick still fires for dead sprites as well, and only
// then are they unlinked. Both link directions are checked because removal has to mend the two of
// them.
TEST_F(SceneTest, RunOfNoStepsOnlyTicksAndRemoves) {
    const RemoveCase cases[] = {
        {{1}, {2, 3}},       {{2}, {1, 3}},    {{3}, {1, 2}},
        {{1, 3}, {2}},       {{1, 2, 3}, {}},  {{}, {1, 2, 3}},
    };
    for (const RemoveCase& c : cases) {
        events.clear();
        for (int tag = 1; tag <= 3; ++tag) {
            Sprite* s = add(tag);
            s->pre_move = note_pre;
            s->on_tick = note_tick;
            for (int d : c.dead) s->dead |= d == tag;
        }
        scene_run(scene, 0);
        EXPECT_EQ(events, (std::vector<std::string>{"tick 1", "tick 2", "tick 3"}));
        EXPECT_EQ(order(), c.left);
        EXPECT_EQ(order_backwards(), c.left);
        for (Sprite* s = scene->head; s; s = s->next) s->dead = 1;
        // A negative step count behaves like zero: the survivors, now dead, are removed. Head and
        // tail must both become null, or the next round would add to a stale list.
        scene_run(scene, -2);
        EXPECT_EQ(scene->head, nullptr);
        EXPECT_EQ(scene->tail, nullptr);
    }
}

// Removal comes after the ticks, so a sprite that marks itself dead in on_tick is gone when that
// same run returns.
TEST_F(SceneTest, TickMayMarkItsOwnSpriteDead) {
    Sprite* s = add(1);
    s->on_tick = [](Sprite* self) { self->dead = 1; };
    add(2);
    scene_run(scene, 1);
    EXPECT_EQ(order(), (std::vector<int>{2}));
}

// Each call must return quietly for a null scene; the canvas passed to scene_paint is null as
// well.
TEST(SceneNull, OperationsIgnoreAnEmptyScene) {
    scene_run(nullptr, 3);
    scene_paint(nullptr, nullptr, 512, 326);
    scene_free(nullptr);
    EXPECT_EQ(scene_insert(nullptr, nullptr, nullptr, nullptr, 0, 0, 0), nullptr);
}

// ---- painting --------------------------------------------------------------------

uint32_t pixel(const Picture* pic, int32_t x, int32_t y) {
    // Pixels are four bytes each in rows without padding, so (1, 1) on an 8-wide canvas starts at
    // byte (8 + 1) * 4 = 36. The first three bytes become 0xRRGGBB and the fourth is left out.
    const uint8_t* p = pic->pixels + (static_cast<size_t>(y) * pic->width + x) * 4;
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

// Rows of column x that are not black.
std::vector<int> painted_rows(const Picture* canvas, int32_t x) {
    std::vector<int> rows;
    for (int32_t y = 0; y < canvas->height; ++y)
        if (pixel(canvas, x, y) != 0) rows.push_back(y);
    return rows;
}

// The canvas has 342 rows, so rows below 326 exist and stay black because of the clip, not for
// lack of space. A 10-row picture at y = 320 therefore shows rows 320 to 325.
TEST_F(SceneTest, PaintStopsAtTheBottomClipOnly) {
    struct Case {
        int32_t y;
        int first, last;  // painted rows, or -1 for none
    };
    const Case cases[] = {{330, -1, -1}, {326, -1, -1}, {320, 320, 325}, {300, 300, 309}};
    PicPtr pic = make_pic(4, 10, 255, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        PicPtr canvas = make_pic(20, 342, 0, 0, 0);
        add(1, pic.get(), 2, c.y);
        scene_paint(scene, canvas.get(), 512, 326);
        std::vector<int> expected;
        // With first at -1 the loop does not run, and the expected list stays empty.
        for (int row = c.first; c.first >= 0 && row <= c.last; ++row) expected.push_back(row);
        EXPECT_EQ(painted_rows(canvas.get(), 3), expected);
        scene->head->dead = 1;
        scene_run(scene, 0);
    }
}

// The picture covers columns 10 to 15 and the clip width is 12, yet column 15 is painted: a plain
// copy heeds the bottom clip alone.
TEST_F(SceneTest, PaintIgnoresTheRightClipWithoutAMask) {
    PicPtr pic = make_pic(6, 3, 0, 255, 0);
    PicPtr canvas = make_pic(20, 20, 0, 0, 0);
    add(1, pic.get(), 10, 0);
    scene_paint(scene, canvas.get(), 12, 16);
    EXPECT_EQ(pixel(canvas.get(), 15, 1), 0x00ff00u);
}

// Painting starts at the tail, so the head is drawn last. Red covers columns 0 to 3 and blue 2 to
// 5; they overlap at column 2, where red wins, and blue shows at column 4.
TEST_F(SceneTest, PaintGoesBackToFrontSkippingHiddenSprites) {
    PicPtr red = make_pic(4, 4, 255, 0, 0);
    PicPtr blue = make_pic(4, 4, 0, 0, 255);
    PicPtr green = make_pic(4, 4, 0, 255, 0);
    PicPtr canvas = make_pic(8, 8, 0, 0, 0);
    add(1, red.get(), 0, 0);
    add(2, blue.get(), 2, 0);
    add(3, green.get(), 1, 0)->visible = 0;
    scene_insert(scene, nullptr, nullptr, nullptr, 0, 0, 0);  // no picture: nothing
    scene_paint(scene, canvas.get(), 8, 8);
    EXPECT_EQ(pixel(canvas.get(), 1, 0), 0xff0000u);
    EXPECT_EQ(pixel(canvas.get(), 2, 0), 0xff0000u);  // the head is on top
    EXPECT_EQ(pixel(canvas.get(), 4, 0), 0x0000ffu);
}

// A paint mode of -1 with a mask should match a direct pic_blit_mask call with the same clip, byte
// for byte. Unlike the plain copy, this way of painting also stops at the right clip.
TEST_F(SceneTest, MaskedPaintClipsOnBothSides) {
    PicPtr pic = make_pic(32, 32, 200, 40, 10);
    PicPtr mask = make_pic(32, 32, 0, 0, 0);
    pic_fill(mask.get(), 8, 8, 16, 16, 255, 255, 255);
    PicPtr canvas = make_pic(64, 64, 30, 60, 90);
    PicPtr expected = make_pic(64, 64, 30, 60, 90);
    add(1, pic.get(), 40, 30)->mask = mask.get();
    scene->head->paint_mode = -1;
    scene_paint(scene, canvas.get(), 50, 40);
    pic_blit_mask(expected.get(), 40, 30, pic.get(), mask.get(), 0, 0, 50, 40);
    EXPECT_EQ(0, std::memcmp(canvas->pixels, expected->pixels, 64 * 64 * 4));
    EXPECT_EQ(pixel(canvas.get(), 55, 35), 0x1e3c5au);  // right of the clip: untouched

    // Without a mask a negative mode is a plain copy.
    scene->head->mask = nullptr;
    scene_paint(scene, canvas.get(), 50, 40);
    EXPECT_EQ(pixel(canvas.get(), 55, 35), 0xc8280au);
}

void paint_cross(Sprite* s, Picture* canvas, int32_t clip_w, int32_t clip_h) {
    events.push_back("paint " + std::to_string(s->tag) + " " + std::to_string(clip_w) + "x" +
                     std::to_string(clip_h));
    pic_fill(canvas, 0, 0, 1, 1, 9, 9, 9);
}

// The callback gets the clip size and takes over the painting completely: pixel (1, 1) would be
// red if the default copy had run too. The lines come tail first, as in ordinary painting.
TEST_F(SceneTest, PaintCallbackReplacesTheDefault) {
    PicPtr pic = make_pic(4, 4, 255, 0, 0);
    PicPtr canvas = make_pic(8, 8, 0, 0, 0);
    add(1, pic.get())->on_paint = paint_cross;
    add(2)->on_paint = paint_cross;  // called even without a picture
    scene_paint(scene, canvas.get(), 512, 326);
    EXPECT_EQ(events, (std::vector<std::string>{"paint 2 512x326", "paint 1 512x326"}));
    EXPECT_EQ(pixel(canvas.get(), 0, 0), 0x090909u);
    EXPECT_EQ(pixel(canvas.get(), 1, 1), 0u);
}


// What each change to a scene does to its look: what painting reads changes
// it, the rest does not.
TEST_F(SceneTest, LookChangesExactlyWithWhatPaintingReads) {
    // scene_look condenses what painting depends on into one number, so a caller can compare two
    // looks instead of two pictures. Zero is kept for "cannot tell", which is why an ordinary
    // scene must not produce it.
    PicPtr pic = make_pic(4, 4), other = make_pic(4, 4), mask = make_pic(4, 4);
    struct Case {
        const char* what;
        void (*change)(Sprite* s, Picture* other);
        bool changes;
    };
    const Case cases[] = {
        {"moved right", [](Sprite* s, Picture*) { s->x += 1; }, true},
        {"moved down", [](Sprite* s, Picture*) { s->y += 1; }, true},
        {"x and y swapped", [](Sprite* s, Picture*) { std::swap(s->x, s->y); }, true},
        {"another frame", [](Sprite* s, Picture* o) { s->pic = o; }, true},
        {"another mask", [](Sprite* s, Picture* o) { s->mask = o; }, true},
        {"another mode", [](Sprite* s, Picture*) { s->paint_mode = 3; }, true},
        {"hidden", [](Sprite* s, Picture*) { s->visible = 0; }, true},
        {"velocity and counters", [](Sprite* s, Picture*) { s->vx = 5, s->anim_count = 2, s->hit_done = 1; }, false},
        {"hit box", [](Sprite* s, Picture*) { s->box_right = 40; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an identical new scene, so a difference can come from its one
        // change alone.
        scene_free(scene);
        scene = scene_new(1);
        add(1, pic.get(), 3, 7)->mask = mask.get();
        Sprite* s = add(2, pic.get(), 10, 20);
        const uint64_t before = scene_look(scene);
        EXPECT_NE(before, 0u);
        c.change(s, other.get());
        EXPECT_EQ(scene_look(scene) != before, c.changes);
    }

    // Two sprites trading places paint differently.
    scene_free(scene);
    scene = scene_new(1);
    add(1, pic.get(), 0, 0);
    add(2, other.get(), 0, 0);
    const uint64_t in_order = scene_look(scene);
    // Swaps the pictures of two sprites at the same place. The set of values is unchanged and just
    // their order differs, so the look must depend on the position in the list.
    scene->head->pic = other.get();
    scene->tail->pic = pic.get();
    EXPECT_NE(scene_look(scene), in_order);

    // A hidden sprite may change freely; a sprite that paints itself cannot be summed up.
    Sprite* hidden = add(3, pic.get(), 0, 0);
    hidden->visible = 0;
    const uint64_t look = scene_look(scene);
    hidden->x = 99;
    EXPECT_EQ(scene_look(scene), look);
    // What a paint callback draws is unknown to the scene, so a single such sprite turns the whole
    // look into 0.
    add(4)->on_paint = paint_cross;
    EXPECT_EQ(scene_look(scene), 0u);
    EXPECT_EQ(scene_look(nullptr), 0u);
}

}  // namespace

// ---- painting by changes --------------------------------------------------------

namespace {

// A canvas repainted only where scene_changes says, the way the play state
// does it, beside one painted whole every time.
struct Painted {
    static constexpr int32_t w = 96, h = 64, clip_w = 90, clip_h = 58;
    PicPtr by_changes = make_pic(w, h, 10, 20, 30);
    PicPtr whole = make_pic(w, h, 10, 20, 30);
    // Asks the scene for its changed rectangles first, then clears and repaints inside each one.
    // The second canvas is cleared and painted in full from the same state, so any area the scene
    // fails to report shows up as a difference.
    void repaint(Scene* scene) {
        std::vector<DamageRect> changed;
        scene_changes(scene, w, h, clip_w, clip_h,
                      [](void* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                          static_cast<std::vector<DamageRect>*>(ctx)->push_back({x0, y0, x1, y1});
                      },
                      &changed);
        for (const DamageRect& r : changed) {
            // The fill and the paint below cover the whole canvas by their arguments; this limit
            // is what confines them to the rectangle.
            pic_limit(by_changes.get(), r.x0, r.y0, r.w(), r.h());
            pic_fill(by_changes.get(), 0, 0, w, h, 10, 20, 30);
            scene_paint(scene, by_changes.get(), clip_w, clip_h);
            pic_unlimit(by_changes.get());
        }
        pic_fill(whole.get(), 0, 0, w, h, 10, 20, 30);
        scene_paint(scene, whole.get(), clip_w, clip_h);
    }
    bool same() const {
        return std::memcmp(by_changes->pixels, whole->pixels, size_t{w} * h * 4) == 0;
    }
};

// Paints a diagonal from the sprite to (40, 40), as a cord would.
void paint_line(Sprite* s, Picture* canvas, int32_t clip_w, int32_t clip_h) {
    // Seventeen points from the sprite (i = 0) to (40, 40) (i = 16). From x = 8 they lie 2 columns
    // apart, since 32 / 16 = 2.
    for (int32_t i = 0; i <= 16; ++i) {
        const int32_t x = s->x + (40 - s->x) * i / 16, y = s->y + (40 - s->y) * i / 16;
        if (x < clip_w && y < clip_h) pic_fill(canvas, x, y, 1, 1, 0, 0, 0);
    }
}
// Reports the smallest half-open rectangle that holds the line, whichever side of 40 the sprite is
// on. For x = 8 it spans 8 to 41, and for x = 50 it spans 40 to 51; the + 1 takes in the last
// painted column.
void line_area(const Sprite* s, int32_t, int32_t, int32_t out[4]) {
    out[0] = std::min(s->x, 40);
    out[1] = std::min(s->y, 40);
    out[2] = std::max(s->x, 40) + 1;
    out[3] = std::max(s->y, 40) + 1;
}

}  // namespace

TEST_F(SceneTest, RepaintingWhatChangedGivesTheWholePicture) {
    // Sprites of every kind (copied, inked, masked, painting themselves with
    // and without an area) moved, hidden, re-framed, re-moded, added above
    // others and freed at random: after each round the canvas repainted only
    // where the scene said it changed equals one painted whole.
    PicPtr pics[3] = {make_pic(12, 9, 200, 40, 40), make_pic(30, 14, 40, 200, 40),
                      make_pic(7, 20, 0, 0, 0)};
    PicPtr mask = make_pic(12, 9, 255, 255, 255);
    pic_fill(mask.get(), 3, 2, 6, 5, 0, 0, 0);
    pic_index_mask(mask.get());
    Painted canvas;
    // A fixed seed repeats the same number sequence, so a failing round number can be looked at
    // again.
    std::mt19937 rng(7);
    auto below = [&rng](int n) { return static_cast<int32_t>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int what = below(9);
        Sprite* pick = scene->head;
        // Walks up to five sprites along the list. If the list is shorter, pick becomes null and
        // the round adds a sprite instead of changing one.
        for (int skip = below(6); pick && skip > 0; --skip) pick = pick->next;
        if (what == 0 || !pick) {
            // The ranges reach from -10 to beyond the canvas, so sprites are also cut at its edges
            // or lie wholly outside.
            Sprite* s = below(2) ? scene_add(scene, pics[below(3)].get(), nullptr, below(110) - 10,
                                             below(80) - 10, below(3) - 1)
                                 : scene_insert(scene, scene->head, pics[0].get(), mask.get(),
                                                below(100) - 5, below(70) - 5, -1);
            if (below(8) == 0) {
                s->on_paint = paint_line;
                if (below(2)) s->paint_area = line_area;
            }
        } else if (what <= 3) {
            pick->x += below(21) - 10;
            pick->y += below(15) - 7;
        } else if (what == 4) {
            pick->visible = !pick->visible;
        } else if (what == 5) {
            pick->pic = pics[below(3)].get();
        } else if (what == 6) {
            pick->paint_mode = below(4) - 1;
        } else if (what == 7) {
            pick->dead = 1;
        } else {
            pick->y = 60 + below(10);  // at and below the clip's bottom
        }
        scene_run(scene, 0);  // frees the dead
        canvas.repaint(scene);
        // Stops at the first bad round, since the canvases carry over and a difference would show
        // up again in the rounds that follow.
        ASSERT_TRUE(canvas.same());
    }
}

// Rectangles are half-open: a 10 x 6 picture at (20, 10) gives 20, 10, 30, 16. The old place has
// to be reported too, because the background must be restored there. Painting is what makes the
// current place the remembered one.
TEST_F(SceneTest, ChangesNameWhereASpriteWasAndIs) {
    PicPtr pic = make_pic(10, 6);
    Sprite* s = scene_add(scene, pic.get(), nullptr, 20, 10, 0);
    std::vector<DamageRect> got;
    auto take = [&] {
        got.clear();
        scene_changes(scene, 100, 80, 100, 80,
                      [](void* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                          static_cast<std::vector<DamageRect>*>(ctx)->push_back({x0, y0, x1, y1});
                      },
                      &got);
    };
    auto Is = [](const DamageRect& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return r.x0 == x0 && r.y0 == y0 && r.x1 == x1 && r.y1 == y1;
    };
    PicPtr canvas = make_pic(100, 80);
    take();
    ASSERT_EQ(got.size(), 1u) << "never painted: where it is";
    EXPECT_TRUE(Is(got[0], 20, 10, 30, 16));
    scene_paint(scene, canvas.get(), 100, 80);
    take();
    EXPECT_TRUE(got.empty()) << "painted and unchanged: nothing";
    s->x = 25;
    take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(Is(got[0], 20, 10, 30, 16)) << "where it was";
    EXPECT_TRUE(Is(got[1], 25, 10, 35, 16)) << "where it is";
    scene_paint(scene, canvas.get(), 100, 80);
    s->dead = 1;
    scene_run(scene, 0);
    take();
    ASSERT_EQ(got.size(), 1u) << "freed: where it was last painted";
    EXPECT_TRUE(Is(got[0], 25, 10, 35, 16));
    // The freed sprite has no later painting that could settle its area, so the scene hands the
    // area out once and forgets it.
    take();
    EXPECT_TRUE(got.empty()) << "told once";
}
