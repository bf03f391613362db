// libFuzzer target for the resource builder's art sources. The first byte
// picks the kind: a drawing script (with the files it may stamp), pixel art,
// a PNG picture or a sound recipe; the rest is the source. Whatever the text,
// a source is either drawn, within the size every picture keeps and with
// palette colours only, or refused with a reason; a sound lasts 20 to 1000 ms
// and stays within its volume.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "art.h"
#include "synth.h"

namespace fs = std::filesystem;

namespace {

// A folder of this process for the files a script stamps.
const fs::path& scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "zv_fuzz_art_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

void check_image(const ArtImage& img) {
    if (!art_size_ok(img.width, img.height)) std::abort();
    const size_t count = static_cast<size_t>(img.width) * static_cast<size_t>(img.height);
    if (img.index.size() != count || img.inside.size() != count) std::abort();
    for (size_t i = 0; i < count; ++i) {
        if (img.index[i] > 14 || img.inside[i] > 1) std::abort();
    }
}

void check_refusal(const ArtError& err) {
    if (err.text.empty()) std::abort();
}

// How many times `word` stands in `text` as a whole word.
size_t words_of(const std::string& text, const std::string& word) {
    size_t n = 0;
    std::istringstream in(text);
    for (std::string w; in >> w;) n += w == word;
    return n;
}

// Sources the builder takes but that would only take long: large canvases,
// many repeats or stamps. (Every size and count is still bounded in the
// builder itself; this keeps each run short.)
bool too_costly(const std::vector<std::string>& scripts) {
    static const std::vector<int> no_args;
    size_t repeats = 0, stamps = 0;
    for (const std::string& text : scripts) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> w = art_words(line);
            if (w.empty()) continue;
            repeats += words_of(line, "repeat");
            stamps += words_of(line, "stamp") + words_of(line, "tile");
            int a = 0, b = 0;
            if (w[0] == "canvas" && w.size() >= 3) {
                if (!art_number(w[1], no_args, a) || !art_number(w[2], no_args, b)) return true;
                if (int64_t{a} * b > 32 * 32) return true;
            }
            if (w[0] == "repeat" && w.size() >= 2 && (!art_number(w[1], no_args, a) || a > 16)) {
                return true;
            }
        }
    }
    return repeats > 1 || stamps > 8;
}

void draw_script(const std::string& source) {
    // "main.draw", then the files it may stamp, separated by lines "--".
    const char* names[] = {"main.draw", "a.draw", "b.px", "c.png"};
    std::vector<std::string> parts(1);
    for (size_t at = 0; at < source.size();) {
        const size_t cut = source.find("\n--\n", at);
        if (cut == std::string::npos || parts.size() == 4) {
            parts.back() += source.substr(at);
            break;
        }
        parts.back() += source.substr(at, cut - at);
        parts.emplace_back();
        at = cut + 4;
    }
    if (too_costly({parts[0], parts.size() > 1 ? parts[1] : std::string()})) return;
    // A script stamps only the files after it, so no two stamp each other.
    if (parts[0].find("main.draw") != std::string::npos) return;
    if (parts.size() > 1 && (parts[1].find("main.draw") != std::string::npos ||
                             parts[1].find("a.draw") != std::string::npos)) {
        return;
    }
    for (size_t i = 0; i < 4; ++i) {
        const fs::path file = scratch() / names[i];
        if (i < parts.size()) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << parts[i];
        } else {
            std::error_code ec;
            fs::remove(file, ec);
        }
    }
    ArtSources src;
    ArtImage out;
    ArtError err;
    if (art_render_file(src, scratch() / names[0], {}, out, err)) {
        check_image(out);
    } else {
        check_refusal(err);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
    ArtImage out;
    ArtError err;
    switch (data[0] % 4) {
        case 0:
            draw_script(source);
            break;
        case 1:
            if (art_parse_pixels(source, "x.px", 1, out, err)) {
                check_image(out);
            } else {
                check_refusal(err);
            }
            break;
        case 2:
            if (art_parse_png(source, "x.png", out, err)) {
                check_image(out);
            } else {
                check_refusal(err);
            }
            break;
        default: {
            std::vector<uint8_t> samples;
            if (!synth_parse(source, "x.snd", samples, err)) {
                check_refusal(err);
                break;
            }
            const size_t lo = k_synth_rate * k_synth_min_ms / 1000, hi = k_synth_rate * k_synth_max_ms / 1000;
            if (samples.size() + 1 < lo || samples.size() > hi + 1) std::abort();
            for (const uint8_t s : samples) {
                if (std::abs(int{s} - 128) > 127 * k_synth_max_volume / 100 + 1) std::abort();
            }
            break;
        }
    }
    return 0;
}
