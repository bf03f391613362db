// The boxes drawn by what changed of them: each kind of box is driven through
// the shell with its changes happening, and every frame drawn by rectangles
// is drawn whole as well and compared byte for byte (ZORVEX_CHECK_FRAMES is on
// for this whole program). A box that stands still draws nothing at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "between.h"
#include "main.h"
#include "media.h"
#include "play.h"
#include "redraw.h"
#include "scores.h"
#include "select.h"
#include "support/play_round.h"
#include "support/shell_fixture.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;

// Read once, at the first frame drawn.
const bool k_checking = setenv("ZORVEX_CHECK_FRAMES", "1", 1) == 0;

// The test game, telling that nothing of its field changes between its
// paints (it paints the same square every time), so that what the frames
// draw again is what the boxes report.
RoundOps still_ops() {
    RoundOps ops = k_play_round_ops;
    ops.changes = [](void*, const Picture*, RoundAreaFn, void*) {};
    return ops;
}
const RoundOps k_still_ops = still_ops();

// Drawn at the window's scale: 1, or 2 (each frame pixel a 2 x 2 block).
class Boxes : public ShellTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (GetParam() != 1) {
            // The shell on a window of that scale instead of the fixture's.
            window = media_window_new("boxes", 640 * GetParam(), 480 * GetParam());
            renderer = window ? media_renderer_new(window) : nullptr;
            ASSERT_TRUE(renderer && media_set_logical_size(renderer, 640, 480)) << media_error();
            shell.window = window;
            shell.renderer = renderer;
        }
        const char* res = std::getenv("ZV_RES_DIR");
        if (!res || !fs::exists(fs::path(res) / "ZORVEX.RC")) GTEST_SKIP() << "no resource tree";
        root = res;
        text_open(shell.renderer);
        if (!text_ascent(9, 1)) GTEST_SKIP() << "no fonts on this system";
        if (!media_present_by_rects(shell.renderer)) GTEST_SKIP() << "the renderer keeps no picture";
        ASSERT_TRUE(k_checking && redraw_checking());
        shell.interactive = true;
        shell.scores = scores_open(shell.renderer, root.c_str());
        ASSERT_NE(shell.scores, nullptr);
    }
    void TearDown() override {
        scores_close(shell.scores);
        shell.scores = nullptr;
        free_plays();
        select_free(shell.select);
        shell.select = nullptr;
        text_close();
        media_renderer_free(renderer);
        media_window_free(window);
        ShellTest::TearDown();
    }

public:
    // Game 1 played by the test game; with `playing` its start box is
    // answered and it has been ticked once.
    PlayState* start(bool playing) {
        PlayState* p = play_load_ops(shell.renderer, root.c_str(), 1, &k_still_ops);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        shell.plays[0] = p;
        shell.game = shell.chosen = 1;
        if (playing) {
            between_ok(p->between);
            play_tick(p);
        }
        return p;
    }

    PlayRound* game() const { return play_round_of(shell.plays[0]->game); }

    // One pass of the loop as the program makes it: the steps, then the frame.
    bool frame() {
        shell_game_step(shell);
        const bool drawn = shell_draw(shell);
        if (drawn) redraw_present(shell.renderer, shell.changed);
        return drawn;
    }

    std::string root;
    MediaWindow* window = nullptr;  // of the scale asked for, when not 1
    MediaRenderer* renderer = nullptr;
};

struct Drive {
    const char* what;
    void (*set_up)(Boxes& t, Shell& shell);
    void (*act)(Shell& shell, int frame);  // before each frame; may be null
    int frames;
    uint64_t ms;  // the clock moves on by this before each frame
    bool still;   // after its first frame the box draws nothing
};

