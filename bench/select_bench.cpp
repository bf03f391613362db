// One step of the selection screen as the idle loop draws it: the previews
// and strips stepped, the screen drawn and presented on the software
// renderer. "frame_share_%" is an iteration's time as a share of a 60 Hz
// frame; the screen draws one such frame per 51 ms step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "clock.h"
#include "media.h"
#include "select.h"
#include "text.h"

namespace {

constexpr double k_frame_ns = 1e9 / 60.0;
using Clock = std::chrono::steady_clock;

void BM_SelectFrame(benchmark::State& state) {
    if (!media_init_video()) {
        state.SkipWithError("no video");
        return;
    }
    MediaWindow* window = media_window_new("select bench", 640, 480);
    MediaRenderer* renderer = media_renderer_new(window);
    media_set_logical_size(renderer, 640, 480);
    text_open(renderer);
    const char* root = std::getenv("ZV_RES_DIR");
    SelectScreen* screen = select_load(renderer, root ? root : "res");
    if (!screen) {
        state.SkipWithError("no selection screen");
    } else {
        const Clock::time_point start = Clock::now();
        for (auto _ : state) {
            select_tick(screen);
            select_draw(renderer, screen);
            media_present(renderer);
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (state.iterations() > 0) {
            state.counters["frame_share_%"] =
                100.0 * ns / static_cast<double>(state.iterations()) / k_frame_ns;
        }
    }
    select_free(screen);
    text_close();
    media_renderer_free(renderer);
    media_window_free(window);
    media_quit();
}
BENCHMARK(BM_SelectFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
