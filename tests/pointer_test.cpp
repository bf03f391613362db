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

}  // namespace
