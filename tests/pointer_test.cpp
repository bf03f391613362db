// The virtual pointer in the platform layer: device events pushed into the
// platform's queue and the pointer events the program then receives, free
// and steered, from the mouse, the keyboard, gamepads and a finger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media.h"
#include "support/device_events.h"
#include "support/headless_screen.h"

namespace {

class Pointer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen.open("pointer")) << media_error();
        take();
        media_pointer_tick(tick_ms);
    }
    void TearDown() override {
        media_pointer_free(screen.window);
        screen.close();
        media_quit();  // each test starts from a pointer nothing has moved
    }

    // Every event waiting now.
    std::vector<MediaEvent> take() {
        std::vector<MediaEvent> out;
        MediaEvent ev;
        while (media_poll_event(&ev)) out.push_back(ev);
        return out;
    }
    // The last motion among them, or none.
    static const MediaEvent* last_motion(const std::vector<MediaEvent>& evs) {
        const MediaEvent* last = nullptr;
        for (const MediaEvent& ev : evs) {
            if (ev.type == MEDIA_EVENT_MOTION) last = &ev;
        }
        return last;
    }
    static std::vector<MediaEventType> types(const std::vector<MediaEvent>& evs) {
        std::vector<MediaEventType> out;
        for (const MediaEvent& ev : evs) out.push_back(ev.type);
        return out;
    }
    void steer(bool by_movement, float x0, float y0, float x1, float y1) {
        media_pointer_steer(screen.window, by_movement, x0, y0, x1, y1);
    }
    // Lets `ms` pass on the pointer's clock.
    void pass(uint64_t ms) {
        tick_ms += ms;
        media_pointer_tick(tick_ms);
    }
    float where_x() const {
        float x = 0;
        media_pointer_where(&x, nullptr);
        return x;
    }
    float where_y() const {
        float y = 0;
        media_pointer_where(nullptr, &y);
        return y;
    }

    HeadlessScreen screen;
    uint64_t tick_ms = 1000;
};

// ---- the mouse --------------------------------------------------------------------------

TEST_F(Pointer, FreeTheMouseGoesWhereItIsEvenOutsideTheFrame) {
    push_mouse_motion(700, -5, 3, 3);
    push_mouse_button(true, 10, 20);
    push_mouse_button(false, 12, 20);
    const std::vector<MediaEvent> evs = take();
    ASSERT_EQ(types(evs), (std::vector<MediaEventType>{MEDIA_EVENT_MOTION, MEDIA_EVENT_MOTION,
                                                       MEDIA_EVENT_PRESS, MEDIA_EVENT_MOTION,
                                                       MEDIA_EVENT_RELEASE}));
    EXPECT_EQ(evs[0].x, 700);
    EXPECT_EQ(evs[0].y, -5);
    EXPECT_EQ(evs[2].x, 10);
    EXPECT_EQ(evs[4].x, 12);
    EXPECT_FALSE(media_pointer_steered());
}

TEST_F(Pointer, ATouchsCopyAsAMouseEventIsNotHandledTwice) {
    push_touch_mouse_button(true, 100, 100);
    push_touch_mouse_button(false, 100, 100);
    EXPECT_TRUE(take().empty());
}

TEST_F(Pointer, SteeredByMovementTheMouseMovesItAndPressesComeWhereItIs) {
    push_mouse_motion(300, 200, 0, 0);
    take();
    steer(true, 100, 150, 400, 250);
    EXPECT_TRUE(media_pointer_steered());
    // The real pointer's place means nothing now: only its movement counts.
    push_mouse_motion(5, 5, -30, 10);
    push_mouse_button(true, 600, 400);
    std::vector<MediaEvent> evs = take();
    ASSERT_EQ(types(evs), (std::vector<MediaEventType>{MEDIA_EVENT_MOTION, MEDIA_EVENT_PRESS}));
    EXPECT_EQ(evs[0].x, 270);
    EXPECT_EQ(evs[0].y, 210);
    EXPECT_EQ(evs[1].x, 270);
    EXPECT_EQ(evs[1].y, 210);
    // Held to the rectangle at both ends, with no travel stored beyond it.
    push_mouse_motion(5, 5, -1000, 1000);
    evs = take();
    ASSERT_NE(last_motion(evs), nullptr);
    EXPECT_EQ(last_motion(evs)->x, 100);
    EXPECT_EQ(last_motion(evs)->y, 250);
    push_mouse_motion(5, 5, 1, -1);
    evs = take();
    ASSERT_NE(last_motion(evs), nullptr);
    EXPECT_EQ(last_motion(evs)->x, 101) << "the first step back counts";
    EXPECT_EQ(last_motion(evs)->y, 249);
}

