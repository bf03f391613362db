// The application shell: start-up, the resource root, one frame of the main
// loop, the shutdown, the test hooks and the screenshot.
#include "main.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "sound.h"
#include "text.h"

namespace {

constexpr int k_frame_w = 640;
constexpr int k_frame_h = 480;
constexpr int k_root_tests = 8;      // the start directory and seven ancestors
constexpr size_t k_path_max = 1024;

// Pacing: presents that come back faster than this on average are not held
// by the display, so the loop waits out a 60 Hz interval itself.
constexpr int k_pace_samples = 10;
constexpr uint64_t k_pace_min_ms = 10;
constexpr uint64_t k_pace_period_us = 16667;

int64_t wall_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

void toggle_fullscreen(Shell& shell) {
    media_window_set_fullscreen(shell.window, !media_window_fullscreen(shell.window));
}

bool with_ctrl_or_alt(const MediaEvent& ev) {
    return (ev.mods & (MEDIA_MOD_CTRL | MEDIA_MOD_ALT)) != 0;
}

void handle_key(Shell& shell, const MediaEvent& ev) {
    if (ev.repeat) return;
    if (ev.key == MEDIA_KEY_F11 || (ev.key == MEDIA_KEY_RETURN && (ev.mods & MEDIA_MOD_ALT))) {
        toggle_fullscreen(shell);
        return;
    }
    if (ev.key == 'q' && with_ctrl_or_alt(ev)) shell.keep_running = false;
}

// Ends the loop and, with a screenshot wanted, saves the frame drawn.
void finish_frame(Shell& shell) {
    if (!shell.interactive) {
        shell_screenshot(shell.renderer, shell.shot_path->c_str());
        shell.keep_running = false;
        return;
    }
    media_present(shell.renderer);
    const uint64_t now = media_ticks_ms();
    shell_pacer_presented(shell.pacer, now);
    const uint32_t wait = shell_pacer_wait_ms(shell.pacer, now);
    if (wait > 0) media_delay_ms(wait);
}

// Both start points, working directory first.
std::unique_ptr<char[]> find_root() {
    const std::string cwd = media_current_dir();
    std::unique_ptr<char[]> root = resources_under(cwd.c_str());
    if (!root) {
        const std::string base = media_base_dir();
        root = resources_under(base.c_str());
    }
    return root;
}

void start_screens(Shell& shell) {
    shell.root = find_root();
    if (shell.root) {
        sound_open(shell.root.get());
        shell.have_resources = true;
    } else {
        media_log("no build/res yet; run tools/extract_res for pictures and sounds");
        shell.have_resources = false;
    }

    const int round = shell_read_hooks(shell);
    if (round == 0) {
        shell.game = 0;
        shell.chosen = 1;
    } else {
        shell.game = shell.chosen = round;
    }

    shell.overlay = OVERLAY_NONE;
    shell.confirm = CONFIRM_NONE;
    shell.boards_deadline = 0;
    shell.boards_from_selection = shell.board_pressed = shell.press_paused = false;
    shell.interactive = !shell.shot_path.has_value();
}

void stop_screens(Shell& shell) {
    for (PlayState*& play : shell.plays) play = nullptr;
    shell.intro = nullptr;
    shell.select = nullptr;
    shell.scores = nullptr;
    sound_close();
    text_close();
    shell.root.reset();
}

}  // namespace

// ---- the resource root --------------------------------------------------------
std::unique_ptr<char[]> resources_under(const char* dir) {
    if (!dir || !*dir) return nullptr;
    char work[k_path_max];
    std::snprintf(work, sizeof work, "%s", dir);  // longer input is cut
    for (int test = 0; test < k_root_tests; ++test) {
        char marker[k_path_max];
        const int marker_len = std::snprintf(marker, sizeof marker, "%sbuild/res/ZORVEX.RC", work);
        // A marker path that does not fit is not tested: its cut form names
        // some other file.
        if (marker_len > 0 && static_cast<size_t>(marker_len) < sizeof marker &&
            media_path_exists(marker)) {
            const std::string found = std::string(work) + "build/res";
            std::unique_ptr<char[]> root(new char[found.size() + 1]);
            std::memcpy(root.get(), found.c_str(), found.size() + 1);
            return root;
        }
        const size_t len = std::strlen(work);
        if (len < 2) return nullptr;
        work[len - 1] = '\0';
        char* slash = std::strrchr(work, '/');
        if (!slash) return nullptr;
        slash[1] = '\0';
    }
    return nullptr;
}

// ---- test hooks --------------------------------------------------------------
int shell_hook_number(const char* text) {
    if (!text) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        value = value * 10 + (*text++ - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

int shell_read_hooks(Shell& shell) {
    const char* shot = std::getenv("PORT_SHOT");
    const char* round_text = std::getenv("PORT_ROUND");
    const char* ticks = std::getenv("PORT_TICKS");
    const char* fire = std::getenv("PORT_FIRE");
    if (shot) {
        shell.shot_path = std::string(shot);
    } else {
        shell.shot_path.reset();
    }
    int round = round_text ? shell_hook_number(round_text) : 0;
    if (round < 1 || round > SHELL_GAMES) round = 0;
    shell.step_count = shell_hook_number(ticks);
    shell.fire_period = shell_hook_number(fire);
    return round;
}

// ---- the screenshot ------------------------------------------------------------
bool shell_write_pixmap(const char* path, const uint8_t* rgba, int w, int h, int pitch) {
    const char* shown = path ? path : "";
    if (!path || !rgba || w <= 0 || h <= 0 || pitch < w * 4) {
        media_log("could not write %s", shown);
        return false;
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        media_log("could not write %s", shown);
        return false;
    }
    bool ok = std::fprintf(f, "P6\n%d %d\n255\n", w, h) > 0;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; ok && y < h; ++y) {
        const uint8_t* src = rgba + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int x = 0; x < w; ++x) {
            row[static_cast<size_t>(x) * 3 + 0] = src[x * 4 + 0];
            row[static_cast<size_t>(x) * 3 + 1] = src[x * 4 + 1];
            row[static_cast<size_t>(x) * 3 + 2] = src[x * 4 + 2];
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // A full disk often shows only when the buffer is flushed on closing.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) media_log("could not write %s", shown);
    return ok;
}

bool shell_screenshot(MediaRenderer* renderer, const char* path) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!media_read_pixels(renderer, &rgba, &w, &h)) {
        media_log("could not write %s", path ? path : "");
        return false;
    }
    return shell_write_pixmap(path, rgba.data(), w, h, w * 4);
}

