// Motion scripts: the table builder and the interpreter, step by step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pic.h"
#include "scene.h"
#include "script.h"

namespace {

// ---- the builder -----------------------------------------------------------------

constexpr auto k_view1 = script(wait(2), frame_next(), move_by(1, -2, 0), wait(1), frame_next(),
                                move_by(1, -3, 0), frame_next(), move_by(1, -7, 0),
                                move_by(2, -4, 0), move_by(8, 16, 0), frame_prev(), wait(2),
                                frame_prev(), wait(2), frame_prev(), restart());
// The record sizes add up to 70: five waits of 4 bytes, five MOVE_BYs of 8, six frame steps of 2
// and a 2-byte RESTART at offset 68. A changed operand width or header breaks the build here,
// before a test runs.
static_assert(k_view1.size() == 70);
static_assert(k_view1[68] == OP_RESTART && k_view1[69] == 0);

// Records are plain constexpr arrays, so one can be named once and used again anywhere in a table.
constexpr auto k_w = wait(2);
constexpr auto k_n = frame_next();
constexpr auto k_p = frame_prev();
constexpr auto k_view5a =
    script(repeat<3>(k_w, k_n), k_w, repeat<3>(k_p), repeat<3>(k_w, k_n), k_w, repeat<3>(k_p),
           repeat<4>(k_w), repeat<3>(k_n), k_w, repeat<3>(k_p, k_w), repeat<3>(k_n), k_w,
           repeat<3>(k_p, k_w), restart());
static_assert(k_view5a.size() == 130);

// Copies a record into a vector so that arrays of different lengths, each a type of its own, fit
// in one case table and compare with ==.
template <size_t N>
std::vector<int> bytes(const std::array<uint8_t, N>& a) {
    return std::vector<int>(a.begin(), a.end());
}

TEST(ScriptBuild, RecordsAreOpcodeLengthAndLittleEndianOperands) {
    struct Case {
        const char* name;
        std::vector<int> got, expected;
    };
    // The second byte is the record's length with its two header bytes: MOVE_TO has three 16-bit
    // operands, so 2 + 3 * 2 = 8. Operands are stored low byte first in two's complement: 300 is
    // 0x012c, giving 2c 01, and -2 is 0xfffe, giving fe ff. RESTART carries length 0 though it
    // takes two bytes, and op() stores the length it is given without working it out from the
    // operands.
    const Case cases[] = {
        {"nop", bytes(nop()), {0, 2}},
        {"hide", bytes(hide()), {1, 2}},
        {"show", bytes(show()), {2, 2}},
        {"move_to", bytes(move_to(3, 300, -2)), {3, 8, 3, 0, 0x2c, 0x01, 0xfe, 0xff}},
        {"move_by", bytes(move_by(1, -2, 0)), {4, 8, 1, 0, 0xfe, 0xff, 0, 0}},
        {"frame", bytes(frame(-1)), {5, 4, 0xff, 0xff}},
        {"frame_next", bytes(frame_next()), {6, 2}},
        {"frame_prev", bytes(frame_prev()), {7, 2}},
        {"paint_mode", bytes(paint_mode(3)), {8, 4, 3, 0}},
        {"wait", bytes(wait(-32768)), {9, 4, 0x00, 0x80}},
        {"restart", bytes(restart()), {10, 0}},
        {"sound", bytes(sound(4000)), {11, 4, 0xa0, 0x0f}},
        {"hook", bytes(hook(32767)), {12, 4, 0xff, 0x7f}},
        {"end", bytes(end()), {14, 2}},
        {"raw record", bytes(op(20, 2)), {20, 2}},
        {"raw record with operands", bytes(op(3, 5, 1, -1)), {3, 5, 1, 0, 0xff, 0xff}},
        {"records back to back", bytes(script(wait(1), hide(), end())), {9, 4, 1, 0, 1, 2, 14, 2}},
        {"repeat", bytes(repeat<2>(show(), hide())), {2, 2, 1, 2, 2, 2, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    // The longer tables keep their records at the offsets their users rely on.
    EXPECT_EQ(k_view1[46], OP_MOVE_BY);
    // Offset 50 is four bytes into the MOVE_BY at 46, past its header and step count: the low byte
    // of dx, which is 16.
    EXPECT_EQ(k_view1[50], 16);
    EXPECT_EQ(k_view1[54], OP_FRAME_PREV);
    EXPECT_EQ(k_view5a[128], OP_RESTART);
}

// ---- the interpreter -------------------------------------------------------------

using PicPtr = std::unique_ptr<Picture, decltype(&pic_free)>;

// What a sprite looks like after a step.
struct Look {
    int32_t x, y, visible, frame;
    bool operator==(const Look&) const = default;
};
// Lets gtest print a differing Look as readable values; it finds the operator because it stands in
// the same namespace as Look.
std::ostream& operator<<(std::ostream& out, const Look& l) {
    return out << "(" << l.x << ", " << l.y << ", visible " << l.visible << ", frame " << l.frame
               << ")";
}

class ScriptTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the scene goes first and pic outlives
    // the sprites that point to it.
    void TearDown() override { scene_free(scene); }

    // The scene owns the returned sprite. The pointer stays good until the sprite dies and a run
    // removes it, or until TearDown. The code table must outlive the sprite's use of it, which the
    // constexpr tables here do.
    Sprite* add(const uint8_t* code, int32_t x = 0, int32_t y = 0) {
        Sprite* s = scene_add(scene, pic.get(), nullptr, x, y, 0);
        sprite_set_script(s, code);
        return s;
    }
    // Steps the scene one step at a time and records the sprite after each.
    std::vector<Look> run(Sprite* s, int steps) {
        std::vector<Look> looks;
        for (int i = 0; i < steps; ++i) {
            // One step per call, because a longer run would show only where the sprite ended up,
            // not the steps between.
            scene_run(scene, 1);
            looks.push_back({s->x, s->y, s->visible, s->frame});
        }
        return looks;
    }

    Scene* scene = scene_new(1);
    PicPtr pic{pic_canvas(6, 4, 255, 255, 255), pic_free};
};

// In these tables the SHOW or HIDE after the move makes visible the step on which the interpreter
// got past it. WAIT -1 then holds for good, so execution does not run off the end of the table.
constexpr auto k_glide = script(move_by(3, 10, 0), hide(), wait(-1));
constexpr auto k_glide_back = script(move_by(3, -10, 0), hide(), wait(-1));
constexpr auto k_glide_halves = script(move_by(2, -3, 5), hide(), wait(-1));
constexpr auto k_glide_to = script(move_to(2, 10, 4), hide(), wait(-1));
constexpr auto k_jump_show = script(move_to(0, 100, 50), show(), wait(-1));
constexpr auto k_jump_by = script(move_by(0, -7, 3), hide(), wait(-1));

// The number of looks is also the number of steps the case runs.
struct GlideCase {
    const char* name;
    const uint8_t* code;
    int32_t x, y, visible;
    std::vector<Look> looks;
};

TEST_F(ScriptTest, GlidesRoundHalfUpAndTakeTheirSteps) {
    // Positions come from the rounded share of the whole distance, so no error builds up: 10 in 3
    // steps gives 3.33, 6.67 and 10, hence 3, 7, 10. Halves go up, not away from zero: -3 in 2
    // steps is -1.5, rounded to -1, so x goes from 20 to 19, while 2.5 becomes 3. A move of 0
    // steps lands at once and the next record runs in the same step.
    const GlideCase cases[] = {
        {"by 10 in 3",
         k_glide.data(), 0, 0, 1,
         {{3, 0, 1, 0}, {7, 0, 1, 0}, {10, 0, 1, 0}, {10, 0, 0, 0}}},
        {"by -10 in 3",
         k_glide_back.data(), 0, 0, 1,
         {{-3, 0, 1, 0}, {-7, 0, 1, 0}, {-10, 0, 1, 0}, {-10, 0, 0, 0}}},
        {"halves round up",
         k_glide_halves.data(), 20, 0, 1,
         {{19, 3, 1, 0}, {17, 5, 1, 0}, {17, 5, 0, 0}}},
        {"to a point", k_glide_to.data(), 4, 10, 1, {{7, 7, 1, 0}, {10, 4, 1, 0}, {10, 4, 0, 0}}},
        {"to a point at once, then shown", k_jump_show.data(), 3, 3, 0, {{100, 50, 1, 0}}},
        {"by at once, then hidden", k_jump_by.data(), 10, 10, 1, {{3, 13, 0, 0}}},
    };
    for (const GlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* s = add(c.code, c.x, c.y);
        s->visible = c.visible;
        EXPECT_EQ(run(s, static_cast<int>(c.looks.size())), c.looks);
        // Dead sprites are dropped at the end of a run, so a run of no steps clears this one away
        // without moving its script, and the next case starts with an empty scene. Don't use s
        // after it.
        s->dead = 1;
        scene_run(scene, 0);
    }
}

TEST_F(ScriptTest, GlideShiftsTheBoxByTheChange) {
    Sprite* s = add(k_glide.data(), 0, 0);
    s->box_left = 2;  // a box set by hand stays as set, only shifted
    s->box_right = 3;
    run(s, 3);
    // 2 + 10 and 3 + 10. A box worked out anew from the 6-pixel-wide picture at x = 10 would run
    // from 10 to 16 instead.
    EXPECT_EQ(s->box_left, 12);
    EXPECT_EQ(s->box_right, 13);
    EXPECT_EQ(s->box_top, 0);
    EXPECT_EQ(s->box_bottom, 4);
}

constexpr auto k_wait0 = script(wait(0), hide(), wait(-1));
constexpr auto k_wait1 = script(wait(1), hide(), wait(-1));
constexpr auto k_wait3 = script(wait(3), hide(), wait(-1));
constexpr auto k_forever = script(wait(-1), hide(), wait(-1));
// No builder makes opcode 20, so this stands for a record the interpreter doesn't know; its length
// byte still lets the script get past it.
constexpr auto k_unknown = script(op(20, 2), hide(), wait(-1));
constexpr auto k_no_hook = script(hook(1), hide(), wait(-1));
constexpr auto k_sound = script(sound(4000), hide(), wait(-1));
constexpr auto k_nop = script(nop(), nop(), hide(), wait(-1));

struct HoldCase {
    const char* name;
    const uint8_t* code;
    int hidden_on;  // the step on which the record after the first is reached; 0: never
};

TEST_F(ScriptTest, RecordsHoldForTheirSteps) {
    // A wait of n holds for n steps and the next record runs on step n + 1, so WAIT 3 hides on
    // step 4. WAIT 0 still costs one step, the same as WAIT 1. Records that don't hold, such as
    // SOUND and NOP, let HIDE run on step 1.
    const HoldCase cases[] = {
        {"wait 0", k_wait0.data(), 2},
        {"wait 1", k_wait1.data(), 2},
        {"wait 3", k_wait3.data(), 4},
        {"negative wait", k_forever.data(), 0},
        {"unknown opcode pauses one step", k_unknown.data(), 2},
        {"hook record without a hook pauses one step", k_no_hook.data(), 2},
        {"sound goes on", k_sound.data(), 1},
        {"nop goes on", k_nop.data(), 1},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* s = add(c.code);
        int hidden_on = 0;
        // The limit of 40 ends the search for the negative wait, which leaves hidden_on at 0, the
        // table's value for never.
        for (int step = 1; step <= 40 && hidden_on == 0; ++step) {
            scene_run(scene, 1);
            if (!s->visible) hidden_on = step;
        }
        EXPECT_EQ(hidden_on, c.hidden_on);
        s->dead = 1;
        scene_run(scene, 0);
    }
}

TEST_F(ScriptTest, BehaviourEveryFewStepsPacesTheScript) {
    Sprite* s = add(k_glide.data());
    // The script advances on every second scene step, so the glide's 3, 7 and 10 appear after
    // steps 2, 4 and 6, at indices 1, 3 and 5.
    s->step_every = 2;
    const std::vector<Look> looks = run(s, 6);
    EXPECT_EQ(looks[0].x, 0);
    EXPECT_EQ(looks[1].x, 3);
    EXPECT_EQ(looks[3].x, 7);
    EXPECT_EQ(looks[5].x, 10);
}

constexpr auto k_frames = script(frame(1), wait(1), frame(2), wait(1), frame(-1), wait(-1));

TEST_F(ScriptTest, FrameRecordTakesPicturesOnlyFromListsThatAreSet) {
    PicPtr big = PicPtr(pic_canvas(9, 9, 1, 1, 1), pic_free);
    PicPtr m0 = PicPtr(pic_canvas(9, 9, 1, 1, 1), pic_free);
    PicPtr m1 = PicPtr(pic_canvas(9, 9, 1, 1, 1), pic_free);
    PicPtr m2 = PicPtr(pic_canvas(9, 9, 1, 1, 1), pic_free);
    // Frame 1 is the only one with a picture of another size, so a box that follows the picture
    // shows in its width.
    Picture* frames[] = {pic.get(), big.get(), pic.get()};
    Picture* masks[] = {m0.get(), m1.get(), m2.get()};

    Sprite* listed = add(k_frames.data(), 2, 3);
    listed->frames = frames;
    listed->masks = masks;
    Sprite* bare = add(k_frames.data(), 2, 3);
    // With masks but no frame list, the two lists are seen to be used independently: the mask
    // changes while the picture stays.
    bare->masks = masks;
    bare->box_right = 50;  // recomputed by every frame record

    scene_run(scene, 1);
    EXPECT_EQ(listed->pic, big.get());
    EXPECT_EQ(listed->mask, m1.get());
    // x is 2, so the 9-pixel picture ends at 11. The bare sprite keeps its 6-pixel picture and
    // ends at 8, which replaces the 50 set above.
    EXPECT_EQ(listed->box_right, 11);
    EXPECT_EQ(bare->pic, pic.get());
    EXPECT_EQ(bare->mask, m1.get());
    EXPECT_EQ(bare->box_right, 8);
    scene_run(scene, 1);
    EXPECT_EQ(bare->frame, 2);
    EXPECT_EQ(bare->mask, m2.get());
    scene_run(scene, 1);
    EXPECT_EQ(listed->frame, -1);
    EXPECT_EQ(listed->pic, pic.get());  // a negative frame keeps frame 2's picture
    EXPECT_EQ(listed->mask, m2.get());
}

// RESTART takes no step of its own: once the wait is over, the jump back and the next frame change
// happen in the same step. WAIT 1 therefore gives one change per step and WAIT 2 one every two
// steps.
constexpr auto k_next = script(frame_next(), wait(1), restart());
constexpr auto k_prev = script(frame_prev(), wait(1), restart());
constexpr auto k_next_every_2 = script(frame_next(), wait(2), restart());

struct StepCase {
    const char* name;
    const uint8_t* code;
    int32_t mode, count, frame, step;
    std::vector<int> frames;
};

TEST_F(ScriptTest, FrameStepsFollowTheSpriteMode) {
    // Mode 0 turns the step round at either end without moving, so the end frames show twice: 1,
    // 2, 2, 1, 0, 0, 1. Mode 1 wraps within frame_count; PREV subtracts the step, so a step of -1
    // takes it from 3 to 4, which wraps to 0. Mode 7 goes past the count of 2 unchecked.
    const StepCase cases[] = {
        {"next, bounce", k_next.data(), 0, 3, 0, 1, {1, 2, 2, 1, 0, 0, 1}},
        {"prev at 0, bounce", k_prev.data(), 0, 3, 0, 1, {0, 1, 2, 2, 1}},
        {"next, wrap", k_next.data(), 1, 3, 1, 1, {2, 0, 1, 2}},
        {"prev, wrap", k_prev.data(), 1, 3, 1, 1, {0, 2, 1, 0}},
        {"prev with a negative step, wrap", k_prev.data(), 1, 4, 3, -1, {0, 1, 2}},
        {"next, no range check", k_next.data(), 7, 2, 0, 1, {1, 2, 3}},
        {"next every 2 steps, looping", k_next_every_2.data(), 1, 10, 0, 1, {1, 1, 2, 2, 3, 3, 4}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* s = add(c.code);
        s->frame_mode = c.mode;
        s->frame_count = c.count;
        s->frame = c.frame;
        s->frame_step = c.step;
        std::vector<int> frames;
        for (const Look& l : run(s, static_cast<int>(c.frames.size()))) frames.push_back(l.frame);
        EXPECT_EQ(frames, c.frames);
        s->dead = 1;
        scene_run(scene, 0);
    }
}

TEST_F(ScriptTest, PrevAtTheFirstFrameTurnsTheStep) {
    // Mode and step are left as a new sprite has them, bounce with step 1. PREV at frame 0 only
    // flips the step to -1; the next PREV subtracts it and moves up to frame 1.
    Sprite* s = add(k_prev.data());
    s->frame_count = 3;
    scene_run(scene, 1);
    EXPECT_EQ(s->frame, 0);
    EXPECT_EQ(s->frame_step, -1);
    scene_run(scene, 1);
    EXPECT_EQ(s->frame, 1);
}

// PAINT_MODE, SHOW and END all run in the first step. The HIDE behind END is there to be noticed
// if the script went on.
constexpr auto k_mode_end = script(paint_mode(-1), show(), end(), hide(), wait(-1));

// The last look of a sprite, taken by its end-of-run callback before removal.
struct Last {
    int behaved = 0;
    int ticks = 0;
    Sprite seen;
};
// Global because the callbacks receive only the sprite; a test using it must reset it first.
Last last;
void count_post(Sprite*) { ++last.behaved; }
void keep_last(Sprite* s) {
    ++last.ticks;
    // A copy, since the sprite itself is gone by the time the test looks.
    last.seen = *s;
}

TEST_F(ScriptTest, EndMarksTheSpriteDeadAndItIsFreedAfterTheRun) {
    last = {};
    Sprite* s = add(k_mode_end.data());
    s->visible = 0;
    s->post_move = count_post;
    s->on_tick = keep_last;
    Sprite* other = add(k_forever.data());
    // Three steps in one run: END comes in the first, whose post_move still happens, and the other
    // two pass the dead sprite by.
    scene_run(scene, 3);
    EXPECT_EQ(last.behaved, 1);  // no part in the later steps
    EXPECT_EQ(last.ticks, 1);
    EXPECT_EQ(last.seen.dead, 1);
    EXPECT_EQ(last.seen.visible, 1);  // shown, and the record after END never ran
    EXPECT_EQ(last.seen.paint_mode, -1);
    EXPECT_EQ(scene->head, other);
    EXPECT_EQ(scene->tail, other);
}

// ---- hooks -----------------------------------------------------------------------

struct HookLog {
    std::vector<std::string> calls;
    int32_t result = 1;
    int hold_steps = 0;           // keep the record for this many more steps
    const uint8_t* next = nullptr;  // a script to switch to
};

// A hook that returns nonzero is done and the script goes on in the same step; 0 ends the step.
// fresh is set on the first call for a record and clear when the same record is called again.
int32_t log_hook(int32_t operand, Sprite* s, ScriptState* st, int32_t fresh) {
    HookLog* log = static_cast<HookLog*>(st->hook_data);
    log->calls.push_back(std::to_string(operand) + (fresh ? " fresh" : " again"));
    if (log->next) {
        const uint8_t* next = log->next;
        // Cleared before the switch, or the hook in the new script would switch again.
        log->next = nullptr;
        // Saved first because sprite_set_script clears hook and hook_data in the same state that
        // st points to; both are put back below.
        void* data = st->hook_data;
        sprite_set_script(s, next);
        s->script->hook = log_hook;
        s->script->hook_data = data;
        return 1;
    }
    if (log->hold_steps > 0) {
        --log->hold_steps;
        // A count below total keeps the script on this record, so the hook is called again on the
        // next step with fresh clear.
        st->total = 2;
        st->count = 1;
        return 0;
    }
    // Brings the count up to the total so that the held record is finished when the hook reports
    // it is done.
    if (!fresh) st->count = st->total;
    return log->result;
}

constexpr auto k_hooked = script(hook(-5), hide(), wait(-1));
// The leading NOP is the record passed over when the finished hook moves on, since the switch has
// already set pc to the new table's start. FRAME 7 is the first record with an effect.
constexpr auto k_switched = script(nop(), frame(7), wait(1), hook(3), end());

class ScriptHookTest : public ScriptTest {
protected:
    Sprite* add_hooked(const uint8_t* code) {
        Sprite* s = add(code);
        // Has to follow add(), because attaching a script creates the state and clears any hook in
        // it.
        s->script->hook = log_hook;
        s->script->hook_data = &log;
        return s;
    }
    HookLog log;
};

TEST_F(ScriptHookTest, HookDoneGoesOnInTheSameStep) {
    Sprite* s = add_hooked(k_hooked.data());
    scene_run(scene, 1);
    EXPECT_EQ(s->visible, 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"-5 fresh"}));
}

// A hook that returns 0 without setting count and total isn't asked again: the log holds a single
// call, and HIDE runs on the second step.
TEST_F(ScriptHookTest, HookNotDoneDelaysTheNextRecordByOneStep) {
    log.result = 0;
    Sprite* s = add_hooked(k_hooked.data());
    scene_run(scene, 1);
    EXPECT_EQ(s->visible, 1);
    scene_run(scene, 1);
    EXPECT_EQ(s->visible, 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"-5 fresh"}));
}

