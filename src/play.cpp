// The play state: builds the frame with the field inset, keeps the game's
// 17 ms clock, pauses, hands wave ends to the between-wave overlay, pays the
// time bonus and draws the heads-up line.
#include "play.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "lang.h"
#include "between.h"
#include "canvas.h"
#include "clock.h"
#include "frame.h"
#include "games.h"
#include "media.h"
#include "pic.h"
#include "scene.h"
#include "text.h"

namespace {

constexpr int k_ticks_per_pump = 3;   // the game moves at most once per 51 ms
constexpr int k_text_size = 9;
constexpr int k_hud_baseline = 339;   // field row the heads-up text sits on
constexpr int k_hud_margin = 4;  // beyond a text's advance: bearings and overhang
constexpr uint8_t k_hud_r = 255, k_hud_g = 255, k_hud_b = 102;

// The games take the animation clock's ticks.
int32_t tick_now() { return scene_tick_of(clock_ms()); }

// The overlay takes the pointer while it shows a box or counts a bonus.
bool overlay_takes_pointer(const PlayState* play) {
    // Without an overlay this is false, so clicks go to the game. play_overlay_shown makes the
    // same test for drawing, and the two must agree, or a box could be visible while the game
    // takes its clicks.
    return play->between && (!between_playing(play->between) || between_busy(play->between));
}

bool holding(const PlayState* play) {
    // The entry is optional: a game without it never holds, so play_tick never gets to
    // tick_holding for it.
    return play->ops->holding && play->ops->holding(play->game) != 0;
}

int seconds_left(const PlayState* play) {
    int seconds = 0;
    // Callers pass null for the values they do not want, so a game's wave_info has to accept null
    // for each of them. Without the entry the time left is 0 and no time bonus is due.
    if (play->ops->wave_info) play->ops->wave_info(play->game, nullptr, nullptr, &seconds);
    return seconds;
}

void add_score(PlayState* play, int points) {
    if (play->ops->add_score) play->ops->add_score(play->game, points);
}

void set_time(PlayState* play, int seconds) {
    if (play->ops->set_time) play->ops->set_time(play->game, seconds);
}

void add_supply(PlayState* play, int n) {
    if (play->ops->add_supply) play->ops->add_supply(play->game, n);
}

void finish_wave(PlayState* play, int32_t tick) {
    if (play->ops->finish_wave) play->ops->finish_wave(play->game, tick);
}

int pump(PlayState* play) { return play->ops->pump ? play->ops->pump(play->game) : 0; }

// The callback commit_bonus hands to between_grant; owner is the PlayState passed along with it.
void grant_add(void* owner, int points) { add_score(static_cast<PlayState*>(owner), points); }

// Time spent paused or frozen is not charged to the wave, and no burst of
// catch-up steps follows.
void restart_clocks(PlayState* play) {
    // The seconds are read and written back unchanged, so the wave goes on with what it had. With
    // last_tick at the present tick, the next pump by the clock is three ticks away.
    set_time(play, seconds_left(play));
    play->clock_started = 1;
    play->last_tick = tick_now();
}

// The wave is finished: the overlay counts the bonus, or without one it is
// paid at once.
int tick_holding(PlayState* play) {
    const uint64_t ms = clock_ms();
    // Taken from the same reading as ms, so finish_wave and last_tick get one and the same tick.
    const int32_t tick = scene_tick_of(ms);
    int supply = 0;
    // True once the overlay is done with this wave end. The supply is added before finish_wave,
    // because that call starts the next wave; the pump then follows in the same call, without
    // waiting three ticks.
    if (play->between && between_take(play->between, &supply)) {
        if (supply != 0) add_supply(play, supply);
        finish_wave(play, tick);
        play->last_tick = tick;
        play->clock_started = 1;
        return pump(play);
    }
    // Reached on the first call after the wave ended. A game without wave_info is announced as
    // wave 1 with score 0 and no seconds.
    if (play->between && !between_busy(play->between)) {
        int wave = 1, score = 0, seconds = 0;
        if (play->ops->wave_info) play->ops->wave_info(play->game, &wave, &score, &seconds);
        between_begin(play->between, wave, score, seconds);
    }
    if (play->between) {
        // If between_begin left nothing to count, the game stays held and the next call starts
        // again at between_take.
        if (!between_busy(play->between)) return 0;
        int points = 0, time_changed = 0, seconds = 0;
        between_tick(play->between, ms, &points, &time_changed, &seconds);
        // The points are what this tick adds, not a running total, so each call's amount goes to
        // the score once.
        if (points != 0) add_score(play, points);
        // The heads-up clock counts down while the bonus counts up.
        if (time_changed) set_time(play, seconds);
        return 0;
    }
    // Only without an overlay: commit_bonus pays, supplies and starts the next wave in one go.
    commit_bonus(play);
    play->clock_started = 1;
    play->last_tick = tick_now();
    return pump(play);
}

void clear_field(PlayState* play) {
    // The rows from k_play_rows down are black and carry the heads-up line. Under paint_area's
    // limit both fills touch only the limited area.
    pic_fill(play->field, 0, 0, k_play_field_w, k_play_rows, play->bg[0], play->bg[1], play->bg[2]);
    pic_fill(play->field, 0, k_play_rows, k_play_field_w, k_play_field_h - k_play_rows, 0, 0, 0);
}

void draw_hud(MediaRenderer* renderer, const PlayState* play) {
    // Drawn again only where a changed part meets the line.
    const int top = play->field_y + k_hud_baseline - text_ascent(k_text_size, 1);
    // play_render may run once for each changed rectangle with the clip set. The band tested has
    // the same rows as hud_area's rectangles, so no text noted as changed is skipped.
    if (media_clip_misses(renderer, 0, top - k_hud_margin, k_frame_w,
                          text_line(k_text_size, 1) + 2 * k_hud_margin)) {
        return;
    }
    // The items point into this buffer and into play->status, so both must stay as they are until
    // the last text is drawn.
    char score_text[16];
    PlayHudItem items[k_hud_max_items];
    const int count = play_hud_items(play->status, score_text, items);
    const float y = static_cast<float>(top);
    for (int i = 0; i < count; ++i) {
        text_draw(renderer, static_cast<float>(play->field_x + items[i].x), y, items[i].text,
                  k_text_size, 1, k_hud_r, k_hud_g, k_hud_b);
    }
}

}  // namespace

