// The opening animation. The whole story is data: one motion script per
// sprite and one hook through which the scripts raise and wait on the cue
// counter. The controller raises it at fixed times; the others wait for their
// cue to appear, move, hide or end, and some raise it when their part is done.
#include "intro.h"

#include <algorithm>
#include <memory>
#include <new>

#include "canvas.h"
#include "clock.h"
#include "frame.h"
#include "media.h"
#include "pic.h"
#include "scene.h"
#include "script.h"

namespace {

constexpr uint32_t k_step_ms = 51;
constexpr uint32_t k_max_steps = 3;
constexpr int k_dock_sound = 4000;

// Hook operands below 1: raise the counter, end the story, shut the counter.
constexpr int k_cue_raise = 0;
constexpr int k_cue_shut = -2;
constexpr int k_cue_finish = -3;

// ---- the scripts -------------------------------------------------------------
// The controller: the tale's three lines, then (once the host has walked off)
// the next two, the rocket, the title card in three parts and a long hold.
// The closing no-op is never reached; it keeps the table at its full size.
constexpr auto k_n = script(repeat<4>(wait(24), hook(k_cue_raise)), hook(11), wait(12),
                            hook(k_cue_raise), wait(30), hook(k_cue_raise), wait(30),
                            hook(k_cue_raise), hook(17), hook(k_cue_raise),
                            repeat<3>(wait(24), hook(k_cue_raise)), wait(240), hook(k_cue_raise),
                            hook(k_cue_finish), hook(k_cue_shut), end(), nop());
static_assert(k_n.size() == 112);

// The hangar door: opens as the rocket sets off, closes behind it.
constexpr auto k_a = script(hook(15), sound(k_dock_sound), move_to(16, 439, 112), hook(16),
                            wait(6), move_to(16, 368, 70), hook(k_cue_raise), hook(22), end());
static_assert(k_a.size() == 42);

// The first three lines of the tale, each at its cue, all gone at 11.
constexpr auto tale_line(int cue) { return script(hook(cue), show(), hook(11), hide(), end()); }
constexpr auto k_b = tale_line(1);
constexpr auto k_c = tale_line(2);
constexpr auto k_d = tale_line(3);
static_assert(k_b.size() == 14);

// The host: rises from below the field, speaks, talks, turns and walks off
// to the left, raising the counter from 5 to 11 on the way.
constexpr auto step_left() { return move_by(4, -48, 0); }
constexpr auto k_e = script(
    hook(4), wait(8), move_by(16, 0, -58), wait(8), hook(k_cue_raise), wait(16),
    hook(k_cue_raise), wait(8), frame_next(), wait(16), frame_prev(), wait(8), frame_next(),
    frame_next(), wait(4), frame_prev(), frame_prev(), wait(16), hook(k_cue_raise), wait(8),
    hook(k_cue_raise), wait(8), hook(k_cue_raise), wait(8), hook(k_cue_raise), wait(1),
    frame_next(), frame_next(), wait(4), frame_prev(), frame_prev(), wait(8), frame_next(),
    frame_next(), wait(4), frame_prev(), frame_prev(), wait(8), frame_next(), frame_next(),
    frame_next(), wait(8), frame_next(), wait(4), frame_prev(), wait(20),
    frame_next(), frame_next(), step_left(), frame_prev(), frame_prev(), step_left(),
    frame_next(), frame_next(), step_left(), frame_prev(), frame_prev(), step_left(),
    frame_next(), frame_next(), step_left(), hook(k_cue_raise), end());
static_assert(k_e.size() == 216);

// The host's speech: the second picture at 5 and 7, the first at 9.
constexpr auto k_f = script(hook(5), frame_next(), show(), hook(6), hide(), hook(7), show(),
                            hook(8), hide(), hook(9), frame_prev(), show(), hook(10), hide(),
                            end());
static_assert(k_f.size() == 42);

// The tale's last two lines, gone when the rocket is in.
constexpr auto late_line(int cue) { return script(hook(cue), show(), hook(17), hide(), end()); }
constexpr auto k_g = late_line(12);
constexpr auto k_h = late_line(13);

// The rocket: in from the left on a curve, into the hangar.
constexpr auto k_i = script(hook(14), hook(k_cue_raise), move_to(10, 39, 156),
                            move_to(6, 112, 167), move_to(7, 200, 167), move_to(9, 301, 157),
                            hook(k_cue_raise), move_to(9, 390, 134), move_to(5, 440, 114), hide(),
                            end());
static_assert(k_i.size() == 64);

// The title card's parts, each at its cue, kept to the end.
constexpr auto card_part(int cue) { return script(hook(cue), show(), hook(22), end()); }
constexpr auto k_j = card_part(18);
constexpr auto k_k = card_part(19);
constexpr auto k_l = card_part(20);
static_assert(k_j.size() == 12);

// The prompt strip rises from below the field.
constexpr auto k_m = script(hook(21), show(), move_to(8, 46, 330), hook(22), end());
static_assert(k_m.size() == 20);

// ---- the sprites -------------------------------------------------------------
enum Bank : int8_t { NO_BANK, FIRST, SECOND };

struct Image {
    Bank bank;
    int8_t index;
};
constexpr Image k_none = {NO_BANK, 0};
constexpr Image F(int index) { return {FIRST, static_cast<int8_t>(index)}; }
constexpr Image S(int index) { return {SECOND, static_cast<int8_t>(index)}; }

// A sprite of the story. With a list count, the frame list starts at the
// picture and the mask list at the mask (none without a mask).
struct Cast {
    Image pic;
    Image mask;
    int16_t x;
    int16_t y;
    int8_t paint_mode;
    bool shown;
    int8_t count;
    int8_t anim_every;
    int8_t frame_mode;
    const uint8_t* code;
};

// In creation order: the first is painted last, on top.
constexpr Cast k_cast[] = {
    {k_none, k_none, 0, 0, 0, false, 0, 0, 0, k_n.data()},       // the controller
    {F(1), F(2), 389, 62, -1, true, 0, 0, 0, nullptr},           // the game station
    {F(5), k_none, 429, 28, 0, true, 7, 2, 1, nullptr},          // its blinking sign
    {F(3), F(4), 368, 70, -1, true, 1, 0, 0, k_a.data()},        // the hangar door
    {F(12), F(13), 14, 16, -1, false, 1, 0, 0, k_b.data()},      // the tale, line 1
    {F(14), F(15), 14, 42, -1, false, 1, 0, 0, k_c.data()},      // line 2
    {F(16), F(17), 14, 69, -1, false, 1, 0, 0, k_d.data()},      // line 3
    {F(30), k_none, 205, 306, 0, false, 2, 0, 0, k_f.data()},    // the host's speech
    {F(18), F(24), 190, 342, -1, true, 6, 0, 0, k_e.data()},     // the host, below the field
    {F(32), F(33), 14, 16, -1, false, 1, 0, 0, k_g.data()},      // the tale, line 4
    {F(34), F(35), 14, 42, -1, false, 1, 0, 0, k_h.data()},      // line 5
    {S(8), S(9), -82, 109, -1, true, 1, 0, 0, k_i.data()},       // the rocket, left of the field
    {F(36), F(37), 60, 19, -1, false, 1, 0, 0, k_j.data()},      // the title
    {S(0), S(1), 17, 85, -1, false, 1, 0, 0, k_j.data()},        // the title card's board
    {S(2), k_none, 58, 178, 0, false, 1, 0, 0, k_k.data()},      // its five lines
    {S(3), k_none, 58, 191, 0, false, 1, 0, 0, k_k.data()},
    {S(4), k_none, 58, 207, 0, false, 1, 0, 0, k_k.data()},
    {S(5), k_none, 58, 238, 0, false, 1, 0, 0, k_l.data()},
    {S(6), k_none, 58, 252, 0, false, 1, 0, 0, k_l.data()},
    {S(7), k_none, 46, 342, 0, false, 1, 0, 0, k_m.data()},      // the prompt strip
};
static_assert(sizeof k_cast / sizeof k_cast[0] == 20);

Picture** slot(Intro* intro, Image image) {
    switch (image.bank) {
        case FIRST: return &intro->first[image.index];
        case SECOND: return &intro->second[image.index];
        default: return nullptr;
    }
}

Picture* picture(Intro* intro, Image image) {
    Picture** at = slot(intro, image);
    return at ? *at : nullptr;
}

// The scripts' hook; its data is the cue counter.
int32_t hook_start(int32_t operand, Sprite* sprite, ScriptState* state, int32_t) {
    int32_t* cue = static_cast<int32_t*>(state->hook_data);
    if (!cue) return 1;
    if (operand > 0) {
        // Hold the record until the counter reaches the operand.
        state->total = 2;
        if (*cue < operand) {
            state->count = 1;
            return 0;
        }
        state->count = 2;
        return 1;
    }
    switch (operand) {
        case k_cue_raise: ++*cue; break;
        case k_cue_shut: *cue = -1; break;
        case k_cue_finish: static_cast<Intro*>(sprite->owner)->finished = 1; break;
        default: break;
    }
    return 1;
}

void add_cast(Intro* intro) {
    for (const Cast& c : k_cast) {
        Sprite* sprite = scene_add(intro->scene, picture(intro, c.pic), picture(intro, c.mask), c.x,
                                   c.y, c.paint_mode);
        if (!sprite) continue;
        sprite->owner = intro;
        if (c.code) {
            sprite_set_script(sprite, c.code);
            if (sprite->script) {
                sprite->script->hook = hook_start;
                sprite->script->hook_data = intro->cue_ptr;
            }
        }
        if (c.count > 0) {
            sprite->frames = slot(intro, c.pic);
            sprite->masks = slot(intro, c.mask);
            sprite->frame_count = c.count;
            sprite->frame = 0;
            sprite->anim_every = c.anim_every;
            sprite->frame_mode = c.frame_mode;
        }
        sprite_sync(sprite);
        if (!c.shown) sprite->visible = 0;
    }
}

// The frame every screen sits in, uploaded once; null when it cannot be made.
MediaTexture* frame_texture(MediaRenderer* renderer, const char* root) {
    PicturePtr frame(pic_canvas(k_frame_w, k_frame_h, 0, 0, 0));
    if (!frame) return nullptr;
    select_paint_frame(frame.get(), root);
    return canvas_texture_new(renderer, frame.get());
}

bool on_field(const Intro* intro, int32_t x, int32_t y) {
    return x >= intro->field_x && x < intro->field_x + k_field_w && y >= intro->field_y &&
           y < intro->field_y + k_field_h;
}

}  // namespace

