// The shell: the resource-root walk, the test hooks, the screenshot file, the
// frame pacing, the event rules that need no screen, and the program itself
// started headless.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "main.h"
#include "version.h"
#include "media.h"
#include "support/events.h"
#include "support/program_run.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Makes the parent folders too. The unnamed stream is closed at the end of its statement, so the
// file is on disk before the next line of a test looks for it; an existing file is emptied.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "";
}

// Binary mode keeps each byte as it is. A file that cannot be opened gives an empty string, so
// callers notice it through their checks of size or content.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns the result into a string, with "(null)" for no tree, so a test can compare both outcomes
// with one EXPECT_EQ and a failure prints the path found.
std::string root_of(const char* dir) {
    std::unique_ptr<char[]> root = resources_under(dir);
    return root ? std::string(root.get()) : std::string("(null)");
}

// Gives nested folder names with a closing slash: levels(3) is "d1/d2/d3/", and levels(0) is
// empty, which leaves the start at the top.
std::string levels(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "d" + std::to_string(i) + "/";
    return s;
}

// ---- the resource root ---------------------------------------------------------

TEST(ResourcesUnder, WalksUpAtMostSevenAncestors) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    touch(tmp.path / "build/res/ZORVEX.RC");
    const std::string top = tmp.slash();
    fs::create_directories(top + levels(8));

    struct Case {
        // How many folders the start lies below the one that holds build/res. From depth 7 the
        // walk tests d7, then d6 down to d1, then the top as its eighth and last place. From depth
        // 8 the eighth place is d1, so the top is out of reach.
        int depth;
        bool found;
    };
    // The eighth test is the seventh ancestor; nothing above it is tried.
    const Case cases[] = {{0, true}, {2, true}, {7, true}, {8, false}};
    for (const Case& c : cases) {
        const std::string start = top + levels(c.depth);
        EXPECT_EQ(root_of(start.c_str()), c.found ? top + "build/res" : "(null)")
            << "depth " << c.depth;
    }
}

TEST(ResourcesUnder, NeedsTheMarkerFile) {
    TempDir tmp;
    fs::create_directories(tmp.path / "build/res");  // the folder alone is not a tree
    fs::create_directories(tmp.path / "a");
    // The walk climbs on above the temporary folder, so this result also relies on no ancestor
    // within reach holding a marked tree.
    EXPECT_EQ(root_of((tmp.slash() + "a/").c_str()), "(null)");
}

TEST(ResourcesUnder, GivesUpOnShortOrEmptyInput) {
    EXPECT_EQ(resources_under(nullptr), nullptr);
    EXPECT_EQ(resources_under(""), nullptr);
    EXPECT_EQ(resources_under("/"), nullptr);
    // No '/' at all: the start itself is tested and the walk stops.
    EXPECT_EQ(resources_under("relative"), nullptr);
}

TEST(ResourcesUnder, OverlongPathsAreNotTestedCut) {
    // A path of 3000 characters in one-letter folders, none of which need exist; the call has to
    // end with null and not write past a fixed buffer.
    std::string deep;
    while (deep.size() < 3000) deep += "x/";
    EXPECT_EQ(resources_under(deep.c_str()), nullptr);

    // A start folder so long that its marker path does not fit: the cut path
    // names another file, which must not pass for the marker.
    TempDir tmp;
    // Grows the folder name to 1010 or 1011 characters. Each part has at most 200 letters, since
    // common file systems refuse names above 255 bytes.
    std::string dir = tmp.slash();
    while (dir.size() < 1010) dir += std::string(std::min<size_t>(200, 1010 - dir.size()), 'l') + "/";
    // "build/res/ZORVEX.RC" adds 19 characters, so the whole path has 1029 or 1030 and does not
    // fit in 1023 characters and a zero.
    const std::string marker = dir + "build/res/ZORVEX.RC";
    ASSERT_GT(marker.size(), 1023u);
    // Creates the file that a path cut at 1023 characters would name, ending in "build/res/ZOR" or
    // one letter earlier. Without the length check the walk would find it and report a tree.
    touch(marker.substr(0, 1023));
    EXPECT_EQ(root_of(dir.c_str()), "(null)");
}

// ---- the test hooks ---------------------------------------------------------------

