/*
 * Runs the boxes shown between the waves of a game: the opening box, the instructions with their
 * animated panes, and the box that counts seconds left into bonus points and bonus points into
 * score. One state value steers it all: input moves it when a button is hit, between_tick moves it
 * by the clock, and drawing picks the box from it. between_motion stores the pointer, so it must
 * run before a press, release or click. between_prepare paints and uploads the panes and must come
 * before between_render. Dismissing a wave box leaves a flag that between_take collects once.
 */
#include "between.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "lang.h"
#include "canvas.h"
#include "frame.h"
#include "games.h"
#include "clock.h"
#include "looks.h"
#include "media.h"
#include "pic.h"
#include "round.h"
#include "scene.h"
#include "script.h"
#include "sound.h"
#include "text.h"
#include "ui.h"

namespace {

// The order carries meaning, since ranges are compared: past STATE_HELP the game has begun, past
// STATE_PLAYING a wave box is up, from STATE_COMPLETE to STATE_SETTLING between_tick works by the
// clock, and up to STATE_FIRST_GAP the wave box names the time instead of the score. A new state
// has to be placed with all of these in mind.
enum State : int32_t {
    STATE_START = 0,
    STATE_HELP = 1,
    STATE_PLAYING = 2,
    STATE_COMPLETE = 3,
    STATE_COUNT_DOWN = 4,
    STATE_FIRST_GAP = 5,
    STATE_SECOND_GAP = 6,
    STATE_COUNT_UP = 7,
    STATE_SETTLING = 8,
    STATE_WAIT_OK = 9,
};

// The button the pointer went down on, held until the release.
enum Pressed : int32_t { PRESSED_NONE = 0, PRESSED_OK = 1, PRESSED_HELP = 2 };

// Count-down units in seconds; counting starts at index 1, index 4 means done.
constexpr int32_t k_step[4] = {600, 60, 10, 1};
constexpr int32_t k_first_unit = 1;
constexpr int32_t k_units_done = 4;

constexpr int k_text_size = 9;
// The counting runs on a grid of 17 ms; the three delays below are whole multiples of it, 2, 16
// and 61 ticks.
constexpr int64_t k_tick_ms = 17;
constexpr int64_t k_count_ms = 34;    // between count steps
constexpr int64_t k_gap_ms = 272;     // after the count-down, and before the count-up
constexpr int64_t k_wait_ms = 1037;   // before the count-down, and after the count-up
constexpr uint32_t k_pane_step_ms = 51;  // the instructions' animation step

constexpr int k_sound_box = 9003;
constexpr int k_sound_time = 9007;
constexpr int k_sound_points = 9008;

struct Rect {
    int x, y, w, h;
};
constexpr int k_start_w = 248, k_start_h = 172;
constexpr int k_wave_w = 248, k_wave_h = 192;
// Buttons, from their box's top-left corner.
constexpr Rect k_start_ok = {156, 86, 72, 34};
constexpr Rect k_start_help = {22, 86, 112, 34};
constexpr Rect k_start_controls = {14, 130, 220, 0};  // the controls line, wrapped, under the buttons
constexpr Rect k_help_ok = {214, 298, 84, 34};
constexpr Rect k_wave_ok = {88, 136, 74, 32};

// ---- sound ----------------------------------------------------------------------------

void (*play_sound)(int id, int interrupt) = sound_play;

// ---- helpers ---------------------------------------------------------------------------

const GameDesc& desc_of(const BetweenScreen* b) { return *game_desc(b->game); }

const GameRgb& bg_of(const BetweenScreen* b) { return desc_of(b).field; }

// Drawing, hit tests, changed areas and between_buttons all take their box from here, so they
// agree on where it stands.
Rect place(int w, int h) {
    Rect r{0, 0, w, h};
    select_place(w, h, &r.x, &r.y);
    return r;
}

Rect at(const Rect& box, const Rect& button) {
    return {box.x + button.x, box.y + button.y, button.w, button.h};
}

bool pointer_on(const BetweenScreen* b, const Rect& r) {
    return ui_on(r.x, r.y, r.w, r.h, b->pointer_x, b->pointer_y);
}

bool on_help_button(const BetweenScreen* b) {
    return b->state == STATE_START &&
           pointer_on(b, at(place(k_start_w, k_start_h), k_start_help));
}

// Is the pointer on the OK button of what is shown now?
bool hit_ok(const BetweenScreen* b) {
    // Which button counts depends on the state alone, so a hit is judged by what is up at this
    // moment, not by what was up when the pointer went down.
    switch (b->state) {
    case STATE_START: return pointer_on(b, at(place(k_start_w, k_start_h), k_start_ok));
    case STATE_HELP: return pointer_on(b, at(place(k_field_w, k_field_h), k_help_ok));
    case STATE_WAIT_OK:
        return b->ok_shown && pointer_on(b, at(place(k_wave_w, k_wave_h), k_wave_ok));
    default: return false;
    }
}

UiPoint middle_of(const Rect& r) { return ui_middle(r.x, r.y, r.w, r.h); }

// The scenes go before the pictures, because their sprites point into b->pics. Each pane is reset
// to its empty value, so a second call finds no stale pointers and the next opening starts with
// panes not yet painted.
void free_help(BetweenScreen* b) {
    for (HelpPane& pane : b->panes) {
        scene_free(pane.scene);
        pic_free(pane.canvas);
        media_texture_free(pane.texture);
        pane = HelpPane{};
    }
    b->pane_count = 0;
    pic_free_all(b->pics, k_between_max_pics);
    b->pic_count = 0;
}

// Reads images 0 .. count - 1 of the bank; without image 0 nothing is kept.
bool load_bank(BetweenScreen* b, const char* file, int32_t count) {
    if (b->root.empty()) return false;
    count = std::min(count, k_between_max_pics);
    pic_load_bank(b->root.c_str(), file, 0, count, b->pics, false);
    if (!b->pics[0]) {
        pic_free_all(b->pics, count);
        return false;
    }
    // The count asked for, not the count loaded: images after the first may be null, so
    // has_pictures tests each one.
    b->pic_count = count;
    return true;
}

// Takes its rectangle in units of 2 pixels. Null once three panes exist; a
// pane whose scene, canvas or texture could not be made stays undrawn.
HelpPane* add_pane(BetweenScreen* b, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (b->pane_count >= k_between_max_panes) return nullptr;
    HelpPane* pane = &b->panes[b->pane_count++];
    // Layout units become pixels here: x = 10, w = 50 gives a pane 100 pixels wide at 20, relative
    // to the instructions box.
    pane->x = 2 * x;
    pane->y = 2 * y;
    pane->w = 2 * w;
    pane->h = 2 * h;
    const GameRgb& bg = bg_of(b);
    pane->scene = scene_new(3);
    pane->canvas = pic_canvas(pane->w, pane->h, bg.r, bg.g, bg.b);
    pane->texture = canvas_texture_new(b->renderer, pane->canvas);
    return pane;
}

// Every frame and mask the sprite can reach must be in the bank.
bool has_pictures(const BetweenScreen* b, const PaneSprite& s) {
    for (int32_t i = 0; i < s.frame_count; ++i) {
        const int32_t frame = s.first_frame + i, mask = s.first_mask + i;
        if (frame >= b->pic_count || mask >= b->pic_count) return false;
        if (!b->pics[frame] || !b->pics[mask]) return false;
    }
    return s.frame_count > 0;
}

void add_sprite(BetweenScreen* b, HelpPane* pane, const PaneSprite& s) {
    // A sprite with one missing picture is left out whole; the rest of the pane still plays.
    if (!pane || !has_pictures(b, s)) return;
    Sprite* sprite = scene_add(pane->scene, b->pics[s.first_frame], b->pics[s.first_mask], s.x,
                               s.y, -1);
    if (!sprite) return;
    // These point into the screen's own bank and copy nothing, so the pictures must outlive the
    // scene; free_help keeps that order.
    sprite->frames = &b->pics[s.first_frame];
    sprite->masks = &b->pics[s.first_mask];
    sprite->anim_every = s.anim_every;
    sprite->frame = 0;
    sprite->frame_count = s.frame_count;
    sprite->frame_step = s.frame_step;
    sprite->frame_mode = s.frame_mode;
    sprite_sync(sprite);
    if (s.code) sprite_set_script(sprite, s.code);
}

void load_help(BetweenScreen* b) {
    free_help(b);
    const GameHelp& layout = desc_of(b).help;
    // Without the bank no pane is made, but the state is already STATE_HELP, so the box still
    // opens with its texts and OK button.
    if (!load_bank(b, layout.bank, layout.images)) return;
    for (int32_t p = 0; p < layout.pane_count; ++p) {
        const PaneLayout& l = layout.panes[p];
        HelpPane* pane = add_pane(b, l.x, l.y, l.w, l.h);
        for (int32_t s = 0; s < l.sprite_count; ++s) add_sprite(b, pane, l.sprites[s]);
    }
}

void open_help(BetweenScreen* b) {
    b->state = STATE_HELP;
    load_help(b);
}

void close_help(BetweenScreen* b) {
    free_help(b);
    // Zero means the animation has not started, so the next opening begins its own clock instead
    // of counting the time the box was closed.
    b->anim_clock = 0;
    b->state = STATE_START;
}

// The only place that raises the taken flag. Leaving the opening box also leads to STATE_PLAYING,
// but hands out no supply.
void dismiss_wave(BetweenScreen* b) {
    b->state = STATE_PLAYING;
    b->taken = 1;
}

void perform_ok(BetweenScreen* b) {
    if (b->state == STATE_START) {
        b->state = STATE_PLAYING;
    } else if (b->state == STATE_HELP) {
        close_help(b);
    } else if (b->state == STATE_WAIT_OK && b->ok_shown) {
        dismiss_wave(b);
    }
}

// ---- counting ------------------------------------------------------------------------

// The first count-up level: 10^(digits - 2), at least 1, at most 10000.
int64_t first_level(int64_t bonus) {
    if (bonus > 99999) return 10000;
    int64_t level = 1;
    // For 7500 the rest runs 75, 7, 0, giving level 100; for 750 it runs 7, 0, giving 10. Below
    // 100 the loop does not run and the level stays 1.
    for (int64_t rest = bonus / 100; rest > 0; rest /= 10) level *= 10;
    return level;
}

// Moves one unit of time into the bonus: at rate 5 a 10 second unit takes 10 from the time and
// adds 50. The caller learns the new time through the two pointers, either of which may be null.
void unit_step(BetweenScreen* b, int64_t base, int* time_changed, int* seconds) {
    const int32_t u = k_step[b->unit];
    b->time_left -= u;
    b->bonus += b->rate * u;
    b->time_shown = 1;
    if (time_changed) *time_changed = 1;
    if (seconds) *seconds = b->time_left;
    play_sound(k_sound_time, 0);
    b->next_step = base + k_count_ms;
}

void end_count_down(BetweenScreen* b, int64_t base) {
    b->unit = k_units_done;
    b->state = STATE_FIRST_GAP;
    b->next_step = base + k_gap_ms;
}

// Big chunks first: twice the level while the bonus holds more than four
// levels, then the level itself, then the next level down.
void decide_chunk(BetweenScreen* b, int32_t level) {
    b->chunk_base = level;
    // Chosen once per level and kept until the bonus is smaller than the chunk. At level 10 a
    // bonus of 750 holds 75 levels, so the chunk is 20; once 10 remain, it is decided again and
    // becomes 10.
    b->chunk = b->bonus / level > 4 ? 2 * level : level;
    b->chunk_phase = 1;
}

void end_count_up(BetweenScreen* b, int64_t base) {
    b->state = STATE_SETTLING;
    b->next_step = base + k_wait_ms;
}

// Pays out one chunk per call, or ends the counting when nothing is left. A bonus of 345 goes as
// seventeen chunks of 20, two of 2 and one of 1. between_grant yields the same chunks at once, so
// a change to one must be made in the other.
void count_up(BetweenScreen* b, int64_t base, int* points) {
    if (!b->chunk_ready) {
        b->chunk_ready = 1;
        decide_chunk(b, static_cast<int32_t>(first_level(b->bonus)));
    } else {
        if (b->chunk <= 0) return end_count_up(b, base);
        if (!b->chunk_phase) decide_chunk(b, b->chunk);
    }
    // Steps down until a chunk fits: from twice the level to the level, then to a tenth of it.
    // With 5 left and a chunk of 20 it tries 10, then goes to level 1, where 5 levels are more
    // than four and the chunk becomes 2. With nothing left it ends at level 1.
    while (b->bonus < b->chunk) {
        if (b->chunk == b->chunk_base) {
            if (b->chunk_base <= 9) return end_count_up(b, base);
            decide_chunk(b, b->chunk_base / 10);
        } else if (b->chunk == 2 * b->chunk_base) {
            decide_chunk(b, b->chunk_base);
        } else {
            return end_count_up(b, base);  // not a chunk this counting makes
        }
    }
    // This score is the one the box shows; the caller gets the same amount through points and
    // keeps its own total.
    b->score += b->chunk;
    b->bonus -= b->chunk;
    b->show_score = 1;
    if (points) *points = b->chunk;
    play_sound(k_sound_points, 0);
    b->next_step = base + k_count_ms;
}

// ---- drawing ---------------------------------------------------------------------------

void label(MediaRenderer* renderer, float x, float y, const char* text) {
    text_draw(renderer, x, y, text, k_text_size, 1, 0, 0, 0);
}

void button(MediaRenderer* renderer, const Rect& box, const Rect& b, const char* text,
            bool emphasised) {
    const Rect r = at(box, b);
    ui_button(renderer, r.x, r.y, r.w, r.h, text, emphasised);
}

// x of a label that ends at `right`, but never left of `min_x`.
float right_aligned(const char* text, int right, int min_x) {
    // With right = 131 and min_x = 53, a text 60 wide starts at 71; one 90 wide would start at 41
    // and is held at 53, running past the right edge instead.
    return static_cast<float>(std::max(min_x, right - text_width(text, k_text_size, 1)));
}

void draw_start(MediaRenderer* renderer, const BetweenScreen* b) {
    const Rect box = place(k_start_w, k_start_h);
    ui_box(renderer, box.x, box.y, box.w, box.h, 192, 192, 192);
    label(renderer, static_cast<float>(box.x + 67), static_cast<float>(box.y + 35),
          lang_tr("Beginning Wave 1."));
    // What the mouse does in this game, under the buttons.
    if (const char* controls = desc_of(b).controls) {
        text_block(renderer, static_cast<float>(box.x + k_start_controls.x),
                   static_cast<float>(box.y + k_start_controls.y), static_cast<float>(k_start_controls.w),
                   lang_tr(controls), k_text_size, 1, 0, 0, 0);
    }
    button(renderer, box, k_start_ok, lang_tr("OK"), true);
    button(renderer, box, k_start_help, lang_tr("Instructions..."), false);
}

// The panes step from their first animation call on.
void step_panes(BetweenScreen* b) {
    const uint32_t now = static_cast<uint32_t>(clock_ms());
    if (b->anim_clock == 0) {
        // Zero is kept for "not started", so a clock reading of 0 is stored as 1. This first call
        // only sets the starting point and steps nothing.
        b->anim_clock = now ? now : 1;
        return;
    }
    const int32_t steps = scene_steps_since(&b->anim_clock, now);
    for (HelpPane& pane : b->panes) scene_run(pane.scene, steps);
}

bool pane_ready(const HelpPane& pane) { return pane.scene && pane.canvas && pane.texture; }

// The part of the pane's canvas, cleared and painted again.
void paint_pane(HelpPane& pane, const GameRgb& bg, const DamageRect& part) {
    // The limit confines the fill and the scene, which are both given the whole pane, to this one
    // part. It must be lifted afterwards, as the same canvas serves the next part.
    pic_limit(pane.canvas, part.x0, part.y0, part.w(), part.h());
    pic_fill(pane.canvas, 0, 0, pane.w, pane.h, bg.r, bg.g, bg.b);
    scene_paint(pane.scene, pane.canvas, pane.w, pane.h);
    pic_unlimit(pane.canvas);
}

// Paints and uploads what moved in each pane and adds it to `changed`, in
// frame coordinates; a pane not painted yet goes whole.
void prepare_panes(BetweenScreen* b, Damage* changed) {
    const Rect field = place(k_field_w, k_field_h);
    const GameRgb& bg = bg_of(b);
    for (HelpPane& pane : b->panes) {
        if (!pane_ready(pane)) continue;
        Damage moved = damage_for(pane.w, pane.h);
        if (pane.painted) {
            scene_changes(pane.scene, pane.w, pane.h, pane.w, pane.h, damage_add_cb, &moved);
        } else {
            damage_all(&moved);
        }
        bool uploaded = true;
        for (int i = 0; i < moved.count; ++i) {
            paint_pane(pane, bg, moved.rects[i]);
            // The update stands before the && so that it still runs for the remaining parts after
            // one has failed.
            uploaded = canvas_texture_update_part(pane.texture, 0, 0, pane.canvas, moved.rects[i]) &&
                       uploaded;
        }
        // A failed upload leaves the texture unknown: painted whole next time.
        pane.painted = uploaded;
        damage_add_moved(changed, moved, field.x + pane.x, field.y + pane.y);
    }
}

void draw_help(MediaRenderer* renderer, const BetweenScreen* b) {
    const Rect field = place(k_field_w, k_field_h);
    const GameRgb& bg = bg_of(b);
    ui_box(renderer, field.x, field.y, field.w, field.h, bg.r, bg.g, bg.b);
    for (const HelpPane& pane : b->panes) {
        if (!pane_ready(pane)) continue;
        media_texture_draw(renderer, pane.texture, static_cast<float>(field.x + pane.x),
                           static_cast<float>(field.y + pane.y), static_cast<float>(pane.w),
                           static_cast<float>(pane.h));
    }
    // Drawn after the panes, so a pane that touches the edge does not cover the border.
    media_draw_color(renderer, 0, 0, 0, 255);
    media_outline_rect(renderer, static_cast<float>(field.x), static_cast<float>(field.y),
                       static_cast<float>(field.w), static_cast<float>(field.h));
    for (const HelpLine& line : desc_of(b).help.lines) {
        if (!line.text) continue;
        // Line positions are in units of 2 pixels, with one pixel kept free on each side: lx = 10,
        // lw = 100 gives x = 21 and a width of 198.
        text_block(renderer, static_cast<float>(field.x + 2 * line.lx + 1),
                   static_cast<float>(field.y + 2 * line.ly + 1),
                   static_cast<float>(2 * line.lw - 2), lang_tr(line.text), k_text_size, 1, 0, 0, 0);
    }
    button(renderer, field, k_help_ok, lang_tr("OK"), true);
}

// The wave box's texts as they stand now: what it draws and what its parts
// are made of.
struct WaveLabel {
    const char* text = nullptr;
    float x = 0, y = 0;
};
enum WaveLine { WAVE_TITLE, WAVE_SORRY, WAVE_TIME_NAME, WAVE_TIME, WAVE_BONUS_NAME, WAVE_BONUS,
                WAVE_LINES };
struct WaveTexts {
    char title[128] = {};
    char time[8] = "00:00";
    char bonus[8] = {};
    WaveLabel labels[WAVE_LINES];  // a null text is not shown; some point into the above
    bool ok = false;

