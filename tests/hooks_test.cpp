// The test hooks: the fixed run of steps with the player's action every so
// often (in screenshot mode and under the first abort or quit box), and the
// real program started headless with PORT_SHOT, PORT_ROUND, PORT_TICKS,
// PORT_FIRE and ZORVEX_SHOT_SELECT, its saved frame read back and looked at.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "between.h"
#include "main.h"
#include "media.h"
#include "play.h"
#include "round.h"
#include "games.h"
#include "intro.h"
#include "select.h"
#include "text.h"
#include "support/play_round.h"
#include "support/headless_screen.h"
#include "support/shell_fixture.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

// ---- the steps, in the shell's frame ------------------------------------------

class HookSteps : public ShellTest {
protected:
    // Game 1 just built, its start box up, with the given hooks.
    PlayRound* start(int ticks, int fire, bool interactive) {
        free_plays();
        shell.plays[0] = play_load_ops(shell.renderer, nullptr, 1, &k_play_round_ops);
        EXPECT_NE(shell.plays[0], nullptr);
        shell.game = shell.chosen = 1;
        shell.step_count = ticks;
        shell.fire_period = fire;
        shell.interactive = interactive;
        shell.confirm = CONFIRM_NONE;
        shell.overlay = OVERLAY_NONE;
        return shell.plays[0] ? play_round_of(shell.plays[0]->game) : nullptr;
    }
};

