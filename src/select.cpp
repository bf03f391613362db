#include "select.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "lang.h"
#include "canvas.h"
#include "clock.h"
#include "frame.h"
#include "games.h"
#include "media.h"
#include "pic.h"
#include "scene.h"
#include "script.h"
#include "strip.h"
#include "text.h"

namespace {

constexpr int k_board_w = 514;
constexpr int k_board_h = 344;
constexpr int k_strip_h = 35;
constexpr int k_bottom_strip_y = 310;
constexpr int k_strip_edge_w = 512;  // the strips' black edges stop short of the board's width
constexpr int k_panel_w = 125;
constexpr int k_panel_h = 58;
constexpr int k_text_size = 9;
constexpr const char* k_prompt = lang_mark("Click on the Zorvex game you want to play!");

constexpr uint32_t k_away_ms = 500;  // longer without a tick: the screen was hidden
constexpr int64_t k_idle_seconds = 30;

enum StripKind : int32_t { STRIP_NONE = 0, STRIP_TOP = 1, STRIP_BOTTOM = 2 };

// Where each game's panel and title sit on the board, by game number - 1.
struct PanelSlot {
    SelectRect panel;
    SelectRect title_rect;
};
constexpr PanelSlot k_slots[k_game_count] = {
    {{44, 98, 125, 58}, {44, 162, 125, 16}},  {{191, 98, 125, 58}, {191, 162, 125, 16}},
    {{338, 98, 125, 58}, {338, 162, 125, 16}}, {{44, 195, 125, 58}, {44, 259, 125, 16}},
    {{191, 195, 125, 58}, {191, 259, 125, 16}}, {{338, 195, 125, 58}, {338, 259, 125, 16}},
};

// The screen keeps its milliseconds in 32 bits; differences wrap.
uint32_t ms_clock() { return static_cast<uint32_t>(clock_ms()); }

void board_origin(int32_t* x, int32_t* y) {
    int32_t dx = 0, dy = 0;
    frame_offset(&dx, &dy);
    *x = 61 + dx;
    *y = 67 + dy;
}

void put_pixel(Picture* canvas, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= canvas->width || y >= canvas->height) return;
    uint8_t* p = canvas->pixels + (static_cast<size_t>(y) * canvas->width + x) * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
}

// A white panel with a two-pixel black rim and rounded corners (outer radius
// 8, inner 6); pixels cut off at the corners keep what lies under them.
void draw_panel(Picture* canvas, int32_t x, int32_t y, int32_t w, int32_t h) {
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) {
            const bool corner_col = c < 8 || c >= w - 8;
            const bool corner_row = r < 8 || r >= h - 8;
            int32_t d2 = 0;
            if (corner_col && corner_row) {
                const int32_t dx = c - (c < 8 ? 8 : w - 9);
                const int32_t dy = r - (r < 8 ? 8 : h - 9);
                d2 = dx * dx + dy * dy;
                if (d2 > 64) continue;
            }
            const bool inside = c >= 2 && c < w - 2 && r >= 2 && r < h - 2 && d2 <= 36;
            const uint8_t v = inside ? 255 : 0;
            put_pixel(canvas, x + c, y + r, v, v, v);
        }
    }
}

constexpr int32_t k_panel_rim = 2;

// The highlight covers the panel's rim and as much again outside it, so
// that it shows plainly against the board.
constexpr int32_t k_highlight_out = 2;
// One bright colour out of each frame set: the candy's magenta, the night
// sky's blue, the garden's green and the blocks' red-orange.
constexpr uint8_t k_highlight_rgb[4][3] = {
    {255, 51, 255}, {0, 153, 204}, {102, 204, 51}, {255, 51, 0}};

// Whether panel pixel (c, r) lies in the panel grown by `grow` pixels on
// every side (shrunk when negative); the rounded corners keep their centres.
bool in_panel(int32_t c, int32_t r, int32_t w, int32_t h, int32_t grow) {
    if (c < -grow || r < -grow || c >= w + grow || r >= h + grow) return false;
    if (!((c < 8 || c >= w - 8) && (r < 8 || r >= h - 8))) return true;
    const int32_t dx = c - (c < 8 ? 8 : w - 9);
    const int32_t dy = r - (r < 8 ? 8 : h - 9);
    const int32_t radius = 8 + grow;
    return dx * dx + dy * dy <= radius * radius;
}