// ---- building and freeing ------------------------------------------------------
PlayState* play_load(MediaRenderer* renderer, const char* root, int round) {
    const GameDesc* desc = game_desc(round);
    // An unknown round passes null entry points on, and play_load_ops answers that with null.
    return play_load_ops(renderer, root, round, desc ? desc->ops : nullptr);
}

PlayState* play_load_ops(MediaRenderer* renderer, const char* root, int round,
                         const RoundOps* ops) {
    const GameDesc* desc = game_desc(round);
    // Only create is required; every other entry point is tested for null where it is called.
    if (!desc || !ops || !ops->create) return nullptr;
    // Freed by play_free on every way out until it is handed over.
    std::unique_ptr<PlayState, void (*)(PlayState*)> owned(new (std::nothrow) PlayState{},
                                                            play_free);
    PlayState* play = owned.get();
    if (!play) return nullptr;
    // play_free reads ops to destroy the game, so it is set before a game can exist.
    play->ops = ops;
    select_place(k_play_field_w, k_play_field_h, &play->field_x, &play->field_y);
    const GameRgb& bg = desc->field;
    play->bg[0] = bg.r;
    play->bg[1] = bg.g;
    play->bg[2] = bg.b;

    PicturePtr frame(pic_canvas(k_frame_w, k_frame_h, 0, 0, 0));
    play->field = pic_canvas(k_play_field_w, k_play_field_h, 0, 0, 0);
    if (!frame || !play->field) return nullptr;
    select_paint_frame(frame.get(), root);
    clear_field(play);
    // The frame starts with the empty field in it. field_in_frame is still false from the zeroed
    // state, so the first play_prepare paints the field whole.
    pic_blit(frame.get(), play->field_x, play->field_y, play->field, k_play_field_w,
             k_play_field_h);
    play->frame_tex = canvas_texture_new(renderer, frame.get());
    if (!play->frame_tex) return nullptr;

    play->game = ops->create(root);
    if (!play->game) return nullptr;
    play->round = round;
    // A null overlay is no failure here, unlike the parts above; tick_holding then pays wave ends
    // itself.
    play->between = between_new(renderer, root, round);
    // From here the caller owns the state and gives it back through play_free.
    return owned.release();
}