TEST_F(HookSteps, ScreenshotModeRunsTheStepsWithTheActionEveryFirePeriod) {
    struct Case {
        const char* what;
        int ticks, fire;
        bool dismissed;  // the start box is already gone
        int steps;
        std::vector<int> clicks;  // steps done before each action that reached the game
    };
    const Case cases[] = {
        {"100 steps, every 10th", 100, 10, true, 100, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {"fire beyond the steps: once, before step 0", 5, 50, true, 5, {0}},
        {"every step", 3, 1, true, 3, {0, 1, 2}},
        {"no fire", 4, 0, true, 4, {}},
        {"negative fire", 4, -2, true, 4, {}},
        {"no steps", 0, 5, true, 0, {}},
        {"negative steps", -3, 1, true, 0, {}},
        // The first action comes before step 0 closes the start box, so it
        // meets the box and not the game.
        {"start box up", 30, 10, false, 30, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayRound* game = start(c.ticks, c.fire, false);
        ASSERT_NE(game, nullptr);
        if (c.dismissed) between_ok(shell.plays[0]->between);
        shell_game_step(shell);
        EXPECT_EQ(game->steps, c.steps);
        EXPECT_EQ(game->click_steps, c.clicks);
        EXPECT_EQ(game->pumps, 0) << "the screenshot's frame does not tick the game";
        EXPECT_LE(shell.step_count, 0) << "the steps run once";
        EXPECT_EQ(shell.plays[0]->between->state, c.steps > 0 || c.dismissed ? 2 : 0)
            << "without steps the start box stays in the picture";

        shell_game_step(shell);
        EXPECT_EQ(game->steps, c.steps) << "not again in a later frame";
    }
}

TEST_F(HookSteps, AGameThatEndsStopsTheStepsAndShowsNoGameOver) {
    PlayRound* game = start(100, 0, false);
    ASSERT_NE(game, nullptr);
    game->over_at_step = 7;
    shell_game_step(shell);
    EXPECT_EQ(game->steps, 7);
    EXPECT_EQ(shell.overlay, OVERLAY_NONE);
    EXPECT_EQ(shell.game, 1) << "the picture shows the game";
    EXPECT_NE(shell.plays[0], nullptr);
    EXPECT_EQ(shell.step_count, 0);
}

TEST_F(HookSteps, InteractiveRunsTheStepsUnderTheFirstAbortOrQuitBox) {
    for (Confirm box : {CONFIRM_ABORT, CONFIRM_QUIT}) {
        PlayRound* game = start(20, 4, true);
        ASSERT_NE(game, nullptr);
        between_ok(shell.plays[0]->between);
        shell_game_step(shell);
        EXPECT_EQ(game->steps, 0) << "a playing game is ticked, not stepped";
        EXPECT_EQ(game->pumps, 1);
        EXPECT_EQ(shell.step_count, 20);

        shell.confirm = box;
        shell_game_step(shell);
        EXPECT_EQ(game->steps, 20);
        EXPECT_EQ(game->clicks, 5);
        EXPECT_EQ(game->pumps, 1) << "nor ticked under the box";
        EXPECT_EQ(shell.step_count, 0);
        shell_game_step(shell);
        EXPECT_EQ(game->steps, 20) << "only once";
    }
}

// ---- the program, headless --------------------------------------------------------------

using Rgb = ScreenRgb;

constexpr Rgb k_board = {255, 204, 153};
constexpr Rgb k_field1 = {102, 204, 51};
constexpr Rgb k_grey = {192, 192, 192};
constexpr Rgb k_black = {0, 0, 0};

Rgb at(const ProgramPixmap& p, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 3;
    return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

// Frame sets 0 to 2 share one placement; set 3 moves everything by (47, 36).
struct Placement {
    int dx, dy;
};
constexpr Placement k_placements[] = {{0, 0}, {47, 36}};

class HookProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("ZV_BUILD_DIR");
        if (!build) GTEST_SKIP() << "ZV_BUILD_DIR is not set";
        program = fs::path(build) / "zorvex";
        if (!fs::exists(fs::path(build) / "res/ZORVEX.RC")) GTEST_SKIP() << "no resource tree built";
        ASSERT_FALSE(tmp.path.empty());
        dir = tmp.path;
        // The program finds the tree as build/res under its working folder.
        fs::create_directory_symlink(fs::absolute(build), dir / "build");
    }
    // Runs with the hooks given and reads the saved frame back.
    ProgramPixmap shot(const std::string& hooks) {
        const fs::path file = dir / "shot.ppm";
        fs::remove(file);
        const ProgramRun run =
            program_run(program.string(), dir.string(), "PORT_SHOT='" + file.string() + "' " + hooks);
        EXPECT_EQ(run.exit_code, 0) << run.log;
        ProgramPixmap pic;
        EXPECT_TRUE(program_read_pixmap(file.string(), &pic)) << run.log;
        if (pic.width != 640 || pic.height != 480) {
            ADD_FAILURE() << "frame of " << pic.width << " x " << pic.height;
            pic = ProgramPixmap{};
        }
        return pic;
    }

    fs::path program;
    TempDir tmp;
    fs::path dir;
};

// Which placement the selection screen in `p` was drawn with: its board shows
// at the board's origin; -1 when it is not there at all.
int selection_placement(const ProgramPixmap& p) {
    for (int i = 0; i < 2; ++i) {
        const int ox = 61 + k_placements[i].dx, oy = 67 + k_placements[i].dy;
        if (at(p, ox + 5, oy + 80) == k_board && at(p, ox + 513, oy + 300) == k_board &&
            at(p, ox + 250, oy + 290) == k_board) {
            return i;
        }
    }
    return -1;
}

int field_placement(const ProgramPixmap& p);

void expect_selection_screen(const ProgramPixmap& p) {
    ASSERT_FALSE(p.rgb.empty());
    const int placement = selection_placement(p);
    ASSERT_GE(placement, 0) << "no board at either origin";
    const int ox = 61 + k_placements[placement].dx, oy = 67 + k_placements[placement].dy;
    for (int g = 1; g <= k_game_count; ++g) {
        // Each panel stands out from the board.
        const SelectRect panel = select_panel(g);
        EXPECT_NE(at(p, ox + panel.x + 62, oy + panel.y + 20), k_board) << game_desc(g)->title;
    }
    // The frame picture around the board: some sets draw on black, so only
    // a good share of the pixels shows its pictures.
    int framed = 0, around = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (x >= ox - 12 && x < ox + 526 && y >= oy - 12 && y < oy + 357) continue;
            ++around;
            framed += !(at(p, x, y) == k_black) && !(at(p, x, y) == k_board);
        }
    }
    EXPECT_GT(framed, around / 10) << "the frame";
}

// The opening animation's first frame as this test draws it from the same
// tree, under frame set 0 or 3 (the two placements of the field).
ScreenShot first_intro_frame(int frame_set) {
    ScreenShot shot;
    select_set_frame_set(frame_set);
    HeadlessScreen screen;
    if (screen.open("intro")) {
        const std::string res = std::string(std::getenv("ZV_BUILD_DIR")) + "/res";
        Intro* intro = intro_new(screen.renderer, res.c_str());
        if (intro) {
            intro_tick(intro);
            media_draw_color(screen.renderer, 0, 0, 0, 255);
            media_clear(screen.renderer);
            intro_draw(screen.renderer, intro);
            screen.read(&shot);
        }
        intro_free(intro);
    }
    select_set_frame_set(-1);
    return shot;
}