TEST_F(Pointer, SteeredUnderTheMouseItStandsWhereTheMouseIsInsideTheRectangle) {
    steer(false, 0, 5, 639, 290);
    struct Case {
        int x, y;
        float want_x, want_y;
    };
    const Case cases[] = {{320, 100, 320, 100}, {320, 0, 320, 5}, {50, 479, 50, 290}, {10, 200, 10, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        push_mouse_motion(c.x, c.y, 99, 99);
        const std::vector<MediaEvent> evs = take();
        ASSERT_NE(last_motion(evs), nullptr);
        EXPECT_EQ(last_motion(evs)->x, c.want_x);
        EXPECT_EQ(last_motion(evs)->y, c.want_y);
    }
}

TEST_F(Pointer, ANewRectangleBringsThePointerInsideWithAMotion) {
    push_mouse_motion(600, 400, 0, 0);
    take();
    steer(true, 0, 0, 639, 479);
    EXPECT_TRUE(take().empty()) << "inside already: nothing to tell";
    steer(true, 100, 100, 200, 200);
    const std::vector<MediaEvent> evs = take();
    ASSERT_NE(last_motion(evs), nullptr);
    EXPECT_EQ(last_motion(evs)->x, 200);
    EXPECT_EQ(last_motion(evs)->y, 200);
    media_pointer_free(screen.window);
    EXPECT_FALSE(media_pointer_steered());
}

// ---- the keyboard ------------------------------------------------------------------------

TEST_F(Pointer, SteeredTheArrowsMoveItFasterTheLongerTheyAreHeld) {
    push_mouse_motion(320, 240, 0, 0);
    take();
    steer(true, -5000, 0, 5000, 479);  // room enough to run on
    push_key(MEDIA_KEY_RIGHT, true);
    EXPECT_TRUE(take().empty()) << "the arrow is no key now";
    pass(100);
    const float first = where_x() - 320;
    EXPECT_NEAR(first, media_pointer_speed(0) * 0.1f, 0.5f);
    for (int i = 0; i < 20; ++i) pass(100);
    const float before = where_x();
    pass(100);
    const float later = where_x() - before;
    EXPECT_GT(later, 3 * first) << "two seconds on, a tenth of a second goes much further";
    EXPECT_NEAR(later, media_pointer_speed(2100) * 0.1f, 0.5f);
    // Turned round straight away, it starts slow again, for aiming.
    push_key(MEDIA_KEY_RIGHT, false);
    push_key(MEDIA_KEY_LEFT, true);
    take();
    pass(100);
    const float turned = where_x();
    pass(100);
    EXPECT_NEAR(turned - where_x(), media_pointer_speed(100) * 0.1f, 0.5f);
    push_key(MEDIA_KEY_LEFT, false);
    take();
    const float stopped = where_x();
    pass(100);
    EXPECT_EQ(where_x(), stopped) << "let go, it stands";
    // Up and left together: diagonally, and held to the rectangle.
    push_key(MEDIA_KEY_UP, true);
    push_key(MEDIA_KEY_LEFT, true);
    take();
    for (int i = 0; i < 30; ++i) pass(100);
    EXPECT_LT(where_x(), stopped - 240);
    EXPECT_EQ(where_y(), 0);
    const std::vector<MediaEvent> events = take();
    const MediaEvent* m = last_motion(events);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->y, 0);
    push_key(MEDIA_KEY_UP, false);
    push_key(MEDIA_KEY_LEFT, false);
}