void play_free(PlayState* play) {
    if (!play) return;
    // Also runs on a half-built state when play_load_ops gives up, so the parts not reached yet
    // are null and game may be missing.
    between_free(play->between);
    if (play->game && play->ops->destroy) play->ops->destroy(play->game);
    pic_free(play->field);
    media_texture_free(play->frame_tex);
    delete play;
}

// ---- input ---------------------------------------------------------------------
void play_pointer(PlayState* play, float x, float y) {
    if (!play) return;
    // Both the overlay and the game follow the pointer, whoever takes the clicks, so each knows
    // its place when its turn comes. The game gets whole pixels with the fraction cut off: 100.9
    // becomes 100.
    between_motion(play->between, x, y);
    if (play->ops->set_cursor) {
        play->ops->set_cursor(play->game, static_cast<int>(x), static_cast<int>(y));
    }
}

PlaySteer play_steer(const PlayState* play) {
    // Both ends belong to the rectangle, hence the minus one: a 640 x 480 frame gives 0..639 and
    // 0..479.
    PlaySteer steer{false, 0, 0, k_frame_w - 1, k_frame_h - 1};
    if (!play) return steer;
    const GameDesc* desc = game_desc(play->round);
    if (desc) steer.by_movement = desc->steer.by_movement;
    if (!desc || !play->ops->steer_span) return steer;
    int32_t from = 0, to = 0;
    play->ops->steer_span(play->game, &from, &to);
    // A span given backwards shrinks to its first end: 300 to 200 becomes 300 to 300, so the
    // rectangle is never inside out.
    if (to < from) to = from;
    // Only the axis the figure moves along is narrowed; the other keeps the whole frame.
    if (desc->steer.axis == STEER_Y) {
        steer.y0 = static_cast<float>(from);
        steer.y1 = static_cast<float>(to);
    } else {
        steer.x0 = static_cast<float>(from);
        steer.x1 = static_cast<float>(to);
    }
    return steer;
}

void play_button(PlayState* play, int held) {
    if (!play || overlay_takes_pointer(play)) return;
    if (play->ops->set_button) play->ops->set_button(play->game, held);
}

void play_press(PlayState* play) {
    if (!play) return;
    // The game acts on the press itself, while the overlay is told of press, click and release
    // separately.
    if (overlay_takes_pointer(play)) {
        between_press(play->between);
    } else {
        play_click(play);
    }
}

void play_click(PlayState* play) {
    if (!play) return;
    if (overlay_takes_pointer(play)) {
        between_click(play->between);
    } else if (play->ops->click) {
        play->ops->click(play->game);
    }
}

void play_release(PlayState* play) {
    if (play && overlay_takes_pointer(play)) between_release(play->between);
}

int play_modal(PlayState* play) { return play ? between_modal(play->between) : 0; }

int play_buttons(PlayState* play, UiPoint out[2]) {
    if (!play || play->paused) return 0;
    return between_buttons(play->between, out);
}

void play_key(PlayState* play, int32_t key) {
    // Keys serve only the overlay, which gets them even while no box is up; without one they are
    // dropped.
    if (!play || !play->between) return;
    switch (key) {
        case MEDIA_KEY_ESCAPE:
            between_cancel(play->between);
            break;
        case MEDIA_KEY_RETURN:
        case MEDIA_KEY_KP_ENTER:
        case MEDIA_KEY_SPACE:
            between_ok(play->between);
            break;
        case 'i':
            between_instructions(play->between);
            break;
        default:
            break;
    }
}

// ---- pausing -------------------------------------------------------------------
int play_pause(PlayState* play) {
    // A missing overlay counts as playing: the game still pauses.
    if (!play || play->paused || overlay_takes_pointer(play)) return 0;
    // Called once as the pause begins, before the flag is set. play_resume later reads the seconds
    // through wave_info and writes the same number back.
    if (play->ops->tick_time) play->ops->tick_time(play->game);
    play->paused = 1;
    return 1;
}

int play_paused(PlayState* play) { return play ? play->paused : 0; }

void play_resume(PlayState* play) {
    // Resuming a game that is not paused must do nothing: restarting the clocks would move
    // last_tick on and put off the next pump.
    if (!play || !play->paused) return;
    play->paused = 0;
    restart_clocks(play);
}