TEST(ShellHooks, NumbersReadLikeAtoi) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks and one sign are accepted and reading stops at the first other character. In
    // "- 5" a blank parts the sign from the digit, so nothing is read and the result is 0. Values
    // out of range are held at INT_MAX and INT_MIN, where atoi itself promises nothing.
    const Case cases[] = {
        {nullptr, 0}, {"", 0},       {"abc", 0},     {"42", 42},        {"  \t7", 7},
        {"-3", -3},   {"+5", 5},     {"12abc", 12},  {"- 5", 0},        {"3.9", 3},
        {"99999999999", INT_MAX},    {"-99999999999", INT_MIN},        {"2147483647", INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell_hook_number(c.text), c.value) << (c.text ? c.text : "(null)");
    }
}

// Sets or clears one hook variable for one case.
void set_hook(const char* name, const char* value) {
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

TEST(ShellHooks, ReadsAllFourVariablesAndTheSelectionScreenShot) {
    struct Case {
        const char* shot;
        const char* round;
        const char* ticks;
        const char* fire;
        const char* select;  // ZORVEX_SHOT_SELECT
        // Zero stands for no game, and that is also the result for a number outside 1 to 6 or for
        // a word.
        int game;
        int step_count;
        int fire_period;
        // -1 means that no picture of the selection screen is wanted, while 0 is a valid request
        // taken with no steps. It needs PORT_SHOT to be set, even to an empty string, and no valid
        // game. So round "7" with select "3" gives 3, "-5" is raised to 0, and round "2" gives -1.
        int select_steps;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, -1},
        {"", "3", nullptr, nullptr, nullptr, 3, 0, 0, -1},
        {"/tmp/x.ppm", "6", "100", "10", nullptr, 6, 100, 10, -1},
        // An invalid game still reads the other two.
        {nullptr, "7", "5", "2", nullptr, 0, 5, 2, -1},
        {nullptr, "0", nullptr, nullptr, nullptr, 0, 0, 0, -1},
        {nullptr, "word", "-4", "x", nullptr, 0, -4, 0, -1},
        {nullptr, " 1 ", nullptr, nullptr, nullptr, 1, 0, 0, -1},
        // The selection screen's picture: only for a screenshot without a game.
        {"/tmp/x.ppm", nullptr, nullptr, nullptr, "40", 0, 0, 0, 40},
        {"", "7", "9", nullptr, "3", 0, 9, 0, 3},
        {"/tmp/x.ppm", "0", nullptr, nullptr, "", 0, 0, 0, 0},
        {"/tmp/x.ppm", nullptr, nullptr, nullptr, "-5", 0, 0, 0, 0},
        {"/tmp/x.ppm", "2", nullptr, nullptr, "40", 2, 0, 0, -1},
        {nullptr, nullptr, nullptr, nullptr, "40", 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // All five variables are set or cleared for each case, so nothing from the case before can
        // leak into this one.
        set_hook("PORT_SHOT", c.shot);
        set_hook("PORT_ROUND", c.round);
        set_hook("PORT_TICKS", c.ticks);
        set_hook("PORT_FIRE", c.fire);
        set_hook("ZORVEX_SHOT_SELECT", c.select);
        Shell shell;
        EXPECT_EQ(shell_read_hooks(shell), c.game) << (c.round ? c.round : "(unset)");
        // A variable set to an empty string still gives a path, an empty one; only an unset
        // variable leaves the optional without a value.
        EXPECT_EQ(shell.shot_path.has_value(), c.shot != nullptr);
        if (c.shot) {
            EXPECT_EQ(*shell.shot_path, c.shot);
        }
        EXPECT_EQ(shell.step_count, c.step_count);
        EXPECT_EQ(shell.fire_period, c.fire_period);
        EXPECT_EQ(shell.select_shot_steps, c.select_steps) << (c.select ? c.select : "(unset)");
    }
    // The environment belongs to the whole process, so hooks left set here would still be seen by
    // later tests.
    for (const char* name : {"PORT_SHOT", "PORT_ROUND", "PORT_TICKS", "PORT_FIRE", "ZORVEX_SHOT_SELECT"}) {
        ::unsetenv(name);
    }
}

// ---- the screenshot file -------------------------------------------------------------

TEST(ShellPixmap, WritesRgbRowsUsingThePitch) {
    TempDir tmp;
    const std::string file = (tmp.path / "shot.ppm").string();
    // Two by two pixels, rows padded to 12 bytes; alpha and padding are dropped.
    const uint8_t rgba[] = {
        1, 2, 3, 255, 4, 5, 6, 0, 99, 99, 99, 99,
        7, 8, 9, 128, 10, 11, 12, 7, 99, 99, 99, 99,
    };
    // The pitch of 12 is larger than the 2 * 4 = 8 bytes a row really uses. Stepping by the width
    // would take the padding 99s for the second row.
    ASSERT_TRUE(shell_write_pixmap(file.c_str(), rgba, 2, 2, 12));
    const std::string expected = std::string("P6\n2 2\n255\n") +
                                 std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
    EXPECT_EQ(read_all(file), expected);
}

TEST(ShellPixmap, FailuresAreNotReportedAsSuccess) {
    TempDir tmp;
    const uint8_t rgba[4 * 4] = {};
    const std::string missing = (tmp.path / "no/such/dir/shot.ppm").string();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shell_write_pixmap(missing.c_str(), rgba, 2, 2, 8));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("could not write " + missing), std::string::npos) << log;
    // The writer must not create the missing folders on its own.
    EXPECT_FALSE(fs::exists(missing));

    // A pipe, a device or a folder at the path is never opened, so never
    // waited on, and stays what it is; a file there keeps its mode.
    ::alarm(60);
    // Opening a pipe for writing waits until somebody reads it, so a writer that opened one would
    // hang here. The alarm set above then ends the test program after 60 seconds.
    for (const SpecialKind kind : {SPECIAL_FIFO, SPECIAL_DEV_ZERO, SPECIAL_FOLDER}) {
        SCOPED_TRACE(kind);
        const fs::path at = tmp.path / "special.ppm";
        ASSERT_TRUE(special_file_make(kind, at.string(), 0));
        // symlink_status looks at the entry itself and does not follow a link, so a special file
        // replaced by a plain one shows as a changed type.
        const auto type = fs::symlink_status(at).type();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(shell_write_pixmap(at.c_str(), rgba, 2, 2, 8));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("could not write " + at.string()), std::string::npos) << log;
        EXPECT_EQ(fs::symlink_status(at).type(), type);
    }
    ::alarm(0);
    const fs::path kept = tmp.path / "kept.ppm";
    std::ofstream(kept, std::ios::binary) << "old";
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    ASSERT_TRUE(shell_write_pixmap(kept.c_str(), rgba, 2, 2, 8));
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The header is 3 + 4 + 4 = 11 bytes long. Finding it at the start shows that the old content
    // was replaced, while the mode checked above stayed the same.
    EXPECT_EQ(read_all(kept).substr(0, 11), "P6\n2 2\n255\n");

    // Opening works but every write fails: the disk is full.
    if (fs::exists("/dev/full")) {
        // Writes go through a buffer, so a full disk may show only when that buffer is flushed or
        // the file is closed. The result must take those steps into account as well.
        std::vector<uint8_t> big(640 * 480 * 4, 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(shell_write_pixmap("/dev/full", big.data(), 640, 480, 640 * 4));
        const std::string full = testing::internal::GetCapturedStderr();
        EXPECT_NE(full.find("could not write /dev/full"), std::string::npos) << full;
    }
}

