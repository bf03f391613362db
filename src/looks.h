// What the changing parts of a box looked like when it was last drawn: each
// part an area of the frame and a summary of what it shows there. Laying the
// parts of the frame to come beside them tells which areas to draw again, so
// a box that stands still costs nothing and one that changes is drawn again
// only where it did.
#pragma once

#include <cstddef>
#include <cstdint>

#include "damage.h"

constexpr int k_looks_parts = 8;

struct LookPart {
    DamageRect area;    // where the part draws; empty when it is not shown
    uint64_t look = 0;  // what it shows: equal looks, equal pixels
};

struct Looks {
    int count = 0;
    LookPart parts[k_looks_parts];
};

// The summary of nothing, and its growth by bytes and by text (FNV-1a).
constexpr uint64_t k_looks_empty = 14695981039346656037u;
uint64_t looks_mix(uint64_t look, const void* data, size_t size);
uint64_t looks_mix_text(uint64_t look, const char* text);
uint64_t looks_mix_number(uint64_t look, int64_t number);

// Adds a part (beyond k_looks_parts, the last one grows to hold it all).
void looks_add(Looks* now, const DamageRect& area, uint64_t look);
// Adds to `changed` where the parts of `now` differ from those of `*shown`,
// part by part in order (a part that moved, where it was and where it is),
// then keeps `now` as what is shown.
void looks_report(Looks* shown, const Looks& now, Damage* changed);

// The least rectangle holding both (an empty one adds nothing).
DamageRect looks_union(const DamageRect& a, const DamageRect& b);
// Where a line of text at (x, y) (its top) of `width` pixels may draw, with
// room for the letters' bearings and overhang.
DamageRect looks_text_area(int x, int y, int width, int line_h);
