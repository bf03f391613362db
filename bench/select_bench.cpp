// One step of the selection screen as the idle loop draws it: the previews
// and strips stepped, the screen drawn and presented on the software
// renderer. "frame_share_%" is an iteration's time as a share of a 60 Hz
// frame; the screen draws one such frame per 51 ms step.
// And one step of a strip alone, drawn on the screen: painted afresh and
// uploaded as before the tape, or moved along its tape.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "canvas.h"
#include "clock.h"
#include "media.h"
#include "pic.h"
#include "scene.h"
#include "select.h"
#include "strip.h"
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

// Arg 0: painted and uploaded each step; 1: shown from the tape.
void BM_StripStep(benchmark::State& state) {
    const bool taped = state.range(0) == 1;
    if (!media_init_video()) {
        state.SkipWithError("no video");
        return;
    }
    MediaWindow* window = media_window_new("strip bench", 640, 480);
    MediaRenderer* renderer = media_renderer_new(window);
    media_set_logical_size(renderer, 640, 480);
    const char* root = std::getenv("ZV_RES_DIR");
    Picture* picture = nullptr;
    pic_load_bank(root ? root : "res", "5000.pic", 0, 1, &picture, false);
    constexpr int w = 514, h = 35;
    ScenePtr scene(scene_new(2));
    PicturePtr canvas(pic_canvas(w, h, 255, 255, 255));
    TexturePtr texture(canvas_texture_new(renderer, canvas.get()));
    StripTape tape;
    Sprite* sprite = picture && scene ? scene_add(scene.get(), picture, nullptr, 0, 0, 0) : nullptr;
    if (!sprite || !texture || !strip_tape_open(&tape, renderer, w, h)) {
        state.SkipWithError("no strip: set ZV_RES_DIR to a built resource tree");
    } else {
        sprite_set_script(sprite, k_line_a.data());
        for (auto _ : state) {
            scene_run(scene.get(), 1);
            if (taped) {
                strip_tape_prepare(&tape, scene.get());
                strip_tape_render(renderer, &tape, 61, 67, true, w - 2);
            } else {
                strip_paint(canvas.get(), scene.get(), true, w - 2);
                canvas_texture_update(texture.get(), canvas.get());
                media_texture_draw(renderer, texture.get(), 61, 67, w, h);
            }
        }
    }
    strip_tape_close(&tape);
    texture.reset();
    scene.reset();
    pic_free(picture);
    media_renderer_free(renderer);
    media_window_free(window);
    media_quit();
}
BENCHMARK(BM_StripStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