// ---- frame pacing --------------------------------------------------------------------------

// Runs `count` frames of the loop, each taking `work_ms` before its present
// and then waiting as long as the pacer asks. Gives the total waited.
uint64_t run_frames(ShellPacer& pacer, int count, uint64_t work_ms, uint64_t* now) {
    uint64_t waited = 0;
    // The clock is simulated: *now moves on by the work and by the wait asked for, so the tests
    // run at once and give the same numbers each time. The present has to be reported before the
    // wait is asked for, as in a real frame.
    for (int i = 0; i < count; ++i) {
        *now += work_ms;
        shell_pacer_presented(pacer, *now);
        const uint32_t wait = shell_pacer_wait_ms(pacer, *now);
        // One frame at 60 per second lasts 1000 / 60, about 16.7 ms, so no single wait may exceed
        // 17.
        EXPECT_LE(wait, 17u);
        *now += wait;
        waited += wait;
    }
    return waited;
}

TEST(ShellPacer, VsyncThatHoldsPresentsIsLeftAlone) {
    ShellPacer pacer;
    uint64_t now = 1000;
    // Presents 17 ms apart look like a display that paces them, so the pacer must decide against
    // waiting itself and add nothing over all 40 frames.
    EXPECT_EQ(run_frames(pacer, 40, 17, &now), 0u);
    EXPECT_TRUE(pacer.decided);
    EXPECT_FALSE(pacer.self_paced);
}