TEST_F(ScriptHookTest, HookHoldsItsRecordByCountAndTotal) {
    log.hold_steps = 2;
    Sprite* s = add_hooked(k_hooked.data());
    const std::vector<Look> looks = run(s, 4);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"-5 fresh", "-5 again", "-5 again"}));
    EXPECT_EQ(looks[2].visible, 0);  // released on the third call, going on at once
    // HOOK takes 4 bytes and HIDE 2, so pc 6 is the final wait.
    EXPECT_EQ(s->script->pc, 6);
}

TEST_F(ScriptHookTest, HookThatSwitchesScriptsGoesOnWithTheSecondRecord) {
    log.next = k_switched.data();
    Sprite* s = add_hooked(k_hooked.data());
    s->frame_mode = 2;
    ScriptState* state = s->script;
    scene_run(scene, 1);
    EXPECT_EQ(s->script, state);  // the state is reused
    EXPECT_EQ(s->frame, 7);
    EXPECT_EQ(s->visible, 1);     // the old script's HIDE never ran
    scene_run(scene, 1);  // past the wait, the hook is done and END follows
    EXPECT_EQ(log.calls, (std::vector<std::string>{"-5 fresh", "3 fresh"}));
    // END has removed the only sprite, so s is no longer valid and only the scene can be checked.
    EXPECT_EQ(scene->head, nullptr);
}

