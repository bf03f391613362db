// The cost of the text a game draws every frame: its heads-up line, with the
// glyphs already cached, on the software renderer. Drawing is queued until
// the frame is presented, so every iteration is a whole frame (clear, draw,
// present); the empty frame is the baseline to subtract. "frame_share_%" is
// an iteration's time as a share of a 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <chrono>

#include "media.h"
#include "text.h"

namespace {

constexpr const char* k_status = "Score: 1234   Pies: 20   Wave: 3   Time: 01:23";
// The same line in Russian: two-byte letters, kept apart from the ASCII table.
constexpr const char* k_status_ru =
    "\u041e\u0447\u043a\u0438: 1234   \u0422\u043e\u0440\u0442\u044b: 20   "
    "\u0412\u043e\u043b\u043d\u0430: 3   \u0412\u0440\u0435\u043c\u044f: 01:23";
constexpr double k_frame_ns = 1e9 / 60.0;

struct Stage {
    MediaWindow* window = nullptr;
    MediaRenderer* renderer = nullptr;

    Stage() {
        if (!media_init_video()) return;
        window = media_window_new("text bench", 640, 480);
        renderer = media_renderer_new(window);
        media_set_logical_size(renderer, 640, 480);
        text_open(renderer);
    }
    ~Stage() {
        text_close();
        media_renderer_free(renderer);
        media_window_free(window);
        media_quit();
    }
};

using Clock = std::chrono::steady_clock;

void report_share(benchmark::State& state, Clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (state.iterations() > 0) {
        state.counters["frame_share_%"] =
            100.0 * ns / static_cast<double>(state.iterations()) / k_frame_ns;
    }
}

// Argument 0: an empty frame; 1: a frame with the heads-up line; 2: with
// the line in Russian.
void BM_StatusFrame(benchmark::State& state) {
    Stage stage;
    if (!stage.renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    const bool with_text = state.range(0) != 0;
    const char* status = state.range(0) == 2 ? k_status_ru : k_status;
    text_draw(stage.renderer, 8, 330, status, 9, 0, 255, 255, 255);  // fills the cache
    media_present(stage.renderer);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        media_draw_color(stage.renderer, 0, 0, 0, 255);
        media_clear(stage.renderer);
        if (with_text) text_draw(stage.renderer, 8, 330, status, 9, 0, 255, 255, 255);
        media_present(stage.renderer);
    }
    report_share(state, start);
}
BENCHMARK(BM_StatusFrame)->Arg(0)->Arg(1)->Arg(2);

// The same line measured, as callers do to centre or right-align it;
// argument 1: in Russian.
void BM_StatusWidth(benchmark::State& state) {
    Stage stage;
    const char* status = state.range(0) == 1 ? k_status_ru : k_status;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        int width = text_width(status, 9, 0);
        benchmark::DoNotOptimize(width);
    }
    report_share(state, start);
}
BENCHMARK(BM_StatusWidth)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
