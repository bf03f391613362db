// The platform layer on the headless drivers: drawing and read-back, the 8 x 8
// text, the audio queue, clip conversion, files and folders.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "support/headless_screen.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A window and renderer with the 640 x 480 letterboxed frame.
class MediaScreen : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen.open("test")) << media_error();
        ren = screen.renderer;
        media_draw_color(ren, 0, 0, 0, 255);
        media_clear(ren);
    }
    void TearDown() override {
        media_debug_text_close();
        screen.close();
        media_quit();
    }
    // The frame read back, as 0xRRGGBB per pixel.
    std::vector<uint32_t> read_back() {
        ScreenShot shot;
        EXPECT_TRUE(screen.read(&shot));
        EXPECT_EQ(shot.w, 640);
        EXPECT_EQ(shot.h, 480);
        const std::vector<uint8_t>& rgba = shot.rgba;
        std::vector<uint32_t> rgb(static_cast<size_t>(shot.w) * static_cast<size_t>(shot.h));
        for (size_t i = 0; i < rgb.size() && i * 4 + 3 < rgba.size(); ++i) {
            rgb[i] = (uint32_t{rgba[i * 4]} << 16) | (uint32_t{rgba[i * 4 + 1]} << 8) |
                     rgba[i * 4 + 2];
        }
        return rgb;
    }
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
        return px[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
    }
    HeadlessScreen screen;
    MediaRenderer* ren = nullptr;
};

TEST_F(MediaScreen, TexturesKeepByteOrderAndScaleByNearestPixel) {
    // Two by one: red then blue, given as R, G, B, A bytes.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255};
    MediaTexture* tex = media_texture_new(ren, 2, 1);
    ASSERT_NE(tex, nullptr) << media_error();
    ASSERT_TRUE(media_texture_update(tex, rgba, 8));
    media_texture_draw(ren, tex, 100, 50, 40, 20);  // each texel 20 x 20
    const std::vector<uint32_t> px = read_back();
    EXPECT_EQ(at(px, 100, 50), 0xFF0000u);
    EXPECT_EQ(at(px, 119, 69), 0xFF0000u);  // no blur towards blue at the seam
    EXPECT_EQ(at(px, 120, 50), 0x0000FFu);
    EXPECT_EQ(at(px, 139, 69), 0x0000FFu);
    EXPECT_EQ(at(px, 99, 50), 0x000000u);
    EXPECT_EQ(at(px, 140, 50), 0x000000u);
    EXPECT_EQ(at(px, 100, 70), 0x000000u);

    // Colour modulation and blending apply to later draws.
    media_texture_color(tex, 128, 128, 128);
    media_texture_draw(ren, tex, 200, 50, 2, 1);
    const std::vector<uint32_t> dim = read_back();
    EXPECT_EQ(at(dim, 200, 50), 0x800000u);
    media_texture_free(tex);
}

// Opaque textures (the frame, the field, the previews) show every pixel as
// given wherever they are put, cut by the window's edge or scaled.
TEST_F(MediaScreen, OpaqueTexturesShowEveryPixelWhereverTheyArePut) {
    struct Case {
        const char* what;
        int w, h;
        float x, y, draw_w, draw_h;
        MediaRect clip = {};  // w 0: none
    };
    const Case cases[] = {
        {"the whole frame", 640, 480, 0, 0, 640, 480},
        {"the whole frame clipped to a changed rectangle", 640, 480, 0, 0, 640, 480, {101, 37, 45, 22}},
        {"a preview clipped at its edges", 121, 54, 63, 131, 121, 54, {50, 140, 60, 300}},
        {"clipped away", 40, 10, 10, 30, 40, 10, {300, 300, 5, 5}},
        {"a preview inside it", 121, 54, 63, 131, 121, 54},
        {"two columns", 2, 3, 5, 5, 2, 3},
        {"half off the left edge", 40, 10, -20, 30, 40, 10},
        {"at half a pixel", 40, 10, 10.5f, 30, 40, 10},
        {"scaled twice", 40, 10, 10, 30, 80, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> rgba(static_cast<size_t>(c.w) * c.h * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const uint32_t n = static_cast<uint32_t>(i / 4) * 2654435761u;
            rgba[i] = static_cast<uint8_t>(n >> 24);
            rgba[i + 1] = static_cast<uint8_t>(n >> 16);
            rgba[i + 2] = static_cast<uint8_t>(n >> 8) | 1;  // never black
            rgba[i + 3] = 255;
        }
        MediaTexture* tex = media_texture_new_opaque(ren, c.w, c.h);
        ASSERT_NE(tex, nullptr) << media_error();
        ASSERT_TRUE(media_texture_update(tex, rgba.data(), c.w * 4));
        media_draw_color(ren, 0, 0, 0, 255);
        media_clear(ren);
        const bool clipped = c.clip.w > 0;
        if (clipped) media_clip(ren, &c.clip);
        media_texture_draw(ren, tex, c.x, c.y, c.draw_w, c.draw_h);
        media_clip(ren, nullptr);
        const std::vector<uint32_t> px = read_back();
        media_texture_free(tex);
        int wrong = 0, lit = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                lit += at(px, x, y) != 0;
                const float tx = (static_cast<float>(x) - c.x) * c.w / c.draw_w;
                const float ty = (static_cast<float>(y) - c.y) * c.h / c.draw_h;
                const bool in_clip = !clipped || (x >= c.clip.x && x < c.clip.x + c.clip.w &&
                                                  y >= c.clip.y && y < c.clip.y + c.clip.h);
                if (!in_clip) {
                    wrong += at(px, x, y) != 0;  // nothing outside the clip
                    continue;
                }
                if (c.x != static_cast<int>(c.x) || tx < 0 || ty < 0 || tx >= c.w || ty >= c.h) {
                    continue;  // not checked pixel by pixel
                }
                const size_t i = (static_cast<size_t>(ty) * c.w + static_cast<size_t>(tx)) * 4;
                const uint32_t want = (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
                wrong += at(px, x, y) != want;
            }
        }
        EXPECT_EQ(wrong, 0);
        if (clipped) continue;
        const float shown_w = std::min(640.0f, c.x + c.draw_w) - std::max(0.0f, c.x);
        EXPECT_NEAR(lit, shown_w * c.draw_h, c.draw_h + 1) << "nothing more, nothing less drawn";
    }
}