// ---- attaching -------------------------------------------------------------------

TEST_F(ScriptTest, SetScriptResetsProgressButKeepsTheState) {
    Sprite* s = add(k_wait3.data());
    int32_t (*hook_fn)(int32_t, Sprite*, ScriptState*, int32_t) = log_hook;
    s->script->hook = hook_fn;
    // Any non-null value will do: WAIT never calls the hook, and the test only checks that the
    // pointer is cleared.
    s->script->hook_data = s;
    scene_run(scene, 2);
    ScriptState* state = s->script;
    EXPECT_EQ(state->count, 2);
    sprite_set_script(s, k_glide.data());
    EXPECT_EQ(s->script, state);
    EXPECT_EQ(state->code, k_glide.data());
    EXPECT_EQ(state->pc, 0);
    EXPECT_EQ(state->count, 0);
    EXPECT_EQ(state->total, 0);
    EXPECT_EQ(state->hook, nullptr);
    EXPECT_EQ(state->hook_data, nullptr);
    // Attaching a script also installs the interpreter as the sprite's motion function, which is
    // what makes scene_run drive it.
    EXPECT_EQ(s->motion, &move_sprite);
    scene_run(scene, 1);
    EXPECT_EQ(s->x, 3);
    sprite_set_script(nullptr, k_glide.data());
}

// Progress lives in each sprite's own state and the table is only read. After the third step the
// early sprite has finished at 10, while the late one has made its first move, 100 + 3.
TEST_F(ScriptTest, OneTableDrivesManySpritesApart) {
    Sprite* early = add(k_glide.data());
    scene_run(scene, 2);
    Sprite* late = add(k_glide.data(), 100, 0);
    scene_run(scene, 1);
    EXPECT_EQ(early->x, 10);
    EXPECT_EQ(late->x, 103);
}

TEST_F(ScriptTest, NoScriptOrNoCodeDoesNothing) {
    Sprite* s = scene_add(scene, pic.get(), nullptr, 5, 5, 0);
    move_sprite(s);
    // A null table is accepted; the sprite then stays where it is, both when called directly and
    // when run by the scene.
    sprite_set_script(s, nullptr);
    move_sprite(s, 1);
    scene_run(scene, 3);
    EXPECT_EQ(s->x, 5);
    EXPECT_EQ(s->visible, 1);
    move_sprite(nullptr);
}

}  // namespace
