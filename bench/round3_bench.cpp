// Nebulon Bumblots in a busy wave: one scene run and the field painted (the
// peach cleared, the ceiling, the floors and the ship copied, every other
// sprite drawn through its mask), with ten Bumblots on the floors, three
// bananas in the air, a robot dog with its clouds and the bolts the fed ones
// drop. Each iteration also keeps the field busy: the ship sweeps to and fro
// throwing, the wave never runs out of Bumblots or bananas, the next one may
// enter whenever a floor's end is free, and a dog is always due. "frame_share_%" is an iteration's time as a share of a 60 Hz
// frame; "bumblots", "clouds" and "bolts" are what was on the field on
// average.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "pic.h"
#include "round3.h"
#include "scene.h"

namespace {

constexpr double k_frame_ns = 1e9 / 60.0;
using Clock = std::chrono::steady_clock;

void keep_busy(Round3* game, int64_t run) {
    const int sweep = static_cast<int>(run * 6 % 936);
    round3_set_cursor(game, sweep < 468 ? sweep : 936 - sweep);
    game->bumblots_left = 40;
    game->bananas = 100;
    game->next_dog_tick = 0;
    game->spawn_delay = 0;
    for (int i = 0; i < 3 && game->bananas_in_flight < 3; ++i) round3_click(game);
}

// Steps the game's own clock to its next scene run.
void run_scene(Round3* game) {
    for (int i = 0; i < 3; ++i) {
        round3_timer(game);
        if (game->has_run && game->last_run_tick == game->step_ticks) return;
    }
}

void BM_BusyStep(benchmark::State& state) {
    const char* root = std::getenv("ZV_RES_DIR");
    Round3* game = round3_new(root ? root : "res");
    Picture* field = pic_canvas(512, 342, 0, 0, 0);
    if (!game || !field) {
        state.SkipWithError("no game: set ZV_RES_DIR to a built resource tree");
        round3_free(game);
        pic_free(field);
        return;
    }
    while (game->wave < 9) round3_finish_wave(game, game->step_ticks);  // ten Bumblots at once
    int64_t run = 0;
    for (; run < 3000 && game->bumblots_on_field < 10; ++run) {
        keep_busy(game, run);
        run_scene(game);
    }
    int64_t bumblots = 0, clouds = 0, bolts = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        keep_busy(game, run++);
        run_scene(game);
        pic_fill(field, 0, 0, 512, 326, 255, 204, 153);
        round3_paint(game, field);
        benchmark::DoNotOptimize(field->pixels);
        bumblots += game->bumblots_on_field;
        clouds += game->clouds;
        bolts += game->bolts;
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (state.iterations() > 0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters["frame_share_%"] = 100.0 * ns / n / k_frame_ns;
        state.counters["bumblots"] = static_cast<double>(bumblots) / n;
        state.counters["clouds"] = static_cast<double>(clouds) / n;
        state.counters["bolts"] = static_cast<double>(bolts) / n;
    }
    round3_free(game);
    pic_free(field);
}
BENCHMARK(BM_BusyStep);

}  // namespace

BENCHMARK_MAIN();
