// Drawing by changed rectangles, and its check.
#include "redraw.h"

#include <cstdlib>
#include <cstring>

#include "media.h"

void redraw_rects(MediaRenderer* renderer, const Damage& changed, void (*render)(void* ctx),
                  void* ctx) {
    if (!renderer || !render) return;
    // render runs in full for each rectangle and only the clip confines it, so it must not change
    // state: with three rectangles it runs three times for one frame.
    for (int i = 0; i < changed.count; ++i) {
        const DamageRect& r = changed.rects[i];
        const MediaRect clip{r.x0, r.y0, r.w(), r.h()};
        media_clip(renderer, &clip);
        render(ctx);
    }
    // Left in place, the last clip would cut off whatever is drawn next.
    media_clip(renderer, nullptr);
}

void redraw_present(MediaRenderer* renderer, const Damage& changed) {
    if (changed.all) {
        media_present(renderer);
        return;
    }
    // Nothing is handed over, so the window keeps its last picture.
    if (changed.count == 0) return;
    MediaRect rects[k_damage_rects];
    for (int i = 0; i < changed.count; ++i) {
        const DamageRect& r = changed.rects[i];
        rects[i] = {r.x0, r.y0, r.w(), r.h()};
    }
    media_present_rects(renderer, rects, changed.count);
}

bool redraw_checking() {
    // Read once, at the first call. Unset, empty and "0" mean off; any other text, even "no",
    // means on.
    static const bool on = [] {
        const char* v = std::getenv("ZORVEX_CHECK_FRAMES");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

bool redraw_read(MediaRenderer* renderer, std::vector<uint8_t>* pixels, int* w, int* h) {
    return media_read_pixels(renderer, pixels, w, h);
}

int64_t redraw_differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w,
                           int* x, int* y) {
    // Different sizes give -1, as nothing can be compared pixel by pixel.
    if (a.size() != b.size() || w <= 0) {
        if (x) *x = 0;
        if (y) *y = 0;
        return a.size() == b.size() ? 0 : -1;
    }
    int64_t count = 0;
    const size_t pixels = a.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        if (std::memcmp(a.data() + i * 4, b.data() + i * 4, 4) == 0) continue;
        if (count == 0) {
            // Pixel 1290 in a frame 640 wide is at x 10, y 2.
            if (x) *x = static_cast<int>(i % static_cast<size_t>(w));
            if (y) *y = static_cast<int>(i / static_cast<size_t>(w));
        }
        ++count;
    }
    return count;
}
