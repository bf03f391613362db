// From the end of a game to the boards and back, through the shell: a game
// of Fume Snakes played with synthetic pointer events until its pies run out,
// the game-over box, the name typed as text input, the boards with the new
// place, the clearing questions and the file they leave in the preference
// folder; and a window closed during name entry, which stores nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "between.h"
#include "intro.h"
#include "main.h"
#include "media.h"
#include "play.h"
#include "scores.h"
#include "select.h"
#include "support/events.h"
#include "support/headless_screen.h"
#include "support/play_round.h"
#include "support/sound_spy.h"
#include "support/test_clock.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

struct Point {
    float x, y;
};
// The centre of a rectangle given from the corner of a placed box.
Point in_box(int box_w, int box_h, int x, int y, int w, int h) {
    int32_t bx = 0, by = 0;
    select_place(box_w, box_h, &bx, &by);
    return {static_cast<float>(bx + x + w / 2), static_cast<float>(by + y + h / 2)};
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BoardsEndToEnd : public ::testing::Test {
protected:
    static inline fs::path home;   // XDG_DATA_HOME: where the preference folder goes
    static inline fs::path sounds; // a tree holding only the spy's clips

    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "zv_boards_e2e_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = fs::path(pattern) / "home";
        sounds = fs::path(pattern) / "sounds";
        fs::create_directories(home);
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        sound_spy_write(sounds.string(), SCORE_GAME_OVER_SOUND);
        sound_spy_write(sounds.string(), SCORE_PLACED_SOUND);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(home.parent_path(), ec);
    }

    void SetUp() override {
        const char* res = std::getenv("ZV_RES_DIR");
        if (!res || !fs::exists(fs::path(res) / "ZORVEX.RC")) GTEST_SKIP() << "no resource tree";
        ASSERT_TRUE(screen.open("boards")) << media_error();
        shell.window = screen.window;
        shell.renderer = screen.renderer;
        text_open(shell.renderer);
        select_set_frame_set(0);
        sound_spy_open(sounds.string());

        std::error_code ec;
        fs::remove(file(), ec);
        shell.root.reset(new char[std::strlen(res) + 1]);
        std::memcpy(shell.root.get(), res, std::strlen(res) + 1);
        shell.have_resources = true;
        shell.select = select_load(shell.renderer, shell.root.get());
        shell.scores = scores_open(shell.renderer, shell.root.get());
        ASSERT_NE(shell.scores, nullptr);
        ASSERT_STRNE(shell.scores->path, "") << "no preference folder";
    }

    void TearDown() override {
        for (PlayState*& p : shell.plays) {
            play_free(p);
            p = nullptr;
        }
        intro_free(shell.intro);
        select_free(shell.select);
        scores_close(shell.scores);
        sound_spy_close();
        select_set_frame_set(-1);
        text_close();
        screen.close();
    }

    static fs::path file() {
        return fs::path(media_pref_dir("zorvex", "Zorvex")) / "ZORVEX.HI";
    }

    void send(const MediaEvent& ev) { shell_dispatch(shell, ev); }
    void click(Point p) {
        send(event_pointer(MEDIA_EVENT_PRESS, p.x, p.y));
        send(event_pointer(MEDIA_EVENT_RELEASE, p.x, p.y));
    }

    // One pass of the loop without its present, a tick later.
    void frame() {
        TestClock::ms += 17;
        shell_boards_timeout(shell);
        shell_game_step(shell);
        shell_select_idle(shell);
    }

    void draw() {
        shell_draw(shell);
        ASSERT_TRUE(screen.read(&shot));
        ASSERT_EQ(shot.w, 640);
        ASSERT_EQ(shot.h, 480);
    }
    ScreenRgb pixel(int x, int y) const { return shot.at(x, y); }
    // Orange-red pixels where the boards list their places (the pictures
    // beside the lists may hold the same colour).
    int orange_red_pixels() const {
        int32_t bx = 0, by = 0;
        select_place(514, 344, &bx, &by);
        const struct {
            int x0, y0, x1, y1;
        } lists[] = {{56, 100, 410, 180}, {135, 225, 512, 300}};
        int n = 0;
        for (const auto& r : lists) {
            for (int y = by + r.y0; y < by + r.y1; ++y) {
                for (int x = bx + r.x0; x < bx + r.x1; ++x) {
                    const ScreenRgb c = pixel(x, y);
                    n += c.r >= 200 && c.g <= 120 && c.b <= 80 ? 1 : 0;
                }
            }
        }
        return n;
    }
    // Plays game 1 until it is over: throws pies along the field until one
    // snake has been fed, then lets the rest swim past until the pies are gone.
    int play_game_one() {
        shell.game = shell.chosen = 1;
        int32_t fx = 0, fy = 0;
        select_place(512, 342, &fx, &fy);
        int row = 0;
        for (int n = 0; n < 60000 && shell.overlay == OVERLAY_NONE; ++n) {
            frame();
            PlayState* play = shell.plays[0];
            if (!play || shell.overlay != OVERLAY_NONE) continue;
            if (play_modal(play)) {
                if (n % 20 == 0) send(event_key(MEDIA_KEY_RETURN));  // start box, wave complete
                continue;
            }
            if (play_score(play) == 0 && n % 6 == 0) {
                const float y = static_cast<float>(fy + 30 + (row++ * 23) % 270);
                send(event_pointer(MEDIA_EVENT_MOTION, static_cast<float>(fx + 20), y));
                send(event_pointer(MEDIA_EVENT_PRESS, static_cast<float>(fx + 20), y));
                send(event_pointer(MEDIA_EVENT_RELEASE, static_cast<float>(fx + 20), y));
            }
        }
        return shell.plays[0] ? play_score(shell.plays[0]) : -1;
    }

    // The games' wall clock stands still: no bonus runs out, no boards time out.
    TestClock clock{100000, 1700000000};
    HeadlessScreen screen;  // the shell's window and renderer
    Shell shell;
    ScreenShot shot;
};