TEST_P(Boxes, EveryBoxDrawnByItsChangesGivesTheWholeFrame) {
    const Drive drives[] = {
        {"the start box standing", [](Boxes& t, Shell&) { t.start(false); }, nullptr, 20, 17, true},
        {"the instructions moving",
         [](Boxes& t, Shell&) { between_instructions(t.start(false)->between); }, nullptr, 60,
         34, false},
        {"the quit box over the moving instructions",
         [](Boxes& t, Shell& shell) {
             between_instructions(t.start(false)->between);
             shell.confirm = CONFIRM_QUIT;
         },
         nullptr, 60, 34, false},
        {"the wave box counting its bonus",
         [](Boxes& t, Shell&) {
             t.start(true);
             PlayRound* g = t.game();
             g->holding = 1;
             g->seconds = 754;
             g->score = 4321;
         },
         nullptr, 200, 34, false},
        {"the abort box over a game standing",
         [](Boxes& t, Shell& shell) {
             t.start(true);
             shell.confirm = CONFIRM_ABORT;
         },
         nullptr, 20, 17, true},
        {"the game-over box",
         [](Boxes& t, Shell& shell) {
             t.start(true);
             scores_present(shell.scores, 1, 5000);
             shell.overlay = OVERLAY_GAME_OVER;
         },
         nullptr, 20, 51, true},
        {"name entry with an offered name waiting",
         [](Boxes& t, Shell& shell) {
             t.start(true);
             std::strcpy(shell.scores->name, "Ann");
             scores_present(shell.scores, 1, 5000);
             shell.overlay = OVERLAY_NAME;
         },
         nullptr, 20, 51, true},
        {"name entry typed, picked by the arrows, its caret blinking",
         [](Boxes& t, Shell& shell) {
             t.start(true);
             scores_present(shell.scores, 1, 5000);
             shell.overlay = OVERLAY_NAME;
         },
         [](Shell& shell, int frame) {
             ScoreBook* book = shell.scores;
             switch (frame % 40) {
                 case 3: scores_name_done(book); break;  // blank: the hint comes
                 case 7: scores_type(book, "Wm"); break;
                 case 11: scores_pick_letter(book, 1); break;
                 case 15: scores_pick_letter(book, -1); break;
                 case 19: scores_add_letter(book); break;
                 case 23: scores_backspace(book); break;
                 case 27: scores_type(book, "WWWWWWWWWWWWWWWWWWWW"); break;  // past the field's end
                 case 31:
                     for (int i = 0; i < 30; ++i) scores_backspace(book);
                     break;
                 default: break;
             }
         },
         120, 51, false},
        {"the clearing question over the moving strips of a game's boards",
         [](Boxes& t, Shell& shell) {
             t.start(true);
             scores_show(shell.scores, 1);
             shell.overlay = OVERLAY_BOARDS;
             shell.confirm = CONFIRM_RESET_GAME;
         },
         nullptr, 40, 51, false},
        {"the clearing question over the moving strips of the selection's boards",
         [](Boxes& t, Shell& shell) {
             shell.select = select_load(shell.renderer, t.root.c_str());
             shell.game = 0;
             scores_show(shell.scores, 2);
             shell.overlay = OVERLAY_BOARDS;
             shell.boards_from_selection = true;
             shell.confirm = CONFIRM_ERASE_ALL;
         },
         nullptr, 40, 51, false},
    };
    for (const Drive& d : drives) {
        SCOPED_TRACE(d.what);
        d.set_up(*this, shell);
        const int64_t checked = shell.frames_checked, failed = shell.frame_check_failures;
        int drawn = 0;
        for (int i = 0; i < d.frames; ++i) {
            clock.ms += d.ms;
            if (d.act) d.act(shell, i);
            drawn += frame();
        }
        EXPECT_EQ(shell.frame_check_failures, failed);
        EXPECT_EQ(shell.frames_checked - checked, d.frames - 1) << "every frame after the first";
        if (d.still) {
            EXPECT_EQ(drawn, 1) << "only the first frame, whole";
        } else {
            EXPECT_GT(drawn, d.frames / 10) << "frames drawn by rectangles";
        }
        // The next drive starts from nothing.
        shell.confirm = CONFIRM_NONE;
        shell.overlay = OVERLAY_NONE;
        shell.boards_from_selection = false;
        free_plays();
        select_free(shell.select);
        shell.select = nullptr;
        shell.game = 0;
        shell.shown_known = false;
    }
}

// Name entry wakes the loop as its caret blinks and for nothing else: at the
// blink itself, once more when the frame that shows it has not been drawn.
TEST_P(Boxes, NameEntryWakesTheLoopOnlyAsItsCaretBlinks) {
    start(true);
    scores_present(shell.scores, 1, 5000);
    shell.overlay = OVERLAY_NAME;
    clock.ms = 10000;
    frame();
    EXPECT_EQ(shell_idle_due_ms(shell, 10000), 500u);
    EXPECT_EQ(shell_idle_due_ms(shell, 10120), 380u);
    EXPECT_EQ(shell_idle_due_ms(shell, 10500), 0u) << "blinked, not yet drawn";
    EXPECT_EQ(shell_idle_due_ms(shell, 10620), 0u);
    clock.ms = 10620;
    frame();
    EXPECT_EQ(shell_idle_due_ms(shell, 10620), 380u);
    // An offered name has no caret: the still screens' schedule.
    std::strcpy(shell.scores->name, "Ann");
    shell.scores->name_preset = 1;
    frame();
    shell_idle_due_ms(shell, 10620);
    EXPECT_EQ(shell_idle_due_ms(shell, 10621), 499u);
}

INSTANTIATE_TEST_SUITE_P(Scales, Boxes, ::testing::Values(1, 2));

}  // namespace