TEST(ShellPacer, PresentsThatReturnAtOnceGetWaitedOut) {
    struct Case {
        uint64_t work_ms;
    };
    for (const Case c : {Case{0}, Case{3}, Case{9}}) {
        ShellPacer pacer;
        uint64_t now = 1000;
        // Twelve quick frames have to be enough for the pacer to notice that presents do not wait
        // for the display. They are kept out of the measurement below.
        run_frames(pacer, 12, c.work_ms, &now);
        ASSERT_TRUE(pacer.self_paced) << c.work_ms;
        // Sixty frames then last one second, whatever each frame's work.
        const uint64_t start = now;
        run_frames(pacer, 60, c.work_ms, &now);
        // The wait must shrink as the work grows. With 3 ms of work per frame, 60 frames use 180
        // ms, so the waits have to add up to about 820 ms; with 9 ms it is about 460. The
        // tolerance is one frame.
        EXPECT_NEAR(static_cast<double>(now - start), 1000.0, 17.0) << c.work_ms;
    }
}

TEST(ShellPacer, SlowFirstFrameDoesNotHideMissingVsync) {
    ShellPacer pacer;
    uint64_t now = 0;
    // Averaged over all twelve frames this one would give (900 + 11) / 12, about 76 ms, and look
    // like a display that holds presents. The long first frame must therefore not sway the
    // decision.
    run_frames(pacer, 1, 900, &now);  // start-up work holds the first frame
    run_frames(pacer, 11, 1, &now);
    EXPECT_TRUE(pacer.self_paced);
}

TEST(ShellPacer, FallingFarBehindDoesNotRush) {
    ShellPacer pacer;
    uint64_t now = 0;
    run_frames(pacer, 12, 1, &now);
    ASSERT_TRUE(pacer.self_paced);
    // The due time now lies about thirty frames in the past. A pacer that kept its old schedule
    // would answer 0 for many frames and rush to catch up.
    now += 500;  // one very slow frame
    // Asking for the wait also moves the due time on, so it must be called once per frame. This
    // late call gives 0 and starts the schedule afresh from now, which is why the second call with
    // the same clock asks for nearly a whole frame.
    EXPECT_EQ(shell_pacer_wait_ms(pacer, now), 0u);
    // The next frame is due a full interval later, not at once.
    EXPECT_GE(shell_pacer_wait_ms(pacer, now), 16u);
}

// ---- the event rules that need no screen ---------------------------------------------------

TEST(ShellDispatch, QuitRequestsAndQuitKeysEndTheLoop) {
    struct Case {
        const char* what;
        MediaEvent ev;
        bool keep_running;
    };
    const MediaEvent click = event_pointer(MEDIA_EVENT_PRESS, 0, 0);
    // Q counts only together with Ctrl or Alt, and Shift makes no difference either way. The third
    // argument of event_key marks a repeat from a held key, which must not quit. No case needs a
    // window.
    const Case cases[] = {
        {"window closed", event_quit(), false},
        {"Ctrl+Q", event_key('q', MEDIA_MOD_CTRL), false},
        {"Alt+Q", event_key('q', MEDIA_MOD_ALT), false},
        {"Ctrl+Shift+Q", event_key('q', MEDIA_MOD_CTRL | MEDIA_MOD_SHIFT), false},
        {"plain q", event_key('q', 0), true},
        {"Shift+Q", event_key('q', MEDIA_MOD_SHIFT), true},
        {"held Ctrl+Q", event_key('q', MEDIA_MOD_CTRL, true), true},
        {"Esc", event_key(MEDIA_KEY_ESCAPE, 0), true},
        {"a click", click, true},
    };
    for (const Case& c : cases) {
        // A fresh shell for each case, since a quit request leaves keep_running false.
        Shell shell;
        shell_dispatch(shell, c.ev);
        EXPECT_EQ(shell.keep_running, c.keep_running) << c.what;
    }
}

