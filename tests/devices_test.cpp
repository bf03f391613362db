// Playing without a mouse: a robot picks each of the six games on the
// selection screen, dismisses the start box, plays until it scores and then
// aborts to the boards and back, once with the keyboard alone and once with
// a gamepad alone; and a finished game goes through game over, name entry
// and the boards with each. Everything goes through the platform's event
// queue, the virtual pointer and the shell's routing; the robot looks at the
// field (the games' sprites) as a player would look at the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "games.h"
#include "input.h"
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
#include "scores.h"
#include "select.h"
#include "support/device_events.h"
#include "support/shell_fixture.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;

enum Kind { KEYBOARD, GAMEPAD };
const char* name_of(Kind kind) { return kind == KEYBOARD ? "keyboard" : "gamepad"; }

constexpr int32_t k_pad = 5;  // the gamepad's number; no device behind it
constexpr int64_t k_wall = 1'800'000'000;  // 15 January 2027, 08:00 UTC

// What the robot wants of the figure: a place on its axis to go to (in the
// coordinates the game reads for games steered by place, in the figure's own
// for games steered by movement; the ship's heading), and whether to act.
struct Wish {
    bool go_to = false;
    int32_t target = 0;
    bool act = false;
};

int32_t centre_x(const Sprite* s) { return (s->box_left + s->box_right) / 2; }
int32_t width(const Sprite* s) { return s->pic ? s->pic->width : s->box_right - s->box_left; }

// The live sprite of one of the groups that is nearest by `key` (smallest).
template <typename Key>
const Sprite* pick(const Scene* scene, std::initializer_list<int32_t> groups, Key key) {
    const Sprite* best = nullptr;
    for (const Sprite* s = scene ? scene->head : nullptr; s; s = s->next) {
        if (s->dead || std::find(groups.begin(), groups.end(), s->group) == groups.end()) continue;
        if (!best || key(s) < key(best)) best = s;
    }
    return best;
}

Wish wish_of(int game, void* g) {
    Wish w;
    switch (game) {
        case 1: {  // the row of the snake nearest the chef
            const Round1* r = static_cast<Round1*>(g);
            const Sprite* snake = pick(r->scene, {k_round1_snake}, [](const Sprite* s) { return s->box_left; });
            w.go_to = true;
            w.target = snake ? snake->box_top : 150;
            w.act = snake != nullptr;
            return w;
        }
        case 2: {  // under the lowest walking Bookwump
            const Round2* r = static_cast<Round2*>(g);
            const Sprite* wump = pick(r->scene, {k_round2_walk_left, k_round2_walk_right},
                                      [](const Sprite* s) { return -s->box_bottom; });
            w.go_to = true;
            w.target = wump ? centre_x(wump) - width(r->player) / 2 : 200;
            w.act = wump != nullptr;
            return w;
        }
        case 3: {  // under the lowest hungry Bumblot
            const Round3* r = static_cast<Round3*>(g);
            const Sprite* blot = pick(r->scene, {k_round3_walker_left, k_round3_walker_right},
                                      [](const Sprite* s) { return -s->box_bottom; });
            w.go_to = true;
            w.target = blot ? centre_x(blot) - width(r->ship) / 2 : 200;
            w.act = blot != nullptr;
            return w;
        }
        case 4: {  // turned towards the nearest fungus, then launched
            const Round4* r = static_cast<Round4*>(g);
            const Sprite* ship = r->ship;
            w.go_to = true;
            w.target = r->heading;
            if (!ship) return w;
            const int32_t cx = k_round4_home_x + width(ship) / 2, cy = k_round4_home_y + width(ship) / 2;
            const auto dist = [&](const Sprite* s) {
                const int32_t dx = centre_x(s) - cx, dy = (s->box_top + s->box_bottom) / 2 - cy;
                return dx * dx + dy * dy;
            };
            const Sprite* fungus = pick(r->scene, {k_round4_fungus}, dist);
            if (!fungus) return w;
            // Heading 0 points up, 8 right: clockwise in 32 steps.
            const double angle = std::atan2(static_cast<double>(centre_x(fungus) - cx),
                                            static_cast<double>(cy - (fungus->box_top + fungus->box_bottom) / 2));
            const int32_t h = static_cast<int32_t>(std::lround(angle / (2 * 3.14159265358979) * 32));
            w.target = (h + k_round4_headings) % k_round4_headings;
            w.act = w.target == r->heading && ship->group == k_round4_resting;
            return w;
        }
        case 5: {  // bugs to the bug bin, parts built up in the first bin or recycled
            const Round5* r = static_cast<Round5*>(g);
            constexpr int32_t k_col_x[k_round5_columns] = {0, 39, 100, 161, 222, 283, 344, 405, 444};
            const Sprite* item = r->current;
            w.go_to = true;
            w.target = r->crane->x;
            if (!item || item->box_bottom > 202) return w;
            int column = k_round5_recycle;
            if (item->group == k_round5_bug) {
                column = k_round5_bug_bin;
            } else {
                constexpr int32_t k_order[k_round5_stack] = {k_round5_legs, k_round5_arms, k_round5_head};
                const int32_t in_bin = r->counts[1];
                if (in_bin < k_round5_stack && item->tag == k_order[in_bin]) column = 1;
            }
            w.target = k_col_x[column];
            w.act = std::abs(r->crane->x - w.target) <= 1;
            return w;
        }
        default: {  // under the lowest falling Bumblot
            const Round6* r = static_cast<Round6*>(g);
            const Sprite* blot = pick(r->scene, {k_round6_bumblot, k_round6_bumblot_alt},
                                      [](const Sprite* s) { return -s->box_bottom; });
            w.go_to = true;
            w.target = blot ? centre_x(blot) - width(r->catcher) / 2 : r->catcher->box_left;
            return w;
        }
    }
}

