/*
 * Runs a throwing game on one scene: the player's sprite chases a pointer row and throws pies at
 * snakes that enter from the right and, once fed, turn into faces worth catching. A step is
 * round1_timer, which spawns, tests for the wave's end, runs the scene and tests for a lost game.
 * The sprite callbacks change the counters in the shared Round1, and those counters decide how
 * many snakes may enter and when a wave or the game ends, so they must stay matched to the
 * sprites. A finished wave stands still until round1_finish_wave sets up the next.
 */
#include "round1.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bank6000.h"
#include "bank6100.h"
#include "clock.h"
#include "games.h"
#include "pic.h"
#include "scene.h"
#include "script.h"
#include "sound.h"

namespace {

// Wave settings by table index.
constexpr int32_t k_left[10] = {10, 10, 10, 15, 15, 15, 20, 20, 20, 25};
constexpr int32_t k_max[10] = {5, 5, 5, 10, 10, 10, 10, 10, 15, 25};
constexpr int32_t k_speed[10] = {-10, -10, -10, -10, -15, -15, -15, -20, -20, -20};
constexpr int32_t k_span[10] = {0, 0, 0, 0, 0, 15, 15, 20, 20, 25};
// Despite the names, setup passes k_vx as the glide's step count and k_vy, negated, as its
// leftward distance: wave index 0 glides 40 px left in 20 steps.
constexpr int32_t k_vx[10] = {20, 15, 10, 10, 5, 15, 10, 5, 5, 5};
constexpr int32_t k_vy[10] = {40, 40, 40, 45, 45, 45, 50, 50, 50, 55};

constexpr int32_t k_last_wave = 98;
constexpr int32_t k_start_pies = 20;
constexpr int32_t k_start_row = 163;
constexpr int32_t k_player_x = 5;
constexpr int32_t k_pie_speed = 20;
constexpr int32_t k_player_speed = 20;
constexpr int32_t k_escape_cost = 5;
constexpr int32_t k_face_points = 10;
constexpr int32_t k_spawn_x = 502;
constexpr int k_spawn_tries = 21;

// The game's pictures are its bank "6000.pic", image n at n.
static_assert(bank6000::image_count == k_round1_pictures);

// A snake wiggles through its frames creeping 12 px left, glides down-left,
// wiggles back, creeps again, glides up-left. The glides are placeholders
// patched per wave.
constexpr auto k_cmd = script(
    wait(2), frame_next(), move_by(1, -2, 0), wait(1), frame_next(), move_by(1, -3, 0),
    frame_next(), move_by(1, -7, 0), move_by(99, -99, 99), frame_prev(), wait(2), frame_prev(),
    wait(2), frame_prev(), wait(2), frame_next(), move_by(1, -2, 0), wait(1), frame_next(),
    move_by(1, -3, 0), frame_next(), move_by(1, -7, 0), move_by(99, -99, -99), frame_prev(),
    wait(2), frame_prev(), wait(2), frame_prev(), restart());
// Byte offsets of the two glide records inside k_cmd, which setup overwrites in the game's copy.
// Adding or removing a command ahead of either one moves it, and the assertions below then stop
// the build.
constexpr int k_glide_down = 38;
constexpr int k_glide_up = 98;
static_assert(k_cmd.size() == k_round1_swim_bytes);
static_assert(k_cmd[k_glide_down] == OP_MOVE_BY && k_cmd[k_glide_up] == OP_MOVE_BY);
static_assert(k_cmd[120] == OP_RESTART);

// A fed snake hops back right while it turns, then the hook makes it a face.
constexpr auto k_face = script(frame_next(), move_by(1, 10, 0), frame_next(), move_by(1, 10, 0),
                               move_by(0, 10, 0), hook(0));
static_assert(k_face.size() == k_round1_face_bytes);
static_assert(k_face[28] == OP_HOOK);

// Waves past the table repeat its last four rows: wave 10 takes row 8, 11 row 9, 12 row 6 and 13
// row 7.
int table_index(int32_t wave) { return wave < 10 ? wave : 6 + (wave & 3); }

// Stores the low 16 bits with the low byte first, so -40 becomes D8 FF; the value must fit a
// signed 16-bit field.
void put16(uint8_t* at, int32_t value) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    at[0] = static_cast<uint8_t>(v & 0xff);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// A glide record: opcode, length, steps, dx, dy.
void patch_glide(uint8_t* record, int32_t steps, int32_t dx, int32_t dy) {
    put16(record + 2, steps);
    put16(record + 4, dx);
    put16(record + 6, dy);
}

// Reads game->wave, which must already be set, and leaves pies, score and pies in flight alone.
// The field counts are zeroed without touching the scene, so no snake or face may still be on it;
// round1_timer sets wave_done only in that state.
void setup(Round1* game) {
    const int index = table_index(game->wave);
    game->snakes_on_field = 0;
    game->faces_on_field = 0;
    game->snakes_left = k_left[index];
    game->span = k_span[index];
    game->face_speed = k_speed[index];
    game->max_snakes = k_max[index];
    std::memcpy(game->swim_script, k_cmd.data(), k_cmd.size());
    patch_glide(game->swim_script + k_glide_down, k_vx[index], -k_vy[index], game->span);
    patch_glide(game->swim_script + k_glide_up, k_vx[index], -k_vy[index], -game->span);
}

Round1* owner_of(Sprite* sprite) { return static_cast<Round1*>(sprite->owner); }

// Off the field: no longer painted, and freed at the end of the run.
void drop(Sprite* sprite) {
    sprite->visible = 0;
    sprite->dead = 1;
}

void move_player(Sprite* sprite) {
    Round1* game = owner_of(sprite);
    int32_t target = game->target_row;
    const Picture* pic = game->pictures[bank6000::player];
    // The pointer row arrives unchecked, so it is held here to 5 .. 321 - height and written back.
    // steer_span reports the same limits and must change with these.
    if (target <= 4)
        target = 5;
    else
        target = std::min(target, 321 - (pic ? pic->height : 0));
    game->target_row = target;
    // The speed is the distance left, capped at 20, so the last step lands exactly on the row:
    // from 163 to 200 it is 20, then 17, then 0.
    const int32_t d = target - sprite->box_top;
    sprite->vy = std::clamp(d, -k_player_speed, k_player_speed);
}

void move_pie(Sprite* sprite) {
    if (sprite->box_left > 511)
        sprite->vx = -sprite->vx;
    else if (sprite->box_right <= 0)
        drop(sprite);  // gone past the player: lost
}

// Serves a snake in all its forms, but only an unfed one costs pies when it leaves. With 3 pies in
// hand the cost of 5 stops at 0.
void move_snake(Sprite* sprite) {
    if (sprite->box_right > 0) return;
    drop(sprite);
    if (sprite->group != k_round1_snake) return;
    Round1* game = owner_of(sprite);
    game->pies = round_add_clamped(game->pies, -k_escape_cost);
    sound_play(k_round1_sound_escaped, 1);
}

// Counts a pie off in one place, whether it was lost on the left, caught or spent on a snake. This
// relies on the scene ticking a dead sprite just once before freeing it.
void tick_pie(Sprite* sprite) {
    if (sprite->dead) --owner_of(sprite)->pies_in_flight;
}

void tick_snake(Sprite* sprite) {
    if (!sprite->dead) return;
    Round1* game = owner_of(sprite);
    --game->snakes_on_field;
    // Turning snakes and faces are in both totals, since hit_snake raises faces_on_field without
    // lowering snakes_on_field.
    if (sprite->group != k_round1_snake) --game->faces_on_field;
}

void hit_pie(Sprite* self, Sprite* other, int32_t) {
    drop(self);
    if (other->group != k_round1_player) return;
    Round1* game = owner_of(self);
    game->pies = round_add_clamped(game->pies, 1);
    sound_play(k_round1_sound_caught_pie, 0);
}

int32_t hook_happy(int32_t, Sprite* sprite, ScriptState*, int32_t) {
    Round1* game = owner_of(sprite);
    sprite->group = k_round1_face;
    sprite->motion = nullptr;  // from now on it floats by vx
    sprite->anim_every = 2;
    // The frame index starts over because frames and masks now point at another set of pictures;
    // sprite_sync comes after all three so that it sees the new set.
    sprite->frame = 0;
    sprite->vx = game->face_speed;
    sprite->frames = &game->pictures[bank6000::face0];
    sprite->masks = &game->pictures[bank6000::face0_mask];
    sprite_sync(sprite);
    return 0;
}

void hit_snake(Sprite* self, Sprite* other, int32_t) {
    Round1* game = owner_of(self);
    if (other->group == k_round1_pie) {
        game->score = round_add_clamped(game->score, 1);
        // The snake stays in snakes_on_field until it dies, while snakes_left falls at once. Only
        // feeding lowers snakes_left, so a snake that escapes has to be made up by another.
        ++game->faces_on_field;
        --game->snakes_left;
        sprite_set_script(self, game->face_script);
        // The hook belongs to the script state that sprite_set_script has just put in place, so it
        // must be set after that call.
        if (self->script) self->script->hook = hook_happy;
        // The new class has no bit in common with a pie's, but still shares one with the player's,
        // who is to catch the face.
        self->hit_class = k_round1_bit29;
        self->frames = &game->pictures[bank6000::turning0];
        self->masks = &game->pictures[bank6000::turning0_mask];
        self->group = k_round1_turning;
        self->frame = 0;
        sprite_sync(self);
        sound_play(k_round1_sound_fed, 0);
    } else if (other->group == k_round1_player && self->group == k_round1_face) {
        drop(self);
        game->score = round_add_clamped(game->score, k_face_points);
        sound_play(k_round1_sound_caught_face, 0);
    }
}

// Whether a new snake at row y would overlap one that has only just come in.
bool crowded(const Round1* game, int32_t y, int32_t w, int32_t h) {
    for (const Sprite* s = game->scene->head; s; s = s->next) {
        // Only snakes still near the right side matter. With h of 20, one at rows 100 to 120 rules
        // out y from 81 to 139, which also keeps a snake's height free beneath it.
        if (s->group == k_round1_snake && s->box_right >= 501 - w && s->box_top - h < y &&
            y < s->box_bottom + h)
            return true;
    }
    return false;
}

void spawn(Round1* game) {
    const Picture* pic = game->pictures[bank6000::swim0];
    if (!pic) return;
    // An empty field always gets a try; otherwise about one call in sixteen goes on. The chance is
    // per call of round1_timer, however many steps that call runs.
    if (game->snakes_on_field != 0 && (std::rand() & 15) != 0) return;
    const int32_t w = pic->width, h = pic->height;
    // snakes_on_field includes fed snakes, so near the wave's end faces hold new ones back: with
    // two left and two on the field none is added. Unfed snakes thus never outnumber snakes_left.
    // The span test keeps the divisor below above zero.
    if (game->snakes_on_field >= game->max_snakes || game->snakes_on_field >= game->snakes_left ||
        game->pies <= 0 || 316 - h <= game->span)
        return;
    int32_t y = 0;
    bool found = false;
    for (int tries = 0; tries < k_spawn_tries && !found; ++tries) {
        // The range leaves room for the downward glide: with h 30 and span 25 the remainder is 0
        // to 260, y is 5 to 265, and the lowest bottom edge plus the glide comes to 320.
        y = (std::rand() & 0x7FFF) % (316 - h - game->span) + 5;
        found = !crowded(game, y, w, h);
    }
    if (!found) return;
    Sprite* snake = scene_add(game->scene, game->pictures[bank6000::swim0],
                              game->pictures[bank6000::swim0_mask], k_spawn_x, y, -1);
    if (!snake) return;
    snake->owner = game;
    snake->frames = &game->pictures[bank6000::swim0];
    snake->masks = &game->pictures[bank6000::swim0_mask];
    snake->frame = 0;
    snake->frame_count = bank6000::swim_count;
    snake->frame_mode = 1;
    sprite_sync(snake);
    sprite_set_script(snake, game->swim_script);
    if (!snake->script) {  // no room for its script: skip this snake
        drop(snake);
        return;
    }
    snake->group = k_round1_snake;
    snake->hit_class = k_round1_bit31 | k_round1_bit30;
    snake->on_tick = tick_snake;
    snake->post_move = move_snake;
    snake->on_hit = hit_snake;
    // Counted only once its callbacks are in place; a snake dropped above has no tick_snake that
    // would lower the count again.
    ++game->snakes_on_field;
}

// The three entry points whose arguments differ from the round interface's.
void set_pointer(Round1* game, int, int y) { round1_set_cursor(game, y); }
void finish(Round1* game, int32_t) { round1_finish_wave(game); }
int one_step(Round1* game) { return round1_timer(game, 1); }

// The rows the player's top can take are the rows the pointer names.
void steer_span(Round1* game, int32_t* from, int32_t* to) {
    const Picture* pic = game->pictures[bank6000::player];
    *from = 5;
    *to = 321 - (pic ? pic->height : 0);
}

// set_button is left out, so its entry in the finished table stays null. C++ requires the
// designators to keep the order in which RoundEntries declares its members.
constexpr RoundEntries<Round1> k_entries = {
    .create = round1_new,
    .destroy = round1_free,
    .holding = round1_holding,
    .wave_info = round1_wave_info,
    .add_score = round1_add_score,
    .set_time = round1_set_time,
    .tick_time = round1_tick_time,
    .add_supply = round1_add_supply,
    .finish_wave = finish,
    .set_cursor = set_pointer,
    .click = round1_click,
    .pump = round1_pump,
    .timer = one_step,
    .paint = round1_paint,
    .status = round1_status,
    .check = round1_check,
    .steer_span = steer_span,
    .changes = round1_changes,
};

// The snake of the preview and the instructions wiggles left and springs back.
constexpr auto k_view = script(
    wait(2), frame_next(), move_by(1, -2, 0), wait(1), frame_next(), move_by(1, -3, 0),
    frame_next(), move_by(1, -7, 0), move_by(2, -4, 0), move_by(8, 16, 0), frame_prev(),
    wait(2), frame_prev(), wait(2), frame_prev(), restart());
// The moves add up to -2 - 3 - 7 - 4 + 16 = 0, so each round ends in the column where it began.
static_assert(k_view.size() == 70);

// The preview loads the swimming snake's frames and their masks, images 0 to 7.
constexpr int k_preview_images = bank6100::swim3_mask + 1;
static_assert(bank6100::swim0 == 0);

}  // namespace