TEST(ShellDispatch, FullScreenKeysToggleTheWindow) {
    ASSERT_TRUE(media_init_video()) << media_error();
    Shell shell;
    shell.window = media_window_new("Zorvex", 640, 480);
    ASSERT_NE(shell.window, nullptr) << media_error();
    struct Case {
        const char* what;
        MediaEvent ev;
        bool toggles;
    };
    const Case cases[] = {
        {"F11", event_key(MEDIA_KEY_F11, 0), true},
        {"Alt+Return", event_key(MEDIA_KEY_RETURN, MEDIA_MOD_ALT), true},
        {"Return", event_key(MEDIA_KEY_RETURN, 0), false},
        {"held F11", event_key(MEDIA_KEY_F11, 0, true), false},
        {"F11 again", event_key(MEDIA_KEY_F11, MEDIA_MOD_SHIFT), true},
    };
    for (const Case& c : cases) {
        // The window carries its state from one case to the next, so the change is compared and
        // not a fixed state. Starting from a window, F11 goes to full screen, Alt+Return comes
        // back, the next two leave it alone and Shift+F11 switches again.
        const bool before = media_window_fullscreen(shell.window);
        shell_dispatch(shell, c.ev);
        EXPECT_EQ(media_window_fullscreen(shell.window) != before, c.toggles) << c.what;
        EXPECT_TRUE(shell.keep_running) << c.what;
    }
    // The window has to go before media_quit shuts down the video system it belongs to.
    media_window_free(shell.window);
    media_quit();
}

// ---- the program, started headless -----------------------------------------------------------

class ShellProgram : public testing::Test {
protected:
    // A skip or failed assertion here keeps the test body from running, so the tests can rely on
    // `program` naming a copied file.
    void SetUp() override {
        const char* build = std::getenv("ZV_BUILD_DIR");
        if (!build) GTEST_SKIP() << "ZV_BUILD_DIR is not set";
        ASSERT_FALSE(tmp.path.empty());
        // A copy far from the build folder: neither start point leads to a tree.
        program = tmp.path / "zorvex";
        fs::copy_file(fs::path(build) / "zorvex", program);
    }
    // The copy run in `dir`, saving its first frame to `shot`.
    ProgramRun run_with_shot(const fs::path& dir, const fs::path& shot,
                             const std::string& more = "") const {
        // The variables are put before the command as text, so `more` must end with a blank to
        // stay apart from PORT_SHOT. The quotes keep a path with blanks in one piece.
        return program_run(program.string(), dir.string(), more + "PORT_SHOT='" + shot.string() + "'");
    }
    // A member of the fixture, so each test gets its own folder and its own copy of the program.
    TempDir tmp;
    fs::path program;
};

// Must match the program's message word for word. One test wants it in the log and another wants
// it absent; if the wording drifted, the second would pass without checking anything.
const char k_no_tree[] = "no build/res yet; run tools/extract_res for pictures and sounds";

TEST_F(ShellProgram, WithoutATreeSavesABlackFrame) {
    const fs::path shot = tmp.path / "shot.ppm";
    const ProgramRun run = run_with_shot(tmp.path, shot);
    EXPECT_EQ(run.exit_code, 0) << run.log;
    EXPECT_NE(run.log.find(k_no_tree), std::string::npos) << run.log;

    const std::string header = "P6\n640 480\n255\n";
    const std::string file = read_all(shot);
    // The header has 15 bytes and the pixels 640 * 480 * 3 = 921600, so 921615 in all. The size
    // has to be checked first, because a file cut short would also pass the search for a byte that
    // is not zero.
    ASSERT_EQ(file.size(), header.size() + 640 * 480 * 3);
    EXPECT_EQ(file.substr(0, header.size()), header);
    EXPECT_EQ(file.find_first_not_of('\0', header.size()), std::string::npos) << "not all black";
}

TEST_F(ShellProgram, ATreeInTheWorkingDirectoryIsFound) {
    // The marker is an empty file and no pictures lie beside it, so the program has to start and
    // end normally with a tree that holds nothing else.
    touch(tmp.path / "work/build/res/ZORVEX.RC");
    const fs::path shot = tmp.path / "shot.ppm";
    const ProgramRun run = run_with_shot(tmp.path / "work", shot);
    EXPECT_EQ(run.exit_code, 0) << run.log;
    EXPECT_EQ(run.log.find(k_no_tree), std::string::npos) << run.log;
    EXPECT_TRUE(fs::exists(shot)) << run.log;
}