    // Declaring the copy constructor takes away the implicit default one, so it is asked for here.
    // Copies are barred because labels may point into title, time and bonus of the same object and
    // would go on pointing at the old one.
    WaveTexts() = default;
    WaveTexts(const WaveTexts&) = delete;
    WaveTexts& operator=(const WaveTexts&) = delete;
};

// Both draw_wave and box_looks read the box through this, so what is drawn and what is reported as
// changed cannot drift apart. Anything new in the wave box belongs here, or its changes will go
// unreported.
void wave_texts(const BetweenScreen* b, WaveTexts& t) {
    const Rect box = place(k_wave_w, k_wave_h);
    // The translated text serves as the format, so each translation must keep a single %d for the
    // wave number. A longer title is cut to fit the buffer.
    std::snprintf(t.title, sizeof t.title, lang_tr("Wave %d Complete."), static_cast<int>(b->wave));
    t.labels[WAVE_TITLE] = {t.title, static_cast<float>(box.x + 41), static_cast<float>(box.y + 23)};
    if (b->no_bonus) {
        const char* sorry = lang_tr("Sorry, no time bonus!");
        // Centred in the 154 pixels from box.x + 48: a text 100 wide starts at 75. One 170 wide
        // would start at 40 and is held at 49.
        const float centred =
            static_cast<float>(box.x + 48) +
            static_cast<float>(154 - text_width(sorry, k_text_size, 1)) * 0.5f;
        t.labels[WAVE_SORRY] = {sorry, std::max(static_cast<float>(box.x + 49), centred),
                                static_cast<float>(box.y + 69)};
    }
    if (b->show_time_line) {
        const char* name = b->state <= STATE_FIRST_GAP ? lang_tr("Time Left:") : lang_tr("Your Score:");
        t.labels[WAVE_TIME_NAME] = {name, right_aligned(name, box.x + 131, box.x + 53),
                                    static_cast<float>(box.y + 57)};
        // The name changes on entering STATE_SECOND_GAP, the value only with the first chunk,
        // which sets show_score. Before the first unit is counted neither flag is set, and the
        // initial "00:00" stands.
        if (b->show_score) {
            ui_six_digits(b->score, t.time);
        } else if (b->time_shown) {
            round_clock_text(b->time_left, t.time);
        }
        t.labels[WAVE_TIME] = {t.time, static_cast<float>(box.x + 137), static_cast<float>(box.y + 57)};
    }
    if (b->show_time_line && b->show_bonus_line) {
        const char* name = lang_tr("Bonus Points:");
        t.labels[WAVE_BONUS_NAME] = {name, right_aligned(name, box.x + 131, box.x + 37),
                                     static_cast<float>(box.y + 81)};
        ui_six_digits(b->bonus, t.bonus);
        t.labels[WAVE_BONUS] = {t.bonus, static_cast<float>(box.x + 137), static_cast<float>(box.y + 81)};
    }
    t.ok = b->ok_shown != 0;
}

void draw_wave(MediaRenderer* renderer, const BetweenScreen* b) {
    const Rect box = place(k_wave_w, k_wave_h);
    ui_box(renderer, box.x, box.y, box.w, box.h, 255, 255, 255);
    WaveTexts t;
    wave_texts(b, t);
    for (const WaveLabel& l : t.labels) {
        if (l.text) label(renderer, l.x, l.y, l.text);
    }
    if (t.ok) button(renderer, box, k_wave_ok, lang_tr("OK"), true);
}

// Where a label may draw, in whole pixels.
DamageRect label_area(const WaveLabel& l) {
    // Rounding down can move the left or top edge by almost a pixel, which the extra pixel in each
    // size makes up for: a text 30 wide at 10.5 ends at 40.5, and the area runs from 10 to 41.
    const int x = static_cast<int>(std::floor(l.x)), y = static_cast<int>(std::floor(l.y));
    return looks_text_area(x, y, text_width(l.text, k_text_size, 1) + 1,
                           text_line(k_text_size, 1) + 1);
}

DamageRect rect_area(const Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

// The box, and for the wave box each of its texts and its button, as parts.
Looks box_looks(const BetweenScreen* b) {
    Looks now;
    switch (b->state) {
    case STATE_START:
        looks_add(&now, rect_area(place(k_start_w, k_start_h)), STATE_START);
        break;
    case STATE_HELP:
        looks_add(&now, rect_area(place(k_field_w, k_field_h)), STATE_HELP);
        break;
    case STATE_PLAYING: break;
    default: {
        if (b->state > STATE_WAIT_OK) break;
        const Rect box = place(k_wave_w, k_wave_h);
        // The same look value in each wave state, so the counting does not mark the whole box as
        // changed; only the texts and the button after it vary.
        looks_add(&now, rect_area(box), STATE_COMPLETE);
        WaveTexts t;
        wave_texts(b, t);
        for (const WaveLabel& l : t.labels) {
            if (!l.text) {
                // A hidden text still takes its slot, so the wave box always has eight parts in
                // the same order: the box, six texts and the button.
                looks_add(&now, {}, 0);
                continue;
            }
            uint64_t look = looks_mix_text(k_looks_empty, l.text);
            // The position counts as well as the text, since a right-aligned name moves when its
            // wording changes.
            look = looks_mix(look, &l.x, sizeof l.x);
            look = looks_mix(look, &l.y, sizeof l.y);
            looks_add(&now, label_area(l), look);
        }
        // The button, with its label wherever that reaches.
        const Rect ok = at(box, k_wave_ok);
        const DamageRect area = looks_union(
            rect_area(ok), looks_text_area(ok.x + 2, ok.y,
                                           text_width(lang_tr("OK"), k_text_size, 1), ok.h));
        looks_add(&now, t.ok ? area : DamageRect{}, t.ok);
        break;
    }
    }
    return now;
}

}  // namespace

// ---- operations ----------------------------------------------------------------------

BetweenScreen* between_new(MediaRenderer* renderer, const char* root, int game) {
    // Refusing an unknown game here is what lets desc_of follow its pointer without a test later.
    if (!game_desc(game)) return nullptr;
    BetweenScreen* b = new (std::nothrow) BetweenScreen{};
    if (!b) return nullptr;
    // Borrowed: between_free does not free the renderer, and the pane textures are made with it. A
    // null root leaves the root empty, and the instructions then open without panes.
    b->renderer = renderer;
    if (root) b->root = root;
    b->game = game;
    b->state = STATE_START;
    return b;
}

void between_free(BetweenScreen* between) {
    if (!between) return;
    free_help(between);
    delete between;
}

int between_playing(const BetweenScreen* between) {
    return between && between->state > STATE_HELP ? 1 : 0;
}

int between_busy(const BetweenScreen* between) {
    return between && between->state > STATE_PLAYING ? 1 : 0;
}

int between_modal(const BetweenScreen* between) {
    return between && between->state != STATE_PLAYING ? 1 : 0;
}

void between_motion(BetweenScreen* between, float x, float y) {
    if (!between) return;
    between->pointer_x = x;
    between->pointer_y = y;
}

void between_press(BetweenScreen* between) {
    if (!between) return;
    if (on_help_button(between)) {
        between->pressed = PRESSED_HELP;
    } else {
        between->pressed = hit_ok(between) ? PRESSED_OK : PRESSED_NONE;
    }
}

int between_release(BetweenScreen* between) {
    if (!between || between->pressed == PRESSED_NONE) return 0;
    const int32_t pressed = between->pressed;
    between->pressed = PRESSED_NONE;
    // The pointer must still be on the button it went down on, so sliding off before the release
    // calls the click off. The result is 1 only when a button acted.
    if (pressed == PRESSED_HELP && on_help_button(between)) {
        open_help(between);
        return 1;
    }
    if (pressed == PRESSED_OK && hit_ok(between)) {
        perform_ok(between);
        return 1;
    }
    return 0;
}

void between_click(BetweenScreen* between) {
    if (!between) return;
    // A click is complete in itself; forgetting the pending press keeps a later release from
    // acting a second time.
    between->pressed = PRESSED_NONE;
    if (on_help_button(between)) {
        open_help(between);
    } else if (hit_ok(between)) {
        perform_ok(between);
    }
}

void between_ok(BetweenScreen* between) {
    if (between) perform_ok(between);
}

// Leaves the opening box or a finished wave box just as OK does, but does nothing while the
// instructions are open or the counting runs.
void between_cancel(BetweenScreen* between) {
    if (!between) return;
    if (between->state == STATE_START) {
        between->state = STATE_PLAYING;
    } else if (between->state == STATE_WAIT_OK && between->ok_shown) {
        dismiss_wave(between);
    }
}

void between_instructions(BetweenScreen* between) {
    if (between && between->state == STATE_START) open_help(between);
}

void between_skip_gate(BetweenScreen* between) {
    if (!between || between->state >= STATE_PLAYING) return;
    // Frees the panes itself, since close_help would lead back to the opening box. From the
    // opening box there are none to free.
    free_help(between);
    between->anim_clock = 0;
    between->state = STATE_PLAYING;
}

void between_begin(BetweenScreen* between, int wave, int score, int seconds) {
    // A wave box already up is left alone, so a repeated call cannot restart the counting or pay
    // the bonus twice.
    if (!between || between->state > STATE_PLAYING) return;
    BetweenScreen& b = *between;
    b.wave = wave;
    b.score = score;
    b.rate = desc_of(&b).bonus_rate;
    b.bonus = 0;
    b.time_left = seconds;
    b.unit = 0;
    b.chunk_ready = b.chunk_phase = b.chunk = b.chunk_base = 0;
    b.show_time_line = b.show_bonus_line = b.no_bonus = b.show_score = 0;
    b.ok_shown = b.time_shown = 0;
    b.taken = 0;
    b.pressed = PRESSED_NONE;
    play_sound(k_sound_box, 1);
    if (seconds != 0) {
        b.state = STATE_COMPLETE;
        b.show_time_line = b.show_bonus_line = 1;
        // Timed by clock_ms, so the ms later given to between_tick must come from the same clock.
        b.next_step = k_tick_ms * static_cast<int64_t>(clock_ms() / k_tick_ms) + k_wait_ms;
    } else {
        // Game 5 has no clock, so it has nothing to apologise for.
        b.state = STATE_WAIT_OK;
        b.ok_shown = 1;
        b.no_bonus = desc_of(&b).has_clock ? 1 : 0;
    }
}

void between_tick(BetweenScreen* between, uint64_t ms, int* points, int* time_changed,
                  int* seconds) {
    // Both are cleared before any early return, so the caller can read them after each call.
    // seconds is written only when time_changed is set to 1.
    if (points) *points = 0;
    if (time_changed) *time_changed = 0;
    if (!between || between->state < STATE_COMPLETE || between->state >= STATE_WAIT_OK) return;
    BetweenScreen* b = between;
    if (static_cast<int64_t>(ms) < b->next_step) return;
    // The next step is timed from this call, rounded down to the grid: at ms = 1000 the base is
    // 986 and the next count comes at 1020. A late call makes one step and does not catch up on
    // those missed.
    const int64_t base = k_tick_ms * static_cast<int64_t>(ms / k_tick_ms);
    switch (b->state) {
    case STATE_COMPLETE:
        // The first unit depends on the whole time: 700 s starts with minutes, 75 s with tens, 45
        // s with single seconds. So 45 s takes 45 steps, though the tens would fit.
        if (b->time_left > 599) {
            b->unit = 1;
        } else if (b->time_left >= 60) {
            b->unit = 2;
        } else if (b->time_left >= 1) {
            b->unit = 3;
        } else {
            end_count_down(b, base);
            break;
        }
        b->state = STATE_COUNT_DOWN;
        unit_step(b, base, time_changed, seconds);
        break;
    case STATE_COUNT_DOWN:
        // From here the unit only gets smaller, moving on when it no longer fits: 75 s goes by
        // tens down to 5, then by ones to 0, where no unit fits and the count-down ends.
        b->unit = std::max(b->unit, k_first_unit);
        while (b->unit < k_units_done && k_step[b->unit] > b->time_left) ++b->unit;
        if (b->unit < k_units_done) {
            unit_step(b, base, time_changed, seconds);
        } else {
            end_count_down(b, base);
        }
        break;
    case STATE_FIRST_GAP:
        b->state = STATE_SECOND_GAP;
        b->next_step = base + k_gap_ms;
        break;
    case STATE_SECOND_GAP:
        b->state = STATE_COUNT_UP;
        // The first chunk is paid in the same call that ends the gap.
        count_up(b, base, points);
        break;
    case STATE_COUNT_UP:
        count_up(b, base, points);
        break;
    case STATE_SETTLING:
        // The bonus line goes away and OK appears together. No next step is set, as STATE_WAIT_OK
        // waits for the player and not for the clock.
        b->show_bonus_line = 0;
        b->ok_shown = 1;
        b->state = STATE_WAIT_OK;
        break;
    default:
        break;
    }
}

// Gives the supply for a dismissed wave once; the flag is cleared, so the next call returns 0
// until another wave box is dismissed.
int between_take(BetweenScreen* between, int* supply) {
    if (!between || !between->taken) return 0;
    between->taken = 0;
    if (supply) *supply = desc_of(between).supply_per_wave;
    return 1;
}

// Pays the bonus for the seconds left at once, without a box, in the chunks count_up would use: a
// bonus of 7 calls add with 2, 2, 2 and 1.
void between_grant(int game, int seconds, void* owner, BetweenGrantFn add) {
    const GameDesc* desc = game_desc(game);
    if (seconds < 1 || !desc) return;
    // Widened before multiplying, so a large time cannot overflow int.
    int64_t bonus = static_cast<int64_t>(seconds) * desc->bonus_rate;
    if (bonus == 0 || !add) return;
    for (int64_t level = first_level(bonus); level > 0;) {
        if (bonus / level > 4) {
            // The level stays the same here; less than two levels remain, so the next round takes
            // the other branch, which pays the single level and moves down.
            for (; bonus >= 2 * level; bonus -= 2 * level) add(owner, static_cast<int>(2 * level));
        } else {
            for (; bonus >= level; bonus -= level) add(owner, static_cast<int>(level));
            level /= 10;
        }
    }
}

void between_animate(BetweenScreen* between) {
    if (between && between->state == STATE_HELP) step_panes(between);
}

uint32_t between_due_ms(const BetweenScreen* between, uint64_t now_ms) {
    if (!between) return UINT32_MAX;
    switch (between->state) {
    case STATE_HELP: {
        // Due at once, because the first animation call is what starts the clock.
        if (between->anim_clock == 0) return 0;
        // Unsigned subtraction stays right when the 32-bit clock wraps around. With 20 ms gone,
        // the next step is due in 31.
        const uint32_t gone = static_cast<uint32_t>(now_ms) - between->anim_clock;
        return gone >= k_pane_step_ms ? 0 : k_pane_step_ms - gone;
    }
    case STATE_COMPLETE:
    case STATE_COUNT_DOWN:
    case STATE_FIRST_GAP:
    case STATE_SECOND_GAP:
    case STATE_COUNT_UP:
    case STATE_SETTLING: {
        const int64_t left = between->next_step - static_cast<int64_t>(now_ms);
        return left <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(left, UINT32_MAX));
    }
    default: return UINT32_MAX;  // waits for an answer, or shows nothing
    }
}

