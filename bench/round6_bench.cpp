// Nebulon Drizzle in a busy wave: one scene run of the game and the field
// painted (cleared to the peach, the beds and the clouds copied, every moving
// sprite drawn through its mask). The wave is the tenth level's: a drop every
// 18 ticks, Bumblots falling at 30. Each iteration keeps it busy: the
// catcher sweeps to and fro, Bumblots never run out, and the ones about to
// be missed go back to the top, so some fifteen fall while others bounce to
// bed. "frame_share_%" is an iteration's time as a share of a 60 Hz frame;
// "falling" and "bouncing" are the Bumblots of each sort on the field on
// average.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "pic.h"
#include "round6.h"
#include "scene.h"

namespace {

constexpr double k_frame_ns = 1e9 / 60.0;
using Clock = std::chrono::steady_clock;

bool is_bumblot(const Sprite* s) {
    return s->group == k_round6_bumblot || s->group == k_round6_bumblot_alt;
}

void keep_busy(Round6* game, int64_t step) {
    const int sweep = static_cast<int>(step % 220);
    round6_set_cursor(game, sweep < 110 ? sweep : 220 - sweep);
    game->bumblots_left = 28;
    game->saves = 3;
    for (Sprite* s = game->scene->head; s; s = s->next) {
        if (is_bumblot(s) && !s->script && s->y > 280) {
            s->y = -30;
            sprite_sync(s);
        }
    }
}

// Runs the game until the scene has run once more.
void run_once(Round6* game) {
    const int32_t last = game->last_run_tick;
    for (int i = 0; i < 3 && game->last_run_tick == last; ++i) round6_timer(game);
}

void BM_BusyStep(benchmark::State& state) {
    const char* root = std::getenv("ZV_RES_DIR");
    Round6* game = round6_new(root ? root : "res");
    Picture* field = pic_canvas(512, 342, 0, 0, 0);
    if (!game || !field) {
        state.SkipWithError("no game: set ZV_RES_DIR to a built resource tree");
        round6_free(game);
        pic_free(field);
        return;
    }
    while (game->level < 9) {
        game->wave_done = 1;
        round6_finish_wave(game, game->step_ticks);
    }
    int64_t step = 0;
    for (; step < 2000; ++step) {
        keep_busy(game, step);
        run_once(game);
    }
    int64_t falling = 0, bouncing = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        keep_busy(game, step++);
        run_once(game);
        pic_fill(field, 0, 0, 512, 326, 255, 204, 153);
        round6_paint(game, field);
        benchmark::DoNotOptimize(field->pixels);
        for (const Sprite* s = game->scene->head; s; s = s->next) {
            if (!is_bumblot(s)) continue;
            ++(s->script ? bouncing : falling);
        }
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (state.iterations() > 0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters["frame_share_%"] = 100.0 * ns / n / k_frame_ns;
        state.counters["falling"] = static_cast<double>(falling) / n;
        state.counters["bouncing"] = static_cast<double>(bouncing) / n;
    }
    round6_free(game);
    pic_free(field);
}
BENCHMARK(BM_BusyStep);

}  // namespace

BENCHMARK_MAIN();