// Only an output of exactly a whole multiple of the frame (or one too small
// for a step, of the frame's shape) is covered; elsewhere bars need clearing.
TEST(MediaRenderer, BarsShowWhereTheWholeStepsLeaveRoom) {
    const struct {
        int out_w, out_h;
        bool bars;
    } cases[] = {
        {640, 480, false},   {1280, 960, false}, {1920, 1440, false}, {320, 240, false},
        {1024, 768, true},   {1000, 750, true},  {1920, 1080, true},  {1280, 1024, true},
        {641, 480, true},    {1023, 767, true},  {400, 240, true},    {0, 0, true},
        {-640, -480, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media_leaves_bars(c.out_w, c.out_h, 640, 480), c.bars) << c.out_w << " x " << c.out_h;
    }
    EXPECT_TRUE(media_leaves_bars(640, 480, 0, 0)) << "no logical size known";
}

// Whole-pixel steps wherever one fits: the largest whole number of frames
// both ways, bars round it.
TEST(MediaRenderer, WholeScaleIsTheLargestThatFitsBothWays) {
    const struct {
        int out_w, out_h, scale;
    } cases[] = {
        {640, 480, 1},   {1280, 960, 2},  {1920, 1440, 3}, {2560, 1920, 4},
        {1280, 1080, 2},  // wider than tall: the width sets the scale
        {1920, 960, 2},   // the height sets it, bars at the sides
        {1920, 1080, 2},  // a full screen: twice the frame, bars round it
        {1000, 750, 1},   {1366, 768, 1},  {641, 481, 1},
        {1279, 959, 1},   {639, 480, 0},   {640, 479, 0},  {0, 0, 0},  {-640, -480, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media_whole_scale(c.out_w, c.out_h, 640, 480), c.scale) << c.out_w << " x " << c.out_h;
    }
    EXPECT_EQ(media_whole_scale(1280, 960, 0, 0), 0) << "no logical size known";
}

// Without a sound card only the sound servers are tried, so the sound
// library's own driver prints nothing; a driver the user names always wins.
TEST(MediaAudio, WithoutASoundCardOnlySoundServersAreTried) {
    EXPECT_STREQ(media_audio_drivers(nullptr, false), "pipewire,pulseaudio");
    EXPECT_STREQ(media_audio_drivers("", false), "pipewire,pulseaudio");
    EXPECT_EQ(media_audio_drivers(nullptr, true), nullptr);
    EXPECT_EQ(media_audio_drivers("dummy", false), nullptr);
    EXPECT_EQ(media_audio_drivers("alsa", true), nullptr);
}

// Only on an X display without a window manager is the window laid over the
// display by hand; everywhere else the platform's full screen is asked for.
TEST(MediaWindow, FullScreenIsMadeByHandOnlyOnBareX) {
    EXPECT_EQ(media_fullscreen_way("x11", false), MEDIA_FULLSCREEN_COVER);
    EXPECT_EQ(media_fullscreen_way("x11", true), MEDIA_FULLSCREEN_ASK);
    EXPECT_EQ(media_fullscreen_way("wayland", false), MEDIA_FULLSCREEN_ASK);
    EXPECT_EQ(media_fullscreen_way("dummy", false), MEDIA_FULLSCREEN_ASK);
    EXPECT_EQ(media_fullscreen_way(nullptr, false), MEDIA_FULLSCREEN_ASK);
}

