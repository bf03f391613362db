#include "round6.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bank18000.h"
#include "bank18100.h"
#include "clock.h"
#include "games.h"
#include "pic.h"
#include "scene.h"
#include "script.h"
#include "sound.h"

namespace {

// Wave settings by table index.
constexpr int32_t k_count[10] = {16, 16, 16, 16, 18, 20, 22, 24, 26, 28};
constexpr int32_t k_dy[10] = {8, 10, 13, 16, 20, 24, 24, 26, 28, 30};
constexpr int32_t k_delay[10] = {60, 56, 52, 30, 28, 26, 24, 22, 20, 18};
constexpr int32_t k_mod[10] = {14, 12, 11, 10, 12, 12, 12, 12, 12, 10};
constexpr int32_t k_spread[10] = {40, 40, 40, 50, 50, 50, 50, 60, 60, 60};
constexpr int32_t k_range[10] = {200, 200, 200, 100, 200, 300, 400, 500, 500, 500};

// From level 10 on, Bumblots come further apart and faster, up to these.
constexpr int32_t k_most_spread = 90;
constexpr int32_t k_most_fall_speed = 38;

constexpr int32_t k_last_wave = 98;
constexpr int32_t k_start_saves = 3;
constexpr int32_t k_wave_seconds = 30;
constexpr int32_t k_field_w = 512;
constexpr int32_t k_field_h = 326;
constexpr int32_t k_catch_left = 67;    // the catcher and the fallers keep clear of the beds
constexpr int32_t k_most_on_field = 15; // with more Bumblots out, only peels come
constexpr int32_t k_peel_speed = 10;
constexpr int k_spread_draws = 64;
constexpr int32_t k_catch_points = 20;
constexpr int32_t k_peel_points = 15;
constexpr int32_t k_points_per_save = 5000;

// Bank images: each kind of Bumblot falls through its frame 0, somersaults
// through 1 to 3 and sleeps in 4; a frame's mask lies 10 further on.
static_assert(bank18000::image_count == k_round6_pictures);
static_assert(bank18000::baby0 == bank18000::bumblot0 + 5 && bank18000::bumblot_count == 5);
static_assert(bank18000::bumblot0_mask - bank18000::bumblot0 == 10 &&
              bank18000::baby0_mask - bank18000::baby0 == 10);
constexpr int k_bumblot_mask = bank18000::bumblot0_mask - bank18000::bumblot0;
constexpr int32_t k_bounce_frames = 10;  // room for the four frame steps of a bounce
// The sleepers and their masks lose their last row.
constexpr int k_trimmed[] = {bank18000::bumblot4, bank18000::baby4, bank18000::bumblot4_mask,
                             bank18000::baby4_mask};

constexpr int32_t k_bed_x = 10;
constexpr int32_t k_bed_y[5] = {-3, 69, 141, 213, 285};
constexpr int32_t k_bed_pitch = 72;

// A caught Bumblot glides up and left in four arcs (their steps and
// distances filled in at the catch, all 99 here), changing frames between
// them, drops into its bed, sleeps a moment and slides off the left edge.
constexpr auto k_cmd = script(nop(), move_by(99, 99, 99), frame_next(), move_by(0, 99, 0),
                              move_by(99, 99, 99), frame_next(), move_by(99, 99, 99), frame_next(),
                              move_by(99, 99, 99), move_by(4, -20, 24), frame_next(),
                              sound(k_round6_sound_in_bed), wait(4), move_by(12, -60, 0), hide(),
                              hook(-3), end());
static_assert(k_cmd.size() == k_round6_bounce_bytes);
constexpr int k_glide1 = 2;
constexpr int k_hop = 12;
constexpr int k_glide2 = 20;
constexpr int k_glide3 = 30;
constexpr int k_glide4 = 40;
static_assert(k_cmd[k_glide1] == OP_MOVE_BY && k_cmd[k_hop] == OP_MOVE_BY &&
              k_cmd[k_glide2] == OP_MOVE_BY && k_cmd[k_glide3] == OP_MOVE_BY &&
              k_cmd[k_glide4] == OP_MOVE_BY);
static_assert(k_cmd[58] == OP_SOUND && k_cmd[76] == OP_HOOK && k_cmd[80] == OP_END);
constexpr int32_t k_bedtime = -3;

// Ticks are counted in 32 bits and may wrap: add and compare by difference.
constexpr auto tick_add = round_tick_add;
constexpr auto tick_diff = round_tick_diff;
bool reached(int32_t t, int32_t mark) { return tick_diff(t, mark) >= 0; }

int table_index(int32_t level) { return level < 10 ? level : 6 + (level & 3); }

// The settings of the current level; the level's Bumblots are added to those
// still to come.
void setup(Round6* game) {
    const int index = table_index(game->level);
    game->last_x = -1;
    game->bumblots_left += k_count[index];
    game->peel_odds = k_mod[index];
    game->range = k_range[index];
    game->drop_delay = k_delay[index];
    game->spread = k_spread[index];
    game->fall_speed = k_dy[index];
    if (game->level > 9) {
        const int64_t beyond = int64_t{game->level} - 9;
        game->spread = static_cast<int32_t>(std::min<int64_t>(k_most_spread, 5 * beyond + k_spread[index]));
        game->fall_speed = static_cast<int32_t>(std::min<int64_t>(k_most_fall_speed, beyond + k_dy[index]));
    }
}

Round6* owner_of(Sprite* sprite) { return static_cast<Round6*>(sprite->owner); }

// Catches, peels and bonus points: crossing a multiple of 5000 earns a save
// (one a call).
void score_points(Round6* game, int points) {
    if (int64_t{game->score % k_points_per_save} + points > k_points_per_save - 1) {
        ++game->saves;
        sound_play(k_round6_sound_save, 1);
    }
    game->score = round_add_clamped(game->score, points);
}

void move_nanny_o_bot(Sprite* sprite) {
    Round6* game = owner_of(sprite);
    int64_t vx = 4 * (int64_t{game->pointer_x} - game->pointer_mark);
    game->pointer_mark = game->pointer_x;
    if (sprite->box_right + vx > k_field_w)
        vx = k_field_w - sprite->box_right;
    else if (sprite->box_left + vx <= k_catch_left - 1)
        vx = k_catch_left - sprite->box_left;
    sprite->vx = static_cast<int32_t>(vx);
}

// The catcher's top slopes down to the left at 45 degrees from its top right
// corner: a faller whose lower right corner is still above that slope is not
// caught yet.
int32_t hit_test_nanny_o(Sprite* self, Sprite* other, int32_t first) {
    if (!first) return 0;
    const int64_t left = self->box_left, top = self->box_top, right = self->box_right;
    const int64_t a = other->box_right, c = other->box_bottom;
    if (left < a && a < right && c > top && c < top + (right - a)) return 0;
    return 1;
}

// Past the bottom a faller is gone, and a Bumblot there is missed.
void moved_faller(Sprite* sprite) {
    if (sprite->y <= k_field_h) return;
    sprite->dead = 1;
    if (sprite->group == k_round6_peel) return;
    Round6* game = owner_of(sprite);
    --game->bumblots_on_field;
    game->missed = 1;
}

// At the end of the bounce: the slot is free again and the Bumblot is gone;
// the script ends the sprite in the same step.
int32_t script_hook(int32_t operand, Sprite* sprite, ScriptState* state, int32_t) {
    if (operand != k_bedtime) return 0;
    auto* slot = static_cast<Round6Bounce*>(state->hook_data);
    if (slot && slot->sprite == sprite) slot->sprite = nullptr;
    --owner_of(sprite)->bumblots_on_field;
    return 1;
}

void put16(uint8_t* at, int32_t value) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    at[0] = static_cast<uint8_t>(v & 0xff);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// A glide record: opcode, length, steps, dx, dy.
void fill_glide(uint8_t* record, int32_t steps, int32_t dx, int32_t dy) {
    put16(record + 2, steps);
    put16(record + 4, dx);
    put16(record + 6, dy);
}

// Fills in the bounce from the catch at (x, y): four glides that together
// bring the Bumblot's corner from there to just above its bed.
void fill_bounce(uint8_t* code, int32_t kind, int32_t x, int32_t y) {
    const int32_t q = (x - k_catch_left) / 111;
    const bool alt = kind == k_round6_bumblot_alt;
    const int32_t g = x - (alt ? 61 : 50);
    const int32_t h = y + k_bed_pitch * q - (alt ? 235 : 227);
    const int32_t n = g >> 6;
    const int32_t a1 = g >> 2, b1 = h >> 1;
    const int32_t g1 = g - a1, h1 = h - b1;
    const int32_t a2 = g1 / 3, b2 = h1 >> 1;
    const int32_t g2 = g1 - a2, h2 = h1 - b2;
    const int32_t a3 = g2 >> 1, b3 = h2 >> 1;
    const int32_t g3 = g2 - a3, h3 = h2 - b3;
    fill_glide(code + k_glide1, n, -a1, -b1);
    fill_glide(code + k_hop, 0, alt ? -25 : -14, 0);
    fill_glide(code + k_glide2, n, -a2, -b2);
    fill_glide(code + k_glide3, n, -a3, -b3);
    fill_glide(code + k_glide4, n, -g3, -h3);
}

void hit_bumblot(Sprite* self, Sprite* other, int32_t) {
    if (other->group != k_round6_catcher) return;
    Round6* game = owner_of(self);
    sound_play(k_round6_sound_caught, 0);
    const int first = self->group == k_round6_bumblot_alt ? bank18000::baby0 : bank18000::bumblot0;
    self->hit_class = 0;
    self->frames = &game->pictures[first];
    self->masks = &game->pictures[first + k_bumblot_mask];
    self->frame = 0;
    self->frame_count = k_bounce_frames;
    sprite_sync(self);

    Round6Bounce* slot = nullptr;
    for (Round6Bounce& s : game->bounces) {
        if (!s.sprite) {
            slot = &s;
            break;
        }
    }
    if (slot) {
        std::memcpy(slot->script, k_cmd.data(), k_cmd.size());
        fill_bounce(slot->script, self->group, self->x, self->y);
        sprite_set_script(self, slot->script);
        if (self->script) {  // without its script it falls on like one that found no slot
            slot->sprite = self;
            self->script->hook = script_hook;
            self->script->hook_data = slot;
        }
    }
    score_points(game, k_catch_points + 2 * game->level);
}

void hit_peel(Sprite* self, Sprite* other, int32_t) {
    if (other->group != k_round6_catcher) return;
    Round6* game = owner_of(self);
    self->visible = 0;  // falls on unseen and leaves at the bottom
    sound_play(k_round6_sound_peel, 1);
    score_points(game, -(k_peel_points + 2 * game->level));
}

// Fallers go in front of the beds, behind the catcher and the clouds.
Sprite* first_bed(const Round6* game) {
    for (Sprite* s = game->scene->head; s; s = s->next)
        if (s->pic == game->pictures[bank18000::bed]) return s;
    return nullptr;
}

Sprite* add_faller(Round6* game, int pic, int mask, int32_t x, int32_t y) {
    Sprite* s = scene_insert(game->scene, first_bed(game), game->pictures[pic],
                             game->pictures[mask], x, y, -1);
    if (!s) return nullptr;
    s->owner = game;
    s->post_move = moved_faller;
    return s;
}

void drop_bumblot(Round6* game) {
    const int32_t r = std::rand() & 1;
    const int pic = r ? bank18000::baby0 : bank18000::bumblot0;
    const int32_t w = game->pictures[pic]->width;
    const int32_t y = -game->pictures[pic]->height;
    int32_t start = k_catch_left, values = 1;
    if (game->last_x < 0) {
        if (w <= 444) values = 445 - w;
    } else {
        const int32_t lo = std::max(k_catch_left, game->last_x - game->range);
        const int32_t hi = std::min(k_field_w - w, game->last_x + game->range);
        start = lo;
        if (lo < hi) values = hi - lo;
    }
    int32_t x = start + std::rand() % values;
    for (int draws = 1; draws < k_spread_draws && std::abs(x - game->last_x) < game->spread; ++draws)
        x = start + std::rand() % values;
    game->last_x = x;

    Sprite* s = add_faller(game, pic, pic + k_bumblot_mask, x, y);
    if (!s) return;
    s->group = k_round6_bumblot + r;
    s->hit_class = r ? k_round6_bit15 : k_round6_bit14;
    s->on_hit = hit_bumblot;
    s->vy = game->fall_speed;
    --game->bumblots_left;
    ++game->bumblots_on_field;
}

void drop_peel(Round6* game) {
    const Picture* pic = game->pictures[bank18000::peel];
    const int32_t x = pic->width > 444 ? k_catch_left : k_catch_left + std::rand() % (445 - pic->width);
    Sprite* s = add_faller(game, bank18000::peel, bank18000::peel_mask, x, -pic->height);
    if (!s) return;
    s->group = k_round6_peel;
    s->hit_class = k_round6_bit13;
    s->vy = k_peel_speed;
    s->on_hit = hit_peel;
}

// One faller: mostly a Bumblot, one in peel odds a peel; only peels while
// the field is full of Bumblots.
void drop(Round6* game, int32_t t) {
    if (game->bumblots_on_field <= k_most_on_field && game->peel_odds > 0 &&
        std::rand() % game->peel_odds != 0)
        drop_bumblot(game);
    else
        drop_peel(game);
    game->next_drop_tick = tick_add(t, game->drop_delay);
}

// A Bumblot reached the bottom: the Rescue-O-Mesh costs a save and the game
// gets easier, with half of what was still to come; without a save the game
// is over. Several in one run count once.
void rescue(Round6* game) {
    if (game->saves == 0) {
        game->game_over = 1;
        return;
    }
    --game->saves;
    if (game->level > 0) {
        --game->level;
        setup(game);
        game->bumblots_left /= 2;
    }
    game->missed = 0;
    sound_play(k_round6_sound_missed, 1);
}

int once(Round6* game, int32_t t) {
    if (game->game_over) return 1;
    if (game->wave_done) return 0;
    if (game->bumblots_on_field == 0 && game->bumblots_left == 0) {
        game->wave_done = 1;
        game->wave_end_tick = t;
        return 0;
    }
    if (reached(t, game->next_run_tick)) {
        int32_t steps = 1;
        if (game->has_run) {
            const int32_t d = tick_diff(t, game->last_run_tick);
            steps = d <= 2 ? 1 : d > 11 ? 3 : d / 3;
        }
        game->last_run_tick = t;
        game->has_run = 1;
        if (game->bumblots_left != 0 && reached(t, game->next_drop_tick)) drop(game, t);
        game->next_run_tick = tick_add(t, 3);
        scene_run(game->scene, steps);
        if (game->missed) rescue(game);
    }
    round_clock_tick(game->clock);
    return game->game_over;
}

// The entry points whose arguments differ from the round interface's.
void set_pointer(Round6* game, int x, int) { round6_set_cursor(game, x); }

// The catcher goes four times as far as the pointer, between the beds and
// the field's right edge.
void steer_span(Round6* game, int32_t* from, int32_t* to) {
    const Sprite* catcher = game->catcher;
    const int32_t width = catcher ? catcher->box_right - catcher->box_left : 0;
    const int32_t left = catcher ? catcher->box_left : k_catch_left;
    const int64_t headed = left + 4 * (int64_t{game->pointer_x} - game->pointer_mark);
    const int32_t right_most = k_field_w - width;
    round_steer_span(game->pointer_x, 4, static_cast<int32_t>(std::clamp<int64_t>(headed, INT32_MIN, INT32_MAX)),
                     k_catch_left, right_most, from, to);
}

constexpr RoundEntries<Round6> k_entries = {
    .create = round6_new,
    .destroy = round6_free,
    .holding = round6_holding,
    .wave_info = round6_wave_info,
    .add_score = round6_add_score,
    .set_time = round6_set_time,
    .tick_time = round6_tick_time,
    .finish_wave = round6_finish_wave,
    .set_cursor = set_pointer,
    .pump = round6_pump,
    .timer = round6_timer,
    .paint = round6_paint,
    .status = round6_status,
    .check = round6_check,
    .steer_span = steer_span,
    .changes = round6_changes,
};

// The Bumblot of the preview bounces on its bed.
constexpr auto k_view = script(move_by(2, 0, 16), move_by(2, 0, -16), move_by(2, 0, -4),
                               move_by(1, 0, -1), move_by(1, 0, 1), move_by(2, 0, 4), restart());
static_assert(k_view.size() == 50);

// A bounce on the Nanny-O-Bot: down, up past the start, and a small settle.
constexpr auto k_view_bounce = script(move_by(3, 0, 24), move_by(3, 0, -24), move_by(3, 0, -6),
                                      move_by(1, 0, -1), move_by(1, 0, 1), move_by(3, 0, 6), restart());
static_assert(k_view_bounce.size() == 50);

}  // namespace

