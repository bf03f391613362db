// Boxes and buttons shared by the overlays: the confirmation box, the
// between-wave overlay and the score boxes all draw and hit-test them alike.
#pragma once

#include <cstdint>
#include <vector>

struct MediaRenderer;

// A filled rectangle with a black outline.
void ui_box(MediaRenderer* renderer, int x, int y, int w, int h, int r, int g, int b);

// A grey button with a black outline and its label centred in size 9 bold;
// an emphasised (default) button gets a second outline just inside.
void ui_button(MediaRenderer* renderer, int x, int y, int w, int h, const char* label,
               bool emphasised);

// While set, every box and button drawn is added to *out (for the checks
// that texts keep to their boxes); null stops it.
struct UiRect {
    int x = 0, y = 0, w = 0, h = 0;
};
void ui_watch(std::vector<UiRect>* out);

// A point in the frame, such as the middle of a button.
struct UiPoint {
    float x, y;
};
// The middle of the rectangle.
UiPoint ui_middle(int x, int y, int w, int h);

// True when (px, py) lies on the rectangle: left and top edges included,
// right and bottom excluded.
bool ui_on(int x, int y, int w, int h, float px, float py);

// The value as six decimal digits with leading zeros: negative reads as
// zero, the millions and above are dropped.
void ui_six_digits(int64_t value, char out[7]);