// The highlight laid over a panel: its rim and a band just outside it in
// the frame set's colour, clear elsewhere.
MediaTexture* make_highlight_rim(MediaRenderer* renderer) {
    const int32_t w = k_panel_w + 2 * k_highlight_out, h = k_panel_h + 2 * k_highlight_out;
    PicturePtr rim(pic_canvas(w, h, 0, 0, 0));
    if (!rim) return nullptr;
    const uint8_t* rgb = select_highlight_rgb(select_frame_set());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t c = x - k_highlight_out, r = y - k_highlight_out;
            const bool on = in_panel(c, r, k_panel_w, k_panel_h, k_highlight_out) &&
                            !in_panel(c, r, k_panel_w, k_panel_h, -k_panel_rim);
            uint8_t* p = rim->pixels + (static_cast<size_t>(y) * w + x) * 4;
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            p[3] = on ? 255 : 0;
        }
    }
    // Blended: only the rim covers what lies under it.
    MediaTexture* texture = media_texture_new(renderer, w, h);
    media_texture_blend(texture, true);
    if (texture && !canvas_texture_update(texture, rim.get())) {
        media_texture_free(texture);
        return nullptr;
    }
    return texture;
}

// The rectangle both a and b cover; empty (w or h 0) when they miss.
SelectRect overlap(SelectRect a, SelectRect b) {
    const int32_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Uploads the shown part of the area's canvas.
bool upload_shown(const SelectArea* area) {
    const Picture* canvas = area->canvas;
    const uint8_t* corner =
        canvas->pixels + (static_cast<size_t>(area->shown_y) * canvas->width + area->shown_x) * 4;
    return media_texture_update(area->texture, corner, canvas->width * 4);
}

// Claims the next live area, showing only the part inside `bounds` (board
// coordinates); null when all are taken or its scene or canvas cannot be made
// (the area still counts and is never drawn).
SelectArea* claim_area(SelectScreen* screen, MediaRenderer* renderer, SelectRect rect,
                       SelectRect bounds, int32_t strip_kind, int32_t divisor) {
    if (screen->area_count >= k_select_max_areas) return nullptr;
    SelectArea* area = &screen->areas[screen->area_count++];
    area->x = rect.x;
    area->y = rect.y;
    area->w = rect.w;
    area->h = rect.h;
    area->strip_kind = strip_kind;
    const SelectRect shown = overlap(rect, bounds);
    area->shown_x = shown.x - rect.x;
    area->shown_y = shown.y - rect.y;
    area->shown_w = shown.w;
    area->shown_h = shown.h;
    ScenePtr scene(scene_new(divisor));
    if (!scene) return nullptr;
    if (strip_kind != STRIP_NONE) {
        if (!renderer || !strip_tape_open(&area->tape, renderer, rect.w, rect.h)) return nullptr;
        area->scene = scene.release();
        return area;
    }
    PicturePtr canvas(pic_canvas(rect.w, rect.h, 255, 255, 255));
    if (!canvas) return nullptr;
    area->scene = scene.release();
    area->canvas = canvas.release();
    area->texture = renderer && shown.w > 0 && shown.h > 0
                        ? media_texture_new_opaque(renderer, shown.w, shown.h)
                        : nullptr;
    if (area->texture && !upload_shown(area)) {
        media_texture_free(area->texture);
        area->texture = nullptr;
    }
    return area;
}

void load_strip(SelectScreen* screen, MediaRenderer* renderer, const char* root,
                int32_t strip_kind) {
    const bool top = strip_kind == STRIP_TOP;
    const SelectRect rect = {0, top ? 0 : k_bottom_strip_y, k_board_w, k_strip_h};
    SelectArea* area = claim_area(screen, renderer, rect, rect, strip_kind, 2);
    if (!area) return;
    pic_load_bank(root, "5000.pic", top ? 0 : 1, 1, area->pictures, false);
    if (!area->pictures[0]) return;
    Sprite* sprite = scene_add(area->scene, area->pictures[0], nullptr, 0, 0, 0);
    if (!sprite) return;
    sprite->visible = 0;
    sprite_set_script(sprite, top ? k_line_a.data() : k_line_b.data());
}

bool images_present(Picture* const* pictures, int32_t first, int32_t count) {
    for (int32_t i = first; i < first + count; ++i) {
        if (i >= k_select_area_pictures || !pictures[i]) return false;
    }
    return true;
}

void load_preview(SelectScreen* screen, MediaRenderer* renderer, const char* root,
                  const GameDesc& game) {
    const GamePreview& preview = game.preview;
    const SelectRect rect = {preview.area.x, preview.area.y, preview.area.w, preview.area.h};
    // A preview reaching into its panel's rim would show over the rim.
    const SelectRect panel = k_slots[game.number - 1].panel;
    const SelectRect inside = {panel.x + k_panel_rim, panel.y + k_panel_rim,
                               panel.w - 2 * k_panel_rim, panel.h - 2 * k_panel_rim};
    SelectArea* area = claim_area(screen, renderer, rect, inside, STRIP_NONE, 3);
    if (!area) return;
    pic_load_bank(root, preview.bank, 0, preview.image_count, area->pictures, false);
    for (int32_t i = 0; i < preview.sprite_count; ++i) {
        const PreviewSprite& spec = preview.sprites[i];
        // A sprite with a missing frame or mask is left out.
        if (!images_present(area->pictures, spec.first_frame, spec.images_used)) continue;
        Sprite* sprite = scene_add(area->scene, nullptr, nullptr, spec.x, spec.y, -1);
        if (!sprite) continue;
        sprite->frames = area->pictures + spec.first_frame;
        sprite->masks = area->pictures + spec.first_mask;
        sprite->frame_count = spec.frame_count;
        sprite->anim_every = spec.anim_every;
        sprite_sync(sprite);
        sprite->frame = spec.frame_after_sync;
        if (spec.code) sprite_set_script(sprite, spec.code);
    }
}

// What lies under a frame point: -1 a strip, 1..6 a game panel, 0 nothing.
int item_at(const SelectScreen* screen, int32_t x, int32_t y) {
    const int32_t ox = screen->origin_x;
    const int32_t oy = screen->origin_y;
    if (x >= ox && x < ox + k_board_w &&
        ((y >= oy && y < oy + k_strip_h) ||
         (y >= oy + k_bottom_strip_y && y < oy + k_bottom_strip_y + k_strip_h))) {
        return -1;
    }
    for (int i = 0; i < k_game_count; ++i) {
        const SelectRect& p = k_slots[i].panel;
        if (x >= ox + p.x && x < ox + p.x + k_panel_w && y >= oy + p.y &&
            y < oy + p.y + k_panel_h) {
            return i + 1;
        }
    }
    return 0;
}

// Whether the area has what it is drawn from: a preview its canvas and
// texture, a strip its tape.
bool area_live(const SelectArea& area) {
    return area.strip_kind == STRIP_NONE ? area.canvas && area.texture : area.tape.texture != nullptr;
}

// Whether the area's scene has moved on from what its texture shows; `look`
// gets the scene's look. An area without a scene never moves.
bool area_moved(const SelectArea& area, uint64_t* look) {
    *look = area.scene ? scene_look(area.scene) : 0;
    return area.scene && (*look == 0 || *look != area.drawn_look);
}

// Paints and uploads the area again when its scene moved on (a strip only
// moves along its tape); true when it looks different.
bool prepare_area(SelectArea* area) {
    if (!area_live(*area)) return false;
    // An area whose scene looks as when it was last painted keeps its texture.
    uint64_t look = 0;
    if (!area_moved(*area, &look)) return false;
    if (area->strip_kind != STRIP_NONE) {
        const bool moved = strip_tape_prepare(&area->tape, area->scene);
        area->drawn_look = area->tape.shown_x >= 0 ? look : 0;
        return moved;
    }
    pic_fill(area->canvas, 0, 0, area->w, area->h, 255, 255, 255);
    scene_paint(area->scene, area->canvas, area->w, area->h);
    area->drawn_look = upload_shown(area) ? look : 0;
    return true;
}

void render_area(MediaRenderer* renderer, const SelectScreen* screen, const SelectArea* area) {
    if (!area_live(*area)) return;
    if (area->strip_kind != STRIP_NONE) {
        strip_tape_render(renderer, &area->tape, screen->origin_x + area->x,
                          screen->origin_y + area->y, area->strip_kind == STRIP_TOP,
                          k_strip_edge_w);
        return;
    }
    media_texture_draw(renderer, area->texture,
                       static_cast<float>(screen->origin_x + area->x + area->shown_x),
                       static_cast<float>(screen->origin_y + area->y + area->shown_y),
                       static_cast<float>(area->shown_w), static_cast<float>(area->shown_h));
}

// Whether the part being drawn lies wholly under one area, which covers it
// opaquely: what lies under the area need not be drawn there.
bool under_an_area(MediaRenderer* renderer, const SelectScreen* screen) {
    for (int i = 0; i < screen->area_count; ++i) {
        const SelectArea& area = screen->areas[i];
        if (area_live(area) && (area.strip_kind == STRIP_NONE || area.tape.shown_x >= 0) &&
            media_clip_inside(renderer, screen->origin_x + area.x + area.shown_x,
                              screen->origin_y + area.y + area.shown_y, area.shown_w,
                              area.shown_h)) {
            return true;
        }
    }
    return false;
}

// The prompt and the six titles, where they stand on the board.
void draw_texts(MediaRenderer* renderer, const SelectScreen* screen) {
    const float ox = static_cast<float>(screen->origin_x);
    const float oy = static_cast<float>(screen->origin_y);
    const char* prompt = lang_tr(k_prompt);
    const int prompt_w = text_width(prompt, k_text_size, 1);
    text_draw(renderer, ox + 92 + (328 - prompt_w) * 0.5f, oy + 62, prompt, k_text_size, 1, 0,
              0, 0);
    for (int game = 1; game <= k_game_count; ++game) {
        const char* title = lang_tr(game_desc(game)->title);
        const SelectRect& rect = k_slots[game - 1].title_rect;
        const int w = text_width(title, k_text_size, 1);
        text_draw(renderer, ox + rect.x + (rect.w - w) * 0.5f, oy + rect.y + 1, title,
                  k_text_size, 1, 0, 0, 0);
    }
}

// The frame, board and panels with the texts laid over them once, as one
// texture; null when it cannot be made. Where the renderer cannot draw into
// a texture, the texts are drawn over it each time (`texts_laid` false).
MediaTexture* make_background(MediaRenderer* renderer, const SelectScreen* screen,
                              const Picture* canvas, bool* texts_laid) {
    *texts_laid = false;
    TexturePtr plain(canvas_texture_new(renderer, canvas));
    if (!plain) return nullptr;
    TexturePtr laid(media_texture_new_target(renderer, k_frame_w, k_frame_h));
    if (!laid || !media_target(renderer, laid.get())) return plain.release();
    media_texture_draw(renderer, plain.get(), 0, 0, k_frame_w, k_frame_h);
    draw_texts(renderer, screen);
    if (!media_target(renderer, nullptr)) return plain.release();
    *texts_laid = true;
    return laid.release();
}

}  // namespace