TEST_F(Pointer, SteeredReturnIsTheLeftButtonHeldWhileHeld) {
    push_mouse_motion(200, 100, 0, 0);
    take();
    steer(false, 0, 0, 639, 479);
    for (int32_t enter : {MEDIA_KEY_RETURN, MEDIA_KEY_KP_ENTER}) {
        push_key(enter, true);
        push_key(enter, true, 0, true);  // the auto-repeat presses nothing more
        std::vector<MediaEvent> evs = take();
        ASSERT_EQ(types(evs), std::vector<MediaEventType>{MEDIA_EVENT_PRESS});
        EXPECT_EQ(evs[0].x, 200);
        EXPECT_EQ(evs[0].y, 100);
        EXPECT_TRUE(media_buttons() & MEDIA_BUTTON_LEFT);
        push_key(enter, false);
        evs = take();
        ASSERT_EQ(types(evs), std::vector<MediaEventType>{MEDIA_EVENT_RELEASE});
        EXPECT_FALSE(media_buttons() & MEDIA_BUTTON_LEFT);
    }
    // Freed while Return is held, the button is let go and Return is a key again.
    push_key(MEDIA_KEY_RETURN, true);
    take();
    media_pointer_free(screen.window);
    EXPECT_FALSE(media_buttons() & MEDIA_BUTTON_LEFT);
    push_key(MEDIA_KEY_RETURN, false);
    push_key(MEDIA_KEY_RETURN, true);
    bool key = false;
    for (const MediaEvent& ev : take()) key = key || (ev.type == MEDIA_EVENT_KEY && ev.key == MEDIA_KEY_RETURN);
    EXPECT_TRUE(key);
}

// Steered, only the arrows and Return (without Alt) are the pointer's; every
// other key comes as it always did. Free, the arrows and Return are keys too.
TEST_F(Pointer, EveryOtherKeyKeepsItsMeaning) {
    struct Case {
        int32_t key;
        uint32_t mods;
        bool key_when_steered;
    };
    const Case cases[] = {
        {MEDIA_KEY_ESCAPE, 0, true},       {MEDIA_KEY_SPACE, 0, true},
        {'a', MEDIA_MOD_CTRL, true},       {'q', MEDIA_MOD_ALT, true},
        {'p', MEDIA_MOD_CTRL, true},       {'5', MEDIA_MOD_CTRL, true},
        {'i', 0, true},                    {'f', 0, true},
        {MEDIA_KEY_F11, 0, true},          {MEDIA_KEY_RETURN, MEDIA_MOD_ALT, true},
        {MEDIA_KEY_BACKSPACE, 0, true},    {MEDIA_KEY_TAB, 0, true},
        {MEDIA_KEY_RETURN, 0, false},      {MEDIA_KEY_KP_ENTER, 0, false},
        {MEDIA_KEY_LEFT, 0, false},        {MEDIA_KEY_RIGHT, 0, false},
        {MEDIA_KEY_UP, 0, false},          {MEDIA_KEY_DOWN, 0, false},
    };
    for (bool steered : {true, false}) {
        if (steered) {
            steer(true, 0, 0, 639, 479);
        } else {
            media_pointer_free(screen.window);
        }
        take();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.key) + (steered ? " steered" : " free"));
            push_key(c.key, true, c.mods);
            push_key(c.key, false, c.mods);
            std::vector<MediaEvent> keys;
            for (const MediaEvent& ev : take()) {
                if (ev.type == MEDIA_EVENT_KEY) keys.push_back(ev);
            }
            if (steered && !c.key_when_steered) {
                EXPECT_TRUE(keys.empty());
            } else {
                ASSERT_EQ(keys.size(), 1u);
                EXPECT_EQ(keys[0].key, c.key);
                EXPECT_EQ(keys[0].mods & (MEDIA_MOD_CTRL | MEDIA_MOD_ALT), c.mods);
            }
        }
    }
}

// ---- gamepads ------------------------------------------------------------------------------

