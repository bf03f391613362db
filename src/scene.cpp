// Scenes: ordered sprite lists stepped by their owners, with frame animation,
// collisions and painting; and the motion-script interpreter.
#include "scene.h"

#include <algorithm>
#include <new>

#include "clock.h"
#include "looks.h"
#include "pic.h"
#include "sound.h"

namespace {

int32_t clock_now() { return scene_tick_of(clock_ms()); }

// Counters run for the life of a sprite; wrap instead of overflowing.
int32_t wrap_add(int32_t a, int32_t b) {
    // Unsigned addition wraps by definition, where signed overflow would be undefined behaviour.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The right and bottom ends are position plus size, and a sprite without a picture gets a box of
// no size at its position. Any adjustment a callback made to the box is lost here.
void set_box(Sprite* s) {
    s->box_left = s->x;
    s->box_top = s->y;
    s->box_right = s->pic ? s->x + s->pic->width : s->x;
    s->box_bottom = s->pic ? s->y + s->pic->height : s->y;
}

// Takes the pictures of the current frame (a negative frame keeps them) and
// recomputes the box.
void take_frame(Sprite* s) {
    // The frame indexes both tables unchecked, so it must lie within them whenever it is not
    // negative.
    if (s->frame >= 0) {
        if (s->frames) s->pic = s->frames[s->frame];
        if (s->masks) s->mask = s->masks[s->frame];
    }
    set_box(s);
}

// Mode 0 swings back and forth: when the next frame would leave the range, the frame stays and the
// direction flips. With 3 frames and a step of 1 it shows 0, 1, 2, 2, 1, 0, 0, 1. Mode 1 wraps
// round, and since it corrects by frame_count just once, the step must not be longer than that. In
// other modes the frame runs on without limit.
void advance_frame(Sprite* s, int32_t step) {
    const int32_t next = wrap_add(s->frame, step);
    if (s->frame_mode == 0) {
        if (next >= 0 && next < s->frame_count)
            s->frame = next;
        else
            s->frame_step = -s->frame_step;
    } else if (s->frame_mode == 1) {
        if (next < 0)
            s->frame = next + s->frame_count;
        else if (next >= s->frame_count)
            s->frame = next - s->frame_count;
        else
            s->frame = next;
    } else {
        s->frame = next;
    }
    take_frame(s);
}

Sprite* make_sprite(Picture* pic, Picture* mask, int32_t x, int32_t y, int32_t paint_mode) {
    Sprite* s = new (std::nothrow) Sprite{};
    if (!s) return nullptr;
    s->pic = pic;
    s->mask = mask;
    s->x = x;
    s->y = y;
    s->paint_mode = paint_mode;
    set_box(s);
    return s;
}

// The sprite owns its script state but not its pictures or the script code. The caller must unlink
// the sprite first, unless the whole list is going.
void free_sprite(Sprite* s) {
    delete s->script;
    delete s;
}

// [a, b) cut to [lo, hi), as 32-bit ends.
void cut_span(int64_t a, int64_t b, int64_t lo, int64_t hi, int32_t* out_a, int32_t* out_b) {
    a = std::max(a, lo);
    b = std::min(b, hi);
    // A span wholly outside the limits becomes empty instead of inverted: -30 to -10 cut to 0 to
    // 640 gives 0 to 0.
    if (b < a) b = a;
    *out_a = static_cast<int32_t>(a);
    *out_b = static_cast<int32_t>(b);
}

// Where scene_paint draws the sprite now (empty when nowhere).
DamageRect area_now(const Sprite* s, int32_t canvas_w, int32_t canvas_h, int32_t clip_w,
                    int32_t clip_h) {
    DamageRect r;
    if (!s->visible) return r;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, right = canvas_w, bottom = canvas_h;
    if (s->on_paint) {
        // A sprite with its own paint routine is taken to cover the whole clip area unless its
        // paint_area callback narrows it.
        int32_t a[4] = {0, 0, clip_w, clip_h};
        if (s->paint_area) s->paint_area(s, clip_w, clip_h, a);
        x0 = a[0], y0 = a[1], x1 = a[2], y1 = a[3];
    } else if (!s->pic) {
        return r;
    } else if (s->paint_mode < 0 && s->mask) {
        // A masked blit reaches only as far as both picture and mask do, and it is clipped on the
        // right as well as at the bottom.
        x0 = s->x, y0 = s->y;
        x1 = x0 + std::min(s->pic->width, s->mask->width);
        y1 = y0 + std::min(s->pic->height, s->mask->height);
        right = std::min(canvas_w, clip_w);
        bottom = std::min(canvas_h, clip_h);
    } else {
        // A plain blit is given no clip width, so only the canvas limits it on the right. Its rows
        // stop at clip_h: a picture 32 high at y 470 with a clip height of 480 shows 10 rows.
        if (s->y >= clip_h) return r;
        x0 = s->x, y0 = s->y;
        x1 = x0 + s->pic->width;
        y1 = y0 + std::min<int64_t>(s->pic->height, int64_t{clip_h} - s->y);
    }
    cut_span(x0, x1, 0, right, &r.x0, &r.x1);
    cut_span(y0, y1, 0, bottom, &r.y0, &r.y1);
    // An area can be empty in one direction and still have odd ends. Resetting it lets same_area
    // treat every undrawn sprite alike.
    if (r.empty()) r = DamageRect{};
    return r;
}

bool same_area(const DamageRect& a, const DamageRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

SpritePainted painted_now(const Sprite* s, int32_t canvas_w, int32_t canvas_h, int32_t clip_w,
                          int32_t clip_h) {
    SpritePainted p;
    p.area = area_now(s, canvas_w, canvas_h, clip_w, clip_h);
    if (p.area.empty()) return p;
    p.pic = s->pic;
    p.mask = s->mask;
    p.x = s->x;
    p.y = s->y;
    p.mode = s->paint_mode;
    return p;
}

void unlink(Scene* scene, Sprite* s) {
    if (s->prev) s->prev->next = s->next; else scene->head = s->next;
    if (s->next) s->next->prev = s->prev; else scene->tail = s->prev;
}

// Acts on every step_every-th step: with 3, two calls only count and the third moves the sprite.
// The pre_move and post_move callbacks follow the same rhythm, so they are skipped on the counting
// steps too.
void behave(Sprite* s, int32_t first_step) {
    if (s->step_count + 1 != s->step_every) {
        s->step_count = wrap_add(s->step_count, 1);
        return;
    }
    s->step_count = 0;
    if (s->pre_move) s->pre_move(s);
    if (s->motion) {
        // A motion callback, such as move_sprite, replaces the plain velocity altogether.
        s->motion(s, first_step);
    } else if (!s->fresh && (s->vx != 0 || s->vy != 0)) {
        // The box is shifted by the same amount rather than rebuilt, so a box that differs from
        // the picture's size keeps its shape. The fresh flag holds this movement back until
        // scene_run clears it at the end of the step.
        s->x += s->vx;
        s->box_left += s->vx;
        s->box_right += s->vx;
        s->y += s->vy;
        s->box_top += s->vy;
        s->box_bottom += s->vy;
    }
    if (s->post_move) s->post_move(s);
}

void animate(Sprite* s) {
    if (s->anim_every == 0) return;
    if (s->anim_count + 1 == s->anim_every) {
        s->anim_count = 0;
        advance_frame(s, s->frame_step);
    } else {
        s->anim_count = wrap_add(s->anim_count, 1);
    }
}

// The comparisons include the edges, so boxes that merely touch do meet: one ending at x 50 meets
// one starting at x 50. Sprites of the same group never meet, whatever their class bits.
bool may_meet(const Sprite* a, const Sprite* b) {
    if (b->hit_done != 0 || a->group == b->group) return false;
    if (!a->visible || !b->visible || (a->hit_class & b->hit_class) == 0) return false;
    return a->box_left <= b->box_right && b->box_left <= a->box_right &&
           a->box_top <= b->box_bottom && b->box_top <= a->box_bottom;
}

// Tests each pair once, the sprite nearer the head as a. Callbacks may set dead without harm to
// the loops, because scene_run frees sprites only after all its steps.
void collide(Scene* scene) {
    for (Sprite* s = scene->head; s; s = s->next) s->hit_done = s->dead;
    for (Sprite* a = scene->head; a; a = a->next) {
        if (a->hit_done != 0) continue;
        for (Sprite* b = a->next; b; b = b->next) {
            if (!may_meet(a, b)) continue;
            // Either side can refuse the hit by returning 0, but b is asked only when a has a test
            // of its own. The last argument is 1 for the earlier sprite in the list and 0 for the
            // later.
            if (a->hit_test) {
                if (a->hit_test(a, b, 1) == 0) continue;
                if (b->hit_test && b->hit_test(b, a, 0) == 0) continue;
            }
            if (a->on_hit) a->on_hit(a, b, 1);
            if (b->on_hit) b->on_hit(b, a, 0);
            // Only b is used up for this step. An earlier sprite can therefore hit several later
            // ones, while a later one is hit at most once, so list order affects the outcome.
            b->hit_done = 1;
        }
    }
}

// ---- scripts ---------------------------------------------------------------------

int32_t operand(const uint8_t* record, int index) {
    const uint8_t* at = record + 2 + 2 * index;
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

// Converts to 16.16 fixed point, so 3 becomes 196608. Multiplying as unsigned keeps negative
// values and overflow well defined.
int32_t fixed(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) * 65536u);
}

// The fixed-point position keeps the fractions between steps, and adding half before the shift
// rounds to the nearest pixel. A glide of 10 pixels in 3 steps from 0 lands on 3, 7 and 10. The
// sprite is placed from fx and fy, so any other change to its x or y during a glide is
// overwritten.
void glide_step(Sprite* s, ScriptState* st) {
    st->fx = wrap_add(st->fx, st->fdx);
    st->fy = wrap_add(st->fy, st->fdy);
    const int32_t x = static_cast<int32_t>((static_cast<int64_t>(st->fx) + 32768) >> 16);
    const int32_t y = static_cast<int32_t>((static_cast<int64_t>(st->fy) + 32768) >> 16);
    const int32_t dx = x - s->x;
    const int32_t dy = y - s->y;
    s->x = x;
    s->y = y;
    s->box_left += dx;
    s->box_right += dx;
    s->box_top += dy;
    s->box_bottom += dy;
}

// Starts a glide; returns true when it took no steps of its own (n = 0) and
// execution goes on.
bool glide_start(Sprite* s, ScriptState* st, const uint8_t* record) {
    const int32_t n = operand(record, 0);
    int32_t dx = fixed(operand(record, 1));
    int32_t dy = fixed(operand(record, 2));
    if (record[0] == OP_MOVE_TO) {
        dx = fixed(operand(record, 1) - s->x);
        dy = fixed(operand(record, 2) - s->y);
    }
    st->total = n;
    st->fx = fixed(s->x);
    st->fy = fixed(s->y);
    if (n != 0) {
        // The first step is taken in this very call, so the count starts at 1. With n = 1 count
        // already equals total and move_sprite moves past the record.
        st->count = 1;
        st->fdx = static_cast<int32_t>(static_cast<int64_t>(dx) / n);
        st->fdy = static_cast<int32_t>(static_cast<int64_t>(dy) / n);
    } else {
        // Equal counts mark the record as finished, and the glide_step below makes the whole jump
        // at once.
        st->count = 0;
        st->fdx = dx;
        st->fdy = dy;
    }
    glide_step(s, st);
    return n == 0;
}

}  // namespace

Scene* scene_new(int32_t div) {
    Scene* scene = new (std::nothrow) Scene{};
    if (!scene) return nullptr;
    // scene_due divides by this value, so it must never be 0.
    scene->tick_div = div <= 0 ? 1 : div;
    return scene;
}

void scene_free(Scene* scene) {
    if (!scene) return;
    for (Sprite* s = scene->head; s;) {
        Sprite* next = s->next;
        free_sprite(s);
        s = next;
    }
    delete scene;
}

Sprite* scene_add(Scene* scene, Picture* pic, Picture* mask, int32_t x, int32_t y,
                  int32_t paint_mode) {
    return scene_insert(scene, nullptr, pic, mask, x, y, paint_mode);
}

// Without a before sprite the new one goes to the tail. As painting runs from tail to head, the
// head lies on top: a sprite put in front of another in the list is drawn over it, and an appended
// one lies beneath the rest. The before sprite must belong to this scene. The scene owns the
// result, and null means the allocation failed.
Sprite* scene_insert(Scene* scene, Sprite* before, Picture* pic, Picture* mask, int32_t x,
                     int32_t y, int32_t paint_mode) {
    if (!scene) return nullptr;
    Sprite* s = make_sprite(pic, mask, x, y, paint_mode);
    if (!s) return nullptr;
    if (!before) {
        s->prev = scene->tail;
        if (scene->tail) scene->tail->next = s; else scene->head = s;
        scene->tail = s;
    } else {
        s->next = before;
        s->prev = before->prev;
        if (before->prev) before->prev->next = s; else scene->head = s;
        before->prev = s;
    }
    return s;
}

// Call this after changing a sprite's frame or position directly, so that its picture, mask and
// box agree again.
Picture* sprite_sync(Sprite* sprite) {
    if (!sprite) return nullptr;
    take_frame(sprite);
    return sprite->pic;
}

// One tick is 17 ms, so 1000 ms is tick 58. The count wraps at 32 bits, and users must compare
// ticks by difference.
int32_t scene_tick_of(uint64_t ms) { return static_cast<int32_t>(static_cast<uint32_t>(ms / 17)); }

int32_t scene_due(Scene* scene) {
    if (!scene) return 0;
    const int32_t now = clock_now();
    if (!scene->started) {
        scene->started = 1;
        scene->last_tick = now;
        return 1;
    }
    // Subtracting as unsigned gives the right distance even when the tick count has wrapped in
    // between.
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(now) -
                                     static_cast<uint32_t>(scene->last_tick));
    if (d <= 0) return 0;
    // The base moves to now before the division, so left-over ticks are dropped: with a divisor of
    // 3, 5 ticks give one step and the other 2 are lost.
    scene->last_tick = now;
    d /= scene->tick_div;
    // Any elapsed tick yields at least one step, even when fewer than tick_div have passed, and a
    // long stall yields no more than 3.
    return d > 3 ? 3 : (d <= 0 ? 1 : d);
}

