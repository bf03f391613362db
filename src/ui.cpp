/*
 * Draws the boxes and buttons on the renderer and does the plain arithmetic around them:
 * hit-testing, midpoints and six-digit numbers. ui_button paints its body through ui_box, so a
 * single watch list collects both. Drawing with no renderer does nothing and records nothing in
 * that list.
 */
#include "ui.h"

#include <algorithm>

#include "media.h"
#include "text.h"

namespace {

constexpr int k_label_size = 9;
constexpr int k_button_grey = 192;
std::vector<UiRect>* watch = nullptr;

}  // namespace

void ui_box(MediaRenderer* renderer, int x, int y, int w, int h, int r, int g, int b) {
    if (!renderer) return;
    if (watch) watch->push_back({x, y, w, h});
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    media_draw_color(renderer, static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                     static_cast<uint8_t>(b), 255);
    media_fill_rect(renderer, fx, fy, fw, fh);
    media_draw_color(renderer, 0, 0, 0, 255);
    media_outline_rect(renderer, fx, fy, fw, fh);
}

void ui_watch(std::vector<UiRect>* out) { watch = out; }

void ui_button(MediaRenderer* renderer, int x, int y, int w, int h, const char* label,
               bool emphasised) {
    if (!renderer) return;
    ui_box(renderer, x, y, w, h, k_button_grey, k_button_grey, k_button_grey);
    // The second outline lies one pixel in on each side and is black only because ui_box left that
    // colour set.
    if (emphasised && w > 4 && h > 4) {
        media_outline_rect(renderer, static_cast<float>(x + 1), static_cast<float>(y + 1),
                           static_cast<float>(w - 2), static_cast<float>(h - 2));
    }
    if (!label) return;
    const float width = static_cast<float>(text_width(label, k_label_size, 1));
    const float line = static_cast<float>(text_line(k_label_size, 1));
    // A label wider than w - 4 starts two pixels in and runs on to the right; a 40 pixel label on
    // a 72 pixel button starts at x + 16.
    const float lx = std::max(static_cast<float>(x + 2), static_cast<float>(x) + (w - width) * 0.5f);
    const float ly = static_cast<float>(y) + (h - line) * 0.5f;
    text_draw(renderer, lx, ly, label, k_label_size, 1, 0, 0, 0);
}

bool ui_on(int x, int y, int w, int h, float px, float py) {
    return static_cast<float>(x) <= px && px < static_cast<float>(x) + static_cast<float>(w) &&
           static_cast<float>(y) <= py && py < static_cast<float>(y) + static_cast<float>(h);
}

void ui_six_digits(int64_t value, char out[7]) {
    // 1234567 leaves 234567; the loop then fills from the last place back, so unused places become
    // zeros.
    int64_t rest = value < 0 ? 0 : value % 1000000;
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    out[6] = '\0';
}

UiPoint ui_middle(int x, int y, int w, int h) {
    return {static_cast<float>(x) + static_cast<float>(w) / 2, static_cast<float>(y) + static_cast<float>(h) / 2};
}