void play_catchup(PlayState* play) {
    // Works without a pause as well, and marks the clock as started, so the next play_tick waits
    // its three ticks instead of pumping at once.
    if (play) restart_clocks(play);
}

// ---- advancing -----------------------------------------------------------------
int play_tick(PlayState* play) {
    if (!play || play->paused) return 0;
    // While a box is up only its animation moves. tick_holding lies behind this return, so the
    // overlay must report playing while it counts a bonus, or between_tick would never run.
    if (play->between && !between_playing(play->between)) {
        between_animate(play->between);
        return 0;
    }
    if (!holding(play)) {
        // The difference below is taken unsigned, so it survives the tick number wrapping: from
        // 2147483646 to -2147483647 is 3 ticks, and the game is pumped.
        const int32_t t = tick_now();
        if (!play->clock_started) {
            // The start box and the instructions kept the game still; the
            // time they were up is not the first wave's.
            restart_clocks(play);
        } else if (static_cast<int32_t>(static_cast<uint32_t>(t) -
                                        static_cast<uint32_t>(play->last_tick)) <
                   k_ticks_per_pump) {
            return 0;
        }
        // Set to the present tick, not to last_tick plus three: after a stall of 10 ticks there is
        // one pump, not three in a row.
        play->last_tick = t;
        const int over = pump(play);
        // Asked again because this pump may have ended the wave. If so, the pump's result is
        // dropped and the wave end is handled in the same call.
        if (!holding(play)) return over;
    }
    return tick_holding(play);
}

uint32_t play_box_due_ms(const PlayState* play, uint64_t now_ms) {
    return play ? between_due_ms(play->between, now_ms) : UINT32_MAX;
}

void play_animate(PlayState* play) {
    if (play) between_animate(play->between);
}

uint32_t play_pump_due_ms(const PlayState* play, uint64_t now_ms) {
    if (!play || play->paused || !play->clock_started || holding(play)) return 0;
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(scene_tick_of(now_ms)) -
                                                 static_cast<uint32_t>(play->last_tick));
    if (elapsed < 0 || elapsed >= k_ticks_per_pump) return 0;
    // The start of the tick in which the third one has passed. At 1000 ms with one tick elapsed:
    // 1000 / 17 is 58, plus 2 is 60, times 17 is 1020, so 20 ms remain.
    const uint64_t next = (now_ms / 17 + static_cast<uint64_t>(k_ticks_per_pump - elapsed)) * 17;
    return static_cast<uint32_t>(next - now_ms);
}

int play_step(PlayState* play) {
    if (!play) return 0;
    between_skip_gate(play->between);
    if (between_busy(play->between)) return 0;
    // Set before commit_bonus, which picks the clock for finish_wave by it; otherwise the first
    // wave end would get the animation clock's tick.
    play->stepped = 1;
    if (holding(play)) commit_bonus(play);
    if (!play->ops->timer) return 0;
    // Counted before the call, so the n-th timer call runs with steps at n. A wave end found at
    // the start of step 501 is finished with 500.
    ++play->steps;
    return play->ops->timer(play->game);
}

void commit_bonus(PlayState* play) {
    if (!play) return;
    // The points come back through grant_add with play as the owner. Bonus and supply are both
    // settled before finish_wave moves the game to the next wave.
    between_grant(play->round, seconds_left(play), play, grant_add);
    // Not checked for null: play_load_ops refuses a round without a description.
    const int supply = game_desc(play->round)->supply_per_wave;
    if (supply > 0) add_supply(play, supply);
    // Stepped runs hand the game its own count of steps, the clock it keeps
    // in that mode; a played game gets the animation clock's tick.
    finish_wave(play, play->stepped ? play->steps : tick_now());
}

