// The soak driver: plays one game for a number of steps through the play
// state, as the program drives it, with random pointer moves, clicks and
// held buttons. The start box and the wave boxes are answered, a new game
// starts after each game over, a frame is drawn every 50 steps, and after
// every step the game's counters are checked against its live sprites.
//
//   soak [--check-frames] GAME STEPS [SEED]
//
// With --check-frames (or ZORVEX_CHECK_FRAMES=1) every step draws a frame
// the way the program does, only where it changed, then draws it whole as
// well and compares the two byte for byte; any difference fails the run. The
// between-wave boxes are drawn so too, after their first frame.
//
// The resource tree is $ZV_RES_DIR, or build/res under the working folder.
// Exit status: 0 done, 1 a check failed or the game could not be built,
// 2 wrong arguments, 77 the game is not built yet.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "clock.h"
#include "games.h"
#include "media.h"
#include "play.h"
#include "redraw.h"
#include "sound.h"
#include "text.h"

namespace {

constexpr int k_draw_every = 50;     // steps between drawn frames
constexpr int k_stuck_steps = 20000;  // a box up this long means the run is stuck
constexpr int k_exit_not_built = 77;

// The clocks the program reads, moved by the driver alone.
uint64_t now_ms = 1000;
constexpr int64_t k_wall_start = 1700000000;
uint64_t soak_ms() { return now_ms; }
int64_t soak_wall() { return k_wall_start + static_cast<int64_t>(now_ms / 1000); }

// Time a step lets pass: mostly one game move (51 ms), sometimes none, one
// display frame, a catch-up of several moves, or a long stall.
uint64_t next_gap(std::mt19937& rng) {
    constexpr uint64_t k_gaps[] = {0, 8, 17, 34, 51, 51, 51, 51, 51, 51, 68, 102, 153, 300};
    if (rng() % 5000 == 0) return 5000;
    return k_gaps[rng() % (sizeof k_gaps / sizeof k_gaps[0])];
}

// How the hand moves for a while: wandering about, or sweeping the field in
// a zigzag while clicking at a steady beat (which reaches later waves).
enum Style { STYLE_WANDER, STYLE_SWEEP, STYLE_COUNT };

struct Player {
    std::mt19937 rng;
    float x = 320, y = 240;
    bool left = false, right = false;
    int paused_for = 0;     // steps the game stays paused
    int boxed_for = 0;      // steps a box has been up
    int patience = 10;      // steps before a box is answered with Return
    Style style = STYLE_WANDER;
    int style_left = 0;     // steps before the style is drawn again
    int beat = 5;           // sweep: steps between clicks
    float vx = 7, vy = 11;  // sweep: pixels per step
    int step = 0;
    int generous = 0;       // steps between a wave's supply given for nothing; 0 none
    int generous_until = 0; // the wave from which the help stops
};

float clamp_to(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The player's hand for one step: what a child might do with the mouse, the
// way the shell hands it to the play state.
void random_input(Player& p, PlayState* play) {
    std::mt19937& rng = p.rng;
    if (p.paused_for > 0) {
        if (--p.paused_for == 0) play_resume(play);
        return;
    }
    ++p.step;
    if (--p.style_left <= 0) {
        p.style = static_cast<Style>(rng() % STYLE_COUNT);
        p.style_left = 200 + static_cast<int>(rng() % 3000);
        p.beat = 2 + static_cast<int>(rng() % 10);
        p.vx = static_cast<float>(static_cast<int>(rng() % 25) - 12);
        p.vy = static_cast<float>(static_cast<int>(rng() % 31) - 15);
    }
    const uint32_t roll = rng() % 1000;
    if (p.style == STYLE_SWEEP && roll < 900) {
        // Bounce between the field's edges; press and release on the beat.
        p.x += p.vx;
        p.y += p.vy;
        if (p.x < 64 || p.x > 576) p.vx = -p.vx;
        if (p.y < 69 || p.y > 395) p.vy = -p.vy;
        p.x = clamp_to(p.x, 64, 576);
        p.y = clamp_to(p.y, 69, 395);
        play_pointer(play, p.x, p.y);
        if (p.step % p.beat == 0) {
            p.left = !p.left;
            if (p.left) {
                play_press(play);
            } else {
                play_release(play);
            }
        }
    } else if (roll < 300) {
        if (rng() % 5 == 0) {  // a jump anywhere, the side bars included
            p.x = static_cast<float>(static_cast<int>(rng() % 700) - 30);
            p.y = static_cast<float>(static_cast<int>(rng() % 540) - 30);
        } else {
            p.x = clamp_to(p.x + static_cast<float>(static_cast<int>(rng() % 81) - 40), -30, 670);
            p.y = clamp_to(p.y + static_cast<float>(static_cast<int>(rng() % 81) - 40), -30, 510);
        }
        play_pointer(play, p.x, p.y);
    } else if (roll < 380 && !p.left) {
        p.left = true;
        play_pointer(play, p.x, p.y);
        play_press(play);
    } else if (roll < 460 && p.left) {
        p.left = false;
        play_pointer(play, p.x, p.y);
        play_release(play);
    } else if (roll < 490) {
        p.right = !p.right;
    } else if (roll == 999 && rng() % 4 == 0 && play_pause(play)) {
        p.paused_for = 1 + static_cast<int>(rng() % 40);
        return;
    }
    if (play_modal(play)) {
        if (++p.boxed_for >= p.patience) {
            // Mostly Return; now and then the instructions or Escape first.
            const uint32_t pick = rng() % 20;
            const int32_t key = pick == 0 ? int32_t{'i'} : pick == 1 ? int32_t{MEDIA_KEY_ESCAPE}
                                                                    : int32_t{MEDIA_KEY_RETURN};
            play_key(play, key);
        }
    } else {
        p.boxed_for = 0;
        p.patience = 1 + static_cast<int>(rng() % 60);
    }
    play_button(play, p.left || p.right);
}

// What makes the program draw the whole frame: the same screens must be up.
struct View {
    bool paused = false, box = false;
    bool operator==(const View&) const = default;
};

// One frame drawn as the program draws it, by the rectangles that changed,
// then whole for comparison. Returns the pixels that differ (-1 when the
// frames could not be read).
int64_t checked_frame(MediaRenderer* renderer, PlayState* play, View* shown, int* x, int* y,
                      int64_t* compared, int64_t* boxed, double* drawn_share) {
    const View view{play_paused(play) != 0, play_overlay_shown(play)};
    Damage changed = damage_for(640, 480);
    play_prepare(play, &changed);
    struct Target {
        MediaRenderer* renderer;
        PlayState* play;
    } target{renderer, play};
    auto render_to = [](void* ctx) {
        const Target& t = *static_cast<Target*>(ctx);
        play_render(t.renderer, t.play);
    };
    const bool whole = changed.all || !(view == *shown);
    *shown = view;
    if (whole) {
        play_render(renderer, play);
        return 0;
    }
    redraw_rects(renderer, changed, render_to, &target);
    ++*compared;
    if (view.box) ++*boxed;
    int64_t area = 0;
    for (int i = 0; i < changed.count; ++i) area += int64_t{changed.rects[i].w()} * changed.rects[i].h();
    *drawn_share += static_cast<double>(area) / (640.0 * 480.0);
    std::vector<uint8_t> by_rects, full;
    int w = 0, h = 0, w2 = 0, h2 = 0;
    if (!redraw_read(renderer, &by_rects, &w, &h)) return -1;
    play_repaint_all(play);
    Damage again = damage_for(640, 480);
    play_prepare(play, &again);
    play_render(renderer, play);
    if (!redraw_read(renderer, &full, &w2, &h2) || w != w2 || h != h2) return -1;
    return redraw_differences(by_rects, full, w, x, y);
}

long peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int number_of(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end && *end == '\0' && value >= 0 && value <= 2000000000 ? static_cast<int>(value) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    bool check_frames = redraw_checking();
    if (argc >= 2 && std::string(argv[1]) == "--check-frames") {
        check_frames = true;
        --argc;
        ++argv;
    }
    const int game = argc >= 3 ? number_of(argv[1]) : -1;
    const int steps = argc >= 3 ? number_of(argv[2]) : -1;
    const int seed = argc >= 4 ? number_of(argv[3]) : 1;
    if (argc < 3 || argc > 4 || game < 1 || game > k_game_count || steps < 0 || seed < 0) {
        std::fprintf(stderr, "usage: soak [--check-frames] GAME(1-6) STEPS [SEED]\n");
        return 2;
    }
    const GameDesc* desc = game_desc(game);
    if (!desc || !desc->ops) {
        std::printf("soak: game %d is not built yet\n", game);
        return k_exit_not_built;
    }
    const char* res = std::getenv("ZV_RES_DIR");
    const std::string root = res ? res : "build/res";
    // Headless unless told otherwise.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    if (!media_init_video()) {
        std::fprintf(stderr, "soak: %s\n", media_error());
        return 1;
    }
    MediaWindow* window = media_window_new("soak", 640, 480);
    MediaRenderer* renderer = window ? media_renderer_new(window) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "soak: %s\n", media_error());
        media_window_free(window);
        media_quit();
        return 1;
    }
    media_set_logical_size(renderer, 640, 480);
    text_open(renderer);
    sound_open(root.c_str());
    clock_use(soak_ms, soak_wall);

    Player player;
    player.rng.seed(static_cast<uint32_t>(seed));
    std::srand(static_cast<unsigned>(seed));
    const auto started = std::chrono::steady_clock::now();
    PlayState* play = play_load(renderer, root.c_str(), game);
    int status = play ? 0 : 1;
    if (!play) std::fprintf(stderr, "soak: game %d could not be built from %s\n", game, root.c_str());
    int games_over = 0, best_wave = 0, waves_done = 0, last_wave = 1;
    char why[256] = {};
    int step = 0;
    View shown;
    int64_t frames_checked = 0, frames_compared = 0, frames_boxed = 0;
    double drawn_share = 0;
    for (; play && step < steps; ++step) {
        random_input(player, play);
        now_ms += next_gap(player.rng);
        sound_tick();
        const int over = play_tick(play);
        if (play->ops->check && play->ops->check(play->game, why, sizeof why)) {
            std::fprintf(stderr, "soak: game %d, step %d, seed %d: %s\n", game, step, seed, why);
            status = 1;
            break;
        }
        int wave = 0;
        if (play->ops->wave_info) play->ops->wave_info(play->game, &wave, nullptr, nullptr);
        if (wave > best_wave) best_wave = wave;
        if (wave > last_wave) ++waves_done;
        last_wave = wave;
        if (player.boxed_for > k_stuck_steps) {
            std::fprintf(stderr, "soak: game %d, step %d, seed %d: a box stayed up for %d steps\n",
                         game, step, seed, player.boxed_for);
            status = 1;
            break;
        }
        if (check_frames) {
            int x = 0, y = 0;
            const int64_t differ = checked_frame(renderer, play, &shown, &x, &y, &frames_compared,
                                                 &frames_boxed, &drawn_share);
            ++frames_checked;
            if (differ != 0) {
                std::fprintf(stderr,
                             "soak: game %d, step %d, seed %d: the frame drawn by its changes "
                             "differs from the whole frame in %lld pixels, the first at (%d, %d)\n",
                             game, step, seed, static_cast<long long>(differ), x, y);
                status = 1;
                break;
            }
        } else if (step % k_draw_every == 0) {
            media_draw_color(renderer, 0, 0, 0, 255);
            media_clear(renderer);
            play_draw(renderer, play);
            media_present(renderer);
        }
        // Some games are topped up with a wave's supply now and then, so that
        // even a random hand reaches the later waves.
        if (player.generous && step % player.generous == 0 && wave < player.generous_until &&
            play->ops->add_supply && desc->supply_per_wave > 0) {
            play->ops->add_supply(play->game, desc->supply_per_wave);
        }
        if (over) {
            ++games_over;
            play_free(play);
            play = play_load(renderer, root.c_str(), game);
            player = Player{player.rng};
            player.generous = player.rng() % 3 == 0 ? 100 + static_cast<int>(player.rng() % 900) : 0;
            player.generous_until = 2 + static_cast<int>(player.rng() % 99);
            last_wave = 1;
            if (!play) {
                std::fprintf(stderr, "soak: game %d could not be built again\n", game);
                status = 1;
            }
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("soak: game %d (%s), seed %d: %d steps, %d games over, %d waves finished, "
                "waves up to %d, %.1f s, "
                "peak memory %.1f MB, %lld frames drawn, %lld of them by rectangles (on average "
                "%.1f %% of the frame) and compared, %lld of those under a box, %s\n",
                game, desc->title, seed, step, games_over, waves_done, best_wave, seconds,
                static_cast<double>(peak_kb()) / 1024.0, static_cast<long long>(frames_checked), static_cast<long long>(frames_compared),
                frames_compared ? 100.0 * drawn_share / static_cast<double>(frames_compared) : 0.0,
                static_cast<long long>(frames_boxed),
                desc->ops->check ? (status ? "a check failed" : "counters always true")
                                 : "no counter check for this game");

    play_free(play);
    clock_use(nullptr, nullptr);
    sound_close();
    text_close();
    media_renderer_free(renderer);
    media_window_free(window);
    media_quit();
    return status;
}