constinit const RoundOps k_round1_ops = round_ops_of<Round1, k_entries>();

// The help texts spell out the 1 point per hit, k_face_points and k_escape_cost, so a change to
// those rules needs a change here too. STEER_Y goes with set_pointer, which drops x.
constinit const GameDesc k_game1 = {
    .number = 1,
    // TRANSLATORS: a game's name; keep it unless your language has its own name for it
    .title = lang_mark("Fume Snakes"),
    // TRANSLATORS: what the mouse does, under the start box's buttons
    .controls = lang_mark("Move the mouse up and down to move the chef. Click to throw a pie."),
    .hot_key = 'f',
    .field = {102, 204, 51},
    .supply_per_wave = 20,
    .bonus_rate = 5,
    .has_clock = true,
    // TRANSLATORS: a label of the line under the game; it must stay short
    .hud = {HUD_COUNTER, lang_mark("Pies:"), 51},
    .preview = {"6100.pic", {71, 108, 72, 31}, k_preview_images, 1,
                {{16, 0, bank6100::swim0, bank6100::swim0_mask, bank6100::swim_count, k_preview_images,
                  k_view.data(), 0, 0}}},
    .help = {"6100.pic", bank6100::image_count, 3,
             {{23, 40, 36, 19, 1,
               {{bank6100::swim0, bank6100::swim0_mask, 16, 0, 0, bank6100::swim_count, 1, k_pane_bounce,
                 k_view.data()}}},
              {36, 67, 18, 20, 1,
               {{bank6100::spin0, bank6100::spin0_mask, 0, 0, 3, bank6100::spin_count, -1, k_pane_wrap,
                 nullptr}}},
              {39, 98, 14, 10, 1,
               {{bank6100::pie, bank6100::pie_mask, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}}},
             {{62, 6, 130, lang_mark("Instructions for Fume Snakes of Zarnok")},
              {15, 23, 223, lang_mark("Turn nasty Fume Snakes into happy faces by throwing pies at them!")},
              {66, 45, 158, lang_mark("Earn 1 points for each snake you hit with a pie.")},
              {66, 71, 151, lang_mark("Earn 10 points for each happy face you catch.")},
              {66, 91, 146, lang_mark("Catch unused pies and throw them again, but you lose 5 pies if a snake gets past you.")},
              {19, 121, 217, lang_mark("Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game.")}}},
    .sounds = {{k_round1_sound_escaped, 5}},
    .steer = {STEER_Y, false},
    .ops = &k_round1_ops,
};

Round1* round1_new(const char* root) {
    // Value-initialized, because a failure below hands the half-built game to round1_free, and
    // because setup reads game->wave before anything here assigns it.
    Round1* game = new (std::nothrow) Round1{};
    if (!game) return nullptr;
    std::srand(static_cast<unsigned>(clock_wall()));
    std::memcpy(game->face_script, k_face.data(), k_face.size());
    game->pies = k_start_pies;
    game->target_row = k_start_row;

    pic_load_bank(root, "6000.pic", 0, k_round1_pictures, game->pictures, true);
    Picture* player_pic = game->pictures[bank6000::player];
    Picture* player_mask = game->pictures[bank6000::player_mask];
    game->scene = player_pic && player_mask ? scene_new(2) : nullptr;
    Sprite* player = game->scene ? scene_add(game->scene, player_pic, player_mask, k_player_x,
                                             k_start_row, -1)
                                 : nullptr;
    if (!player) {
        round1_free(game);
        return nullptr;
    }
    player->owner = game;
    player->pre_move = move_player;
    player->group = k_round1_player;
    player->hit_class = k_round1_bit31 | k_round1_bit30 | k_round1_bit29;
    game->player = player;

    game_preload_sounds(k_game1);
    // Wave index 0 gets 30 s and each later one 5 s more; running down to zero does not end the
    // wave.
    round_clock_set(game->clock, 30 + 5 * game->wave);
    setup(game);
    return game;
}

void round1_free(Round1* game) {
    if (!game) return;
    // The scene goes first: its sprites point into the game's pictures and back at the game as
    // their owner.
    scene_free(game->scene);
    pic_free_all(game->pictures, k_round1_pictures);
    delete game;
}

void round1_set_cursor(Round1* game, int y) {
    if (!game || game->game_over) return;
    game->target_row = y;
}

void round1_click(Round1* game) {
    // At most five pies fly at once, and a throw needs something on the field, where turning
    // snakes and faces count too.
    if (!game || game->game_over || game->pies_in_flight > 4 || game->pies <= 0 ||
        game->snakes_on_field <= 0 || !game->player)
        return;
    const Sprite* player = game->player;
    // The pie starts past the player's right edge, clear of the sprite that could catch it. The
    // supply is charged only after the sprite exists, so a failed scene_add costs nothing.
    Sprite* pie = scene_add(game->scene, game->pictures[bank6000::pie],
                            game->pictures[bank6000::pie_mask], player->box_right + 1,
                            player->box_top + 12, -1);
    if (!pie) return;
    pie->group = k_round1_pie;
    pie->vx = k_pie_speed;
    pie->on_tick = tick_pie;
    pie->owner = game;
    pie->hit_class = k_round1_bit30;
    pie->post_move = move_pie;
    pie->on_hit = hit_pie;
    --game->pies;
    ++game->pies_in_flight;
    sound_play(k_round1_sound_thrown, 0);
}

int round1_pump(Round1* game) {
    if (!game) return 0;
    if (game->game_over) return 1;
    const int32_t due = scene_due(game->scene);
    return due > 0 ? round1_timer(game, due) : 0;
}

int round1_timer(Round1* game, int steps) {
    if (!game) return 0;
    if (game->game_over) return 1;
    // Until round1_finish_wave clears wave_done, this function moves neither the scene nor the
    // clock.
    if (steps <= 0 || game->wave_done) return 0;

    spawn(game);

    // Tested before the scene runs, so the death of the last sprite is noticed on the following
    // call. Pies in flight hold the wave open, since catching them returns them to the supply.
    if (game->pies_in_flight <= 0 && game->snakes_left <= 0 && game->snakes_on_field <= 0 &&
        game->faces_on_field <= 0) {
        game->wave_done = 1;
        return 0;
    }

    scene_run(game->scene, steps);

    round_clock_tick(game->clock);

    // Lost only when no pie can come back from flight and no fed snake is still turning or
    // floating. The last condition tells this from a wave won with the last pie, which the next
    // call reports.
    if (game->pies <= 0 && game->pies_in_flight <= 0 && game->faces_on_field <= 0 &&
        (game->snakes_left != 0 || game->snakes_on_field != 0)) {
        game->game_over = 1;
        return 1;
    }
    return game->game_over;
}

void round1_paint(Round1* game, Picture* field) {
    if (!game) return;
    scene_paint(game->scene, field, 512, 326);
}

void round1_changes(Round1* game, const Picture* field, RoundAreaFn add, void* ctx) {
    if (!game || !field) return;
    // The size must match the one round1_paint uses, or the areas reported would not be those
    // painted.
    scene_changes(game->scene, field->width, field->height, 512, 326, add, ctx);
}

void round1_status(Round1* game, RoundStatus* status) {
    if (!status) return;
    if (!game) {
        *status = RoundStatus{};
        return;
    }
    round_status_fill(status, k_game1.hud.label, k_game1.hud.label_x, game->pies, game->wave + 1, game->clock.left,
                      game->score);
}

int round1_holding(Round1* game) { return game && game->wave_done ? 1 : 0; }

// Each output may be null and is then skipped; without a game nothing is written, so the caller's
// values stand.
void round1_wave_info(Round1* game, int* wave, int* score, int* time) {
    if (!game) return;
    if (wave) *wave = game->wave + 1;
    if (score) *score = game->score;
    if (time) *time = game->clock.left;
}

void round1_add_score(Round1* game, int points) {
    if (game) game->score = round_add_clamped(game->score, points);
}

void round1_add_supply(Round1* game, int pies) {
    if (game) game->pies = round_add_clamped(game->pies, pies);
}

void round1_set_time(Round1* game, int seconds) {
    if (!game) return;
    round_clock_set(game->clock, seconds);
}

void round1_tick_time(Round1* game) {
    if (!game) return;
    round_clock_tick(game->clock);
}

// Recounts the sprites and reports the first total that disagrees. It belongs between steps, once
// dead sprites have left the list, since a dropped one lowers its counter only in its tick.
int round1_check(Round1* game, char* why, int why_size) {
    if (!game || !game->scene) return 0;
    // k_round1_face must stay the highest group number read here, as it sizes the array and bounds
    // the count.
    int32_t n[k_round1_face + 1];
    round_count_groups(game->scene, n, k_round1_face + 1);
    const int32_t faces = n[k_round1_turning] + n[k_round1_face];
    if (game->pies_in_flight != n[k_round1_pie]) return round_disagree("pies in flight", why, why_size);
    if (game->snakes_on_field != n[k_round1_snake] + faces)
        return round_disagree("snakes on the field", why, why_size);
    if (game->faces_on_field != faces) return round_disagree("faces on the field", why, why_size);
    if (game->pies < 0 || game->snakes_left < 0) return round_disagree("a count below 0", why, why_size);
    if (n[k_round1_snake] > game->max_snakes)
        return round_disagree("more snakes than the wave allows", why, why_size);
    return 0;
}

void round1_finish_wave(Round1* game) {
    if (!game) return;
    game->wave_done = 0;
    game->wave = std::min(game->wave + 1, k_last_wave);
    // This overwrites the old wave's time left, so a caller that wants it must read
    // round1_wave_info first.
    round_clock_set(game->clock, 30 + 5 * game->wave);
    setup(game);
}
