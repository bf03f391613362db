// Pictures: decoding frame-sized images, and the blits over a game field
// (512 x 326) beside a plain memcpy of the same bytes. After the runs a summary
// gives each blit's throughput as a share of memcpy's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pic.h"

namespace {

constexpr int k_field_w = 512;
constexpr int k_field_h = 326;

// Something like the art: flat areas, dithered bands, stripes and a few
// scattered details, so that every kind of packing operation turns up.
PicImage scenery(int w, int h) {
    PicImage img;
    img.width = w;
    img.height = h;
    img.index.resize(static_cast<size_t>(w) * h);
    uint32_t seed = 1;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t v;
            if (y < h / 3) {
                v = 12;                                   // sky
            } else if (y < h / 2) {
                v = ((x + y) & 1) ? 5 : 6;                // dithered hills
            } else if (x % 64 < 8) {
                v = 4;                                    // posts
            } else {
                v = static_cast<uint8_t>(y % 12 < 6 ? 13 : 8);  // stripes
            }
            const int dx = x - w / 2, dy = y - h / 2;
            if (dx * dx + dy * dy < (h / 4) * (h / 4)) v = static_cast<uint8_t>(1 + (x / 9) % 3);
            if (next() % 97 == 0) v = static_cast<uint8_t>(next() % 16);  // details
            img.index[static_cast<size_t>(y) * w + x] = v;
        }
    }
    return img;
}