TEST_F(Pointer, AStickPastItsDeadZoneMovesThePointerAsFarAsItLeans) {
    EXPECT_EQ(media_pointer_tilt(0), 0);
    EXPECT_EQ(media_pointer_tilt(7999), 0);
    EXPECT_EQ(media_pointer_tilt(-8000), 0);
    EXPECT_GT(media_pointer_tilt(8200), 0);
    EXPECT_FLOAT_EQ(media_pointer_tilt(32767), 1);
    EXPECT_FLOAT_EQ(media_pointer_tilt(-32768), -1);
    EXPECT_NEAR(media_pointer_tilt(20384), 0.5f, 0.01f);
    EXPECT_LT(media_pointer_speed(0), media_pointer_speed(500));
    EXPECT_LT(media_pointer_speed(500), media_pointer_speed(1000));
    EXPECT_EQ(media_pointer_speed(10000), media_pointer_speed(60000)) << "the speed has a top";

    push_mouse_motion(320, 240, 0, 0);
    take();
    steer(true, 0, 0, 639, 479);
    push_pad_stick(3, false, 6000);  // inside the dead zone: the pointer stays
    push_pad_stick(3, true, -6000);
    take();
    pass(100);
    EXPECT_EQ(where_x(), 320);
    EXPECT_EQ(where_y(), 240);
    EXPECT_FALSE(media_pointer_pushed());
    push_pad_stick(3, false, 20384);  // half way
    take();
    EXPECT_TRUE(media_pointer_pushed()) << "the loop then moves it every frame";
    pass(100);
    EXPECT_NEAR(where_x() - 320, 0.5f * media_pointer_speed(0) * 0.1f, 0.2f);
    EXPECT_EQ(where_y(), 240);
    push_pad_stick(3, false, 0);
    take();
    pass(100);
    const float rest = where_x();
    pass(100);
    EXPECT_EQ(where_x(), rest);

    // Free, the stick moves it as well, and the d-pad does not: it jumps.
    media_pointer_free(screen.window);
    take();
    push_pad_stick(3, true, 32767);
    take();
    const float free_y = where_y();
    pass(100);
    const float moved_y = where_y();
    EXPECT_GT(moved_y, free_y);
    // The system pointer follows; what it sends back does not pull the
    // virtual one back to where it was.
    pass(100);
    take();
    EXPECT_GT(where_y(), moved_y);
    push_pad_stick(3, true, 0);
    take();
}

TEST_F(Pointer, UntilADeviceMovesItThePointerWaitsInTheFramesMiddle) {
    push_pad_button(0, TEST_PAD_A, true);
    push_pad_button(0, TEST_PAD_A, false);
    const std::vector<MediaEvent> evs = take();
    ASSERT_EQ(types(evs), (std::vector<MediaEventType>{MEDIA_EVENT_PRESS, MEDIA_EVENT_RELEASE}));
    EXPECT_EQ(evs[0].x, 320);
    EXPECT_EQ(evs[0].y, 240);
}

TEST_F(Pointer, PadButtonsAreTheMouseButtonsStartAndBackAndFreeTheDpadSendsArrows) {
    push_mouse_motion(100, 150, 0, 0);
    take();
    // Free: the d-pad gives arrow keys, each press one key.
    const std::pair<TestPadButton, int32_t> arrows[] = {
        {TEST_PAD_LEFT, MEDIA_KEY_LEFT}, {TEST_PAD_RIGHT, MEDIA_KEY_RIGHT},
        {TEST_PAD_UP, MEDIA_KEY_UP}, {TEST_PAD_DOWN, MEDIA_KEY_DOWN}};
    for (const auto& [button, key] : arrows) {
        push_pad_button(0, button, true);
        push_pad_button(0, button, false);
        const std::vector<MediaEvent> evs = take();
        ASSERT_EQ(types(evs), std::vector<MediaEventType>{MEDIA_EVENT_KEY});
        EXPECT_EQ(evs[0].key, key);
    }
    push_pad_button(0, TEST_PAD_START, true);
    push_pad_button(0, TEST_PAD_START, false);
    push_pad_button(0, TEST_PAD_BACK, true);
    push_pad_button(0, TEST_PAD_BACK, false);
    std::vector<MediaEvent> evs = take();
    ASSERT_EQ(types(evs), (std::vector<MediaEventType>{MEDIA_EVENT_KEY, MEDIA_EVENT_KEY}));
    EXPECT_EQ(evs[0].key, 'p');
    EXPECT_EQ(evs[0].mods, MEDIA_MOD_CTRL) << "Start pauses and resumes as Ctrl+P does";
    EXPECT_EQ(evs[1].key, MEDIA_KEY_ESCAPE);

    // A presses where the pointer is and holds the left button; B the right.
    push_pad_button(0, TEST_PAD_A, true);
    push_pad_button(1, TEST_PAD_B, true);
    evs = take();
    ASSERT_EQ(types(evs), std::vector<MediaEventType>{MEDIA_EVENT_PRESS});
    EXPECT_EQ(evs[0].x, 100);
    EXPECT_EQ(evs[0].y, 150);
    EXPECT_EQ(media_buttons() & (MEDIA_BUTTON_LEFT | MEDIA_BUTTON_RIGHT),
              MEDIA_BUTTON_LEFT | MEDIA_BUTTON_RIGHT);
    push_pad_button(0, TEST_PAD_A, false);
    push_pad_button(1, TEST_PAD_B, false);
    evs = take();
    ASSERT_EQ(types(evs), std::vector<MediaEventType>{MEDIA_EVENT_RELEASE});
    EXPECT_EQ(media_buttons() & (MEDIA_BUTTON_LEFT | MEDIA_BUTTON_RIGHT), 0u);

    // A pad announced that cannot be opened (none is there) changes nothing.
    push_pad_added(77);
    EXPECT_TRUE(take().empty());
    push_pad_removed(77);
    EXPECT_TRUE(take().empty());

    // A pad pulled out with A held lets go of the button.
    push_pad_button(2, TEST_PAD_A, true);
    push_pad_removed(2);
    evs = take();
    ASSERT_EQ(types(evs), (std::vector<MediaEventType>{MEDIA_EVENT_PRESS, MEDIA_EVENT_RELEASE}));
    EXPECT_EQ(media_buttons() & MEDIA_BUTTON_LEFT, 0u);

    // Steered, the d-pad moves the pointer as the arrows do, from every pad at once.
    steer(true, 0, 0, 639, 479);
    push_pad_button(4, TEST_PAD_RIGHT, true);
    push_pad_button(5, TEST_PAD_DOWN, true);
    EXPECT_TRUE(take().empty());
    pass(100);
    EXPECT_GT(where_x(), 100);
    EXPECT_GT(where_y(), 150);
    push_pad_button(4, TEST_PAD_RIGHT, false);
    push_pad_button(5, TEST_PAD_DOWN, false);
    take();
}

