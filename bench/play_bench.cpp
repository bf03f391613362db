// One drawn frame of a game in play on the software renderer, as the shell
// draws it: the play state ticked, the field cleared and painted by Fume
// Snakes into the frame's texture, the frame and the heads-up line drawn
// (no clear: the frame covers the window) and presented.
// "frame_share_%" is an iteration's time as a share of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "between.h"
#include "media.h"
#include "play.h"
#include "redraw.h"
#include "text.h"

namespace {

constexpr double k_frame_ns = 1e9 / 60.0;
using Clock = std::chrono::steady_clock;

// `by_rects`: as the program draws with the software renderer, only the
// changed rectangles of each frame drawn and presented; otherwise the whole
// frame drawn (the field still painted by its changes) and presented.
void play_frames(benchmark::State& state, bool by_rects) {
    if (!media_init_video()) {
        state.SkipWithError("no video");
        return;
    }
    MediaWindow* window = media_window_new("play bench", 640, 480);
    MediaRenderer* renderer = media_renderer_new(window);
    media_set_logical_size(renderer, 640, 480);
    text_open(renderer);
    const char* root = std::getenv("ZV_RES_DIR");
    PlayState* play = play_load(renderer, root ? root : "res", 1);
    if (!play) {
        state.SkipWithError("no game 1: set ZV_RES_DIR to a built resource tree");
    } else {
        between_ok(play->between);  // past the start box
        const Clock::time_point start = Clock::now();
        struct Target {
            MediaRenderer* renderer;
            PlayState* play;
        } target{renderer, play};
        auto render = [](void* ctx) {
            const Target& t = *static_cast<Target*>(ctx);
            play_render(t.renderer, t.play);
        };
        bool first = true;
        for (auto _ : state) {
            play_tick(play);
            if (by_rects && !first) {
                Damage changed = damage_for(640, 480);
                play_prepare(play, &changed);
                redraw_rects(renderer, changed, render, &target);
                redraw_present(renderer, changed);
            } else {
                play_draw(renderer, play);
                media_present(renderer);
            }
            first = false;
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (state.iterations() > 0) {
            state.counters["frame_share_%"] =
                100.0 * ns / static_cast<double>(state.iterations()) / k_frame_ns;
        }
    }
    play_free(play);
    text_close();
    media_renderer_free(renderer);
    media_window_free(window);
    media_quit();
}
void BM_PlayFrame(benchmark::State& state) { play_frames(state, false); }
void BM_PlayFrameByRects(benchmark::State& state) { play_frames(state, true); }
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrameByRects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