// ---- drawing -------------------------------------------------------------------
int play_hud_items(const RoundStatus& status, char score_text[16],
                   PlayHudItem items[k_hud_max_items]) {
    // A label with a counter, then wave, time or droids, and score make 8 items at most; kind 1
    // has no counter and gives 7, no label gives 6. Another item would need a larger
    // k_hud_max_items and larger hud_x and hud_text in PlayState. The texts are borrowed from
    // status and score_text, not copied.
    int n = 0;
    if (status.label) {
        items[n++] = {lang_tr(status.label), status.label_x};
        if (status.kind != 1) items[n++] = {status.counter, status.kind == 2 ? 75 : 86};
    }
    // TRANSLATORS: the labels of the line under the game have little room each
    items[n++] = {lang_tr("Wave:"), 163};
    items[n++] = {status.wave, 207};
    // Kind 2 shows the same status.time text under another label and further right, as that label
    // is longer.
    if (status.kind == 2) {
        items[n++] = {lang_tr("Droids left:"), 257};
        items[n++] = {status.time, 336};
    } else {
        items[n++] = {lang_tr("Time:"), 266};
        items[n++] = {status.time, 305};
    }
    items[n++] = {lang_tr("Score:"), 381};
    // Padded to six digits: 1234 gives 001234 and a negative score 000000. A longer score is not
    // cut to six but grows to the right.
    std::snprintf(score_text, 16, "%06ld", static_cast<long>(status.score < 0 ? 0 : status.score));
    items[n++] = {score_text, 425};
    return n;
}

namespace {


// The field limited to one area, cleared and painted by the game.
void paint_area(PlayState* play, const DamageRect& r) {
    // The game paints as if for the whole field, but only this area changes. The limit has to be
    // lifted afterwards, or the next area or whole paint would be confined to this one.
    pic_limit(play->field, r.x0, r.y0, r.w(), r.h());
    clear_field(play);
    if (play->ops->paint) play->ops->paint(play->game, play->field);
    pic_unlimit(play->field);
}

// Where one heads-up text may draw, in frame coordinates.
DamageRect hud_area(const PlayState* play, int x, const char* text) {
    const int top = play->field_y + k_hud_baseline - text_ascent(k_text_size, 1);
    const int left = play->field_x + x;
    // The margin goes on all four sides. For a field at x 64, a text 40 wide at x 163 starts at
    // 227 and its area runs from 223 to 271.
    return {left - k_hud_margin, top - k_hud_margin,
            left + text_width(text, k_text_size, 1) + k_hud_margin,
            top + text_line(k_text_size, 1) + k_hud_margin};
}

// Adds the areas of the heads-up texts that changed and keeps the new ones.
void note_hud(PlayState* play, Damage* changed, bool shown_before) {
    char score_text[16];
    PlayHudItem items[k_hud_max_items];
    const int count = play_hud_items(play->status, score_text, items);
    // Texts are compared slot by slot up to the longer list, so those that vanished are noted too.
    // When the label goes, the others move to lower slots and count as changed.
    for (int i = 0; i < std::max(count, play->hud_count); ++i) {
        const bool had = shown_before && i < play->hud_count;
        const bool has = i < count;
        if (had && has && play->hud_x[i] == items[i].x &&
            std::strncmp(play->hud_text[i], items[i].text, sizeof play->hud_text[i]) == 0 &&
            std::strlen(items[i].text) < sizeof play->hud_text[i]) {
            continue;
        }
        // The old area is needed as well as the new one, since a shorter or moved text would leave
        // remains. It is measured from the kept text, so this must come before the loop that
        // overwrites it.
        if (had) damage_add_rect(changed, hud_area(play, play->hud_x[i], play->hud_text[i]));
        if (has) damage_add_rect(changed, hud_area(play, items[i].x, items[i].text));
    }
    // A text too long to keep is compared as changed every frame.
    for (int i = 0; i < count; ++i) {
        play->hud_x[i] = items[i].x;
        std::snprintf(play->hud_text[i], sizeof play->hud_text[i], "%s", items[i].text);
    }
    play->hud_count = count;
}

}  // namespace

