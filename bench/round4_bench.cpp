// Spore Squad in a busy wave: one game step and the field painted (cleared
// to the grey and every sprite drawn through its mask, the cord line
// included), with every fungus slot filled and the ship flying out and back
// with the button held as the pointer sweeps it round. Each iteration also
// keeps the field busy: a burst comes every step, and a fungus close to the anchor
// goes back to the start of its script, so the cord is never eaten.
// "frame_share_%" is an iteration's time as a share of a 60 Hz frame;
// "fungi" and "flying" are the fungi on the field and the share of
// iterations with the ship out, on average.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "pic.h"
#include "round4.h"
#include "scene.h"

namespace {

constexpr double k_frame_ns = 1e9 / 60.0;
using Clock = std::chrono::steady_clock;

void keep_busy(Round4* game, int64_t step) {
    round4_set_cursor(game, static_cast<int>(step % 640), 0);
    round4_set_button(game, 1);
    round4_click(game);
    game->bursts_left = 5;
    game->fungi_left = 100;
    game->next_burst_tick = game->step_ticks;  // the slots refill at once
    // Every update runs one scene step.
    game->next_run_tick = game->step_ticks + 1;
    game->last_run_tick = game->step_ticks - 2;
    for (Round4Slot& slot : game->slots) {
        Sprite* f = slot.sprite;
        if (!f || !f->script) continue;
        if (std::abs(f->x - 240) < 60 && std::abs(f->y - 147) < 60) {
            f->script->pc = 0;
            f->script->count = 0;
            f->script->total = 0;
        }
    }
}

void BM_BusyStep(benchmark::State& state) {
    const char* root = std::getenv("ZV_RES_DIR");
    Round4* game = round4_new(root ? root : "res");
    Picture* field = pic_canvas(512, 342, 0, 0, 0);
    if (!game || !field) {
        state.SkipWithError("no game: set ZV_RES_DIR to a built resource tree");
        round4_free(game);
        pic_free(field);
        return;
    }
    while (game->wave < 9) round4_finish_wave(game);  // eight fungi a burst, every 4 s
    int64_t step = 0;
    for (; step < 20000 && game->fungi_on_field < k_round4_slots; ++step) {
        keep_busy(game, step);
        round4_timer(game);
    }
    int64_t fungi = 0, flying = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        keep_busy(game, step++);
        round4_timer(game);
        pic_fill(field, 0, 0, 512, 326, 192, 192, 192);
        round4_paint(game, field);
        benchmark::DoNotOptimize(field->pixels);
        fungi += game->fungi_on_field;
        flying += game->ship && game->ship->group != k_round4_resting;
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (state.iterations() > 0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters["frame_share_%"] = 100.0 * ns / n / k_frame_ns;
        state.counters["fungi"] = static_cast<double>(fungi) / n;
        state.counters["flying"] = static_cast<double>(flying) / n;
    }
    if (game->game_over) state.SkipWithError("the cord was eaten");
    round4_free(game);
    pic_free(field);
}
BENCHMARK(BM_BusyStep);

}  // namespace

BENCHMARK_MAIN();