// A private X server without a window manager, when Xvfb and xwininfo are there.
class BareX : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null && command -v xwininfo >/dev/null") != 0) {
            GTEST_SKIP() << "needs Xvfb and xwininfo";
        }
        // Servers started at the same moment by other tests may race for a
        // display number: one that loses it ends at once, and is started again.
        for (int attempt = 0; attempt < 5 && display.empty(); ++attempt) start_server();
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void start_server() {
        int fds[2];
        if (pipe(fds) != 0) return;
        server = fork();
        if (server < 0) return;
        if (server == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        media_delay_ms(300);
        const bool ended = waitpid(server, nullptr, WNOHANG) == server;
        if (got <= 0 || ended) {
            if (!ended) {
                kill(server, SIGTERM);
                waitpid(server, nullptr, 0);
            }
            server = -1;
            return;
        }
        display = ":" + std::string(number, std::strcspn(number, "\n"));
    }
    void TearDown() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    // The X server's own idea of the window named `title`: "WxH+X+Y".
    std::string geometry(const std::string& title) const {
        const std::string command = "xwininfo -display " + display + " -name '" + title +
                                    "' | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ "
                                    "{y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print w \"x\" h "
                                    "\"+\" x \"+\" y}'";
        std::FILE* p = popen(command.c_str(), "r");
        if (!p) return "";
        char line[64] = {};
        const bool read_line = std::fgets(line, sizeof line, p) != nullptr;
        pclose(p);
        return read_line ? std::string(line, std::strcspn(line, "\n")) : "";
    }
    // Lets the window's events come in for a while.
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            MediaEvent ev;
            while (media_poll_event(&ev)) {
            }
            media_delay_ms(10);
        }
    }
    // Takes the window's events until the X server shows it as `wanted` (a
    // prefix of its geometry), for at most five seconds on a busy machine.
    std::string settle_at(const std::string& title, const std::string& wanted) const {
        std::string now;
        for (int i = 0; i < 25; ++i) {
            settle();
            now = geometry(title);
            if (now.compare(0, wanted.size(), wanted) == 0) break;
        }
        settle();
        return now;
    }
    // A 640 x 480 window named `title` with its renderer, shown where the X
    // server says, and every event so far taken.
    void open_quiet(const char* title, MediaWindow** win, MediaRenderer** ren) const {
        ASSERT_TRUE(media_init_video()) << media_error();
        *win = media_window_new(title, 640, 480);
        ASSERT_NE(*win, nullptr) << media_error();
        *ren = media_renderer_new(*win);
        ASSERT_NE(*ren, nullptr) << media_error();
        ASSERT_TRUE(media_set_logical_size(*ren, 640, 480));
        media_present(*ren);
        settle_at(title, "640x480+");
        for (int i = 0; i < 20 && media_wait_event(200); ++i) take_all();
        take_all();
    }
    static void take_all() {
        MediaEvent ev;
        while (media_poll_event(&ev)) {
        }
    }
    pid_t server = -1;
    std::string display;
};