TEST_F(ShellProgram, UnwritableShotIsLoggedAndStillEndsCleanly) {
    const fs::path shot = tmp.path / "missing/shot.ppm";
    const ProgramRun run = run_with_shot(tmp.path, shot);
    // A failed screenshot is reported only in the log; the exit code stays 0, and a script must
    // look for the file itself.
    EXPECT_EQ(run.exit_code, 0) << run.log;
    EXPECT_NE(run.log.find("could not write " + shot.string()), std::string::npos) << run.log;
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_FALSE(fs::exists(tmp.path / "missing"));
}

TEST_F(ShellProgram, NoVideoEndsWithExitCodeOne) {
    const fs::path shot = tmp.path / "shot.ppm";
    // SDL takes its video driver from this variable, and an unknown name makes the start of video
    // fail. That must end the run with 1 before any frame is saved.
    const ProgramRun run = run_with_shot(tmp.path, shot, "SDL_VIDEODRIVER=no_such_driver ");
    EXPECT_EQ(run.exit_code, 1) << run.log;
    EXPECT_NE(run.log.find("SDL_Init: "), std::string::npos) << run.log;
    EXPECT_FALSE(fs::exists(shot));
}

}  // namespace

// The window opens at the largest whole multiple of the frame that fits the
// desktop's usable area with room for a title bar and borders.
TEST(ShellWindow, LargestWholeMultipleThatFitsTheDesktop) {
    // The frame is 640 by 480, with 40 rows and 8 columns kept free. At 1920 x 1000 a scale of 2
    // needs 960 + 40 rows and just fits; with 999 it does not. At 2560 x 1440 a scale of 3 fills
    // all 1440 rows and leaves no title bar, so 2 is chosen. Desktops smaller than one frame, and
    // even zero or negative sizes, still give 1.
    const struct {
        int usable_w, usable_h, scale;
    } cases[] = {
        {1920, 1080, 2}, {1920, 1040, 2},  // a panel of 40 rows
        {1920, 1000, 2}, {1920, 999, 1},   // 960 rows and a 40-row title bar, no more
        {1366, 768, 1},  {1280, 1024, 1},  // 1280 wide leaves no room for borders
        {1288, 1000, 2}, {2560, 1440, 2},  {2560, 1480, 3},
        {3840, 2160, 4}, {7680, 4320, 8},  {15360, 8640, k_shell_max_scale},
        {800, 600, 1},   {640, 480, 1},    {320, 200, 1}, {0, 0, 1}, {-1, -1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_window_scale(c.usable_w, c.usable_h), c.scale)
            << c.usable_w << " x " << c.usable_h;
    }
}

TEST(ShellWindow, ScaleAskedForWinsAndUnattendedRunsKeepTheFramesSize) {
    // The dummy driver's display is 1024 x 768: nothing larger than the frame fits.
    ASSERT_TRUE(media_init_video()) << media_error();
    const struct {
        // Zero means that no scale was asked for and the size follows the desktop. A given scale
        // is not fitted to the display, so 3 gives 1920 x 1440 even here, but an unattended run
        // ignores it and keeps 640 x 480.
        int asked;
        bool unattended;
        int w, h;
    } cases[] = {
        {0, false, 640, 480}, {2, false, 1280, 960}, {3, false, 1920, 1440},
        {3, true, 640, 480},  {0, true, 640, 480},
    };
    for (const auto& c : cases) {
        ShellOptions options;
        options.scale = c.asked;
        int w = 0, h = 0;
        shell_window_size(options, c.unattended, &w, &h);
        EXPECT_EQ(w, c.w) << c.asked << (c.unattended ? " unattended" : "");
        EXPECT_EQ(h, c.h) << c.asked << (c.unattended ? " unattended" : "");
    }
    media_quit();
}