SelectScreen* select_load(MediaRenderer* renderer, const char* root) {
    std::unique_ptr<SelectScreen> owned(new (std::nothrow) SelectScreen{});
    SelectScreen* screen = owned.get();
    if (!screen) return nullptr;
    board_origin(&screen->origin_x, &screen->origin_y);

    PicturePtr frame(pic_canvas(k_frame_w, k_frame_h, 0, 0, 0));
    Picture* canvas = frame.get();
    if (!canvas) return nullptr;
    select_paint_frame(canvas, root);
    pic_fill(canvas, screen->origin_x, screen->origin_y, k_board_w, k_board_h, k_board_rgb[0],
             k_board_rgb[1], k_board_rgb[2]);
    for (const PanelSlot& slot : k_slots) {
        draw_panel(canvas, screen->origin_x + slot.panel.x, screen->origin_y + slot.panel.y,
                   slot.panel.w, slot.panel.h);
    }
    bool texts_laid = false;
    screen->background = make_background(renderer, screen, canvas, &texts_laid);
    if (!screen->background) return nullptr;
    screen->texts_laid = texts_laid;
    owned.release();  // from here every part is freed by select_free
    screen->highlight_rim = make_highlight_rim(renderer);

    load_strip(screen, renderer, root, STRIP_TOP);
    load_strip(screen, renderer, root, STRIP_BOTTOM);
    for (int game = 1; game <= k_game_count; ++game) {
        load_preview(screen, renderer, root, *game_desc(game));
    }
    return screen;
}