// A full-screen request alone leaves the window as it was where no window
// manager carries it out, while the renderer draws for the whole display: only
// the frame's top-left corner shows. There the window itself is laid over the
// display, the frame drawn for that size, and put back when full screen ends.
TEST_F(BareX, FullScreenCoversTheDisplayAndComesBack) {
    ASSERT_TRUE(media_init_video()) << media_error();
    const char* title = "zorvex bare x";
    MediaWindow* win = media_window_new(title, 640, 480);
    ASSERT_NE(win, nullptr) << media_error();
    MediaRenderer* ren = media_renderer_new(win);
    ASSERT_NE(ren, nullptr) << media_error();
    ASSERT_TRUE(media_set_logical_size(ren, 640, 480));
    const std::string windowed = settle_at(title, "640x480+");
    EXPECT_EQ(windowed.substr(0, 8), "640x480+") << windowed;

    media_window_set_fullscreen(win, true);
    EXPECT_EQ(settle_at(title, "1600x1000+0+0"), "1600x1000+0+0");
    EXPECT_TRUE(media_window_fullscreen(win));
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(media_read_pixels(ren, &rgba, &w, &h));
    EXPECT_EQ(w, 1333) << "the frame is laid out for the window's real size";
    EXPECT_EQ(h, 1000);

    media_window_set_fullscreen(win, false);
    EXPECT_EQ(settle_at(title, windowed), windowed);
    EXPECT_FALSE(media_window_fullscreen(win));
    ASSERT_TRUE(media_read_pixels(ren, &rgba, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    media_renderer_free(ren);
    media_window_free(win);
    media_quit();
}

// On X the loop's wait sleeps on the display's connection: it sleeps out its
// time when nothing comes, wakes at once for what the X server sends (here
// another client's change of a property of the window), and for what a call
// that waits for the server already read in (the window laid over the
// display), which is then handed over.
TEST_F(BareX, TheWaitWakesForWhatTheDisplaySends) {
    const char* title = "zorvex wait";
    MediaWindow* win = nullptr;
    MediaRenderer* ren = nullptr;
    open_quiet(title, &win, &ren);
    if (HasFatalFailure()) return;
    uint64_t start = media_ticks_ms();
    EXPECT_FALSE(media_wait_event(150)) << "nothing came";
    EXPECT_GE(media_ticks_ms() - start, 140u);
    take_all();

    const std::string prop = "(sleep 0.3; xprop -display " + display + " -name '" + title +
                             "' -f ZV_TEST 8s -set ZV_TEST x) &";
    ASSERT_EQ(std::system(prop.c_str()), 0);
    start = media_ticks_ms();
    EXPECT_TRUE(media_wait_event(4000));
    const uint64_t woke = media_ticks_ms() - start;
    EXPECT_GE(woke, 200u) << "woke before the property changed";
    EXPECT_LT(woke, 3000u);
    take_all();

    media_take_events_seen();
    media_window_set_fullscreen(win, true);
    start = media_ticks_ms();
    EXPECT_TRUE(media_wait_event(4000));
    EXPECT_LT(media_ticks_ms() - start, 3000u);
    take_all();
    EXPECT_TRUE(media_take_events_seen()) << "the window's change was handed over";

    media_renderer_free(ren);
    media_window_free(win);
    media_quit();
}

// A game that reads its input at its steps sleeps to its next step whatever
// the display sends meanwhile; what came is handed over after the sleep.
TEST_F(BareX, SleepingThroughKeepsWhatCameForTheNextPass) {
    const char* title = "zorvex sleep";
    MediaWindow* win = nullptr;
    MediaRenderer* ren = nullptr;
    open_quiet(title, &win, &ren);
    if (HasFatalFailure()) return;
    media_take_events_seen();

    // Quiet: the sleep runs out and the pass after it finds nothing.
    uint64_t start = media_ticks_ms();
    EXPECT_FALSE(media_sleep_through(150));
    EXPECT_GE(media_ticks_ms() - start, 140u);
    take_all();
    EXPECT_FALSE(media_take_events_seen());

    // Another client moves the window just before a sleep: the sleep goes on
    // and the move is there after it. (A pass looks anyway once SDL has not
    // looked for a quarter second, so the sleep follows a look.)
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
    auto move_to = [&](int x) {
        const std::string move = "DISPLAY=" + display + " xdotool search --name '" + title +
                                 "' windowmove " + std::to_string(x) + " 30 >/dev/null 2>&1";
        ASSERT_EQ(std::system(move.c_str()), 0);
    };
    move_to(40);
    for (int i = 0; i < 50 && !media_take_events_seen(); ++i) {
        media_delay_ms(20);
        take_all();
    }
    move_to(80);
    start = media_ticks_ms();
    EXPECT_FALSE(media_sleep_through(100));
    EXPECT_GE(media_ticks_ms() - start, 95u) << "the sleep ended for what came";
    take_all();
    EXPECT_TRUE(media_take_events_seen()) << "what came before the sleep was lost";

    media_renderer_free(ren);
    media_window_free(win);
    media_quit();
}

TEST_F(MediaScreen, ARequestToEndCutsTheSleepShort) {
    media_catch_terminate();
    const pthread_t sleeper = pthread_self();
    std::thread asker([sleeper] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(sleeper, SIGTERM);
    });
    const uint64_t start = media_ticks_ms();
    EXPECT_TRUE(media_sleep_through(5000));
    EXPECT_LT(media_ticks_ms() - start, 3000u);
    asker.join();
    MediaEvent ev;
    ASSERT_TRUE(media_poll_event(&ev));
    EXPECT_EQ(ev.type, MEDIA_EVENT_TERMINATE);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

TEST_F(MediaScreen, TakingTheEventsSeenTellsOfEveryEventOnce) {
    MediaEvent ev;
    while (media_poll_event(&ev)) {
    }
    media_take_events_seen();
    EXPECT_FALSE(media_take_events_seen()) << "nothing came";
    media_catch_terminate();
    std::raise(SIGTERM);
    ASSERT_TRUE(media_poll_event(&ev));
    EXPECT_EQ(ev.type, MEDIA_EVENT_TERMINATE);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    EXPECT_TRUE(media_take_events_seen());
    EXPECT_FALSE(media_take_events_seen()) << "told once";
}

TEST_F(MediaScreen, ShapesUseTheDrawColour) {
    media_draw_color(ren, 10, 200, 30, 255);
    media_fill_rect(ren, 10, 10, 5, 5);
    media_draw_color(ren, 255, 255, 0, 255);
    media_outline_rect(ren, 30, 30, 10, 10);
    const std::vector<uint32_t> px = read_back();
    EXPECT_EQ(at(px, 10, 10), 0x0AC81Eu);
    EXPECT_EQ(at(px, 14, 14), 0x0AC81Eu);
    EXPECT_EQ(at(px, 15, 15), 0u);
    EXPECT_EQ(at(px, 30, 30), 0xFFFF00u);
    EXPECT_EQ(at(px, 35, 35), 0u);  // an outline leaves the inside alone
}

TEST_F(MediaScreen, DebugTextDrawsInTheDrawColourInsideItsCell) {
    media_draw_color(ren, 255, 0, 0, 255);
    media_debug_text(ren, 100.7f, 200.2f, "W");
    const std::vector<uint32_t> px = read_back();
    int lit = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint32_t c = at(px, x, y);
            if (c == 0) continue;
            EXPECT_EQ(c, 0xFF0000u) << x << "," << y;
            EXPECT_TRUE(x >= 100 && x < 108 && y >= 200 && y < 208) << x << "," << y;
            ++lit;
        }
    }
    EXPECT_GT(lit, 8);
}