TEST_F(BoardsEndToEnd, AFinishedGameLeadsThroughTheNameToTheBoardsAndTheFile) {
    const int score = play_game_one();
    ASSERT_EQ(shell.overlay, OVERLAY_GAME_OVER) << "the game did not end";
    ASSERT_GT(score, 0);
    EXPECT_EQ(sound_spy_played(), std::vector<int>{SCORE_GAME_OVER_SOUND});
    EXPECT_EQ(shell.scores->game, 1);
    EXPECT_EQ(shell.scores->score, score);
    ASSERT_EQ(scores_needs_name(shell.scores), 1);

    // The game-over box over the game.
    frame();
    draw();
    shot.save("boards_e2e_over.ppm");
    int32_t bx = 0, by = 0;
    select_place(250, 164, &bx, &by);
    EXPECT_EQ(pixel(bx + 3, by + 3), (ScreenRgb{255, 255, 255}));

    // A click beside the OK button does nothing, the button goes on to the name.
    click(in_box(250, 164, 88 - 10, 108, 4, 4));
    EXPECT_EQ(shell.overlay, OVERLAY_GAME_OVER);
    sound_spy_forget();
    click(in_box(250, 164, 88, 108, 74, 34));
    ASSERT_EQ(shell.overlay, OVERLAY_NAME);
    EXPECT_EQ(sound_spy_played(), std::vector<int>{SCORE_PLACED_SOUND});

    // Typing: separators are dropped, a held Backspace deletes on every repeat.
    send(event_text("Zo;ex"));
    send(event_key(MEDIA_KEY_BACKSPACE));
    send(event_key(MEDIA_KEY_BACKSPACE, 0, true));
    send(event_text("e="));
    send(event_key('e'));  // keys do not type: characters come as text
    EXPECT_STREQ(shell.scores->name, "Zoe");
    send(event_text("ld\xC3\xA9"));  // letters beyond ASCII are typed too
    EXPECT_STREQ(shell.scores->name, "Zoeld\xC3\xA9");
    send(event_key(MEDIA_KEY_ESCAPE));
    send(event_key('r'));
    EXPECT_EQ(shell.overlay, OVERLAY_NAME) << "only Return commits the name";
    EXPECT_EQ(shell.confirm, CONFIRM_NONE);
    frame();
    draw();
    shot.save("boards_e2e_name.ppm");

    sound_spy_forget();
    const int64_t before = TestClock::wall;
    send(event_key(MEDIA_KEY_KP_ENTER));
    ASSERT_EQ(shell.overlay, OVERLAY_BOARDS);
    EXPECT_FALSE(shell.boards_from_selection);
    EXPECT_GE(shell.boards_deadline, before + 15);
    EXPECT_LE(shell.boards_deadline, TestClock::wall + 15);
    EXPECT_EQ(sound_spy_played(), std::vector<int>{SCORE_PLACED_SOUND});
    EXPECT_EQ(shell.scores->daily_place, 1);
    EXPECT_EQ(shell.scores->all_time_place, 1);
    const std::string stored = read_all(file());
    const std::string entry = "Zoeld\xC3\xA9=" + std::to_string(score) + ";";
    EXPECT_NE(stored.find("List1001=DATE=" + std::to_string(scores_today()) + ";" + entry + "\n"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("List2001=" + entry + "\n"), std::string::npos) << stored;

    // The boards over the frame: the new place stands out.
    frame();
    frame();
    draw();
    shot.save("boards_e2e_boards.ppm");
    select_place(514, 344, &bx, &by);
    EXPECT_EQ(pixel(bx + 5, by + 150), (ScreenRgb{255, 204, 153}));
    EXPECT_GT(orange_red_pixels(), 40);

    // 'r' asks about this game, No keeps everything; Shift+'r' about all, Esc keeps it.
    send(event_key('r'));
    EXPECT_EQ(shell.confirm, CONFIRM_RESET_GAME);
    draw();
    shot.save("boards_e2e_clear.ppm");
    int32_t qx = 0, qy = 0;
    select_place(234, 146, &qx, &qy);
    EXPECT_EQ(pixel(qx + 5, qy + 5), (ScreenRgb{192, 192, 192}));
    click(in_box(234, 146, 130, 78, 74, 32));
    EXPECT_EQ(shell.confirm, CONFIRM_NONE);
    send(event_key('r', MEDIA_MOD_SHIFT));
    EXPECT_EQ(shell.confirm, CONFIRM_ERASE_ALL);
    send(event_key(MEDIA_KEY_ESCAPE));
    EXPECT_EQ(shell.confirm, CONFIRM_NONE);
    EXPECT_EQ(shell.overlay, OVERLAY_BOARDS);
    EXPECT_EQ(read_all(file()), stored);

    // A press and release on the boards closes them and frees the game.
    click({static_cast<float>(bx + 200), static_cast<float>(by + 200)});
    EXPECT_EQ(shell.overlay, OVERLAY_NONE);
    EXPECT_EQ(shell.game, 0);
    EXPECT_EQ(shell.plays[0], nullptr);
    EXPECT_EQ(shell.chosen, 1);

    // From the selection screen: game 1's boards still show the place until they close.
    sound_spy_forget();
    send(event_key(MEDIA_KEY_RETURN));
    ASSERT_EQ(shell.overlay, OVERLAY_BOARDS);
    EXPECT_TRUE(shell.boards_from_selection);
    EXPECT_EQ(shell.scores->game, 1);
    EXPECT_EQ(sound_spy_played(), std::vector<int>{SCORE_PLACED_SOUND});
    draw();
    EXPECT_GT(orange_red_pixels(), 40);
    // Clearing this game's lists with a click on Yes rewrites the file without them.
    send(event_key('r'));
    click(in_box(234, 146, 30, 78, 70, 32));
    EXPECT_EQ(shell.confirm, CONFIRM_NONE);
    EXPECT_EQ(read_all(file()).find("Zoeld"), std::string::npos);
    ASSERT_TRUE(fs::exists(file()));
    send(event_key(MEDIA_KEY_ESCAPE));
    EXPECT_EQ(shell.overlay, OVERLAY_NONE);
    EXPECT_EQ(shell.chosen, 2);
    EXPECT_EQ(shell.scores->daily_place, 0);
    // Their closing plays the opening animation again; Return skips it.
    ASSERT_NE(shell.intro, nullptr);
    send(event_key(MEDIA_KEY_RETURN));
    EXPECT_EQ(shell.intro, nullptr);

    // The next boards from the selection are game 2's; clearing everything removes the file.
    send(event_key(MEDIA_KEY_ESCAPE));
    ASSERT_EQ(shell.overlay, OVERLAY_BOARDS);
    EXPECT_EQ(shell.scores->game, 2);
    draw();
    EXPECT_EQ(orange_red_pixels(), 0);
    send(event_key('r', MEDIA_MOD_SHIFT));
    send(event_key('y'));
    EXPECT_FALSE(fs::exists(file()));
    send(event_key('q', MEDIA_MOD_CTRL));
    EXPECT_FALSE(shell.keep_running) << "Ctrl+Q on the boards ends the program";
}

// A tiny game that ends at its first pump with the given score.
void start_tiny_game(Shell& shell, int score) {
    PlayState* p = play_load_ops(shell.renderer, nullptr, 1, &k_play_round_ops);
    ASSERT_NE(p, nullptr);
    between_ok(p->between);
    PlayRound* round = play_round_of(p->game);
    round->score = score;
    round->status.score = score;
    round->over_at_pump = 1;
    shell.plays[0] = p;
    shell.game = shell.chosen = 1;
}

TEST_F(BoardsEndToEnd, ClosingTheWindowDuringNameEntryStoresNothing) {
    start_tiny_game(shell, 40);
    for (int n = 0; n < 10 && shell.overlay == OVERLAY_NONE; ++n) frame();
    ASSERT_EQ(shell.overlay, OVERLAY_GAME_OVER);
    ASSERT_EQ(shell.scores->score, 40);
    send(event_key('q', MEDIA_MOD_CTRL));
    EXPECT_TRUE(shell.keep_running) << "Ctrl+Q does nothing on game over";
    send(event_key(MEDIA_KEY_SPACE));
    ASSERT_EQ(shell.overlay, OVERLAY_NAME);
    send(event_text("Max"));
    send(event_key('q', MEDIA_MOD_ALT));
    EXPECT_TRUE(shell.keep_running) << "nor during name entry";
    send(event_quit());
    EXPECT_FALSE(shell.keep_running);
    EXPECT_FALSE(fs::exists(file()));
}

// One Return before typing must not lose the score: the first Return (or OK)
// on a blank name keeps the box and says what to do; a name typed then is
// stored; a second Return or OK on a blank name leaves without storing.
TEST_F(BoardsEndToEnd, ReturnOnABlankNameAsksOnceBeforeLeaving) {
    int32_t bx = 0, by = 0;
    select_place(398, 228, &bx, &by);
    // The hint's place: under the name field, above OK.
    auto hint_ink = [&] {
        int n = 0;
        for (int y = by + 141; y < by + 166; ++y) {
            for (int x = bx + 198; x < bx + 390; ++x) {
                const ScreenRgb c = pixel(x, y);
                n += c.r + c.g + c.b < 3 * 96;
            }
        }
        return n;
    };
    const struct {
        const char* what;
        MediaEvent first, second;
        const char* typed_between;
        int stored;  // places in today's list afterwards
    } cases[] = {
        {"Return twice", event_key(MEDIA_KEY_RETURN), event_key(MEDIA_KEY_RETURN), nullptr, 0},
        {"OK twice", event_pointer(MEDIA_EVENT_PRESS, 0, 0), event_pointer(MEDIA_EVENT_PRESS, 0, 0),
         nullptr, 0},
        {"Return, a name, Return", event_key(MEDIA_KEY_KP_ENTER), event_key(MEDIA_KEY_RETURN), "Ivy", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(file(), ec);
        scores_erase_all(shell.scores);
        start_tiny_game(shell, 0);
        scores_present(shell.scores, 1, 40);
        ASSERT_EQ(scores_needs_name(shell.scores), 1);
        shell.scores->name[0] = '\0';
        shell.scores->name_preset = 0;
        shell.overlay = OVERLAY_NAME;
        draw();
        EXPECT_EQ(hint_ink(), 0) << "no hint before Return";

        // A press is on the OK button when the case clicks.
        auto on_ok = [&](MediaEvent ev) {
            if (ev.type == MEDIA_EVENT_PRESS) {
                ev.x = static_cast<float>(bx + 254 + 10);
                ev.y = static_cast<float>(by + 168 + 10);
            }
            return ev;
        };
        send(on_ok(c.first));
        EXPECT_EQ(shell.overlay, OVERLAY_NAME) << "the box stays";
        draw();
        if (c.stored == 0 && c.first.type == MEDIA_EVENT_KEY) shot.save("boards_e2e_blank_name.ppm");
        EXPECT_GT(hint_ink(), 150) << "and says: " << k_score_name_hint;
        if (c.typed_between) send(event_text(c.typed_between));
        send(on_ok(c.second));
        EXPECT_EQ(shell.overlay, OVERLAY_BOARDS);
        EXPECT_EQ(shell.scores->daily[0].count, c.stored);
        EXPECT_EQ(fs::exists(file()), c.stored > 0);
        send(event_key(MEDIA_KEY_ESCAPE));
        ASSERT_EQ(shell.overlay, OVERLAY_NONE);
    }
}

TEST_F(BoardsEndToEnd, AScoreWithoutAPlaceGoesStraightToTheBoards) {
    start_tiny_game(shell, 0);
    for (int n = 0; n < 10 && shell.overlay == OVERLAY_NONE; ++n) frame();
    ASSERT_EQ(shell.overlay, OVERLAY_GAME_OVER);
    EXPECT_EQ(sound_spy_played(), std::vector<int>{SCORE_GAME_OVER_SOUND});
    sound_spy_forget();
    send(event_key(MEDIA_KEY_RETURN));
    EXPECT_EQ(shell.overlay, OVERLAY_BOARDS);
    EXPECT_TRUE(sound_spy_played().empty());
    EXPECT_FALSE(fs::exists(file()));
    // An empty name is not stored either (a first Return on it only asks).
    scores_present(shell.scores, 1, 25);
    shell.scores->name[0] = '\0';
    shell.overlay = OVERLAY_NAME;
    send(event_key(MEDIA_KEY_RETURN));
    send(event_key(MEDIA_KEY_RETURN));
    EXPECT_EQ(shell.overlay, OVERLAY_BOARDS);
    EXPECT_EQ(shell.scores->daily_place, 0);
    EXPECT_FALSE(fs::exists(file()));
    // Boards after a game close back to the selection screen, the game freed.
    send(event_key(MEDIA_KEY_ESCAPE));
    EXPECT_EQ(shell.overlay, OVERLAY_NONE);
    EXPECT_EQ(shell.game, 0);
    EXPECT_EQ(shell.plays[0], nullptr);
}

}  // namespace