// ---- pacing ---------------------------------------------------------------------
void shell_pacer_presented(ShellPacer& pacer, uint64_t now_ms) {
    if (pacer.decided) return;
    // The first present is not timed: start-up work may still hold it up.
    ++pacer.presents;
    if (pacer.presents == 2) pacer.first_ms = now_ms;
    if (pacer.presents < k_pace_samples + 2) return;
    const uint64_t average = (now_ms - pacer.first_ms) / k_pace_samples;
    pacer.decided = true;
    pacer.self_paced = average < k_pace_min_ms;
    pacer.next_us = now_ms * 1000;
}

uint32_t shell_pacer_wait_ms(ShellPacer& pacer, uint64_t now_ms) {
    if (!pacer.self_paced) return 0;
    pacer.next_us += k_pace_period_us;
    const uint64_t now_us = now_ms * 1000;
    if (now_us >= pacer.next_us) {
        // Far behind (a slow frame, a stop in a debugger): start afresh rather
        // than rushing to catch up.
        if (now_us - pacer.next_us > k_pace_period_us) pacer.next_us = now_us;
        return 0;
    }
    return static_cast<uint32_t>((pacer.next_us - now_us) / 1000);
}

// ---- one frame ---------------------------------------------------------------------
void shell_dispatch(Shell& shell, const MediaEvent& ev) {
    switch (ev.type) {
        case MEDIA_EVENT_QUIT:
            shell.keep_running = false;
            break;
        case MEDIA_EVENT_KEY:
            handle_key(shell, ev);
            break;
        default:
            break;
    }
}

void shell_events(Shell& shell) {
    MediaEvent ev;
    while (media_poll_event(&ev)) shell_dispatch(shell, ev);
}

void shell_intro_step(Shell& shell) {
    if (!shell.intro) return;
}

void shell_boards_timeout(Shell& shell) {
    if (shell.overlay != OVERLAY_BOARDS || shell.confirm != CONFIRM_NONE) return;
    if (wall_seconds() < shell.boards_deadline) return;
}

void shell_game_step(Shell& shell) {
    if (shell.game < 1 || shell.game > SHELL_GAMES || shell.overlay != OVERLAY_NONE) return;
    // Without a tree no play state can be built; the window stays black.
    if (!shell.plays[shell.game - 1]) return;
}

void shell_select_idle(Shell& shell) {
    if (shell.game != 0 || shell.overlay != OVERLAY_NONE || shell.intro || !shell.select) return;
}

namespace {

// Exactly one of: the opening animation, the game, the selection screen.
void draw_base(Shell& shell) {
    if (shell.intro) return;
}

// Game over, name entry or the boards with their clearing question.
void draw_overlay(Shell& shell) {
    if (shell.overlay == OVERLAY_NONE || !shell.scores) return;
}

// The abort and quit box, over everything else.
void draw_confirm(Shell& shell) {
    if (shell.confirm != CONFIRM_ABORT && shell.confirm != CONFIRM_QUIT) return;
}

}  // namespace

void shell_draw(Shell& shell) {
    sound_tick();
    media_draw_color(shell.renderer, 0, 0, 0, 255);
    media_clear(shell.renderer);
    draw_base(shell);
    draw_overlay(shell);
    draw_confirm(shell);
}

void shell_frame(Shell& shell) {
    shell.keep_running = true;
    shell_events(shell);
    shell_intro_step(shell);
    shell_boards_timeout(shell);
    shell_game_step(shell);
    shell_select_idle(shell);
    shell_draw(shell);
    finish_frame(shell);
}

// ---- start-up and shutdown ------------------------------------------------------------
int shell_main() {
    Shell shell;
    if (!media_init_video()) {
        media_log("SDL_Init: %s", media_error());
        return 1;
    }
    shell.window = media_window_new("Zorvex", k_frame_w, k_frame_h);
    if (!shell.window) {
        media_log("SDL_CreateWindow: %s", media_error());
        media_quit();
        return 1;
    }
    shell.renderer = media_renderer_new(shell.window);
    if (!shell.renderer) {
        media_log("SDL_CreateRenderer: %s", media_error());
        media_window_free(shell.window);
        media_quit();
        return 1;
    }
    media_set_logical_size(shell.renderer, k_frame_w, k_frame_h);
    text_open(shell.renderer);
    media_set_vsync(shell.renderer, 1);
    start_screens(shell);

    do {
        shell_frame(shell);
    } while (shell.keep_running);

    stop_screens(shell);
    media_renderer_free(shell.renderer);
    media_window_free(shell.window);
    media_quit();
    return 0;
}
