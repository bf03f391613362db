// The least a frame can cost the machine when the loop sleeps between
// frames, as a game in play does (a step every 51 ms): the sleep and wake
// alone, and the sleep with one 32 x 32 square drawn and handed to the
// window by its rectangle. Read the CPU column; under a real X server
// (bench/machine_cost.sh runs it so) it is what any present after a sleep
// costs at least, before the game does anything.
#include <benchmark/benchmark.h>

#include "media.h"

namespace {

constexpr uint32_t k_step_ms = 51;

void BM_SleepAndWake(benchmark::State& state) {
    if (!media_init_video()) {
        state.SkipWithError("no video");
        return;
    }
    MediaWindow* window = media_window_new("wake bench", 640, 480);
    for (auto _ : state) media_sleep_through(k_step_ms);
    media_window_free(window);
    media_quit();
}
BENCHMARK(BM_SleepAndWake)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SleepAndPresentASquare(benchmark::State& state) {
    if (!media_init_video()) {
        state.SkipWithError("no video");
        return;
    }
    MediaWindow* window = media_window_new("wake bench", 640, 480);
    MediaRenderer* renderer = media_renderer_new(window);
    media_set_logical_size(renderer, 640, 480);
    media_draw_color(renderer, 0, 0, 0, 255);
    media_clear(renderer);
    media_present(renderer);
    int step = 0;
    for (auto _ : state) {
        media_sleep_through(k_step_ms);
        const MediaRect square{(step * 37) % 608, (step * 53) % 448, 32, 32};
        media_draw_color(renderer, static_cast<uint8_t>(step * 40), 90, 200, 255);
        media_fill_rect(renderer, static_cast<float>(square.x), static_cast<float>(square.y), 32, 32);
        media_present_rects(renderer, &square, 1);
        ++step;
    }
    media_renderer_free(renderer);
    media_window_free(window);
    media_quit();
}
BENCHMARK(BM_SleepAndPresentASquare)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
