// Vegatrons with every bin busy: one scene step (three calls of the stepped
// update, which runs the scene on every third) and the field painted (cleared
// to the yellow and every sprite drawn). Each iteration also keeps the
// factory busy: every item the crane gives is made the part that some bin
// wants next, taking the bins in turn, and is put right over that bin falling
// fast; there are always parts and robots wanted and no delay between items.
// So robots are finished one after another, assemble and walk off while
// others are being built. "frame_share_%" is an iteration's time as a share
// of a 60 Hz frame; "sprites" the sprites in the scene, "walking" the robot
// parts on their way out and "bins_building" the bins with parts in them, on
// average.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bank16000.h"
#include "pic.h"
#include "round5.h"
#include "scene.h"

namespace {

constexpr double k_frame_ns = 1e9 / 60.0;
using Clock = std::chrono::steady_clock;
constexpr int32_t k_rest_x[k_round5_columns] = {19, 58, 119, 180, 241, 302, 363, 424, 463};

// The part a bin wants next: legs on nothing, arms on legs, a head on both.
void make_wanted(Round5* game, Sprite* item, int column) {
    const int32_t type = 2 - game->counts[column];
    const int32_t colour = (column + game->counts[column]) % 3;
    const int first = bank16000::red_head + 8 * colour + type;
    item->group = k_round5_part + colour;
    item->tag = type;
    item->frames = &game->pictures[first];
    item->masks = &game->pictures[first + 24];
    item->frame_count = 8;
    item->frame = 0;
    item->anim_every = 0;
    sprite_sync(item);
    item->x = k_rest_x[column];
    item->y = game->levels[column] - item->pic->height - 1;
    item->vy = 24;
    sprite_sync(item);
}

void keep_busy(Round5* game, int* next_bin) {
    game->robots_left = 50;
    for (int32_t& parts : game->supply) parts = 50;
    game->item_delay = 0;
    Sprite* item = game->current;
    if (!item || !item->pre_move || game->column >= 0) return;
    *next_bin = *next_bin % k_round5_bins + 1;
    make_wanted(game, item, *next_bin);
}

int count_walking(const Round5* game) {
    int n = 0;
    for (const Sprite* s = game->scene->head; s; s = s->next)
        n += s->group >= k_round5_part && s->group < k_round5_bug && s->script && s->x > 0 &&
             s->box_top > 256;
    return n;
}

int count_filled(const Round5* game) {
    int n = 0;
    for (int c = 1; c <= k_round5_bins; ++c) n += game->counts[c] > 0;
    return n;
}

int count_sprites(const Round5* game) {
    int n = 0;
    for (const Sprite* s = game->scene->head; s; s = s->next) ++n;
    return n;
}

void BM_BusyStep(benchmark::State& state) {
    const char* root = std::getenv("ZV_RES_DIR");
    Round5* game = round5_new(root ? root : "res");
    Picture* field = pic_canvas(512, 342, 0, 0, 0);
    if (!game || !field) {
        state.SkipWithError("no game: set ZV_RES_DIR to a built resource tree");
        round5_free(game);
        pic_free(field);
        return;
    }
    round5_finish_wave(game);  // bins let go of a robot as it drops, so they overlap
    int next_bin = 0;
    // Fill the factory first: robots in every stage in every bin.
    for (int i = 0; i < 3000; ++i) {
        keep_busy(game, &next_bin);
        round5_timer(game);
    }
    int64_t sprites = 0, walking = 0, filled = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            keep_busy(game, &next_bin);
            round5_timer(game);
        }
        pic_fill(field, 0, 0, 512, 326, 255, 255, 102);
        round5_paint(game, field);
        benchmark::DoNotOptimize(field->pixels);
        sprites += count_sprites(game);
        walking += count_walking(game);
        filled += count_filled(game);
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (state.iterations() > 0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters["frame_share_%"] = 100.0 * ns / n / k_frame_ns;
        state.counters["sprites"] = static_cast<double>(sprites) / n;
        state.counters["walking"] = static_cast<double>(walking) / n;
        state.counters["bins_building"] = static_cast<double>(filled) / n;
    }
    round5_free(game);
    pic_free(field);
}
BENCHMARK(BM_BusyStep);

}  // namespace

BENCHMARK_MAIN();