void play_prepare(PlayState* play, Damage* changed) {
    if (!play) return;
    between_prepare(play->between, changed);
    // Kept before field_in_frame is set anew below; both the choice of a whole paint and note_hud
    // depend on the previous frame's answer.
    const bool shown_before = play->field_in_frame;
    if (!play->game || !play->field) {
        play->field_in_frame = false;
        return;
    }
    Damage field = damage_for(k_play_field_w, k_play_field_h);
    // Changed areas only mean something on top of the last painted field; without that, or without
    // a changes entry, everything is painted.
    if (!shown_before || !play->ops->changes) {
        damage_all(&field);
    } else {
        play->ops->changes(play->game, play->field, damage_add_cb, &field);
    }
    bool shown = true;
    // Tested after the game has reported, since its areas may also have turned into a whole
    // repaint.
    if (field.all) {
        clear_field(play);
        if (play->ops->paint) play->ops->paint(play->game, play->field);
        shown = canvas_texture_update_at(play->frame_tex, play->field_x, play->field_y,
                                         play->field);
    } else {
        for (int i = 0; i < field.count; ++i) {
            paint_area(play, field.rects[i]);
            // The upload stands before shown in the condition, so it still runs for the remaining
            // areas after one has failed.
            shown = canvas_texture_update_part(play->frame_tex, play->field_x, play->field_y,
                                               play->field, field.rects[i]) &&
                    shown;
        }
    }
    // A failed upload leaves the texture unknown: the next frame paints it whole.
    play->field_in_frame = shown;
    // The areas were collected in field coordinates and are moved to the frame's here. They are
    // reported even when an upload failed.
    damage_add_moved(changed, field, play->field_x, play->field_y);
    if (!shown) return;
    // Started afresh so that nothing of the last frame's record stays where the game fills in
    // less.
    play->status = RoundStatus{};
    if (play->ops->status) play->ops->status(play->game, &play->status);
    // The texts are drawn as C strings whatever the game left in them.
    play->status.counter[sizeof play->status.counter - 1] = 0;
    play->status.wave[sizeof play->status.wave - 1] = 0;
    play->status.time[sizeof play->status.time - 1] = 0;
    note_hud(play, changed, shown_before);
}

void play_render(MediaRenderer* renderer, PlayState* play) {
    if (!renderer || !play) return;
    media_texture_draw(renderer, play->frame_tex, 0, 0, k_frame_w, k_frame_h);
    const float fx = static_cast<float>(play->field_x), fy = static_cast<float>(play->field_y);
    // Without the game's field in the texture the status record may be out of date, so the line is
    // left out.
    if (play->field_in_frame) draw_hud(renderer, play);
    between_render(renderer, play->between);
    if (play->paused) {
        // Drawn last, over overlay and field: a black box over the whole field, heads-up rows
        // included, hides the game during the pause.
        media_draw_color(renderer, 0, 0, 0, 255);
        media_fill_rect(renderer, fx, fy, k_play_field_w, k_play_field_h);
        const float top = fy + 170 - static_cast<float>(text_ascent(k_text_size, 1));
        const char* paused = lang_tr(k_play_paused);
        const char* go_on = lang_tr(k_play_go_on);
        text_draw(renderer, fx + 208, top, paused, k_text_size, 1, 255, 255, 255);
        // How to go on, centred under the banner.
        const float shift =
            (text_width(paused, k_text_size, 1) - text_width(go_on, k_text_size, 1)) * 0.5f;
        text_draw(renderer, fx + 208 + shift, top + static_cast<float>(text_line(k_text_size, 1)) + 4,
                  go_on, k_text_size, 1, 255, 255, 255);
    }
}

void play_draw(MediaRenderer* renderer, PlayState* play) {
    if (!renderer || !play) return;
    // The areas are collected only because play_prepare wants somewhere to put them; play_render
    // then draws the whole frame.
    Damage changed = damage_for(k_frame_w, k_frame_h);
    play_prepare(play, &changed);
    play_render(renderer, play);
}

void play_repaint_all(PlayState* play) {
    // Until that play_prepare has run, play_render also leaves out the heads-up line.
    if (play) play->field_in_frame = false;
}

bool play_overlay_shown(const PlayState* play) {
    return play && play->between &&
           (!between_playing(play->between) || between_busy(play->between));
}

void play_draw_border(MediaRenderer* renderer, PlayState* play) {
    if (!renderer || !play) return;
    if (play->field_in_frame) {
        // The border shows the empty field, as the frame was first built.
        clear_field(play);
        canvas_texture_update_at(play->frame_tex, play->field_x, play->field_y, play->field);
        // The game's changes would not mention what was wiped here, so the next play_prepare has
        // to paint the whole field.
        play->field_in_frame = false;
    }
    media_texture_draw(renderer, play->frame_tex, 0, 0, k_frame_w, k_frame_h);
}

int play_score(PlayState* play) {
    if (!play || !play->ops->wave_info) return 0;
    int score = 0;
    play->ops->wave_info(play->game, nullptr, &score, nullptr);
    return score;
}

int play_round(PlayState* play) { return play ? play->round : 0; }

