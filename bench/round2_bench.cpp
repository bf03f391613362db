// Bookwumps in a busy wave: one game step and the field painted (cleared to
// the pale cyan, the room's floors and pictures and every sprite copied
// square), with six Bookwumps walking the rows besides the readers, up to
// four objects falling and a comic in the air. Each iteration also keeps the
// field busy (a loop over the sprites): Bookwumps near the room go back to the top row, the wave never
// runs out of them or of comics, and the player sweeps along the bottom
// throwing. "frame_share_%" is an iteration's time as a share of a 60 Hz
// frame; "walkers" and "falling" are the Bookwumps and the objects on the
// field on average.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "pic.h"
#include "round2.h"
#include "scene.h"

namespace {

constexpr double k_frame_ns = 1e9 / 60.0;
using Clock = std::chrono::steady_clock;

void keep_busy(Round2* game, int64_t step) {
    const int sweep = static_cast<int>(step % 972);
    round2_set_cursor(game, sweep < 486 ? sweep : 972 - sweep);
    game->left = 20;
    game->comics = 100;
    for (Sprite* s = game->scene->head; s; s = s->next) {
        if (s->group >= k_round2_walk_right && s->y >= k_round2_row_gap * 3 + k_round2_first_row) {
            s->y = k_round2_first_row;
            sprite_sync(s);
        }
    }
    round2_click(game);
}

void BM_BusyStep(benchmark::State& state) {
    const char* root = std::getenv("ZV_RES_DIR");
    Round2* game = round2_new(root ? root : "res");
    Picture* field = pic_canvas(512, 342, 0, 0, 0);
    if (!game || !field) {
        state.SkipWithError("no game: set ZV_RES_DIR to a built resource tree");
        round2_free(game);
        pic_free(field);
        return;
    }
    while (game->wave < 7) round2_finish_wave(game);  // six walking at once, four lanes
    int64_t step = 0;
    for (; step < 3000 && game->walkers < 6; ++step) {
        keep_busy(game, step);
        round2_timer(game);
    }
    int64_t walkers = 0, falling = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        keep_busy(game, step++);
        // Three of the game's ticks make one step of its scene.
        round2_timer(game);
        round2_timer(game);
        round2_timer(game);
        pic_fill(field, 0, 0, 512, 326, 153, 255, 255);
        round2_paint(game, field);
        benchmark::DoNotOptimize(field->pixels);
        walkers += game->walkers;
        falling += game->falling;
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (state.iterations() > 0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters["frame_share_%"] = 100.0 * ns / n / k_frame_ns;
        state.counters["walkers"] = static_cast<double>(walkers) / n;
        state.counters["falling"] = static_cast<double>(falling) / n;
    }
    round2_free(game);
    pic_free(field);
}
BENCHMARK(BM_BusyStep);

}  // namespace

BENCHMARK_MAIN();