// Where the figure is now, in the coordinates of the wish.
int32_t figure_at(int game, void* g) {
    switch (game) {
        case 4: return static_cast<Round4*>(g)->heading;
        case 5: return static_cast<Round5*>(g)->crane->x;
        case 6: return static_cast<Round6*>(g)->catcher->box_left;
        default: return 0;
    }
}

class Devices : public ShellTest {
protected:
    static void SetUpTestSuite() {
        home = new TempDir("zv_devices");
        ::setenv("XDG_DATA_HOME", home->path.c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete home;
        home = nullptr;
    }

    void SetUp() override {
        ShellTest::SetUp();
        // The games draw their waves from a seed of the wall clock: held
        // still, every run plays the same waves (the robot is no player for
        // every wave there is: with the real clock it lost one now and then).
        TestClock::hold_wall(k_wall);
        const char* res = std::getenv("ZV_RES_DIR");
        if (!res || !fs::exists(fs::path(res) / "ZORVEX.RC")) GTEST_SKIP() << "no resource tree";
        std::error_code ec;
        fs::remove(fs::path(media_pref_dir("zorvex", "Zorvex")) / "ZORVEX.HI", ec);
        shell.root.reset(new char[std::strlen(res) + 1]);
        std::memcpy(shell.root.get(), res, std::strlen(res) + 1);
        shell.have_resources = true;
        text_open(shell.renderer);
        shell.select = select_load(shell.renderer, shell.root.get());
        ASSERT_NE(shell.select, nullptr);
        shell.scores = scores_open(shell.renderer, shell.root.get());
        ASSERT_NE(shell.scores, nullptr);
        MediaEvent ev;
        while (media_poll_event(&ev)) {
        }
    }
    void TearDown() override {
        let_go();
        scores_close(shell.scores);
        shell.scores = nullptr;
        media_pointer_free(shell.window);
        ShellTest::TearDown();
    }

    // One pass of the loop without drawing, 51 ms on.
    void frame() {
        TestClock::ms += 51;
        shell_advance(shell);
    }

    PlayState* play() const { return shell.game ? shell.plays[shell.game - 1] : nullptr; }

    // A button or key pressed and let go, then a frame.
    void tap_key(int32_t key) {
        push_key(key, true);
        push_key(key, false);
        frame();
    }
    void tap_pad(TestPadButton button) {
        push_pad_button(k_pad, button, true);
        push_pad_button(k_pad, button, false);
        frame();
    }
    // The arrow, or the d-pad, that way.
    void nav(int32_t arrow) {
        if (kind == KEYBOARD) {
            tap_key(arrow);
            return;
        }
        switch (arrow) {
            case MEDIA_KEY_LEFT: tap_pad(TEST_PAD_LEFT); break;
            case MEDIA_KEY_RIGHT: tap_pad(TEST_PAD_RIGHT); break;
            case MEDIA_KEY_UP: tap_pad(TEST_PAD_UP); break;
            default: tap_pad(TEST_PAD_DOWN); break;
        }
    }
    // Answers the box that is up: the keyboard with Return when that is the
    // box's default, else the arrows or the d-pad that way until the pointer
    // stands on the wanted button (`on_it`; any button when not given), then
    // Space or A.
    void choose(int32_t arrow, bool enter_is_it, bool (*on_it)(const Shell&) = nullptr) {
        if (kind == KEYBOARD && enter_is_it) {
            tap_key(MEDIA_KEY_RETURN);
            return;
        }
        nav(arrow);
        for (int i = 0; i < 3 && on_it && !on_it(shell); ++i) nav(arrow);
        if (kind == KEYBOARD) {
            tap_key(MEDIA_KEY_SPACE);
        } else {
            tap_pad(TEST_PAD_A);
        }
    }
    static bool pointer_on_yes(const Shell&) {
        float x = 0, y = 0;
        media_pointer_where(&x, &y);
        return shell_confirm_button(x, y) == 1;
    }
    static bool pointer_on_start_ok(const Shell& s) {
        UiPoint buttons[2];
        float x = 0, y = 0;
        media_pointer_where(&x, &y);
        const int n = play_buttons(s.plays[s.game - 1], buttons);
        return n == 2 && buttons[1].x == x && buttons[1].y == y;
    }

    // Holds the push along the figure's axis: -1, 0 or 1.
    void push_along(bool vertical, int dir) {
        if (dir == pushed) return;
        if (kind == KEYBOARD) {
            const int32_t minus = vertical ? MEDIA_KEY_UP : MEDIA_KEY_LEFT;
            const int32_t plus = vertical ? MEDIA_KEY_DOWN : MEDIA_KEY_RIGHT;
            if (pushed) push_key(pushed < 0 ? minus : plus, false);
            if (dir) push_key(dir < 0 ? minus : plus, true);
        } else {
            push_pad_stick(k_pad, vertical, dir * 32767);
        }
        pushed = dir;
    }
    void button(bool down) {
        if (down == held) return;
        if (kind == KEYBOARD) {
            push_key(MEDIA_KEY_RETURN, down);
        } else {
            push_pad_button(k_pad, TEST_PAD_A, down);
        }
        held = down;
    }
    void let_go() {
        if (!shell.window) return;
        if (kind == KEYBOARD) {
            for (int32_t arrow : {MEDIA_KEY_LEFT, MEDIA_KEY_RIGHT, MEDIA_KEY_UP, MEDIA_KEY_DOWN}) push_key(arrow, false);
        } else {
            push_pad_stick(k_pad, false, 0);
            push_pad_stick(k_pad, true, 0);
        }
        pushed = 0;
        button(false);
    }

    // From the selection screen, with the arrows and Space, or the d-pad and A.
    void pick_game(int game) {
        ASSERT_EQ(shell_focus(shell), FOCUS_SELECT);
        for (int i = 0; i < 12 && select_highlight(shell.select) != game; ++i) nav(MEDIA_KEY_RIGHT);
        ASSERT_EQ(select_highlight(shell.select), game);
        if (kind == KEYBOARD) {
            tap_key(MEDIA_KEY_SPACE);
        } else {
            tap_pad(TEST_PAD_A);
        }
        frame();  // the play state is built
        ASSERT_EQ(shell.game, game);
        ASSERT_NE(play(), nullptr);
        ASSERT_TRUE(play_modal(play())) << "the start box";
        // OK is the start box's default (Return) and its right-hand button.
        choose(MEDIA_KEY_LEFT, true, pointer_on_start_ok);
        ASSERT_FALSE(play_modal(play())) << "the first wave runs";
        ASSERT_TRUE(media_pointer_steered());
    }

    // Plays until the game has points, at most `frames` frames.
    void play_until_scored(int frames) {
        const int game = shell.game;
        const bool vertical = game_desc(game)->steer.axis == STEER_Y;
        const bool by_movement = game_desc(game)->steer.by_movement;
        if (game == 1) static_cast<Round1*>(play()->game)->pies = 999;
        for (int i = 0; i < frames && play() && play_score(play()) == 0; ++i) {
            const Wish w = wish_of(game, play()->game);
            int dir = 0;
            bool aligned = true;
            if (w.go_to) {
                float x = 0, y = 0;
                media_pointer_where(&x, &y);
                const int32_t at = by_movement ? figure_at(game, play()->game)
                                               : static_cast<int32_t>(vertical ? y : x);
                const int32_t slack = game == 4 ? 0 : by_movement ? 1 : 4;
                // The ship's headings go round: it turns the short way.
                const int32_t off = game == 4 ? (w.target - at + 48) % 32 - 16 : w.target - at;
                dir = off > slack ? 1 : off < -slack ? -1 : 0;
                aligned = std::abs(off) <= 8;
            }
            push_along(vertical, dir);
            // A throw when lined up, now and then, so the supply lasts; the
            // ship goes the moment its heading is right. Let go the next frame.
            button(w.act && aligned && !held && (game == 4 || i % 4 == 0));
            frame();
        }
        let_go();
        frame();
    }

    static inline TempDir* home = nullptr;
    Kind kind = KEYBOARD;
    int pushed = 0;
    bool held = false;
};

TEST_F(Devices, EachGameIsPickedPlayedAndLeftWithTheKeyboardAloneAndWithAGamepadAlone) {
    for (Kind k : {KEYBOARD, GAMEPAD}) {
        kind = k;
        for (int game = 1; game <= k_game_count; ++game) {
            SCOPED_TRACE(std::string(name_of(k)) + ", game " + std::to_string(game));
            pick_game(game);
            if (HasFatalFailure()) return;
            play_until_scored(3000);
            ASSERT_NE(play(), nullptr) << "the game is still on";
            EXPECT_GT(play_score(play()), 0) << "the robot scored";

            // Esc, or Back, asks whether to abort; Yes shows the game's boards.
            if (kind == KEYBOARD) {
                tap_key(MEDIA_KEY_ESCAPE);
            } else {
                tap_pad(TEST_PAD_BACK);
            }
            ASSERT_EQ(shell_focus(shell), FOCUS_ABORT_BOX);
            EXPECT_FALSE(media_pointer_steered()) << "a box frees the pointer";
            choose(MEDIA_KEY_RIGHT, true, pointer_on_yes);
            float px = 0, py = 0;
            media_pointer_where(&px, &py);
            ASSERT_EQ(shell.overlay, OVERLAY_BOARDS)
                << "the box's answer " << shell.confirm << ", the pointer at " << px << "," << py << " on button "
                << shell_confirm_button(px, py);
            choose(MEDIA_KEY_RIGHT, true);  // the boards close on Return or a press on them
            ASSERT_EQ(shell_focus(shell), FOCUS_SELECT);
            ASSERT_EQ(shell.game, 0);
        }
    }
}

TEST_F(Devices, StartPausesAndResumesAGameAndSpaceKeepsPausing) {
    for (Kind k : {KEYBOARD, GAMEPAD}) {
        kind = k;
        SCOPED_TRACE(name_of(k));
        pick_game(2);
        if (HasFatalFailure()) return;
        if (kind == KEYBOARD) {
            tap_key(MEDIA_KEY_SPACE);
        } else {
            tap_pad(TEST_PAD_START);
        }
        EXPECT_TRUE(play_paused(play()));
        EXPECT_FALSE(media_pointer_steered()) << "the pause frees the pointer";
        nav(MEDIA_KEY_LEFT);
        EXPECT_TRUE(play_paused(play())) << "an arrow does not resume";
        if (kind == KEYBOARD) {
            tap_key(MEDIA_KEY_SPACE);
        } else {
            tap_pad(TEST_PAD_START);
        }
        EXPECT_FALSE(play_paused(play()));
        EXPECT_TRUE(media_pointer_steered());
        shell_leave_game(shell);
        frame();
    }
}

TEST_F(Devices, AFinishedGameGoesThroughNameEntryToTheBoardsWithEither) {
    for (Kind k : {KEYBOARD, GAMEPAD}) {
        kind = k;
        SCOPED_TRACE(name_of(k));
        pick_game(6);
        if (HasFatalFailure()) return;
        play_until_scored(3000);
        ASSERT_NE(play(), nullptr);
        const int score = play_score(play());
        ASSERT_GT(score, 0);
        shell_hand_over_result(shell, play());  // the game is over
        frame();
        ASSERT_EQ(shell.overlay, OVERLAY_GAME_OVER);
        choose(MEDIA_KEY_RIGHT, true);
        ASSERT_EQ(shell.overlay, OVERLAY_NAME);
        if (kind == KEYBOARD) {
            // Typed as always: the name takes the text, Backspace takes one back.
            push_text("Kimx");
            push_key(MEDIA_KEY_BACKSPACE, true);
            push_key(MEDIA_KEY_BACKSPACE, false);
            push_text("!");
            frame();
            EXPECT_STREQ(shell.scores->name, "Kim!");
            tap_key(MEDIA_KEY_RETURN);
        } else {
            // No keys on a gamepad: the d-pad picks the letters (up and down
            // turn the last one, round from A back to Z; right adds one, left
            // takes one back) and leaves the pointer on OK for A.
            nav(MEDIA_KEY_UP);
            nav(MEDIA_KEY_UP);
            EXPECT_STREQ(shell.scores->name, "B");
            nav(MEDIA_KEY_RIGHT);
            nav(MEDIA_KEY_RIGHT);
            nav(MEDIA_KEY_LEFT);
            for (int i = 0; i < 12; ++i) nav(MEDIA_KEY_DOWN);
            EXPECT_STREQ(shell.scores->name, "BO");
            tap_pad(TEST_PAD_A);
        }
        ASSERT_EQ(shell.overlay, OVERLAY_BOARDS);
        const ScoreList& today = shell.scores->daily[5];
        const char* const wanted = kind == KEYBOARD ? "Kim!" : "BO";
        bool stored = false;
        for (int i = 0; i < today.count; ++i) {
            stored = stored || (std::strcmp(today.entries[i].name, wanted) == 0 &&
                                today.entries[i].score == score);
        }
        EXPECT_TRUE(stored) << wanted << " with " << score;
        choose(MEDIA_KEY_DOWN, true);
        EXPECT_EQ(shell_focus(shell), FOCUS_SELECT);
    }
}

}  // namespace