Intro* intro_new(MediaRenderer* renderer, const char* root) {
    // Freed by intro_free on every way out until it is handed over.
    std::unique_ptr<Intro, void (*)(Intro*)> owned(new (std::nothrow) Intro{}, intro_free);
    Intro* intro = owned.get();
    if (!intro) return nullptr;
    select_place(k_field_w, k_field_h, &intro->field_x, &intro->field_y);
    intro->scene = scene_new(3);
    intro->canvas = pic_canvas(k_field_w, k_field_h, 0, 0, 0);
    if (!intro->scene || !intro->canvas) return nullptr;
    // Every image of both banks must decode.
    if (pic_load_bank(root, "4001.pic", 0, k_intro_first_count, intro->first, true) !=
            k_intro_first_count ||
        pic_load_bank(root, "4002.pic", 0, k_intro_second_count, intro->second, true) !=
            k_intro_second_count) {
        return nullptr;
    }
    intro->frame_texture = frame_texture(renderer, root);
    intro->field_texture = canvas_texture_new(renderer, intro->canvas);
    if (!intro->field_texture) return nullptr;
    intro->cue = 0;
    intro->cue_ptr = &intro->cue;
    add_cast(intro);
    return owned.release();
}

void intro_free(Intro* intro) {
    if (!intro) return;
    scene_free(intro->scene);
    pic_free_all(intro->first, k_intro_first_count);
    pic_free_all(intro->second, k_intro_second_count);
    pic_free(intro->canvas);
    media_texture_free(intro->frame_texture);
    media_texture_free(intro->field_texture);
    delete intro;
}