// ---- audio ---------------------------------------------------------------------

constexpr int k_s16 = 0x8010;  // signed 16-bit little-endian
constexpr int k_f32 = 0x8120;  // 32-bit float little-endian

std::vector<uint8_t> s16_frames(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

TEST(MediaAudio, ClipsAlreadyInTheStreamFormatAreKept) {
    const std::vector<uint8_t> in = {0, 1, 127, 128, 129, 254, 255};
    std::vector<uint8_t> out;
    ASSERT_TRUE(media_audio_to_u8_mono({MEDIA_AUDIO_U8, 1, MEDIA_AUDIO_RATE}, in, &out));
    EXPECT_EQ(out, in);
}

TEST(MediaAudio, SamplesAreRoundedNotCutDown) {
    struct Case {
        float value;
        uint8_t expected;
    };
    // 0 is silence at 128, not the 127 a cut-down rounding gives.
    const Case cases[] = {{0.0f, 128}, {1.0f, 255}, {-1.0f, 0},   {0.5f, 192},
                          {-0.5f, 64}, {2.0f, 255}, {-2.0f, 0},   {0.99f, 255},
                          {0.0039f, 128}, {0.0041f, 129}};
    std::vector<float> samples;
    for (const Case& c : cases) samples.push_back(c.value);
    std::vector<uint8_t> in(samples.size() * sizeof(float));
    std::memcpy(in.data(), samples.data(), in.size());
    std::vector<uint8_t> out;
    ASSERT_TRUE(media_audio_to_u8_mono({k_f32, 1, MEDIA_AUDIO_RATE}, in, &out)) << media_error();
    ASSERT_EQ(out.size(), samples.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], cases[i].expected) << cases[i].value;
    }

    const std::vector<uint8_t> s16 = s16_frames({0, 16384, -16384, -32768, 32767});
    ASSERT_TRUE(media_audio_to_u8_mono({k_s16, 1, MEDIA_AUDIO_RATE}, s16, &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{128, 192, 64, 0, 255}));
}

TEST(MediaAudio, StereoAt44100BecomesMonoAt11025) {
    // One second of silence, then one of a steady level, both channels alike.
    std::vector<int16_t> samples(44100 * 2 * 2, 0);
    for (size_t i = 44100 * 2; i < samples.size(); ++i) samples[i] = 16384;
    std::vector<uint8_t> out;
    ASSERT_TRUE(media_audio_to_u8_mono({k_s16, 2, 44100}, s16_frames(samples), &out))
        << media_error();
    ASSERT_EQ(out.size(), 2u * 11025u);
    for (size_t i = 0; i < 11025 - 64; ++i) ASSERT_EQ(out[i], 128) << i;
    EXPECT_NEAR(out[11025 + 5000], 192, 1);
}