namespace {

// Where the arrows go: round the two rows of panels, and from button to
// button of the box that is up.
TEST_F(Devices, TheArrowsStepRoundThePanelsAndBetweenABoxsButtons) {
    shell.chosen = 5;
    struct Step {
        int32_t arrow;
        int highlight;
    };
    const Step steps[] = {{MEDIA_KEY_RIGHT, 5},  // none yet: the game chosen last
                          {MEDIA_KEY_RIGHT, 6}, {MEDIA_KEY_RIGHT, 1}, {MEDIA_KEY_LEFT, 6},
                          {MEDIA_KEY_UP, 3},    {MEDIA_KEY_DOWN, 6}, {MEDIA_KEY_DOWN, 3}};
    for (const Step& s : steps) {
        tap_key(s.arrow);
        EXPECT_EQ(select_highlight(shell.select), s.highlight) << s.arrow;
        float x = 0, y = 0;
        media_pointer_where(&x, &y);
        EXPECT_EQ(select_panel_at(shell.select, static_cast<int32_t>(x), static_cast<int32_t>(y)), s.highlight)
            << "the pointer stands on the highlighted panel";
    }

    // The abort box: Yes, then No, then round to Yes; left goes back.
    kind = KEYBOARD;
    pick_game(3);
    if (HasFatalFailure()) return;
    tap_key(MEDIA_KEY_ESCAPE);
    ASSERT_EQ(shell_focus(shell), FOCUS_ABORT_BOX);
    const int answers[] = {1, 2, 1, 2};
    const int32_t arrows[] = {MEDIA_KEY_RIGHT, MEDIA_KEY_DOWN, MEDIA_KEY_RIGHT, MEDIA_KEY_LEFT};
    for (int i = 0; i < 4; ++i) {
        tap_key(arrows[i]);
        float x = 0, y = 0;
        media_pointer_where(&x, &y);
        EXPECT_EQ(shell_confirm_button(x, y), answers[i]) << i;
    }
    // A gamepad's A presses where the arrows left the pointer: on No.
    tap_pad(TEST_PAD_A);
    EXPECT_EQ(shell_focus(shell), FOCUS_PLAY) << "No: the game goes on";
}

}  // namespace