constinit const RoundOps k_round6_ops = round_ops_of<Round6, k_entries>();

constinit const GameDesc k_game6 = {
    .number = 6,
    // TRANSLATORS: a game's name; keep it unless your language has its own name for it
    .title = lang_mark("Nebulon Drizzle"),
    // TRANSLATORS: what the mouse does, under the start box's buttons
    .controls = lang_mark("Move the mouse left and right to move the Nanny-O-Bot. Catch the Bumblots! No need to click."),
    .hot_key = 'd',
    .field = {255, 204, 153},
    .supply_per_wave = 0,
    .bonus_rate = 10,
    .has_clock = true,
    // TRANSLATORS: a label of the line under the game; it must stay short
    .hud = {HUD_COUNTER, lang_mark("Saves:"), 40},
    // Only two images: the picture and its mask; the frame never changes.
    .preview = {"18100.pic", {381, 198, 37, 48}, 2, 1,
                {{0, 1, bank18100::bounce, bank18100::bounce_mask, 5, 2, k_view.data(), 0, 0}}},
    .help = {"18100.pic", bank18100::image_count, 2,
             {{31, 39, 29, 52, 2,
               {{bank18100::bounce, bank18100::bounce_mask, 5, 3, 0, 5, 1, k_pane_bounce,
                 k_view_bounce.data()},
                {bank18100::nanny, bank18100::nanny_mask, 0, 38, 0, 1, 1, k_pane_bounce, nullptr}}},
              {40, 99, 20, 15, 1,
               {{bank18100::peel, bank18100::peel_mask, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}}},
             {{76, 5, 105, lang_mark("Instructions for Nebulon Drizzle")},
              {23, 21, 211, lang_mark("Catch the falling Nebulon Bumblots and bounce them into bed!")},
              {66, 37, 156, lang_mark("Earn points for each Nebulon Bumblot you bounce into bed with the Nanny-O-Bot 3000.")},
              {66, 65, 155, lang_mark("The game is over when you miss 3 Nebulon Bumblots with the Nanny-O-Bot.  (They will be caught by the Rescue-O-Mesh)")},
              {66, 97, 156, lang_mark("Lose points if you are hit by a banana peel.")},
              {20, 123, 218, lang_mark("Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game.")}}},
    .sounds = {{k_round6_sound_caught, 4}, {k_round6_sound_missed, 1}},
    .steer = {STEER_X, true},
    .ops = &k_round6_ops,
};

Round6* round6_new(const char* root) {
    Round6* game = new (std::nothrow) Round6{};
    if (!game) return nullptr;
    std::srand(static_cast<unsigned>(clock_wall()));
    game->saves = k_start_saves;

    const bool bank = pic_load_bank(root, "18000.pic", 0, k_round6_pictures, game->pictures, true) ==
                      k_round6_pictures;
    if (bank) {
        for (int i : k_trimmed) game->pictures[i]->height -= 1;
    }
    game->scene = bank ? scene_new(3) : nullptr;
    const Picture* look = game->pictures[bank18000::nanny];
    Sprite* catcher = game->scene ? scene_add(game->scene, game->pictures[bank18000::nanny],
                                              game->pictures[bank18000::nanny_mask],
                                              (k_field_w - look->width) / 2,
                                              k_field_h - look->height, -1)
                                  : nullptr;
    if (!catcher) {
        round6_free(game);
        return nullptr;
    }
    catcher->owner = game;
    catcher->pre_move = move_nanny_o_bot;
    catcher->group = k_round6_catcher;
    catcher->hit_class = k_round6_bit13 | k_round6_bit14 | k_round6_bit15;
    catcher->step_every = 1;
    catcher->hit_test = hit_test_nanny_o;
    game->catcher = catcher;

    round_clock_set(game->clock, k_wave_seconds);
    setup(game);

    scene_add(game->scene, game->pictures[bank18000::clouds], nullptr, 0, 0, 0);
    for (int32_t y : k_bed_y) scene_add(game->scene, game->pictures[bank18000::bed], nullptr, k_bed_x, y, 0);

    game_preload_sounds(k_game6);
    return game;
}

void round6_free(Round6* game) {
    if (!game) return;
    scene_free(game->scene);
    pic_free_all(game->pictures, k_round6_pictures);
    delete game;
}

void round6_set_cursor(Round6* game, int x) {
    if (!game || game->game_over) return;
    game->pointer_x = x;
}

int round6_pump(Round6* game) {
    if (!game) return 0;
    if (game->game_over) return 1;
    int32_t t = 0;
    if (!round_pump_due(game->last_pump_tick, game->pump_started, &t)) return 0;
    return once(game, t);
}

int round6_timer(Round6* game) {
    if (!game) return 0;
    game->step_ticks = tick_add(game->step_ticks, 1);
    return once(game, game->step_ticks);
}

void round6_paint(Round6* game, Picture* field) {
    if (!game) return;
    scene_paint(game->scene, field, k_field_w, k_field_h);
}

void round6_changes(Round6* game, const Picture* field, RoundAreaFn add, void* ctx) {
    if (!game || !field) return;
    scene_changes(game->scene, field->width, field->height, k_field_w, k_field_h, add, ctx);
}

void round6_status(Round6* game, RoundStatus* status) {
    if (!status) return;
    if (!game) {
        *status = RoundStatus{};
        return;
    }
    round_status_fill(status, k_game6.hud.label, k_game6.hud.label_x, game->saves, game->wave + 1,
                      game->clock.left, game->score);
}

int round6_holding(Round6* game) { return game && game->wave_done ? 1 : 0; }

void round6_wave_info(Round6* game, int* wave, int* score, int* time) {
    if (!game) return;
    if (wave) *wave = game->wave + 1;
    if (score) *score = game->score;
    if (time) *time = game->clock.left;
}

void round6_add_score(Round6* game, int points) {
    if (game) score_points(game, points);
}

void round6_set_time(Round6* game, int seconds) {
    if (game) round_clock_set(game->clock, seconds);
}

void round6_tick_time(Round6* game) {
    if (game) round_clock_tick(game->clock);
}

void round6_finish_wave(Round6* game, int32_t tick) {
    if (!game) return;
    if (tick == 0) tick = game->wave_end_tick;
    game->wave = std::min(game->wave + 1, k_last_wave);
    game->wave_done = 0;
    round_clock_set(game->clock, k_wave_seconds);
    ++game->level;
    game->bumblots_on_field = 0;
    game->bumblots_left = 0;  // the new level's count, not added to what was left
    setup(game);
    if (reached(tick, game->next_drop_tick)) drop(game, tick);
    game->pointer_mark = game->pointer_x;
}

int round6_check(Round6* game, char* why, int why_size) {
    if (!game || !game->scene) return 0;
    int32_t on_field = 0, bouncing = 0, busy = 0;
    for (const Sprite* s = game->scene->head; s; s = s->next) {
        if (s->group != k_round6_bumblot && s->group != k_round6_bumblot_alt) continue;
        ++on_field;
        bouncing += s->script != nullptr;
    }
    for (const Round6Bounce& bounce : game->bounces) {
        if (!bounce.sprite) continue;
        ++busy;
        if (!round_in_scene(game->scene, bounce.sprite))
            return round_disagree("a bounce slot holds a sprite gone from the field", why, why_size);
    }
    if (game->bumblots_on_field != on_field) return round_disagree("Bumblots on the field", why, why_size);
    if (busy != bouncing) return round_disagree("bounce slots and bouncing Bumblots", why, why_size);
    if (game->bumblots_left < 0 || game->saves < 0 || game->score < 0 || game->level < 0)
        return round_disagree("a count below 0", why, why_size);
    return 0;
}
