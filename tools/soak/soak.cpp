// The soak driver: plays one game for a number of steps with random pointer
// moves, clicks and held buttons, as the unattended runs step it, starting a
// new game after each game over. Every step the game's own check compares its
// counters with the sprites on its field; every 50 steps a frame is drawn.
//   soak GAME STEPS [SEED]
// Prints steps, games, waves, time and peak memory; exits 1 at the first
// disagreement, 2 on bad arguments or when the game cannot be built.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "games.h"
#include "media.h"
#include "play.h"
#include "sound.h"
#include "text.h"

namespace {

constexpr int k_draw_every = 50;

struct Totals {
    long long steps = 0;
    long long games = 0;
    long long waves = 0;
};

// The wave the play state's game is in, counted from 1.
int wave_of(PlayState* play) {
    int wave = 0;
    if (play->ops->wave_info) play->ops->wave_info(play->game, &wave, nullptr, nullptr);
    return wave;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: soak GAME STEPS [SEED]\n");
        return 2;
    }
    const int game = std::atoi(argv[1]);
    const long long steps = std::atoll(argv[2]);
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1;
    const GameDesc* desc = game_desc(game);
    if (!desc || steps <= 0) {
        std::fprintf(stderr, "soak: no game %s, or no steps\n", argv[1]);
        return 2;
    }
    if (!desc->ops) {
        std::printf("soak: game %d is not built; nothing to do\n", game);
        return 0;
    }
    const char* root = std::getenv("ZV_RES_DIR");
    if (!root) root = "build/res";
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!media_init_video()) {
        std::fprintf(stderr, "soak: %s\n", media_error());
        return 2;
    }
    MediaWindow* window = media_window_new("soak", k_frame_w, k_frame_h);
    MediaRenderer* renderer = window ? media_renderer_new(window) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "soak: %s\n", media_error());
        return 2;
    }
    media_set_logical_size(renderer, k_frame_w, k_frame_h);
    text_open(renderer);
    sound_open(root);
    std::srand(seed);
    std::mt19937 input(seed);

    Totals totals;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    PlayState* play = play_load(renderer, root, game);
    if (!play) {
        std::fprintf(stderr, "soak: game %d cannot be built from %s\n", game, root);
        status = 2;
    }
    int last_wave = play ? wave_of(play) : 0;
    bool held = false;
    for (; play && totals.steps < steps; ++totals.steps) {
        // The pointer sweeps the field slowly, as a player follows the
        // action, and now and then jumps anywhere, even off the frame; clicks
        // come often and the buttons are held for a while.
        const unsigned roll = input() % 100;
        if (roll < 3) {
            play_pointer(play, static_cast<float>(input() % 700) - 30.0f,
                         static_cast<float>(input() % 540) - 30.0f);
        } else {
            const long long t = totals.steps;
            play_pointer(play, static_cast<float>(62 + (t * 7) % 512),
                         static_cast<float>(68 + (t * 3) % 326));
        }
        if (input() % 100 < 30) {
            play_press(play);
            play_release(play);
        }
        if (input() % 100 < 3) held = !held;
        play_button(play, held ? 1 : 0);
        const int over = play_step(play);
        if (play->ops->check) {
            char why[128] = "";
            if (play->ops->check(play->game, why, sizeof why)) {
                std::fprintf(stderr, "soak: game %d, step %lld: %s\n", game, totals.steps, why);
                status = 1;
                break;
            }
        }
        if (totals.steps % k_draw_every == 0) play_draw(renderer, play);
        const int wave = wave_of(play);
        if (wave > last_wave) totals.waves += wave - last_wave;
        last_wave = wave;
        if (over) {
            ++totals.games;
            play_free(play);
            play = play_load(renderer, root, game);
            if (!play) {
                std::fprintf(stderr, "soak: game %d cannot be built again\n", game);
                status = 2;
                break;
            }
            last_wave = wave_of(play);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("soak: game %d, %lld steps, %lld games over, %lld waves won, %.1f s, peak %.1f MB\n",
                game, totals.steps, totals.games, totals.waves, seconds,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    play_free(play);
    sound_close();
    text_close();
    media_renderer_free(renderer);
    media_window_free(window);
    media_quit();
    return status;
}