int32_t scene_steps_since(uint32_t* base_ms, uint32_t now_ms) {
    constexpr uint32_t k_step_ms = 51;
    constexpr uint32_t k_max_steps = 3;
    // Unlike scene_due, this moves the base only by the steps handed out, so the remainder carries
    // over. From base 1000 to 1130 gives 2 steps, and the base becomes 1102 with 28 ms kept. After
    // a stall the backlog is paid off at up to 3 steps a call.
    const uint32_t steps = std::min((now_ms - *base_ms) / k_step_ms, k_max_steps);
    *base_ms += steps * k_step_ms;
    return static_cast<int32_t>(steps);
}

// Each step moves and animates every live sprite before testing collisions, so hits are judged on
// positions of the same step. The on_tick callbacks and the removal of dead sprites come once,
// after all steps, and also when steps is 0 or less.
void scene_run(Scene* scene, int32_t steps) {
    if (!scene) return;
    for (int32_t step = 0; step < steps; ++step) {
        if (!scene->head) return;
        for (Sprite* s = scene->head; s; s = s->next) {
            if (s->dead) continue;
            behave(s, step == 0 ? 1 : 0);
            animate(s);
            s->fresh = 0;
        }
        collide(scene);
    }
    for (Sprite* s = scene->head; s;) {
        // Read before on_tick and the removal, since s may be freed below. An on_tick callback
        // must therefore mark sprites dead rather than free them.
        Sprite* next = s->next;
        if (s->on_tick) s->on_tick(s);
        if (s->dead) {
            // The sprite will be gone from the list when scene_changes looks, so its last painted
            // area is kept to be redrawn.
            if (!s->painted.area.empty()) scene->gone.push_back(s->painted.area);
            unlink(scene, s);
            free_sprite(s);
        }
        s = next;
    }
}