TEST(CommandLine, OptionsHelpVersionAndMistakes) {
    struct Case {
        std::vector<const char*> args;
        int status;          // -1: the program goes on
        int game;
        bool fullscreen;
        const char* out;     // a piece of what goes to standard output
        const char* err;     // a piece of the one error line
        // Has a default so that cases without --scale can leave it out; 0 is also what the options
        // hold when none was given.
        int scale = 0;
    };
    // When --fullscreen and --window are both given, the later one wins. The name with bytes c3 a9
    // is valid UTF-8 and is echoed as it is, unlike the control bytes in the case before it.
    const Case cases[] = {
        {{}, -1, 0, false, "", ""},
        {{"--game", "3"}, -1, 3, false, "", ""},
        {{"--game=6", "--fullscreen"}, -1, 6, true, "", ""},
        {{"--fullscreen", "--window"}, -1, 0, false, "", ""},
        {{"--help"}, 0, 0, false, "--game N", ""},
        {{"-h"}, 0, 0, false, "Usage:", ""},
        {{"--version"}, 0, 0, false, "zorvex " ZV_VERSION, ""},
        {{"--game"}, 2, 0, false, "", "--game wants a game number from 1 to 6"},
        {{"--game", "7"}, 2, 0, false, "", "from 1 to 6"},
        {{"--game", "2x"}, 2, 0, false, "", "from 1 to 6"},
        {{"--game", "0"}, 2, 0, false, "", "from 1 to 6"},
        {{"--scale", "3", "--game", "2"}, -1, 2, false, "", "", 3},
        {{"--scale=1"}, -1, 0, false, "", "", 1},
        {{"--scale", "0"}, 2, 0, false, "", "--scale wants a whole multiple from 1 to 8"},
        {{"--scale=9"}, 2, 0, false, "", "from 1 to 8"},
        {{"--scale"}, 2, 0, false, "", "--scale wants"},
        {{"--scale", "1.5"}, 2, 0, false, "", "from 1 to 8"},
        {{"--bogus"}, 2, 0, false, "", "unknown argument '--bogus'"},
        {{"level1"}, 2, 0, false, "", "unknown argument 'level1'"},
        // Numbers are plain digits: no blank, sign or leading zero.
        {{"--game", " 3"}, 2, 0, false, "", "from 1 to 6"},
        {{"--game", "3 "}, 2, 0, false, "", "from 1 to 6"},
        {{"--game", "+3"}, 2, 0, false, "", "from 1 to 6"},
        {{"--game=03"}, 2, 0, false, "", "from 1 to 6"},
        {{"--game", "-1"}, 2, 0, false, "", "from 1 to 6"},
        {{"--game", "99999999999"}, 2, 0, false, "", "from 1 to 6"},
        {{"--scale", " 2"}, 2, 0, false, "", "from 1 to 8"},
        // Echoed on one line with its control bytes escaped.
        {{"a\nb\x1b[2J\x7f\tc"}, 2, 0, false, "", "unknown argument 'a\\x0Ab\\x1B[2J\\x7F\\x09c'"},
        {{"caf\xc3\xa9"}, 2, 0, false, "", "unknown argument 'caf\xc3\xa9'"},
    };
    for (const Case& c : cases) {
        // The first argument is the program's own name and is skipped by the parser, so the cases
        // list only what follows it.
        std::vector<const char*> argv = {"zorvex"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        ShellOptions options;
        EXPECT_EQ(shell_parse_args(static_cast<int>(argv.size()), argv.data(), &options, out, err),
                  c.status);
        // The rewind is needed between writing and reading the same stream. Closing it here
        // deletes the temporary file, so each stream is read once.
        auto text_of = [](std::FILE* f) {
            std::string text(4096, '\0');
            std::rewind(f);
            text.resize(std::fread(text.data(), 1, text.size(), f));
            std::fclose(f);
            return text;
        };
        const std::string said = text_of(out), complained = text_of(err);
        EXPECT_NE(said.find(c.out), std::string::npos) << said;
        EXPECT_NE(complained.find(c.err), std::string::npos) << complained;
        // A mistake gives exactly one line and everything else none. This is why control bytes are
        // escaped: echoed raw, the newline in "a\nb" would split the message in two.
        EXPECT_EQ(std::count(complained.begin(), complained.end(), '\n'), c.status == 2 ? 1 : 0);
        // The options mean something only when the program goes on; after help, version or a
        // mistake they are not compared.
        if (c.status == -1) {
            EXPECT_EQ(options.game, c.game);
            EXPECT_EQ(options.fullscreen, c.fullscreen);
            EXPECT_EQ(options.scale, c.scale);
        }
    }
}

// Help and version that cannot be written end with 1: a full disk behind
// standard output, or none at all (the program run with it closed).
TEST(CommandLine, HelpAndVersionThatCannotBeWrittenEndWithOne) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const char* argv[] = {"zorvex", option};
        ShellOptions options;
        if (std::FILE* full = std::fopen("/dev/full", "w")) {
            // The text is short enough to wait in the stream's buffer, so printing alone can seem
            // to succeed. The parser has to flush and check the stream before it returns, or the
            // full disk would go unnoticed.
            EXPECT_EQ(shell_parse_args(2, argv, &options, full, stderr), 1);
            std::fclose(full);
        }
        std::FILE* fine = std::tmpfile();
        ASSERT_NE(fine, nullptr);
        EXPECT_EQ(shell_parse_args(2, argv, &options, fine, stderr), 0);
        std::fclose(fine);

        const std::string program = std::string(std::getenv("ZV_BUILD_DIR")) + "/zorvex";
        // ">&-" starts the program with standard output closed. std::system gives a wait status
        // and not the exit code, so WEXITSTATUS has to take the code out of it.
        EXPECT_EQ(WEXITSTATUS(std::system(("'" + program + "' " + option + " >&-").c_str())), 1);
        EXPECT_EQ(WEXITSTATUS(std::system(("'" + program + "' " + option + " >/dev/full").c_str())), 1);
        // The counterpart to the two runs above: with an output that accepts the text the same
        // command ends with 0, so the 1 comes from the failed write and not from the option.
        EXPECT_EQ(WEXITSTATUS(std::system(("'" + program + "' " + option + " >/dev/null").c_str())), 0);
    }
}