int select_tick(SelectScreen* screen) {
    if (!screen) return 0;
    const uint32_t now = ms_clock();
    if (!screen->clock_running || now - screen->last_tick > k_away_ms) {
        screen->clock_running = 1;
        screen->step_base = now;
        screen->idle_deadline = clock_wall() + k_idle_seconds;
    }
    screen->last_tick = now;
    // After a stall the previews catch up a few steps per call.
    select_run(screen, scene_steps_since(&screen->step_base, now));
    return clock_wall() >= screen->idle_deadline ? 1 : 0;
}

void select_run(SelectScreen* screen, int32_t steps) {
    if (!screen) return;
    for (int i = 0; i < screen->area_count; ++i) scene_run(screen->areas[i].scene, steps);
}

bool select_changed(const SelectScreen* screen) {
    if (!screen) return false;
    if (!screen->drawn) return true;
    if (screen->highlight != screen->drawn_highlight) return true;
    for (int i = 0; i < screen->area_count; ++i) {
        const SelectArea& area = screen->areas[i];
        uint64_t look = 0;
        if (area_live(area) && area_moved(area, &look)) return true;
    }
    return false;
}

void select_prepare(SelectScreen* screen, Damage* changed) {
    if (!screen) return;
    if (!screen->drawn) damage_all(changed);
    screen->drawn = 1;
    for (int i = 0; i < screen->area_count; ++i) {
        SelectArea* area = &screen->areas[i];
        if (!prepare_area(area)) continue;
        damage_add(changed, screen->origin_x + area->x + area->shown_x,
                   screen->origin_y + area->y + area->shown_y, area->shown_w, area->shown_h);
    }
    // The lit panel's rim, where it was and where it is.
    if (screen->highlight != screen->drawn_highlight) {
        for (int lit : {screen->highlight, screen->drawn_highlight}) {
            if (lit == 0) continue;
            const SelectRect& panel = k_slots[lit - 1].panel;
            damage_add(changed, screen->origin_x + panel.x - k_highlight_out,
                       screen->origin_y + panel.y - k_highlight_out, k_panel_w + 2 * k_highlight_out,
                       k_panel_h + 2 * k_highlight_out);
        }
    }
    screen->drawn_highlight = screen->highlight;
}