int intro_tick(Intro* intro) {
    if (!intro || intro->finished) return 1;
    const uint32_t now = static_cast<uint32_t>(clock_ms());
    if (!intro->clock_started) {
        intro->last_tick = now;
        intro->clock_started = 1;
        return 0;
    }
    // A step takes at least 51 ms; what is left over is dropped, and a long
    // pause runs only three steps.
    const uint32_t elapsed = now - intro->last_tick;
    if (elapsed < k_step_ms) return 0;
    intro->last_tick = now;
    const uint32_t steps = std::min(elapsed / k_step_ms, k_max_steps);
    scene_run(intro->scene, static_cast<int32_t>(steps));
    return intro->finished ? 1 : 0;
}

uint32_t intro_due_ms(const Intro* intro, uint32_t now_ms) {
    if (!intro || intro->finished || !intro->clock_started) return 0;
    const uint32_t elapsed = now_ms - intro->last_tick;
    return elapsed >= k_step_ms ? 0 : k_step_ms - elapsed;
}

namespace {

// The canvas (limited or not) painted: the background is the only clearing
// it gets.
void paint_field(Intro* intro) {
    const Picture* back = intro->first[0];
    pic_blit(intro->canvas, 0, 0, back, back->width, back->height);
    scene_paint(intro->scene, intro->canvas, k_field_w, k_field_h);
}

}  // namespace