// The field of the saved frame is the animation's first frame, at either place.
void expect_opening_animation(const ProgramPixmap& p) {
    ASSERT_FALSE(p.rgb.empty());
    for (int i = 0; i < 2; ++i) {
        const ScreenShot want = first_intro_frame(i == 0 ? 0 : 3);
        ASSERT_EQ(want.w, 640);
        const int fx = 62 + k_placements[i].dx, fy = 68 + k_placements[i].dy;
        int differing = 0;
        for (int y = fy; y < fy + 342; ++y) {
            for (int x = fx; x < fx + 512; ++x) differing += !(at(p, x, y) == want.at(x, y));
        }
        if (differing == 0) return;
    }
    ADD_FAILURE() << "the field is not the opening animation's first frame";
}

TEST_F(HookProgram, ScreenshotOfTheOpeningAnimation) {
    expect_opening_animation(shot(""));
}

TEST_F(HookProgram, AGameNumberOutOfRangeStartsAsUsual) {
    for (const char* round : {"7", "0", "word", "-1"}) {
        SCOPED_TRACE(round);
        expect_opening_animation(shot(std::string("PORT_ROUND='") + round + "' PORT_TICKS=10"));
    }
}

// The selection screen as this test draws it from the same tree, its
// previews and strips `steps` steps on, under frame set 0 or 3.
ScreenShot selection_frame(int frame_set, int steps) {
    ScreenShot shot;
    select_set_frame_set(frame_set);
    HeadlessScreen screen;
    if (screen.open("selection")) {
        const std::string res = std::string(std::getenv("ZV_BUILD_DIR")) + "/res";
        text_open(screen.renderer);  // its titles and prompt
        SelectScreen* select = select_load(screen.renderer, res.c_str());
        if (select) {
            select_tick(select);
            select_run(select, steps);
            select_draw(screen.renderer, select);
            screen.read(&shot);
        }
        select_free(select);
        text_close();
    }
    select_set_frame_set(-1);
    return shot;
}

// Pixels of the board (inside the frame) that differ from the selection
// screen drawn here after `steps` steps; -1 when no board is found.
int board_differences(const ProgramPixmap& p, int steps) {
    if (p.rgb.empty()) return -1;
    const int placement = selection_placement(p);
    if (placement < 0) return -1;
    const ScreenShot want = selection_frame(placement == 0 ? 0 : 3, steps);
    if (want.w != 640) return -1;
    const int ox = 61 + k_placements[placement].dx, oy = 67 + k_placements[placement].dy;
    int differing = 0;
    for (int y = oy; y < oy + 345; ++y) {
        for (int x = ox; x < ox + 514; ++x) differing += !(at(p, x, y) == want.at(x, y));
    }
    return differing;
}

TEST_F(HookProgram, ScreenshotOfTheSelectionScreenAfterItsSteps) {
    struct Case {
        const char* hooks;
        int steps;
    };
    const Case cases[] = {
        {"ZORVEX_SHOT_SELECT=0", 0},
        {"ZORVEX_SHOT_SELECT=40", 40},
        {"ZORVEX_SHOT_SELECT=''", 0},
        // A game number out of range is no game: the selection screen still.
        {"ZORVEX_SHOT_SELECT=40 PORT_ROUND=7 PORT_TICKS=10", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hooks);
        const ProgramPixmap p = shot(c.hooks);
        expect_selection_screen(p);
        EXPECT_EQ(board_differences(p, c.steps), 0) << "the board after " << c.steps << " steps";
    }
    // The steps move the previews and strips on: the pictures differ.
    EXPECT_GT(board_differences(shot("ZORVEX_SHOT_SELECT=0"), 40), 500);
    // A game named wins: its start box, not the selection screen.
    if (game_desc(1)->ops) {
        const ProgramPixmap p = shot("ZORVEX_SHOT_SELECT=40 PORT_ROUND=1");
        EXPECT_GE(field_placement(p), 0) << "game 1's field";
    }
}

