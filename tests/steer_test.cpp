// Steering that never runs out: each of the six games, started with the
// pointer in each corner of the window, and its figure driven to both ends
// of its range with the mouse alone, through the platform's own event queue,
// the virtual pointer and the shell's routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "games.h"
#include "main.h"
#include "media.h"
#include "pic.h"
#include "play.h"
#include "round1.h"
#include "round2.h"
#include "round3.h"
#include "round4.h"
#include "round5.h"
#include "round6.h"
#include "scene.h"
#include "support/device_events.h"
#include "support/shell_fixture.h"
#include "support/test_clock.h"

namespace {

// Where a game's figure stands on its axis, and the two ends it can reach.
struct Reach {
    int32_t at, lo, hi;
};

int32_t pic_w(const Sprite* s) { return s && s->pic ? s->pic->width : 0; }
int32_t pic_h(const Sprite* s) { return s && s->pic ? s->pic->height : 0; }

Reach reach_of(int game, void* g) {
    switch (game) {
        case 1: {
            const Sprite* p = static_cast<Round1*>(g)->player;
            return {p->box_top, 5, 321 - pic_h(p)};
        }
        case 2: {
            const Sprite* p = static_cast<Round2*>(g)->player;
            return {p->box_left, 0, 512 - pic_w(p)};
        }
        case 3: {
            const Sprite* p = static_cast<Round3*>(g)->ship;
            return {p->box_left, 0, 512 - pic_w(p)};
        }
        case 4: {
            const Round4* r = static_cast<Round4*>(g);
            return {r->heading, 0, k_round4_headings - 1};
        }
        case 5: {
            const Sprite* p = static_cast<Round5*>(g)->crane;
            return {p->x, 0, 512 - pic_w(p)};
        }
        default: {
            const Sprite* p = static_cast<Round6*>(g)->catcher;
            return {p->box_left, 67, 512 - pic_w(p)};
        }
    }
}

class Steer : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        const char* res = std::getenv("ZV_RES_DIR");
        if (!res) GTEST_SKIP() << "ZV_RES_DIR is not set";
        shell.root.reset(new char[std::string(res).size() + 1]);
        std::strcpy(shell.root.get(), res);
        // Drain what opening the window sent.
        MediaEvent ev;
        while (media_poll_event(&ev)) {
        }
    }
    void TearDown() override {
        media_pointer_free(shell.window);
        ShellTest::TearDown();
    }

    // One frame of the loop, without drawing: 51 ms, so every frame pumps.
    void frame() {
        TestClock::ms += 51;
        shell_events(shell);
        shell_game_step(shell);
        shell_update_pointer(shell);
    }

    PlayState* play() const { return shell.game ? shell.plays[shell.game - 1] : nullptr; }
    // A game that ended meanwhile reads as standing nowhere.
    Reach reach() const { return play() ? reach_of(shell.game, play()->game) : Reach{-1, 0, 0}; }

    // Snakes that get past, falling things and Bumblots that fall cost what
    // ends a game; the sweeps take long enough for that, so the games get plenty.
    void keep_alive() {
        if (shell.game == 1) static_cast<Round1*>(play()->game)->pies = 999;
        if (shell.game == 2) static_cast<Round2*>(play()->game)->comics = 999;
        if (shell.game == 3) static_cast<Round3*>(play()->game)->bananas = 999;
        if (shell.game == 5) {
            for (int32_t& parts : static_cast<Round5*>(play()->game)->supply) parts = 999;
        }
        if (shell.game == 6) static_cast<Round6*>(play()->game)->saves = 999;
    }

    // A fresh game with its start box up.
    void start(int game) {
        free_plays();
        shell.game = shell.chosen = game;
        frame();
        ASSERT_NE(play(), nullptr);
        ASSERT_TRUE(play_modal(play()));
        ASSERT_FALSE(media_pointer_steered()) << "the start box has the pointer free";
    }

    void press_key(int32_t key) {
        push_key(key, true);
        push_key(key, false);
        frame();
    }

    // The mouse sweeps along the game's axis, `step` pixels a frame, its
    // place held in the window as a real one is, for `frames` frames; then
    // the figure has time to arrive.
    void sweep(bool vertical, int step, int frames) {
        for (int i = 0; i < frames; ++i) {
            int& along = vertical ? my : mx;
            along = std::clamp(along + step, 0, vertical ? 479 : 639);
            push_mouse_motion(mx, my, vertical ? 0 : step, vertical ? step : 0);
            frame();
        }
        for (int i = 0; i < 25; ++i) frame();
    }

    int mx = 0, my = 0;  // the real pointer, in the window
};