void scene_paint(Scene* scene, Picture* canvas, int32_t clip_w, int32_t clip_h) {
    if (!scene) return;
    const int32_t canvas_w = canvas ? canvas->width : 0, canvas_h = canvas ? canvas->height : 0;
    for (Sprite* s = scene->tail; s; s = s->prev) {
        // Recorded for hidden sprites too, with an empty area, so that scene_changes can tell when
        // they appear or vanish.
        s->painted = painted_now(s, canvas_w, canvas_h, clip_w, clip_h);
        if (!s->visible) continue;
        if (s->on_paint) {
            s->on_paint(s, canvas, clip_w, clip_h);
            continue;
        }
        if (!s->pic) continue;
        if (s->paint_mode < 0 && s->mask) {
            pic_blit_mask(canvas, s->x, s->y, s->pic, s->mask, 0, 0, clip_w, clip_h);
            continue;
        }
        if (s->y >= clip_h) continue;
        const int64_t rows = std::min<int64_t>(s->pic->height, static_cast<int64_t>(clip_h) - s->y);
        pic_blit_mode(canvas, s->x, s->y, s->pic, s->pic->width, static_cast<int32_t>(rows),
                      s->paint_mode);
    }
}

// Compares each sprite with what scene_paint last recorded, so call it before painting and with
// the same canvas and clip sizes. It does not update that record: a second call without a paint
// reports the sprite changes again, but not the areas of removed sprites.
void scene_changes(Scene* scene, int32_t canvas_w, int32_t canvas_h, int32_t clip_w,
                   int32_t clip_h, void (*add)(void* ctx, int32_t x0, int32_t y0, int32_t x1,
                                               int32_t y1),
                   void* ctx) {
    if (!scene || !add) return;
    for (const DamageRect& r : scene->gone) add(ctx, r.x0, r.y0, r.x1, r.y1);
    scene->gone.clear();
    for (const Sprite* s = scene->tail; s; s = s->prev) {
        const SpritePainted now = painted_now(s, canvas_w, canvas_h, clip_w, clip_h);
        const SpritePainted& was = s->painted;
        // What a paint routine of its own draws is not known: the whole area.
        const bool unknown = s->on_paint && !s->paint_area && !now.area.empty();
        const bool same = same_area(now.area, was.area) &&
                          (now.area.empty() || (now.pic == was.pic && now.mask == was.mask &&
                                                now.x == was.x && now.y == was.y &&
                                                now.mode == was.mode));
        if (same && !unknown) continue;
        // Both areas are needed: the old one to restore what lay behind the sprite, the new one to
        // show it there.
        if (!was.area.empty()) add(ctx, was.area.x0, was.area.y0, was.area.x1, was.area.y1);
        if (!now.area.empty()) add(ctx, now.area.x0, now.area.y0, now.area.x1, now.area.y1);
    }
}