TEST(MediaAudio, BadFormatsAndTornFramesAreRefusedOrTrimmed) {
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_FALSE(media_audio_to_u8_mono({k_s16, 0, 44100}, {0, 0}, &out));
    EXPECT_FALSE(media_audio_to_u8_mono({k_s16, 1, 0}, {0, 0}, &out));
    EXPECT_FALSE(media_audio_to_u8_mono({0, 1, 11025}, {0, 0}, &out));
    // A header claiming a rate of a few hertz would blow 100 KB up to
    // gigabytes (2 Hz) or half a gigabyte (8 Hz) of working memory.
    for (int rate : {2, 8}) {
        EXPECT_FALSE(media_audio_to_u8_mono({k_s16, 1, rate}, std::vector<uint8_t>(100000), &out))
            << rate;
    }
    // Five bytes of 16-bit mono: the torn last sample is dropped.
    ASSERT_TRUE(media_audio_to_u8_mono({k_s16, 1, MEDIA_AUDIO_RATE}, {0, 0, 0, 64, 7}, &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{128, 192}));
}

// A WAV file in memory from its chunks; a length of -1 is counted.
struct WavChunk {
    std::string tag;
    std::string body;
    int64_t length = -1;
};

void put_le32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string fmt_body(int channels, int rate, int bits) {
    std::string body;
    const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
    body += std::string("\x01\x00", 2);  // PCM
    body += static_cast<char>(channels);
    body += '\0';
    put_le32(&body, static_cast<uint32_t>(rate));
    put_le32(&body, static_cast<uint32_t>(rate) * block);
    body += static_cast<char>(block);
    body += '\0';
    body += static_cast<char>(bits);
    body += '\0';
    return body;
}

std::vector<uint8_t> wav_of(const std::vector<WavChunk>& chunks, int64_t riff_length = -1) {
    std::string body = "WAVE";
    for (const WavChunk& c : chunks) {
        body += c.tag;
        put_le32(&body, static_cast<uint32_t>(c.length < 0 ? static_cast<int64_t>(c.body.size()) : c.length));
        body += c.body;
        if (c.body.size() % 2) body += '\0';
    }
    std::string file = "RIFF";
    put_le32(&file, static_cast<uint32_t>(riff_length < 0 ? static_cast<int64_t>(body.size()) : riff_length));
    file += body;
    return std::vector<uint8_t>(file.begin(), file.end());
}

TEST(MediaAudio, WavChunksMustFitTheFile) {
    const std::string samples(251, '\x90');
    const WavChunk fmt{"fmt ", fmt_body(1, MEDIA_AUDIO_RATE, 8)};
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool decodes;
        bool overrun;
    };
    const Case cases[] = {
        {"a plain clip", wav_of({fmt, {"data", samples}}), true, false},
        {"an odd chunk with its pad byte before the data",
         wav_of({fmt, {"LIST", "abc"}, {"data", samples}}), true, false},
        {"the whole file as the RIFF length 0", wav_of({fmt, {"data", samples}}, 0), true, false},
        {"a data chunk claiming 2 GB", wav_of({fmt, {"data", samples, 0x7FFFFFFF}}), false, true},
        {"a data chunk one byte past the end", wav_of({fmt, {"data", samples, 253}}), false, true},
        {"a format chunk claiming 4 GB", wav_of({{"fmt ", fmt.body, 0xFFFFFFFF}, {"data", samples}}),
         false, true},
        {"an unknown chunk running past the end", wav_of({fmt, {"junk", "x", 1000}, {"data", samples}}),
         false, true},
        {"a RIFF length past the end", wav_of({fmt, {"data", samples}}, 10000), false, true},
        {"a chunk past the RIFF length's end claiming 4 GB",
         wav_of({fmt, {"data", samples}, {"data", "", 0xFFFFFFF0}}, 4 + 28 + 8 + 252), false, true},
        {"no RIFF header", [&] {
             std::vector<uint8_t> f = wav_of({fmt, {"data", samples}});
             return std::vector<uint8_t>(f.begin() + 8, f.end());
         }(), false, false},
        {"not a WAV at all", std::vector<uint8_t>(303, 'x'), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaAudioFormat got;
        std::vector<uint8_t> out = {7};
        bool overrun = !c.overrun;
        ASSERT_EQ(media_wav_decode(c.file.data(), c.file.size(), &got, &out, &overrun), c.decodes)
            << media_error();
        EXPECT_EQ(overrun, c.overrun);
        if (!c.decodes) continue;
        EXPECT_EQ(got.format, MEDIA_AUDIO_U8);
        EXPECT_EQ(got.channels, 1);
        EXPECT_EQ(got.rate, MEDIA_AUDIO_RATE);
        EXPECT_EQ(out, std::vector<uint8_t>(samples.begin(), samples.end()));
    }

    // From a file, the overrun is a refusal with its line.
    TempDir tmp;
    const fs::path path = tmp.path / "long.wav";
    const std::vector<uint8_t> bad = wav_of({fmt, {"data", samples, 0x7FFFFFFF}});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()),
                                                static_cast<std::streamsize>(bad.size()));
    MediaAudioFormat got;
    std::vector<uint8_t> out;
    bool refused = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(media_wav_load(path.c_str(), &got, &out, &refused));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(refused);
    EXPECT_NE(log.find("could not read " + path.string() + ": a chunk runs past the end"),
              std::string::npos)
        << log;
}