// The help names every game with its number for --game and the letter that
// starts it on the selection screen, in the registry's order.
TEST(CommandLine, HelpListsTheGamesWithNumbersAndLetters) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    const char* argv[] = {"zorvex", "--help"};
    ShellOptions options;
    ASSERT_EQ(shell_parse_args(2, argv, &options, out, err), 0);
    std::string help(8192, '\0');
    std::rewind(out);
    help.resize(std::fread(help.data(), 1, help.size(), out));
    std::fclose(out);
    std::fclose(err);
    const char* expected[] = {"  1  F  Fume Snakes\n",  "  2  B  Bookwumps\n",
                              "  3  N  Nebulon Bumblots\n", "  4  S  Spore Squad\n",
                              "  5  V  Vegatrons\n",    "  6  D  Nebulon Drizzle\n"};
    // Each search starts at the line found before, so a game listed out of order is not found.
    // After a miss the position stays put, and the remaining lines are still checked.
    size_t at = 0;
    for (const char* line : expected) {
        const size_t found = help.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "in order, in:\n" << help;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(help.find("--scale N"), std::string::npos) << help;
    for (const char* device : {"gamepad", "keyboard", "finger", "Start"}) {
        EXPECT_NE(help.find(device), std::string::npos) << "how to play without a mouse: " << device;
    }
}

TEST(InstalledResources, SitBesideTheProgramsFolder) {
    TempDir dir("installed");
    ASSERT_FALSE(dir.path.empty());
    const std::filesystem::path bin = dir.path / "prefix" / "bin";
    const std::filesystem::path res = dir.path / "prefix" / "share" / "zorvex" / "res";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(res);
    const std::string program_dir = bin.string() + "/";
    // The folder exists already but has no marker file, so it must not be taken for a tree. The
    // program's folder is passed with its closing slash.
    EXPECT_EQ(installed_resources(program_dir.c_str()), nullptr) << "no marker yet";
    std::ofstream(res / "ZORVEX.RC") << "marker\n";
    const auto root = installed_resources(program_dir.c_str());
    // Has to stop the test on null, because the next line builds a string from the pointer.
    ASSERT_NE(root, nullptr);
    // Tests that the marker can be reached through the returned path and does not compare the
    // text, so a root written with ".." in it would pass as well.
    EXPECT_TRUE(media_path_exists((std::string(root.get()) + "/ZORVEX.RC").c_str()));
    EXPECT_EQ(installed_resources(""), nullptr);
    EXPECT_EQ(installed_resources(nullptr), nullptr);
}