// Equal results mean the same visible sprites in the same paint order. Pictures count by address,
// so pixels changed in place go unnoticed.
uint64_t scene_look(const Scene* scene) {
    if (!scene) return 0;
    // A summary of the fields scene_paint reads.
    uint64_t hash = k_looks_empty;
    auto mix = [&hash](uint64_t value) {
        hash = looks_mix_number(hash, static_cast<int64_t>(value));
    };
    for (const Sprite* s = scene->tail; s; s = s->prev) {
        if (!s->visible) continue;
        // What a custom paint routine draws cannot be summed up here, so 0 stands for no usable
        // summary. A real hash of 0 is turned into 1 below to keep the two apart.
        if (s->on_paint) return 0;
        if (!s->pic) continue;
        mix(reinterpret_cast<uintptr_t>(s->pic));
        mix(reinterpret_cast<uintptr_t>(s->mask));
        mix(static_cast<uint32_t>(s->x) | (uint64_t{static_cast<uint32_t>(s->y)} << 32));
        mix(static_cast<uint32_t>(s->paint_mode));
    }
    return hash == 0 ? 1 : hash;
}

void sprite_set_script(Sprite* sprite, const uint8_t* code) {
    if (!sprite) return;
    // An existing state is reused, so a hook may switch scripts while move_sprite still holds a
    // pointer to it.
    if (!sprite->script) {
        sprite->script = new (std::nothrow) ScriptState{};
        if (!sprite->script) return;
    }
    ScriptState* st = sprite->script;
    // Only the pointer is kept, so the code must outlive its use by the sprite. The hook is
    // cleared below and has to be set after this call.
    st->code = code;
    st->pc = 0;
    st->count = 0;
    st->total = 0;
    st->hook = nullptr;
    st->hook_data = nullptr;
    sprite->motion = move_sprite;
}