struct Corner {
    int x, y;
};
constexpr Corner k_corners[] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}};

TEST_F(Steer, FromEveryCornerTheMouseAloneTakesEachFigureToBothEnds) {
    for (int game = 1; game <= k_game_count; ++game) {
        const bool vertical = game_desc(game)->steer.axis == STEER_Y;
        for (const Corner& c : k_corners) {
            SCOPED_TRACE("game " + std::to_string(game) + " from corner " + std::to_string(c.x) +
                         "," + std::to_string(c.y));
            start(game);
            mx = c.x;
            my = c.y;
            push_mouse_motion(mx, my, 0, 0);
            frame();
            keep_alive();
            press_key(MEDIA_KEY_RETURN);  // OK on the start box: the first wave begins
            ASSERT_FALSE(play_modal(play()));
            ASSERT_TRUE(media_pointer_steered());
            for (int i = 0; i < 5; ++i) frame();

            if (game == 4) {
                // The ship has no ends: a sweep either way turns it through
                // every heading.
                for (int dir : {-1, 1}) {
                    std::set<int32_t> seen;
                    for (int i = 0; i < 60; ++i) {
                        mx = std::clamp(mx + 4 * dir, 0, 639);
                        push_mouse_motion(mx, my, 4 * dir, 0);
                        frame();
                        seen.insert(reach().at);
                    }
                    EXPECT_EQ(seen.size(), static_cast<size_t>(k_round4_headings)) << "turning " << dir;
                }
                continue;
            }
            sweep(vertical, -16, 45);
            EXPECT_EQ(reach().at, reach().lo) << "the near end";
            sweep(vertical, 16, 45);
            EXPECT_EQ(reach().at, reach().hi) << "the far end";
            if (game_desc(game)->steer.by_movement) {
                // Pushed on past the end, the pointer did not run on: the
                // first step back already moves the figure.
                sweep(vertical, -2, 1);
                EXPECT_LT(reach().at, reach().hi) << "no dead travel at the end";
            }
            sweep(vertical, -16, 45);
            EXPECT_EQ(reach().at, reach().lo) << "back at the near end, with no travel lost";
        }
    }
}

// A pause or the abort box lets the pointer go; the mouse then wanders off
// to go on. A figure that follows the pointer's movement picks up where it
// stood, not where the mouse went meanwhile.
TEST_F(Steer, AfterAPauseOrTheAbortBoxAFigureSteeredByMovementGoesOnWhereItStood) {
    for (int game : {5, 6}) {
        for (bool box : {false, true}) {
            SCOPED_TRACE("game " + std::to_string(game) + (box ? ", the abort box" : ", a pause"));
            start(game);
            keep_alive();
            mx = 320;
            my = 240;
            push_mouse_motion(mx, my, 0, 0);
            press_key(MEDIA_KEY_RETURN);
            for (int i = 0; i < 30; ++i) frame();
            ASSERT_TRUE(media_pointer_steered());
            const int32_t before = reach().at;
            press_key(box ? MEDIA_KEY_ESCAPE : MEDIA_KEY_SPACE);
            ASSERT_FALSE(media_pointer_steered());
            // Free, the mouse goes where it is: far to one side, and it goes on from there.
            push_mouse_motion(20, 400, -300, 160);
            frame();
            press_key(box ? int32_t{'n'} : int32_t{MEDIA_KEY_SPACE});
            ASSERT_TRUE(media_pointer_steered());
            for (int i = 0; i < 10; ++i) frame();
            EXPECT_EQ(reach().at, before);
        }
    }
}

}  // namespace