void select_draw(MediaRenderer* renderer, SelectScreen* screen) {
    if (!renderer || !screen) return;
    Damage changed = damage_for(k_frame_w, k_frame_h);
    select_prepare(screen, &changed);
    select_render(renderer, screen);
}

void select_render(MediaRenderer* renderer, const SelectScreen* screen) {
    if (!renderer || !screen) return;
    if (!under_an_area(renderer, screen)) {
        media_texture_draw(renderer, screen->background, 0, 0, k_frame_w, k_frame_h);
    }
    for (int i = 0; i < screen->area_count; ++i) render_area(renderer, screen, &screen->areas[i]);
    // The panel under the pointer, its rim over the preview's edge.
    if (screen->highlight != 0 && screen->highlight_rim) {
        const SelectRect& panel = k_slots[screen->highlight - 1].panel;
        media_texture_draw(renderer, screen->highlight_rim,
                           static_cast<float>(screen->origin_x + panel.x - k_highlight_out),
                           static_cast<float>(screen->origin_y + panel.y - k_highlight_out),
                           static_cast<float>(k_panel_w + 2 * k_highlight_out),
                           static_cast<float>(k_panel_h + 2 * k_highlight_out));
    }
    if (!screen->texts_laid) draw_texts(renderer, screen);
}

SelectRect select_panel(int game) {
    if (game < 1 || game > k_game_count) return {};
    return k_slots[game - 1].panel;
}

int select_key(SelectScreen* screen, int32_t key, uint32_t mods) {
    if (!screen) return 0;
    const bool ctrl = (mods & MEDIA_MOD_CTRL) != 0;
    const bool alt = (mods & MEDIA_MOD_ALT) != 0;
    if (key == 'q' && (ctrl || alt)) return 101;
    if (key == MEDIA_KEY_ESCAPE || key == MEDIA_KEY_RETURN || key == MEDIA_KEY_KP_ENTER) return -1;
    if (ctrl) return 0;
    return game_for_key(key);
}

void select_press(SelectScreen* screen, int32_t x, int32_t y) {
    if (screen) screen->pressed = item_at(screen, x, y);
}

int select_panel_at(const SelectScreen* screen, int32_t x, int32_t y) {
    if (!screen) return 0;
    const int item = item_at(screen, x, y);
    return item > 0 ? item : 0;
}

void select_set_highlight(SelectScreen* screen, int panel) {
    if (screen) screen->highlight = panel >= 1 && panel <= k_game_count ? panel : 0;
}

int select_highlight(const SelectScreen* screen) { return screen ? screen->highlight : 0; }

const uint8_t* select_highlight_rgb(int frame_set) { return k_highlight_rgb[frame_set & 3]; }

int select_release(SelectScreen* screen, int32_t x, int32_t y) {
    if (!screen || screen->pressed == 0) return 0;
    const int pressed = screen->pressed;
    screen->pressed = 0;
    return item_at(screen, x, y) == pressed ? pressed : 0;
}

void select_free(SelectScreen* screen) {
    if (!screen) return;
    for (SelectArea& area : screen->areas) {
        scene_free(area.scene);
        pic_free_all(area.pictures, k_select_area_pictures);
        pic_free(area.canvas);
        media_texture_free(area.texture);
        strip_tape_close(&area.tape);
    }
    media_texture_free(screen->background);
    media_texture_free(screen->highlight_rim);
    delete screen;
}
