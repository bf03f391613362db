// Changed areas, kept as a few rectangles.
#include "damage.h"

#include <algorithm>

namespace {

DamageRect join(const DamageRect& a, const DamageRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
            std::max(a.y1, b.y1)};
}

// The product is taken in 64 bits: a 50,000 x 50,000 rectangle already covers 2,500,000,000, too
// much for int32_t.
int64_t area(const DamageRect& r) { return r.empty() ? 0 : int64_t{r.w()} * r.h(); }

// Overlapping or touching: one rectangle covers both for no more than it saves.
bool touch(const DamageRect& a, const DamageRect& b) {
    // The comparisons are inclusive, so sharing only an edge or a corner counts: [0, 10) and [10,
    // 20) touch.
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

void remove_at(Damage* d, int i) {
    d->rects[i] = d->rects[d->count - 1];
    --d->count;
}

// Puts r in, merging it with every rectangle it touches (and what the merged
// one touches in turn).
void insert(Damage* d, DamageRect r) {
    // The scan starts over after each merge because the grown r can reach rectangles already
    // passed; each merge removes one, so it ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < d->count; ++i) {
            if (touch(d->rects[i], r)) {
                r = join(d->rects[i], r);
                remove_at(d, i);
                merged = true;
                break;
            }
        }
    }
    if (d->count == k_damage_rects) {
        // Full: the pair whose union adds the least area becomes one.
        int best_i = 0, best_j = -1;
        int64_t best = INT64_MAX;
        for (int i = 0; i < d->count; ++i) {
            // The cost of a pair is the area its union adds; best_j stays -1 when the partner is r
            // itself. Two 10 x 10 squares at x = 0 and x = 20 cost 300 - 100 - 100 = 100.
            const int64_t grow = area(join(d->rects[i], r)) - area(d->rects[i]) - area(r);
            if (grow < best) best = grow, best_i = i, best_j = -1;
            for (int j = i + 1; j < d->count; ++j) {
                const int64_t g =
                    area(join(d->rects[i], d->rects[j])) - area(d->rects[i]) - area(d->rects[j]);
                if (g < best) best = g, best_i = i, best_j = j;
            }
        }
        if (best_j < 0) {
            r = join(d->rects[best_i], r);
            remove_at(d, best_i);
        } else {
            const DamageRect both = join(d->rects[best_i], d->rects[best_j]);
            // remove_at fills the gap with the last rectangle, which may be best_j itself, so
            // removing best_i first could leave best_j naming the wrong one.
            remove_at(d, best_j);  // the higher index first
            remove_at(d, best_i);
            insert(d, both);
        }
        // Both branches leave at least one slot free, so this call cannot meet the full case
        // again.
        insert(d, r);
        return;
    }
    d->rects[d->count++] = r;
}

}  // namespace

Damage damage_for(int32_t w, int32_t h) {
    Damage d;
    d.bound_w = w;
    d.bound_h = h;
    return d;
}

void damage_add_rect(Damage* d, const DamageRect& r) {
    if (!d || d->all) return;
    const DamageRect cut{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, d->bound_w),
                         std::min(r.y1, d->bound_h)};
    if (cut.empty()) return;
    insert(d, cut);
    // One rectangle of everything says so.
    if (d->count == 1 && d->rects[0].x0 == 0 && d->rects[0].y0 == 0 &&
        d->rects[0].x1 == d->bound_w && d->rects[0].y1 == d->bound_h) {
        d->all = true;
    }
}

void damage_add(Damage* d, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    // Summed in 64 bits and capped, so a huge width ends at INT32_MAX instead of wrapping
    // negative.
    const int64_t x1 = std::min<int64_t>(int64_t{x} + w, INT32_MAX);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + h, INT32_MAX);
    damage_add_rect(d, {x, y, static_cast<int32_t>(x1), static_cast<int32_t>(y1)});
}

void damage_all(Damage* d) {
    if (!d) return;
    d->all = true;
    d->count = 1;
    d->rects[0] = {0, 0, d->bound_w, d->bound_h};
}

// The all flag of `from` needs no test, because whenever it is set the single rectangle covers the
// bounds; that one is moved and cut like others.
void damage_add_moved(Damage* d, const Damage& from, int32_t dx, int32_t dy) {
    for (int i = 0; i < from.count; ++i) {
        const DamageRect& r = from.rects[i];
        damage_add_rect(d, {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy});
    }
}

bool damage_empty(const Damage& d) { return !d.all && d.count == 0; }

// The bounds stay, so the record can gather the next changes of the same picture.
void damage_clear(Damage* d) {
    if (!d) return;
    d->all = false;
    d->count = 0;
}

void damage_add_cb(void* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    damage_add_rect(static_cast<Damage*>(ctx), {x0, y0, x1, y1});
}