// ---- touch --------------------------------------------------------------------------------

TEST_F(Pointer, AFingerIsThePointerTouchPressesMoveDragsLiftReleases) {
    // The window shows the frame at its own size: parts of it are frame pixels.
    push_finger(TEST_FINGER_DOWN, 7, 0.25f, 0.5f);
    push_finger(TEST_FINGER_DOWN, 8, 0.9f, 0.9f);  // a second finger is let be
    std::vector<MediaEvent> evs = take();
    ASSERT_EQ(types(evs), (std::vector<MediaEventType>{MEDIA_EVENT_MOTION, MEDIA_EVENT_PRESS}));
    EXPECT_EQ(evs[1].x, 160);
    EXPECT_EQ(evs[1].y, 240);
    EXPECT_TRUE(media_buttons() & MEDIA_BUTTON_LEFT);
    push_finger(TEST_FINGER_MOVE, 8, 0.1f, 0.1f);
    push_finger(TEST_FINGER_MOVE, 7, 0.5f, 0.5f);
    push_finger(TEST_FINGER_UP, 7, 0.5f, 0.75f);
    evs = take();
    ASSERT_EQ(types(evs), (std::vector<MediaEventType>{MEDIA_EVENT_MOTION, MEDIA_EVENT_MOTION,
                                                       MEDIA_EVENT_RELEASE}));
    EXPECT_EQ(evs[0].x, 320);
    EXPECT_EQ(evs[2].x, 320);
    EXPECT_EQ(evs[2].y, 360);
    EXPECT_FALSE(media_buttons() & MEDIA_BUTTON_LEFT);
    push_finger(TEST_FINGER_UP, 8, 0.1f, 0.1f);
    EXPECT_TRUE(take().empty());

    // Steered, the finger's place is held to the rectangle.
    steer(true, 100, 100, 200, 200);
    take();
    push_finger(TEST_FINGER_DOWN, 9, 0.0f, 0.0f);
    evs = take();
    ASSERT_FALSE(evs.empty());
    EXPECT_EQ(evs.back().type, MEDIA_EVENT_PRESS);
    EXPECT_EQ(evs.back().x, 100);
    EXPECT_EQ(evs.back().y, 100);
    push_finger(TEST_FINGER_UP, 9, 0.0f, 0.0f);
    take();
}

}  // namespace