void between_prepare(BetweenScreen* between, Damage* changed) {
    if (!between) return;
    if (between->state == STATE_HELP) prepare_panes(between, changed);
    // Compares the box with what was last reported in shown, so a box that opened, closed or
    // altered a text is added to the changed area, whatever the state.
    looks_report(&between->shown, box_looks(between), changed);
}

void between_render(MediaRenderer* renderer, const BetweenScreen* between) {
    if (!renderer || !between) return;
    switch (between->state) {
    case STATE_START: draw_start(renderer, between); break;
    case STATE_HELP: draw_help(renderer, between); break;
    case STATE_PLAYING: break;
    default:
        if (between->state <= STATE_WAIT_OK) draw_wave(renderer, between);
        break;
    }
}

void between_draw(MediaRenderer* renderer, BetweenScreen* between) {
    if (!renderer || !between) return;
    between_animate(between);
    // The caller draws the whole frame and has no use for the changed area, but the preparation is
    // still needed to paint and upload the panes.
    Damage changed = damage_for(k_frame_w, k_frame_h);
    between_prepare(between, &changed);
    between_render(renderer, between);
}

void between_set_sound(void (*play)(int id, int interrupt)) {
    // Null brings back sound_play. The function is shared by every BetweenScreen, not kept per
    // screen.
    play_sound = play ? play : sound_play;
}

// Returns how many entries of out it filled, with OK last; the others are left as they were.
int between_buttons(const BetweenScreen* b, UiPoint out[2]) {
    if (!b) return 0;
    switch (b->state) {
    case STATE_START: {
        const Rect box = place(k_start_w, k_start_h);
        out[0] = middle_of(at(box, k_start_help));
        out[1] = middle_of(at(box, k_start_ok));
        return 2;
    }
    case STATE_HELP: out[0] = middle_of(at(place(k_field_w, k_field_h), k_help_ok)); return 1;
    case STATE_WAIT_OK:
        if (!b->ok_shown) return 0;
        out[0] = middle_of(at(place(k_wave_w, k_wave_h), k_wave_ok));
        return 1;
    default: return 0;
    }
}
