// Fume Snakes in a busy wave: one game step and the field painted (cleared to
// the green and every sprite drawn through its mask), with ten snakes, five
// pies in the air and the happy faces they make. Each iteration also keeps
// the field busy (a loop over the sprites): snakes about to escape go back to
// the right edge, pies are thrown again as the player sweeps up and down, and
// the wave never runs out of snakes. "frame_share_%" is an iteration's time
// as a share of a 60 Hz frame; "snakes" and "faces" are the swimming snakes
// and the happy faces on the field on average.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "pic.h"
#include "round1.h"
#include "scene.h"

namespace {

constexpr double k_frame_ns = 1e9 / 60.0;
using Clock = std::chrono::steady_clock;

int count_snakes(const Round1* game) {
    int n = 0;
    for (const Sprite* s = game->scene->head; s; s = s->next) n += s->group == k_round1_snake;
    return n;
}

void keep_busy(Round1* game, int64_t step) {
    const int sweep = static_cast<int>(step / 2 % 560);
    round1_set_cursor(game, sweep < 280 ? sweep : 560 - sweep);
    game->snakes_left = 25;
    game->max_snakes = 10 + game->faces_on_field;  // ten swimming, faces besides
    game->pies = 100;
    for (Sprite* s = game->scene->head; s; s = s->next) {
        if (s->group == k_round1_snake && s->x < 60) {
            s->x = 470;
            sprite_sync(s);
        }
    }
    while (game->pies_in_flight < 5 && game->snakes_on_field > 0) {
        const int before = game->pies_in_flight;
        round1_click(game);
        if (game->pies_in_flight == before) break;
    }
}

void BM_BusyStep(benchmark::State& state) {
    const char* root = std::getenv("ZV_RES_DIR");
    Round1* game = round1_new(root ? root : "res");
    Picture* field = pic_canvas(512, 342, 0, 0, 0);
    if (!game || !field) {
        state.SkipWithError("no game: set ZV_RES_DIR to a built resource tree");
        round1_free(game);
        pic_free(field);
        return;
    }
    while (game->wave < 9) round1_finish_wave(game);  // 25 snakes at once allowed
    int64_t step = 0;
    for (; step < 5000 && count_snakes(game) < 10; ++step) {
        keep_busy(game, step);
        round1_timer(game, 1);
    }
    int64_t faces = 0, snakes = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        keep_busy(game, step++);
        round1_timer(game, 1);
        pic_fill(field, 0, 0, 512, 326, 102, 204, 51);
        round1_paint(game, field);
        benchmark::DoNotOptimize(field->pixels);
        faces += game->faces_on_field;
        snakes += count_snakes(game);
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (state.iterations() > 0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters["frame_share_%"] = 100.0 * ns / n / k_frame_ns;
        state.counters["faces"] = static_cast<double>(faces) / n;
        state.counters["snakes"] = static_cast<double>(snakes) / n;
    }
    round1_free(game);
    pic_free(field);
}
BENCHMARK(BM_BusyStep);

}  // namespace

BENCHMARK_MAIN();
