// One frame of a busy game scene: 60 masked 32 x 32 sprites on looping
// scripts (glides and frame changes), three kinds colliding through shared
// class bits, stepped once and painted into the play field (512 x 342 canvas,
// clipped at 326 rows). "share_of_60hz_frame_%" is a frame's time as a share
// of a 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "pic.h"
#include "scene.h"
#include "script.h"

namespace {

constexpr double k_frame_ns = 1e9 / 60.0;
constexpr int k_sprites = 60;
constexpr int k_frames = 4;

// Each loop ends where it began, so the sprites stay in the field.
constexpr auto k_swim =
    script(move_by(8, 40, 12), frame_next(), move_by(6, -20, 30), frame_next(), wait(2),
           frame_next(), move_by(10, -20, -42), frame_next(), restart());
constexpr auto k_drift = script(frame_next(), move_by(12, -36, 0), frame_prev(), move_by(4, 0, 20),
                                frame_next(), move_by(12, 36, -20), restart());

int hits = 0;
void count_hit(Sprite*, Sprite*, int32_t first) { hits += first; }

struct Field {
    Picture* canvas = pic_canvas(512, 342, 0, 0, 0);
    Picture* frames[k_frames] = {};
    Picture* masks[k_frames] = {};
    Scene* scene = scene_new(1);

    Field() {
        for (int f = 0; f < k_frames; ++f) {
            frames[f] = pic_canvas(32, 32, 40 * f, 200, 90);
            masks[f] = pic_canvas(32, 32, 0, 0, 0);
            pic_fill(masks[f], 4 + f, 2, 24 - 2 * f, 28, 255, 255, 255);
        }
        constexpr uint32_t k_class[3] = {0x1, 0x3, 0x2};
        for (int i = 0; i < k_sprites; ++i) {
            const int kind = i % 3;
            Sprite* s = scene_add(scene, frames[0], masks[0], 40 + (i % 10) * 44,
                                  20 + (i / 10) * 48, -1);
            s->frames = frames;
            s->masks = masks;
            s->frame_count = k_frames;
            s->frame_mode = i % 2;
            s->group = kind;
            s->hit_class = k_class[kind];
            s->on_hit = count_hit;
            sprite_set_script(s, kind == 2 ? k_drift.data() : k_swim.data());
        }
    }
    ~Field() {
        scene_free(scene);
        pic_free_all(frames, k_frames);
        pic_free_all(masks, k_frames);
        pic_free(canvas);
    }
};

void BM_BusySceneFrame(benchmark::State& state) {
    Field field;
    hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scene_run(field.scene, 1);
        scene_paint(field.scene, field.canvas, 512, 326);
        benchmark::ClobberMemory();
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0) {
        const double iterations = static_cast<double>(state.iterations());
        state.counters["share_of_60hz_frame_%"] = 100.0 * ns / iterations / k_frame_ns;
        state.counters["hits_per_frame"] = hits / iterations;
    }
}
BENCHMARK(BM_BusySceneFrame);

}  // namespace

BENCHMARK_MAIN();