// Runs records until one ends the call. A record that takes time stays current while count differs
// from total: a glide of 3 steps starts with count 1, goes on at 2, and at 3 moves pc on, so the
// next call begins a new record.
void move_sprite(Sprite* sprite, int32_t) {
    if (!sprite || !sprite->script || !sprite->script->code) return;
    ScriptState* st = sprite->script;
    int32_t fresh = 1;
    if (st->count != st->total) {
        st->count = wrap_add(st->count, 1);
        fresh = 0;
    }
    for (;;) {
        const uint8_t* record = st->code + st->pc;
        bool go_on = true;
        switch (record[0]) {
            case OP_NOP:
                break;
            case OP_HIDE:
                sprite->visible = 0;
                break;
            case OP_SHOW:
                sprite->visible = 1;
                break;
            case OP_MOVE_TO:
            case OP_MOVE_BY:
                if (fresh) {
                    go_on = glide_start(sprite, st, record);
                } else {
                    glide_step(sprite, st);
                    go_on = false;
                }
                break;
            case OP_FRAME:
                sprite->frame = operand(record, 0);
                take_frame(sprite);
                break;
            case OP_FRAME_NEXT:
                advance_frame(sprite, sprite->frame_step);
                break;
            case OP_FRAME_PREV:
                advance_frame(sprite, -sprite->frame_step);
                break;
            case OP_PAINT_MODE:
                sprite->paint_mode = operand(record, 0);
                break;
            case OP_WAIT:
                // The call that starts the wait counts as its first, so a wait of 2 ends two
                // calls. A wait of 0 still ends the current call, just as a wait of 1 does.
                if (fresh) {
                    st->total = operand(record, 0);
                    st->count = st->total == 0 ? 0 : 1;
                }
                go_on = false;
                break;
            // A script that loops must pass a record that ends the call, such as a wait, or this
            // function never returns.
            case OP_RESTART:
                // The go-on rule then adds this record's own length (0).
                st->pc = 0;
                break;
            case OP_SOUND:
            case OP_SOUND_ALT:
                sound_play(operand(record, 0), 0);
                break;
            case OP_HOOK:
                // Without a hook the record only ends the call, and the next call starts at the
                // record after it.
                if (!st->hook) {
                    go_on = false;
                    break;
                }
                // A nonzero result goes on at once, while 0 ends the call. By leaving count and
                // total unequal, the hook can keep its record current and be called again with
                // fresh at 0.
                go_on = st->hook(operand(record, 0), sprite, st, fresh) != 0;
                // The hook may have switched scripts: carry on from the record
                // it left current.
                if (!st->code) return;
                record = st->code + st->pc;
                break;
            case OP_END_ALT:
            case OP_END:
                // Only marks the sprite; scene_run skips it in later steps and frees it at the end
                // of the run.
                sprite->dead = 1;
                go_on = false;
                break;
            default:
                go_on = false;
                break;
        }
        if (!go_on) {
            // Steps over the record only once it is finished, so an unfinished glide or wait is
            // found again by the next call.
            if (st->count == st->total) st->pc += record[1];
            return;
        }
        st->pc += record[1];
        fresh = 1;
    }
}
