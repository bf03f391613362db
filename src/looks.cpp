// The parts of a box and what changed of them.
#include "looks.h"

#include <algorithm>
#include <cstring>

namespace {

// Reduces each part of a box to a rectangle and a running hash, so frames are compared without
// keeping pixels. looks_add collects the coming frame's parts; looks_report matches them by index
// with the shown ones, then stores the new set. Parts added in another order therefore count as
// changed.
constexpr int k_text_margin = 4;  // beyond a text's advance: bearings and overhang

bool same_area(const DamageRect& a, const DamageRect& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

}  // namespace

uint64_t looks_mix(uint64_t look, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) look = (look ^ p[i]) * 1099511628211u;
    return look;
}

uint64_t looks_mix_text(uint64_t look, const char* text) {
    // No length gives -1, so null differs from an empty text, which mixes in 0.
    if (!text) return looks_mix_number(look, -1);
    // The length first, so that "ab" + "c" and "a" + "bc" differ.
    const size_t length = std::strlen(text);
    return looks_mix(looks_mix_number(look, static_cast<int64_t>(length)), text, length);
}

uint64_t looks_mix_number(uint64_t look, int64_t number) {
    return looks_mix(look, &number, sizeof number);
}

void looks_add(Looks* now, const DamageRect& area, uint64_t look) {
    if (!now) return;
    if (now->count < k_looks_parts) {
        now->parts[now->count++] = {area, look};
        return;
    }
    // With 8 parts held, a ninth widens the eighth's area and mixes into its look, so a change in
    // either redraws both.
    LookPart& last = now->parts[k_looks_parts - 1];
    last.area = looks_union(last.area, area);
    last.look = looks_mix_number(last.look, static_cast<int64_t>(look));
}

void looks_report(Looks* shown, const Looks& now, Damage* changed) {
    if (!shown) return;
    // With 3 parts shown and 2 now, the third adds its old area, so what it left gets drawn over.
    for (int i = 0; i < std::max(shown->count, now.count); ++i) {
        const LookPart* was = i < shown->count ? &shown->parts[i] : nullptr;
        const LookPart* is = i < now.count ? &now.parts[i] : nullptr;
        if (was && is && was->look == is->look && same_area(was->area, is->area)) continue;
        if (was) damage_add_rect(changed, was->area);
        if (is) damage_add_rect(changed, is->area);
    }
    *shown = now;
}

DamageRect looks_union(const DamageRect& a, const DamageRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
            std::max(a.y1, b.y1)};
}

// A text at (10, 20), 50 wide and 12 high, gives (6, 16) to (64, 36).
DamageRect looks_text_area(int x, int y, int width, int line_h) {
    return {x - k_text_margin, y - k_text_margin, x + std::max(width, 0) + k_text_margin,
            y + std::max(line_h, 0) + k_text_margin};
}