// The length foretold before converting is the length the conversion gives.
TEST(MediaAudio, ConvertedLengthIsKnownBeforehand) {
    struct Case {
        MediaAudioFormat fmt;
        size_t bytes;
    };
    const Case cases[] = {
        {{MEDIA_AUDIO_U8, 1, MEDIA_AUDIO_RATE}, 1001},
        {{k_s16, 2, 44100}, 44100 * 4 + 3},
        {{k_s16, 1, 22050}, 2 * 12345},
        {{MEDIA_AUDIO_U8, 1, 8000}, 8000},
        {{k_f32, 2, 48000}, 8 * 4800},
        {{MEDIA_AUDIO_U8, 1, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fmt.format) + " " + std::to_string(c.fmt.channels) + " x " +
                     std::to_string(c.fmt.rate));
        std::vector<uint8_t> out;
        ASSERT_TRUE(media_audio_to_u8_mono(c.fmt, std::vector<uint8_t>(c.bytes), &out)) << media_error();
        EXPECT_NEAR(static_cast<double>(media_audio_u8_mono_length(c.fmt, c.bytes)),
                    static_cast<double>(out.size()), 2.0);
    }
    EXPECT_EQ(media_audio_u8_mono_length({k_s16, 0, 44100}, 100), 0u);
    EXPECT_EQ(media_audio_u8_mono_length({k_s16, 1, 0}, 100), 0u);
}

TEST(MediaAudio, TheQueueTakesAndClears) {
    ASSERT_TRUE(media_init_audio()) << media_error();
    MediaStream* s = media_stream_open();
    ASSERT_NE(s, nullptr) << media_error();
    // Paused at first: nothing is taken.
    const std::vector<uint8_t> tone(8000, 200);
    ASSERT_TRUE(media_stream_put(s, tone.data(), static_cast<int>(tone.size())));
    EXPECT_EQ(media_stream_queued(s), 8000);
    EXPECT_EQ(media_stream_available(s), 8000);
    EXPECT_TRUE(media_stream_resume(s));
    media_stream_clear(s);
    EXPECT_EQ(media_stream_queued(s), 0);
    EXPECT_FALSE(media_stream_put(nullptr, tone.data(), 1));
    EXPECT_EQ(media_stream_queued(nullptr), 0);
    media_stream_free(s);
    media_quit();
}

// ---- files and folders ----------------------------------------------------------

TEST(MediaFiles, LoadsWholeFilesAndSaysWhyNot) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const fs::path file = tmp.path / "data.bin";
    std::string bytes(200000, 'x');
    bytes[0] = '\0';
    bytes[199999] = 'z';
    std::ofstream(file, std::ios::binary) << bytes;

    std::vector<uint8_t> out;
    ASSERT_TRUE(media_load_file(file.c_str(), &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), bytes);

    out = {9};
    EXPECT_FALSE(media_load_file((tmp.path / "missing").c_str(), &out));
    EXPECT_NE(std::string(media_error()).find("No such file"), std::string::npos) << media_error();
    EXPECT_EQ(out, std::vector<uint8_t>{9});  // untouched on failure
    EXPECT_FALSE(media_load_file(tmp.path.c_str(), &out));  // a folder
    EXPECT_FALSE(media_load_file(nullptr, &out));

    EXPECT_TRUE(media_path_exists(file.c_str()));
    EXPECT_TRUE(media_path_exists(tmp.path.c_str()));
    EXPECT_FALSE(media_path_exists((tmp.path / "missing").c_str()));
    EXPECT_FALSE(media_path_exists(nullptr));
}

// Each special file is refused without being opened as data, with one line
// saying why; a plain absence logs nothing.
TEST(MediaFiles, SpecialFilesAreRefusedWithOneLine) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const size_t limit = 4096;
    for (const SpecialFile& special : special_files()) {
        SCOPED_TRACE(special.what);
        const std::string path = (tmp.path / "file").string();
        ASSERT_TRUE(special_file_make(special.kind, path, limit));
        std::vector<uint8_t> out = {9};
        bool refused = false;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(media_load_file(path.c_str(), &out, limit, &refused));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(refused);
        EXPECT_EQ(out, std::vector<uint8_t>{9});
        const std::string line = special_file_line(special, path);
        ASSERT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find("could not read", log.find(line) + 1), std::string::npos) << log;
        EXPECT_NE(std::string(media_error()).find(special.reason), std::string::npos);
    }

    // The limit itself is allowed, and so is a link to a regular file.
    const fs::path exact = tmp.path / "exact";
    std::ofstream(exact, std::ios::binary) << std::string(limit, 'e');
    fs::create_symlink(exact, tmp.path / "link");
    for (const fs::path& path : {exact, tmp.path / "link"}) {
        std::vector<uint8_t> out;
        bool refused = true;
        EXPECT_TRUE(media_load_file(path.c_str(), &out, limit, &refused)) << path;
        EXPECT_FALSE(refused);
        EXPECT_EQ(out.size(), limit);
    }
    bool refused = true;
    std::vector<uint8_t> out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(media_load_file((tmp.path / "missing").c_str(), &out, limit, &refused));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(refused);
}