void decode_image(benchmark::State& state, int w, int h) {
    const PicImage img = scenery(w, h);
    const std::vector<uint8_t> file = pic_encode_ppic(&img, 1);
    for (auto _ : state) {
        Picture* pic = pic_decode_ppic(file.data(), file.size(), 0);
        benchmark::DoNotOptimize(pic);
        pic_free(pic);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{w} * h * 4);
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_decode_640x85(benchmark::State& state) { decode_image(state, 640, 85); }
void BM_decode_512x342(benchmark::State& state) { decode_image(state, 512, 342); }

// The field canvas, a sprite-sized-as-field source and a mask: made once.
struct Field {
    Picture* dst = pic_canvas(k_field_w, 342, 255, 204, 153);
    Picture* src = nullptr;
    Picture* mask = nullptr;
    Field() {
        const PicImage img = scenery(k_field_w, k_field_h);
        const std::vector<uint8_t> file = pic_encode_ppic(&img, 1);
        src = pic_decode_ppic(file.data(), file.size(), 0);
        mask = pic_canvas(k_field_w, k_field_h, 255, 255, 255);
        pic_fill(mask, 100, 50, 300, 200, 0, 0, 0);
        pic_index_mask(mask);  // as bank loading does for every image
    }
    ~Field() {
        pic_free(dst);
        pic_free(src);
        pic_free(mask);
    }
};

Field& field() {
    static Field f;
    return f;
}

constexpr int64_t k_area_bytes = int64_t{k_field_w} * k_field_h * 4;

void BM_memcpy(benchmark::State& state) {
    Field& f = field();
    for (auto _ : state) {
        std::memcpy(f.dst->pixels, f.src->pixels, static_cast<size_t>(k_area_bytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * k_area_bytes);
}

void BM_blit_mode0(benchmark::State& state) {
    Field& f = field();
    for (auto _ : state) {
        pic_blit(f.dst, 0, 0, f.src, k_field_w, k_field_h);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * k_area_bytes);
}

// The field placed into the 640 x 480 frame: rows are not back to back.
void BM_blit_mode0_frame(benchmark::State& state) {
    Field& f = field();
    Picture* frame = pic_canvas(640, 480, 0, 0, 0);
    for (auto _ : state) {
        pic_blit(frame, 62, 68, f.src, k_field_w, k_field_h);
        benchmark::ClobberMemory();
    }
    pic_free(frame);
    state.SetBytesProcessed(state.iterations() * k_area_bytes);
}

void BM_blit_mode1(benchmark::State& state) {
    Field& f = field();
    for (auto _ : state) {
        pic_blit_mode(f.dst, 0, 0, f.src, k_field_w, k_field_h, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * k_area_bytes);
}

// Through the mask's runs, the way the games draw with bank masks.
void BM_blit_mask(benchmark::State& state) {
    Field& f = field();
    for (auto _ : state) {
        pic_blit_mask(f.dst, 0, 0, f.src, f.mask, 0, 0, k_field_w, k_field_h);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * k_area_bytes);
}

// The same mask without runs: every mask byte read.
void BM_blit_mask_unindexed(benchmark::State& state) {
    Field& f = field();
    Picture* mask = pic_canvas(k_field_w, k_field_h, 0, 0, 0);
    pic_blit(mask, 0, 0, f.mask, k_field_w, k_field_h);
    for (auto _ : state) {
        pic_blit_mask(f.dst, 0, 0, f.src, mask, 0, 0, k_field_w, k_field_h);
        benchmark::ClobberMemory();
    }
    pic_free(mask);
    state.SetBytesProcessed(state.iterations() * k_area_bytes);
}

// A figure of width x width / 2 pixels: a round shape black in its mask, with
// white around it, drawn over the field the way a sprite is. Argument 1
// says whether the mask has its runs (as bank masks do) or not (every mask
// byte read by the plain widened loop): the width where the runs start to pay
// is the masked blit's crossover.
struct Figure {
    Picture* src = nullptr;
    Picture* mask = nullptr;
    Figure(int w, bool runs) {
        const int h = w / 2 > 0 ? w / 2 : 1;
        src = pic_canvas(w, h, 255, 255, 255);
        mask = pic_canvas(w, h, 255, 255, 255);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int dx = 2 * x - w, dy = 4 * y - 2 * h;
                if (dx * dx + dy * dy >= w * w) continue;
                pic_fill(mask, x, y, 1, 1, 0, 0, 0);
                pic_fill(src, x, y, 1, 1, (x * 7) & 255, (y * 5) & 255, 40);
            }
        }
        if (runs) pic_index_mask(mask);
    }
    ~Figure() {
        pic_free(src);
        pic_free(mask);
    }
};

void BM_figure_mask(benchmark::State& state) {
    Field& f = field();
    const int w = static_cast<int>(state.range(0));
    Figure fig(w, state.range(1) != 0);
    int x = 0;
    for (auto _ : state) {
        // Different places, as sprites move.
        x = (x + 37) % (k_field_w - w + 1);
        pic_blit_mask(f.dst, x, (x * 3) % 100, fig.src, fig.mask, 0, 0, k_field_w, k_field_h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_decode_640x85);
BENCHMARK(BM_decode_512x342);
BENCHMARK(BM_memcpy);
BENCHMARK(BM_blit_mode0);
BENCHMARK(BM_blit_mode0_frame);
BENCHMARK(BM_blit_mode1);
BENCHMARK(BM_blit_mask);
BENCHMARK(BM_blit_mask_unindexed);
BENCHMARK(BM_figure_mask)->ArgsProduct({{16, 32, 48, 64, 96, 128, 192, 256, 384, 512}, {0, 1}});

// Prints as usual and keeps each benchmark's best time per iteration (over
// --benchmark_repetitions) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            const std::string name = run.run_name.function_name;
            const double t = run.GetAdjustedRealTime();
            const auto it = times.find(name);
            if (it == times.end() || t < it->second) times[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto base = reporter.times.find("BM_memcpy");
    if (base == reporter.times.end() || base->second <= 0) return 0;
    std::printf("\nthroughput as a share of memcpy (%d x %d pixels):\n", k_field_w, k_field_h);
    for (const char* name : {"BM_blit_mode0", "BM_blit_mode0_frame", "BM_blit_mode1",
                             "BM_blit_mask", "BM_blit_mask_unindexed"}) {
        const auto it = reporter.times.find(name);
        if (it != reporter.times.end() && it->second > 0) {
            std::printf("  %-24s %.2f\n", name, base->second / it->second);
        }
    }
    return 0;
}
