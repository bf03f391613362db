// Changed areas: the rectangles of a picture that may look different since it
// was last shown, gathered while a frame is prepared, so that only they are
// painted, uploaded and presented again. A few rectangles are kept; more are
// merged into the ones whose union grows least.
#pragma once

#include <cstdint>

// [x0, x1) x [y0, y1).
struct DamageRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t w() const { return x1 - x0; }
    int32_t h() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

constexpr int k_damage_rects = 16;

struct Damage {
    bool all = false;   // everything changed
    int count = 0;
    DamageRect rects[k_damage_rects];
    // Rectangles outside these bounds are cut to them (the whole picture).
    int32_t bound_w = INT32_MAX, bound_h = INT32_MAX;
};

// An empty record for a picture of w x h.
Damage damage_for(int32_t w, int32_t h);
// Adds x <= X < x + w, y <= Y < y + h (cut to the bounds; nothing when empty).
void damage_add(Damage* d, int32_t x, int32_t y, int32_t w, int32_t h);
void damage_add_rect(Damage* d, const DamageRect& r);
// Everything changed: one rectangle of the whole bounds.
void damage_all(Damage* d);
// Adds every rectangle of `from`, moved by (dx, dy).
void damage_add_moved(Damage* d, const Damage& from, int32_t dx, int32_t dy);
bool damage_empty(const Damage& d);
void damage_clear(Damage* d);
// The callback form, for modules that report areas without knowing Damage.
void damage_add_cb(void* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