TEST(MediaFiles, ResourcesStopAt64MiB) {
    TempDir tmp;
    const fs::path big = tmp.path / "big.pic";
    ASSERT_TRUE(special_file_make(SPECIAL_OVERSIZED, big.string(), MEDIA_FILE_LIMIT));
    std::vector<uint8_t> out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(media_load_file(big.c_str(), &out));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not read " + big.string() +
                                                          ": larger than 64 MiB"),
              std::string::npos);
    fs::resize_file(big, MEDIA_FILE_LIMIT);  // sparse: no disk space taken
    ASSERT_TRUE(media_load_file(big.c_str(), &out));
    EXPECT_EQ(out.size(), MEDIA_FILE_LIMIT);
}

TEST(MediaFiles, SavesByReplacingWholeAndRemoves) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const fs::path file = tmp.path / "list.txt";
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& item : fs::directory_iterator(tmp.path)) out.push_back(item.path().filename());
        return out;
    };
    auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = "first version\n", second(70000, 'b');
    ASSERT_TRUE(media_save_file(file.c_str(), first.data(), first.size())) << media_error();
    EXPECT_EQ(read(), first);
    ASSERT_TRUE(media_save_file(file.c_str(), second.data(), second.size())) << media_error();
    EXPECT_EQ(read(), second);
    ASSERT_TRUE(media_save_file(file.c_str(), nullptr, 0)) << media_error();
    EXPECT_EQ(read(), "");
    EXPECT_EQ(names(), std::vector<std::string>{"list.txt"});

    // A folder that is not there: nothing is written and nothing is left.
    const fs::path lost = tmp.path / "missing" / "list.txt";
    EXPECT_FALSE(media_save_file(lost.c_str(), first.data(), first.size()));
    EXPECT_NE(std::string(media_error()).find("No such file"), std::string::npos) << media_error();
    EXPECT_FALSE(media_save_file(nullptr, first.data(), first.size()));

    EXPECT_TRUE(media_remove_file(file.c_str()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(media_remove_file(file.c_str()));  // already gone
    fs::create_directories(tmp.path / "sub" / "inner");
    EXPECT_FALSE(media_remove_file((tmp.path / "sub").c_str()));  // a folder stays
    EXPECT_TRUE(fs::exists(tmp.path / "sub" / "inner"));
}

TEST(MediaFiles, FoldersEndWithASlash) {
    TempDir tmp;
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path);
    EXPECT_EQ(media_current_dir(), fs::canonical(tmp.path).string() + "/");
    fs::current_path("/");
    EXPECT_EQ(media_current_dir(), "/");
    fs::current_path(before);

    const std::string base = media_base_dir();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), '/');
    EXPECT_EQ(fs::canonical(base), fs::canonical("/proc/self/exe").parent_path());

    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);
    const std::string pref = media_pref_dir("zorvex", "Zorvex");
    EXPECT_EQ(pref, tmp.path.string() + "/zorvex/Zorvex/");
    EXPECT_TRUE(fs::is_directory(pref));
    if (old) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace

TEST(MediaRenderer, SoftwareWhereOpenGLIsMissingOrInSoftwareAndTheUsersChoiceWins) {
    struct Case {
        const char* forced;
        bool gpu;
        const char* gl;
        bool software;
    };
    const Case cases[] = {
        {"opengl", false, "", false},            // the user's driver wins, even without a GPU
        {"software", true, "AMD Radeon", false}, // and is left to SDL as it is
        {nullptr, false, "", true},              // no GPU device: no probe, software
        {"", true, "", true},                    // an empty setting counts as none
        {nullptr, true, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {nullptr, true, "Gallium 0.4 on softpipe", true},
        {nullptr, true, "Software Rasterizer SWRAST", true},
        {nullptr, true, "Mesa Intel(R) UHD Graphics 620", false},
    };
    for (const Case& c : cases) {
        const MediaRendererChoice choice = media_pick_renderer(c.forced, c.gpu, c.gl);
        EXPECT_EQ(choice.software, c.software) << (c.forced ? c.forced : "-") << " / " << c.gl;
        EXPECT_NE(choice.reason, nullptr);
    }
}