TEST_F(HookProgram, WithoutItsPicturesTheAnimationIsLeftOutForTheSelectionScreen) {
    // A tree like the built one, with one bank of the animation missing.
    const fs::path real = fs::path(std::getenv("ZV_BUILD_DIR")) / "res";
    for (const char* missing : {"4001.pic", "4002.pic"}) {
        SCOPED_TRACE(missing);
        const fs::path tree = dir / "partial";
        fs::remove_all(tree);
        fs::create_directories(tree / "build/res/ZVCOLOR/PPIC");
        fs::create_symlink(real / "ZORVEX.RC", tree / "build/res/ZORVEX.RC");
        fs::create_directory_symlink(real / "ZORVEX", tree / "build/res/ZORVEX");
        fs::create_directory_symlink(real / "ZVCOLOR/PPCT", tree / "build/res/ZVCOLOR/PPCT");
        for (const auto& bank : fs::directory_iterator(real / "ZVCOLOR/PPIC")) {
            if (bank.path().filename() == missing) continue;
            fs::create_symlink(bank.path(), tree / "build/res/ZVCOLOR/PPIC" / bank.path().filename());
        }
        const fs::path file = dir / "partial.ppm";
        const ProgramRun run =
            program_run(program.string(), tree.string(), "PORT_SHOT='" + file.string() + "'");
        EXPECT_EQ(run.exit_code, 0) << run.log;
        EXPECT_NE(run.log.find(std::string("could not read ")), std::string::npos) << run.log;
        ProgramPixmap pic;
        ASSERT_TRUE(program_read_pixmap(file.string(), &pic)) << run.log;
        expect_selection_screen(pic);
    }
}

TEST_F(HookProgram, AGameThatCannotBeBuiltShowsTheSelectionScreen) {
    int missing = 0;
    for (int g = 6; g >= 1 && !missing; --g) {
        if (!game_desc(g)->ops) missing = g;
    }
    if (!missing) GTEST_SKIP() << "every game exists";
    expect_selection_screen(shot("PORT_ROUND=" + std::to_string(missing)));
}

// The share of pixels of the game-1 field's playing rows in its colour.
double field_share(const ProgramPixmap& p, int fx, int fy) {
    int green = 0, all = 0;
    for (int y = fy; y < fy + 326; y += 3) {
        for (int x = fx; x < fx + 512; x += 3) {
            green += at(p, x, y) == k_field1;
            ++all;
        }
    }
    return static_cast<double>(green) / all;
}

// Game 1's field sits where the frame's placement puts a 512 x 342 box.
int field_placement(const ProgramPixmap& p) {
    double best = 0;
    int found = -1;
    for (int i = 0; i < 2; ++i) {
        const double share = field_share(p, 62 + k_placements[i].dx, 68 + k_placements[i].dy);
        if (share > best) {
            best = share;
            found = i;
        }
    }
    return best > 0.5 ? found : -1;
}

TEST_F(HookProgram, GameOneDrivenThreeHundredStepsShowsItsField) {
    if (!game_desc(1)->ops) GTEST_SKIP() << "game 1 is not built yet";
    const ProgramPixmap p = shot("PORT_ROUND=1 PORT_TICKS=300 PORT_FIRE=5");
    ASSERT_FALSE(p.rgb.empty());
    const int placement = field_placement(p);
    ASSERT_GE(placement, 0) << "no green field at the field's place";
    const int fx = 62 + k_placements[placement].dx, fy = 68 + k_placements[placement].dy;
    // The start box was closed by the steps: its grey is not in the middle.
    EXPECT_NE(at(p, fx + 256, fy + 171), k_grey);
    // The heads-up strip: black, with yellow-ish text.
    int black = 0, text = 0;
    for (int y = fy + 326; y < fy + 342; ++y) {
        for (int x = fx; x < fx + 512; ++x) {
            const Rgb c = at(p, x, y);
            black += c == k_black;
            text += c.r >= 160 && c.g >= 160 && c.b + 60 < c.r;
        }
    }
    EXPECT_GT(black, 512 * 16 / 2);
    EXPECT_GT(text, 100);
}

TEST_F(HookProgram, GameOneWithoutStepsShowsItsStartBox) {
    if (!game_desc(1)->ops) GTEST_SKIP() << "game 1 is not built yet";
    const ProgramPixmap p = shot("PORT_ROUND=1");
    ASSERT_FALSE(p.rgb.empty());
    const int placement = field_placement(p);
    ASSERT_GE(placement, 0);
    const int bx = (636 - 248) / 2 + k_placements[placement].dx;
    const int by = (478 - 172) / 2 + k_placements[placement].dy;
    EXPECT_EQ(at(p, bx + 10, by + 150), k_grey) << "the start box";
    EXPECT_EQ(at(p, bx, by + 150), k_black) << "its outline";
}

}  // namespace