void intro_prepare(Intro* intro, Damage* changed) {
    if (!intro || !intro->canvas) return;
    Damage field = damage_for(k_field_w, k_field_h);
    if (!intro->field_shown) {
        damage_all(&field);
    } else {
        scene_changes(intro->scene, intro->canvas->width, intro->canvas->height, k_field_w,
                      k_field_h, damage_add_cb, &field);
    }
    bool shown = true;
    if (field.all) {
        paint_field(intro);
        shown = canvas_texture_update(intro->field_texture, intro->canvas);
    } else {
        for (int i = 0; i < field.count; ++i) {
            const DamageRect& r = field.rects[i];
            pic_limit(intro->canvas, r.x0, r.y0, r.w(), r.h());
            paint_field(intro);
            pic_unlimit(intro->canvas);
            shown = canvas_texture_update_part(intro->field_texture, 0, 0, intro->canvas, r) && shown;
        }
    }
    intro->field_shown = shown;
    damage_add_moved(changed, field, intro->field_x, intro->field_y);
}

void intro_render(MediaRenderer* renderer, const Intro* intro) {
    if (!renderer || !intro) return;
    if (intro->frame_texture) {
        media_texture_draw(renderer, intro->frame_texture, 0, 0, k_frame_w, k_frame_h);
    }
    media_texture_draw(renderer, intro->field_texture, static_cast<float>(intro->field_x),
                       static_cast<float>(intro->field_y), k_field_w, k_field_h);
}

void intro_repaint_all(Intro* intro) {
    if (intro) intro->field_shown = false;
}

void intro_draw(MediaRenderer* renderer, Intro* intro) {
    if (!renderer || !intro) return;
    Damage changed = damage_for(k_frame_w, k_frame_h);
    intro_prepare(intro, &changed);
    intro_render(renderer, intro);
}

int intro_key(Intro* intro, int32_t key, uint32_t mods) {
    if (!intro) return 0;
    if (key == 'q' && (mods & (MEDIA_MOD_CTRL | MEDIA_MOD_ALT)) != 0) return 101;
    if (key == MEDIA_KEY_ESCAPE) return 2;
    if (key == MEDIA_KEY_RETURN || key == MEDIA_KEY_KP_ENTER) return 1;
    return 0;
}

void intro_press(Intro* intro, int32_t x, int32_t y) {
    if (intro) intro->pressed = on_field(intro, x, y) ? 1 : 0;
}

int intro_release(Intro* intro, int32_t x, int32_t y) {
    if (!intro || !intro->pressed) return 0;
    intro->pressed = 0;
    return on_field(intro, x, y) ? 1 : 0;
}
