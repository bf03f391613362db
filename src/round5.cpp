#include "round5.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bank16000.h"
#include "bank16100.h"
#include "clock.h"
#include "games.h"
#include "pic.h"
#include "scene.h"
#include "script.h"
#include "sound.h"

namespace {

// Wave settings by table index.
constexpr int32_t k_extra[10] = {2, 3, 4, 5, 5, 6, 7, 8, 9, 10};
constexpr int32_t k_vy[10] = {2, 3, 4, 5, 6, 7, 8, 8, 9, 9};
constexpr int32_t k_bomb_vy[10] = {4, 5, 6, 9, 9, 9, 10, 10, 11, 11};
constexpr int32_t k_odds[10] = {5, 5, 4, 4, 3, 3, 3, 3, 4, 4};
constexpr int32_t k_delay[10] = {30, 26, 22, 20, 18, 16, 14, 14, 12, 12};

// The second antenna picture's x offset, by the head's colour.
constexpr int32_t k_off[3] = {16, 8, 6};

// Left x of each column; an item rests 19 pixels in.
constexpr int32_t k_col_x[k_round5_columns] = {0, 39, 100, 161, 222, 283, 344, 405, 444};
constexpr int32_t k_item_in = 19;
constexpr int32_t k_divider_x[6] = {88, 149, 210, 271, 332, 393};

constexpr int32_t k_last_wave = 98;
constexpr int32_t k_start_robots = 2;
constexpr int32_t k_start_parts = 3;
constexpr int32_t k_drop_speed = 24;
constexpr int32_t k_roll_fall_speed = 8;
constexpr int32_t k_drift = 4;        // a slow item's sideways step toward its column
constexpr int32_t k_slow = 7;         // sinking at most this fast, an item drifts
constexpr int32_t k_hang_bottom = 202;  // above this an item hangs under the crane
constexpr int32_t k_crane_reach = 32;   // the crane's largest move a step
constexpr int32_t k_floor = 256;      // an empty assembly bin's level
constexpr int32_t k_one_high = 235;   // over one bug
constexpr int32_t k_two_high = 214;   // over two bugs
constexpr int32_t k_antenna_y = 284;
constexpr int32_t k_body_y = 298;

// Bank images. The part of colour c and type t is at 8c + t; its frames run
// on over the next seven images, its masks 24 further on. The waving arms go
// by the arms' colour, four images each, with one set of masks for all; the
// antennae by the head's colour.
namespace bank = bank16000;
static_assert(bank::image_count == k_round5_pictures);
static_assert(bank::red_head == 0 && bank::red_arms == k_round5_arms &&
              bank::red_legs == k_round5_legs);
constexpr int k_colour_step = bank::blue_head - bank::red_head;
static_assert(k_colour_step == 8 && bank::green_head == bank::red_head + 2 * k_colour_step);
constexpr int32_t k_part_frames = 8;
constexpr int k_part_mask = bank::red_head_mask - bank::red_head;
static_assert(bank::green_legs_walking + k_part_mask == bank::green_legs_walking_mask);
constexpr int k_wave_step = bank::blue_wave0 - bank::red_wave0;
static_assert(bank::green_wave0 == bank::red_wave0 + 2 * k_wave_step);
static_assert(bank::blue_antenna == bank::red_antenna + 1 && bank::green_antenna == bank::red_antenna + 2);
static_assert(bank::bug_count == 6 && bank::roller_count == 3 && bank::bin_open == bank::bin_shut + 1);

// ---- scripts -------------------------------------------------------------------
// Every bin script shares one cue counter with the others of its rule; a hook
// of n > 0 waits for the counter to reach n, 0 counts it up, and the negative
// hooks act on the game (see script_hook).
constexpr int k_hook_idle = -1;
constexpr int k_hook_free = -2;
constexpr int k_hook_blocked = -3;
constexpr int k_hook_built = -4;
constexpr int k_hook_release_later = -5;  // in the waves after the first
constexpr int k_hook_release_first = -6;  // in the first wave
constexpr int k_hook_fall_again = -7;

// A bug rolls over the divider into the next bin: left from offset 0, right
// from 26. The hook that ends a roll lets the interpreter read on into the
// next entry, so the three stay one table. From offset 52 the recycler's
// roller turns for ever.
constexpr auto k_roll_loop = script(
    nop(), wait(8), move_by(4, -30, -10), move_by(4, -30, 10), hook(k_hook_fall_again),
    nop(), wait(8), move_by(4, 30, -10), move_by(4, 30, 10), hook(k_hook_fall_again),
    nop(), wait(3), frame_next(), wait(3), frame_next(), wait(3), frame_next(), restart());
constexpr int k_roll_left = 0;
constexpr int k_roll_right = 26;
constexpr int k_roll_turning = 52;
static_assert(k_roll_loop.size() == 74);
static_assert(k_roll_loop[k_roll_right] == OP_NOP && k_roll_loop[k_roll_right + 2] == OP_WAIT);
static_assert(k_roll_loop[k_roll_turning] == OP_NOP && k_roll_loop[k_roll_turning + 2] == OP_WAIT);

// Parts under a bug vanish one after the other as it sinks.
constexpr auto k_sink0 = script(nop(), hook(1), hide(), end());
constexpr auto k_sink1 = script(nop(), hook(2), hide(), end());
static_assert(k_sink0.size() == 10 && k_sink1.size() == 10);

// A bug eats the part under it (bomb2) or both (bomb3), sinks to the lid and
// blocks the bin.
constexpr auto k_bomb2 = script(
    nop(), wait(10), hook(0), sound(k_round5_sound_lost), move_by(1, 0, 21), wait(8),
    hook(k_hook_release_later), hook(k_hook_release_first), hook(k_hook_blocked),
    hook(k_hook_free), hook(k_hook_idle));
static_assert(k_bomb2.size() == 46);
constexpr auto k_bomb3 = script(
    nop(), wait(10), hook(0), sound(k_round5_sound_lost), move_by(1, 0, 9), wait(10), hook(0),
    sound(k_round5_sound_lost), move_by(1, 0, 21), wait(8), hook(k_hook_release_later),
    hook(k_hook_release_first), hook(k_hook_blocked), hook(k_hook_free), hook(k_hook_idle));
static_assert(k_bomb3.size() == 66);

// Thrown-out parts fall through the open lid, bottom first.
constexpr auto k_bad0 = script(nop(), hook(1), move_by(5, 0, 135), end());
constexpr auto k_bad1 = script(nop(), hook(2), move_by(5, 0, 135), end());
constexpr auto k_bad2 = script(nop(), hook(3), move_by(5, 0, 135), end());
static_assert(k_bad0.size() == 16 && k_bad1.size() == 16 && k_bad2.size() == 16);
constexpr const uint8_t* k_bad[3] = {k_bad0.data(), k_bad1.data(), k_bad2.data()};

// The lid opens and lets the thrown parts go, one a step.
constexpr auto k_lid_shut = script(wait(10), frame_prev(), sound(k_round5_sound_lid_close),
                                   hook(k_hook_release_later), hook(k_hook_release_first),
                                   hook(k_hook_free), hook(k_hook_idle));
constexpr auto k_lid_open = script(nop(), wait(10), frame_next(), sound(k_round5_sound_lid_open));
constexpr auto k_lid_bad0 = script(k_lid_open, hook(0), k_lid_shut);
constexpr auto k_lid_bad1 = script(k_lid_open, hook(0), wait(1), hook(0), k_lid_shut);
constexpr auto k_lid_bad2 =
    script(k_lid_open, hook(0), wait(1), hook(0), wait(1), hook(0), k_lid_shut);
static_assert(k_lid_bad0.size() == 42 && k_lid_bad1.size() == 50 && k_lid_bad2.size() == 58);
constexpr const uint8_t* k_lid_bad[3] = {k_lid_bad0.data(), k_lid_bad1.data(), k_lid_bad2.data()};

// A finished robot drops through the lid.
constexpr auto k_lid_clear =
    script(nop(), hook(2), frame_next(), sound(k_round5_sound_lid_open), wait(10), frame_prev(),
           sound(k_round5_sound_lid_close), hook(k_hook_idle));
static_assert(k_lid_clear.size() == 26);

// The legs drop, then turn and walk off.
constexpr auto k_clear0 =
    script(nop(), hook(2), move_by(6, 0, 71), hook(7), repeat<5>(frame_next()),
           move_by(128, 512, 0), end());
static_assert(k_clear0.size() == 38);

// The arms settle, drop, give way to the waving body, then walk off.
constexpr auto k_clear1 =
    script(nop(), hook(1), move_by(0, 0, 1), hook(2), move_by(6, 0, 71), hook(3), hide(), hook(7),
           move_by(9, 36, 0), repeat<5>(frame_next()), show(), move_by(119, 476, 0), end());
static_assert(k_clear1.size() == 66);

// The head screws itself on (two turns), drops, waits for the body and the
// antennae, lowers the robots wanted, turns and walks off.
constexpr auto k_clear2 = script(
    nop(), wait(10), sound(k_round5_sound_spin), repeat<3>(frame_next()), wait(2), frame_next(),
    move_by(0, 0, 1), wait(2), frame_next(), wait(2), repeat<5>(frame_prev()), wait(2),
    repeat<3>(frame_next()), wait(2), frame_next(), hook(0), move_by(0, 0, 1), wait(2),
    frame_next(), wait(2), repeat<5>(frame_prev()), wait(2), wait(10),
    hook(k_hook_release_later), hook(0), wait(1), move_by(6, 0, 71), wait(10), hook(0), hook(4),
    hook(0), hook(6), hook(0), hook(k_hook_release_first), hook(k_hook_built), wait(1),
    move_by(8, 32, 0), repeat<5>(frame_next()), move_by(120, 480, 0), hook(k_hook_free), end());
static_assert(k_clear2.size() == 194);

// The antennae pop up out of the head; one goes when the robot turns.
constexpr auto k_score_a =
    script(nop(), hook(5), show(), sound(k_round5_sound_antennae), move_by(5, 0, -10), hook(0),
           hook(7), wait(1), move_by(8, 32, 0), move_by(0, 2, 0), move_by(120, 480, 0), end());
static_assert(k_score_a.size() == 58);
constexpr auto k_score_b = script(nop(), hook(5), show(), move_by(5, 0, -10), hook(7), wait(1),
                                  move_by(8, 32, 0), hide(), end());
static_assert(k_score_b.size() == 36);

// The body waves its arms, then walks a little way until the arms take over.
constexpr auto k_score_c =
    script(nop(), hook(3), show(), wait(4), frame_next(), wait(4), frame_next(), wait(4),
           frame_next(), hook(0), hook(7), wait(1), move_by(9, 36, 0), hide(), end());
static_assert(k_score_c.size() == 50);

// Waits a step, for ever.
constexpr auto k_idle = script(nop(), wait(1), restart());
static_assert(k_idle.size() == 8);

// ---- the game's rules ------------------------------------------------------------

int table_index(int32_t wave) { return std::min(wave, int32_t{9}); }

Round5* owner_of(Sprite* sprite) { return static_cast<Round5*>(sprite->owner); }

bool is_bug(const Sprite* sprite) { return sprite && sprite->group == k_round5_bug; }
bool is_part(const Sprite* sprite) {
    return sprite && sprite->group >= k_round5_part && sprite->group < k_round5_part + 3;
}
int32_t colour_of(const Sprite* part) { return part->group - k_round5_part; }
int32_t height_of(const Sprite* sprite) { return sprite->pic ? sprite->pic->height : 0; }

void add_score(Round5* game, int32_t points) {
    game->score = round_add_clamped(game->score, points);
}
void spend(Round5* game, int32_t type) {
    game->supply[type] = round_add_clamped(game->supply[type], -1);
}

// Off the field: no longer painted, and freed at the end of the run.
void drop(Sprite* sprite) {
    sprite->visible = 0;
    sprite->dead = 1;
}

void set_wave_speeds(Round5* game) {
    const int index = table_index(game->wave);
    game->part_speed = k_vy[index];
    game->bug_speed = k_bomb_vy[index];
    game->bug_odds = k_odds[index];
    game->item_delay = k_delay[index];
    game->recycled[0] = game->recycled[1] = game->recycled[2] = 0;
    game->next_item_tick = 0;
}

// The first free cue counter, now at 0; null when all are taken.
int32_t* take_cue(Round5* game) {
    for (int32_t& cue : game->cues) {
        if (cue < 0) {
            cue = 0;
            return &cue;
        }
    }
    return nullptr;
}

int32_t script_hook(int32_t operand, Sprite* sprite, ScriptState* state, int32_t fresh);

void give_script(Sprite* sprite, const uint8_t* code, int32_t* cue) {
    sprite_set_script(sprite, code);
    if (!sprite->script) return;
    sprite->script->hook = script_hook;
    sprite->script->hook_data = cue;
}

// A lid script starts from the closed lid: one that takes over from a lid
// still open would otherwise leave it open for good.
void give_lid(Sprite* bin, const uint8_t* code, int32_t* cue) {
    if (!bin) return;
    bin->frame = 0;
    bin->frame_step = 1;
    sprite_sync(bin);
    give_script(bin, code, cue);
}

// The current item is done with: the next one comes after the item delay.
void place(Round5* game, const Sprite* item) {
    game->current = nullptr;
    --game->items_in_play;
    game->next_item_tick = game->now_tick + game->item_delay;
    if (!is_bug(item)) sound_play(k_round5_sound_placed, 0);
}

// A bin's scripts are done with the current item: the next one comes at once.
void release(Round5* game) {
    --game->items_in_play;
    game->current = nullptr;
    game->next_item_tick = game->now_tick;
}

void move_part(Sprite* sprite);
void moved_part(Sprite* sprite);

int32_t script_hook(int32_t operand, Sprite* sprite, ScriptState* state, int32_t) {
    Round5* game = owner_of(sprite);
    int32_t* cue = static_cast<int32_t*>(state->hook_data);
    if (operand == 0) {
        if (cue) ++*cue;
        return 1;
    }
    if (operand > 0) {
        if (cue && *cue < operand) {
            state->total = 2;
            state->count = 1;
            return 0;
        }
        state->count = 2;
        return 1;
    }
    switch (operand) {
        case k_hook_idle:
            sprite_set_script(sprite, k_idle.data());
            break;
        case k_hook_free:
            if (cue) *cue = -1;
            break;
        case k_hook_blocked:
            ++game->blocked_bins;
            break;
        case k_hook_built:
            game->robots_left = std::max(0, game->robots_left - 1);
            break;
        case k_hook_release_later:
            if (game->wave > 0) release(game);
            break;
        case k_hook_release_first:
            if (game->wave == 0) release(game);
            break;
        case k_hook_fall_again:
            if (cue) *cue = -1;
            sprite->step_every = 1;
            sprite->vy = k_roll_fall_speed;
            sprite->pre_move = move_part;
            sprite->post_move = moved_part;
            sprite->motion = nullptr;
            break;
        default:
            break;
    }
    return 1;
}

void move_player(Sprite* sprite) {
    Round5* game = owner_of(sprite);
    const int64_t wanted = int64_t{game->pointer_target} - game->pointer_mark;
    int32_t d = static_cast<int32_t>(std::clamp<int64_t>(wanted, -k_crane_reach, k_crane_reach));
    const Picture* pic = game->pictures[bank::crane];
    const int32_t right_most = 512 - (pic ? pic->width : 0);
    const int32_t left = sprite->x;
    int32_t moved_to = left + d;
    if (moved_to < 0) {
        d = -left;
        moved_to = 0;
    } else if (moved_to > right_most) {
        d = right_most - left;
        moved_to = right_most;
    }
    game->pointer_mark += d;
    game->crane_x = moved_to;
    sprite->vx = d;
}

// The column whose resting x is nearest; ties go to the lower one.
int32_t nearest_column(int32_t x) {
    int32_t best = 0;
    for (int32_t c = 1; c < k_round5_columns; ++c) {
        if (std::abs(k_col_x[c] + k_item_in - x) < std::abs(k_col_x[best] + k_item_in - x))
            best = c;
    }
    return best;
}

void move_part(Sprite* sprite) {
    Round5* game = owner_of(sprite);
    if (sprite->box_bottom <= k_hang_bottom) {
        sprite->vx = game->crane_x + k_item_in - sprite->x;
        return;
    }
    if (game->column < 0) game->column = nearest_column(sprite->x);
    const int32_t level = game->levels[game->column];
    sprite->vx = k_col_x[game->column] + k_item_in - sprite->x;
    if (sprite->box_bottom + sprite->vy > level)
        sprite->vy = level - sprite->box_bottom;  // lands exactly, even from below
    else if (sprite->vy <= k_slow)
        sprite->vx = std::clamp(sprite->vx, -k_drift, k_drift);
}

// The item's sprite ends while its bin is still busy (a thrown-out part):
// nothing may reach it through the current item any more.
void tick_item(Sprite* sprite) {
    Round5* game = owner_of(sprite);
    if (sprite->dead && game->current == sprite) game->current = nullptr;
}

void into_recycler(Round5* game, Sprite* item) {
    drop(item);
    if (is_bug(item)) {
        for (int32_t type = 0; type < 3; ++type) spend(game, type);
        sound_play(k_round5_sound_lost, 0);
        add_score(game, -5);
    } else {
        ++game->recycled[item->tag];
        sound_play(k_round5_sound_recycled, 0);
        add_score(game, -2);
    }
    place(game, item);
}

void into_bug_bin(Round5* game, Sprite* item) {
    drop(item);
    if (is_bug(item)) {
        sound_play(k_round5_sound_bug_caught, 0);
        add_score(game, 5);
    } else {
        spend(game, item->tag);
        sound_play(k_round5_sound_lost, 0);
        add_score(game, -5);
    }
    place(game, item);
}

void empty_stack(Round5* game, int32_t column) {
    for (Sprite*& s : game->stacks[column]) s = nullptr;
    game->counts[column] = 0;
    game->levels[column] = k_floor;
}

// Leaves the bug alone at the bottom of its bin.
void only_bug(Round5* game, int32_t column, Sprite* bug) {
    empty_stack(game, column);
    game->stacks[column][0] = bug;
    game->counts[column] = 1;
    game->levels[column] = k_one_high;
}

void bug_in_bin(Round5* game, Sprite* bug, int32_t column, int32_t n) {
    Sprite** stack = game->stacks[column];
    bug->anim_every = 2;
    if (n == 0) {
        game->levels[column] = k_one_high;
        ++game->blocked_bins;
        place(game, bug);
    } else if (n == 1 && is_bug(stack[0])) {
        game->levels[column] = k_two_high;
        stack[0]->anim_every = 0;
        place(game, bug);
    } else if (n == 1) {
        int32_t* cue = take_cue(game);
        give_script(bug, k_bomb2.data(), cue);
        give_script(stack[0], k_sink0.data(), cue);
        only_bug(game, column, bug);
        add_score(game, -5);
    } else if (is_bug(stack[1])) {
        int32_t* cue = take_cue(game);
        int32_t direction = bug->tag;
        if (column == 1)
            direction = 1;
        else if (column == k_round5_bins)
            direction = -1;
        else if (direction == 0)
            direction = std::rand() >= 0 ? 1 : -1;
        bug->tag = direction;
        game->next_column = column + direction;
        give_script(bug, k_roll_loop.data() + (direction > 0 ? k_roll_right : k_roll_left), cue);
        stack[2] = nullptr;
        game->counts[column] = 2;
        game->levels[column] = k_two_high;
        game->column = game->next_column;
    } else {
        int32_t* cue = take_cue(game);
        give_script(bug, k_bomb3.data(), cue);
        give_script(stack[0], k_sink1.data(), cue);
        give_script(stack[1], k_sink0.data(), cue);
        only_bug(game, column, bug);
        add_score(game, -10);
    }
}

// One of the pictures of a finished robot, under everything until its script
// shows it.
Sprite* add_robot_picture(Round5* game, int pic, int mask, int32_t x, int32_t y, int32_t mode,
                          const uint8_t* code, int32_t* cue) {
    Sprite* s = scene_add(game->scene, game->pictures[pic], mask >= 0 ? game->pictures[mask] : nullptr,
                          x, y, mode);
    if (!s) return nullptr;
    s->owner = game;
    s->visible = 0;
    give_script(s, code, cue);
    return s;
}

void robot_done(Round5* game, int32_t column) {
    Sprite** stack = game->stacks[column];
    Sprite* legs = stack[0];
    Sprite* arms = stack[1];
    Sprite* head = stack[2];
    int32_t* cue = take_cue(game);
    sound_play(k_round5_sound_placed, 0);
    const bool one_colour = legs->group == arms->group && arms->group == head->group;
    add_score(game, one_colour ? 50 : 30);
    give_script(legs, k_clear0.data(), cue);
    give_script(arms, k_clear1.data(), cue);
    give_script(head, k_clear2.data(), cue);
    give_lid(game->bins[column - 1], k_lid_clear.data(), cue);
    const int32_t head_colour = colour_of(head);
    const int32_t x = legs->x;
    add_robot_picture(game, bank::red_antenna + head_colour, -1, x, k_antenna_y, 1, k_score_a.data(), cue);
    add_robot_picture(game, bank::red_antenna + head_colour, -1, x + k_off[head_colour], k_antenna_y, 1,
                      k_score_b.data(), cue);
    const int body = bank::red_wave0 + k_wave_step * colour_of(arms);
    Sprite* waving = add_robot_picture(game, body, bank::red_wave0_mask, x - 4, k_body_y, -1,
                                       k_score_c.data(), cue);
    if (waving) {
        waving->frames = &game->pictures[body];
        waving->masks = &game->pictures[bank::red_wave0_mask];
        waving->frame_count = 4;
        sprite_sync(waving);
    }
    empty_stack(game, column);
}

void part_in_bin(Round5* game, Sprite* part, int32_t column) {
    spend(game, part->tag);
    Sprite** stack = game->stacks[column];
    constexpr int32_t k_wanted[k_round5_stack] = {k_round5_legs, k_round5_arms, k_round5_head};
    const int32_t n = game->counts[column];
    for (int32_t p = 0; p < n; ++p) {
        if (stack[p]->tag == k_wanted[p]) continue;
        sound_play(k_round5_sound_wrong, 0);
        int32_t* cue = take_cue(game);
        for (int32_t i = 0; i < k_round5_stack; ++i) {
            if (stack[i]) give_script(stack[i], k_bad[i], cue);
        }
        add_score(game, -10 * (p + 1));
        give_lid(game->bins[column - 1], k_lid_bad[p], cue);
        empty_stack(game, column);
        return;
    }
    if (n < k_round5_stack) {
        add_score(game, 5);
        place(game, part);
    } else {
        robot_done(game, column);
    }
}

void moved_part(Sprite* sprite) {
    Round5* game = owner_of(sprite);
    const int32_t column = game->column;
    if (column < 0 || sprite->box_bottom < game->levels[column]) return;
    Sprite** stack = game->stacks[column];
    const int32_t n = game->counts[column];

    // A part sinks past a bug at the bottom of its bin and is eaten there.
    if (is_bug(stack[0]) && !is_bug(sprite)) {
        if (game->levels[column] != k_floor) {
            sprite->vy = game->dropped ? k_drop_speed : game->part_speed;
            game->levels[column] = k_floor;
            return;
        }
        game->levels[column] = n == 2 ? k_two_high : k_one_high;
        drop(sprite);
        sound_play(k_round5_sound_lost, 0);
        add_score(game, -5);
        spend(game, sprite->tag);
        place(game, sprite);
        return;
    }

    sprite->vx = 0;
    sprite->vy = 0;
    sprite->pre_move = nullptr;
    sprite->post_move = nullptr;
    if (column == k_round5_recycle) {
        into_recycler(game, sprite);
        return;
    }
    if (column == k_round5_bug_bin) {
        into_bug_bin(game, sprite);
        return;
    }
    stack[n] = sprite;
    game->counts[column] = n + 1;
    game->levels[column] -= height_of(sprite);
    if (is_bug(sprite))
        bug_in_bin(game, sprite, column, n);
    else
        part_in_bin(game, sprite, column);
}

// The next item comes out of the crane: now and then a bug, else a part of a
// random colour, its type drawn by what is left of each.
void new_item(Round5* game) {
    Sprite* item = scene_insert(game->scene, game->first_bin, nullptr, nullptr, 0, 0, -1);
    if (!item) return;
    game->current = item;
    item->owner = game;
    item->step_every = 1;
    item->pre_move = move_part;
    item->post_move = moved_part;
    item->on_tick = tick_item;

    const int32_t r = game->bug_odds > 0 ? std::rand() % game->bug_odds : 0;
    if (r == game->bug_odds / 2) {
        item->group = k_round5_bug;
        item->frames = &game->pictures[bank::bug0];
        item->masks = &game->pictures[bank::bug0_mask];
        item->frame_count = bank::bug_count;
        item->anim_every = 1;
        item->vy = game->bug_speed;
    } else {
        const int32_t colour = std::rand() % 3;
        item->group = k_round5_part + colour;
        int32_t weight[3];
        for (int32_t t = 0; t < 3; ++t) weight[t] = game->supply[t] - game->recycled[t];
        if (weight[0] + weight[1] + weight[2] == 0) {
            for (int32_t t = 0; t < 3; ++t) {
                game->recycled[t] = 0;
                weight[t] = game->supply[t];
            }
        }
        const int32_t total = weight[0] + weight[1] + weight[2];
        int32_t type = k_round5_head;
        if (total > 0) {
            const int32_t pick = std::rand() % total;
            type = pick < weight[0] ? 0 : (pick - weight[0] < weight[1] ? 1 : 2);
        }
        item->tag = type;
        const int first = bank::red_head + k_colour_step * colour + type;
        item->frames = &game->pictures[first];
        item->masks = &game->pictures[first + k_part_mask];
        item->frame_count = k_part_frames;
        item->frame = 0;
        item->vy = game->part_speed;
    }
    sprite_sync(item);
    const Picture* crane = game->pictures[bank::crane];
    item->x = game->crane->x + k_item_in;
    item->y = (crane ? crane->height : 0) - height_of(item) + 4;
    sprite_sync(item);
    ++game->items_in_play;
    game->column = -1;
    game->dropped = 0;
    sound_play(k_round5_sound_item, 1);
}

// Whether some assembly bin holds a part of this type.
bool part_waiting(const Round5* game, int32_t type) {
    for (int32_t c = 1; c <= k_round5_bins; ++c) {
        for (int32_t i = 0; i < game->counts[c]; ++i) {
            const Sprite* s = game->stacks[c][i];
            if (is_part(s) && s->tag == type) return true;
        }
    }
    return false;
}

bool ended(const Round5* game) {
    if (game->blocked_bins >= k_round5_bins) return true;
    if (game->items_in_play > 0 || game->robots_left <= 0) return false;
    for (int32_t type = 0; type < 3; ++type) {
        if (game->supply[type] == 0 && !part_waiting(game, type)) return true;
    }
    return false;
}

int once(Round5* game, int32_t t) {
    if (game->next_item_tick == 0) {
        game->next_item_tick = t + game->item_delay;
        game->pointer_mark = game->pointer_target;
    }
    if (t < game->next_run_tick) return game->game_over;
    int32_t steps = 1;
    if (game->has_run) {
        const int32_t d = t - game->last_run_tick;
        steps = d <= 2 ? 1 : (d > 11 ? 3 : d / 3);
    }
    game->last_run_tick = t;
    game->has_run = 1;
    if (game->items_in_play == 0 && t >= game->next_item_tick) new_item(game);
    game->next_run_tick = t + 3;
    scene_run(game->scene, steps);
    if (ended(game)) {
        game->game_over = 1;
        return 1;
    }
    return 0;
}

// The wave ends once no robot is wanted and no item or bin is busy.
int update(Round5* game, int32_t t) {
    game->now_tick = t;
    if (game->robots_left == 0 && !game->current && game->items_in_play == 0) {
        game->wave_done = 1;
        return 0;
    }
    return once(game, t);
}

Sprite* add_picture(Round5* game, int pic, int mask, int32_t x, int32_t y, int32_t mode) {
    return scene_add(game->scene, game->pictures[pic], mask >= 0 ? game->pictures[mask] : nullptr,
                     x, y, mode);
}

void add_scenery(Round5* game) {
    add_picture(game, bank::recycler, bank::recycler_mask, 0, 164, -1);
    add_picture(game, bank::jar, bank::jar_mask, 454, 163, -1);
    if (Sprite* roller = add_picture(game, bank::roller0, bank::roller0_mask, 12, 214, -1)) {
        roller->owner = game;
        roller->frame_mode = 1;
        roller->frames = &game->pictures[bank::roller0];
        roller->masks = &game->pictures[bank::roller0_mask];
        roller->frame_count = bank::roller_count;
        roller->frame = 0;
        sprite_sync(roller);
        sprite_set_script(roller, k_roll_loop.data() + k_roll_turning);
    }
    for (int32_t x : k_divider_x) add_picture(game, bank::divider, bank::divider_mask, x, 203, -1);
    for (int32_t i = 0; i < k_round5_bins; ++i) {
        Sprite* bin = add_picture(game, bank::bin_shut, -1, 34 + 61 * i, 255, 0);
        if (!bin) continue;
        bin->group = k_round5_bin;
        bin->tag = i;
        bin->frames = &game->pictures[bank::bin_shut];
        bin->frame_count = 2;
        bin->frame = 0;
        bin->owner = game;
        game->bins[i] = bin;
        if (!game->first_bin) game->first_bin = bin;
    }
    add_picture(game, bank::recycler_inside, -1, 12, 176, 0);
    add_picture(game, bank::jar_inside, -1, 467, 177, 0);
}

// The three entry points whose arguments differ from the round interface's.
void set_pointer(Round5* game, int x, int) { round5_set_cursor(game, x); }
void finish(Round5* game, int32_t) { round5_finish_wave(game); }

// The crane goes twice as far as the pointer; where it is headed is its left
// edge plus what it has still to follow, or just its left edge while the
// next update is to bring the mark level with the pointer.
void steer_span(Round5* game, int32_t* from, int32_t* to) {
    const Picture* pic = game->pictures[bank::crane];
    const int32_t right_most = 512 - (pic ? pic->width : 0);
    const int32_t left = game->crane ? game->crane->x : game->crane_x;
    const int64_t owed = game->next_item_tick == 0 ? 0 : int64_t{game->pointer_target} - game->pointer_mark;
    const int64_t headed = std::clamp<int64_t>(left + owed, 0, std::max(0, right_most));
    round_steer_span(game->pointer_target / 2, 2, static_cast<int32_t>(headed), 0, right_most, from, to);
}

constexpr RoundEntries<Round5> k_entries = {
    .create = round5_new,
    .destroy = round5_free,
    .holding = round5_holding,
    .wave_info = round5_wave_info,
    .add_score = round5_add_score,
    .finish_wave = finish,
    .set_cursor = set_pointer,
    .click = round5_click,
    .pump = round5_pump,
    .timer = round5_timer,
    .paint = round5_paint,
    .status = round5_status,
    .check = round5_check,
    .steer_span = steer_span,
    .changes = round5_changes,
};

// Up three frames and back, twice; a pause; up and back with waits between.
constexpr auto k_view_parts = script(
    repeat<2>(repeat<3>(wait(2), frame_next()), wait(2), frame_prev(), frame_prev(), frame_prev()),
    repeat<4>(wait(2)), frame_next(), frame_next(), frame_next(),
    repeat<3>(wait(2), frame_prev()), wait(2), frame_next(), frame_next(), frame_next(),
    repeat<3>(wait(2), frame_prev()), wait(2), restart());
static_assert(k_view_parts.size() == 130);

constexpr auto k_view_bin =
    script(wait(4), move_by(0, -4, 0), repeat<4>(frame_next(), wait(4)), wait(4),
           repeat<3>(frame_prev(), wait(4)), frame_prev(), move_by(0, 4, 0), wait(4), restart());
static_assert(k_view_bin.size() == 74);

// The selection screen's robot: the head turning, the arms and their wave
// (one list), the legs; images 0 .. 19 of the bank.
namespace view = bank16100;
constexpr int k_preview_images = view::legs_mask + 1;
static_assert(k_preview_images == 20 && view::head0 == 0 && view::wave0 == view::arms + 1 &&
              view::wave0_mask == view::arms_mask + 1);

}  // namespace

constinit const RoundOps k_round5_ops = round_ops_of<Round5, k_entries>();

constinit const GameDesc k_game5 = {
    .number = 5,
    // TRANSLATORS: a game's name; keep it unless your language has its own name for it
    .title = lang_mark("Vegatrons"),
    // TRANSLATORS: what the mouse does, under the start box's buttons
    .controls = lang_mark("Move the mouse left and right to move the crane. Click to drop what it holds."),
    .hot_key = 'v',
    .field = {255, 255, 102},
    .supply_per_wave = 0,
    .bonus_rate = 10,
    .has_clock = false,
    // TRANSLATORS: a label of the line under the game; it must stay short
    .hud = {HUD_DROIDS, lang_mark("Parts:"), 32},
    .preview = {"16100.pic", {233, 198, 39, 46}, k_preview_images, 3,
                {{4, 0, view::head0, view::head0_mask, view::head_count, 2 * view::head_count, k_view_parts.data(), 0, 0},
                 {4, 17, view::arms, view::arms_mask, 1 + view::wave_count, 2 * (1 + view::wave_count), k_view_bin.data(), 0, 0},
                 {4, 25, view::legs, view::legs_mask, 1, 2, nullptr, 0, 0}}},
    .help = {"16100.pic", view::image_count, 3,
             {{24, 42, 24, 25, 3,
               {{view::head0, view::head0_mask, 4, 0, 0, view::head_count, 1, k_pane_bounce, k_view_parts.data()},
                {view::arms, view::arms_mask, 4, 17, 0, 1 + view::wave_count, 1, k_pane_bounce, k_view_bin.data()},
                {view::legs, view::legs_mask, 4, 25, 0, 1, 1, k_pane_bounce, nullptr}}},
              {29, 74, 16, 15, 1, {{view::bug0, view::bug0_mask, 0, 0, 1, view::bug_count, 1, k_pane_bounce, nullptr}}},
              {20, 100, 34, 12, 1, {{view::blocked, view::blocked_mask, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}}},
             {{80, 6, 104, lang_mark("Instructions for Vegatrons")},
              {14, 25, 227, lang_mark("Your goal is to keep the Vegatron factory operating smoothly!")},
              {58, 40, 173, lang_mark("Earn 30 points for every completed robot.\nEarn 50 points if each part is the same color.  Put unused parts in the recycle bin.")},
              {58, 71, 170, lang_mark("Put Plutonian Chrome Bugs in the bug bin.  You lose valuable parts if a bug gets in the recycle bin.")},
              {58, 96, 175, lang_mark("The game is over when you run out of heads, arms, or legs or if bugs have filled every assembly bin.")},
              {19, 123, 218, lang_mark("Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game.")}}},
    .sounds = {{k_round5_sound_item, k_round5_sound_count}},
    .steer = {STEER_X, true},
    .ops = &k_round5_ops,
};

Round5* round5_new(const char* root) {
    Round5* game = new (std::nothrow) Round5{};
    if (!game) return nullptr;
    std::srand(static_cast<unsigned>(clock_wall()));
    for (int32_t& cue : game->cues) cue = -1;
    game->levels[0] = 0;
    for (int32_t c = 1; c < k_round5_columns; ++c) game->levels[c] = k_floor;
    game->column = -1;

    const int loaded = pic_load_bank(root, "16000.pic", 0, k_round5_pictures, game->pictures, true);
    game->scene = loaded == k_round5_pictures ? scene_new(3) : nullptr;
    Sprite* crane =
        game->scene ? scene_add(game->scene, game->pictures[bank::crane], nullptr, 222, 0, 0) : nullptr;
    if (!crane) {
        round5_free(game);
        return nullptr;
    }
    crane->group = k_round5_crane;
    crane->owner = game;
    crane->step_every = 1;
    crane->pre_move = move_player;
    game->crane = crane;
    game->crane_x = crane->x;

    game_preload_sounds(k_game5);
    game->robots_left = k_start_robots;
    for (int32_t& parts : game->supply) parts = k_start_parts;
    set_wave_speeds(game);
    add_scenery(game);
    return game;
}

void round5_free(Round5* game) {
    if (!game) return;
    scene_free(game->scene);
    pic_free_all(game->pictures, k_round5_pictures);
    delete game;
}

void round5_set_cursor(Round5* game, int x) {
    if (!game || game->game_over) return;
    game->pointer_target = static_cast<int32_t>(std::clamp<int64_t>(2 * int64_t{x}, INT32_MIN, INT32_MAX));
}

void round5_click(Round5* game) {
    if (!game || game->game_over || !game->current) return;
    game->current->vy = k_drop_speed;
    game->dropped = 1;
}

int round5_pump(Round5* game) {
    if (!game) return 0;
    if (game->game_over) return 1;
    const int32_t t = scene_tick_of(clock_ms());
    if (game->pump_started && t <= game->last_pump_tick) return 0;
    game->pump_started = 1;
    game->last_pump_tick = t;
    if (game->wave_done) return 0;
    return update(game, t);
}

int round5_timer(Round5* game) {
    if (!game) return 0;
    const int32_t t = ++game->step_ticks;
    if (game->game_over) return 1;
    if (game->wave_done) return 0;
    return update(game, t);
}

void round5_paint(Round5* game, Picture* field) {
    if (!game) return;
    scene_paint(game->scene, field, 512, 326);
}

void round5_changes(Round5* game, const Picture* field, RoundAreaFn add, void* ctx) {
    if (!game || !field) return;
    scene_changes(game->scene, field->width, field->height, 512, 326, add, ctx);
}

void round5_status(Round5* game, RoundStatus* status) {
    if (!status) return;
    *status = RoundStatus{};
    if (!game) return;
    status->kind = k_game5.hud.kind;
    status->label = k_game5.hud.label;
    status->label_x = k_game5.hud.label_x;
    // Bounded by the field, however large the supplies grow.
    std::snprintf(status->counter, sizeof status->counter, "%02d-%02d-%02d", game->supply[0],
                  game->supply[1], game->supply[2]);
    std::snprintf(status->wave, sizeof status->wave, "%02d", std::clamp(game->wave + 1, 1, k_last_wave + 1));
    std::snprintf(status->time, sizeof status->time, "%02d", game->robots_left);
    status->score = game->score;
}

int round5_holding(Round5* game) { return game && game->wave_done ? 1 : 0; }

void round5_wave_info(Round5* game, int* wave, int* score, int* time) {
    if (!game) return;
    if (wave) *wave = game->wave + 1;
    if (score) *score = game->score;
    if (time) *time = 0;
}

void round5_add_score(Round5* game, int points) {
    if (game) add_score(game, points);
}

void round5_finish_wave(Round5* game) {
    if (!game) return;
    game->wave_done = 0;
    game->wave = std::min(game->wave + 1, k_last_wave);
    game->robots_left = std::max(0, game->robots_left + k_extra[table_index(game->wave)]);
    const int32_t early = game->wave <= 4 ? 1 : 0;
    for (int32_t& parts : game->supply)
        parts = round_add_clamped(parts, game->robots_left + early);
    set_wave_speeds(game);
}

int round5_check(Round5* game, char* why, int why_size) {
    if (!game || !game->scene) return 0;
    if (game->items_in_play < 0 || game->items_in_play > 1)
        return round_disagree("items in play", why, why_size);
    if (game->current && (!round_in_scene(game->scene, game->current) || game->items_in_play != 1))
        return round_disagree("the current item", why, why_size);
    for (int c = 0; c < k_round5_columns; ++c) {
        if (game->counts[c] < 0 || game->counts[c] > 2) return round_disagree("a bin's count", why, why_size);
        for (int i = 0; i < k_round5_stack; ++i) {
            const Sprite* part = game->stacks[c][i];
            if ((part != nullptr) != (i < game->counts[c]))
                return round_disagree("a bin's stack and its count", why, why_size);
            if (part && !round_in_scene(game->scene, part))
                return round_disagree("a stacked part is gone from the field", why, why_size);
        }
    }
    for (int32_t left : game->supply) {
        if (left < 0) return round_disagree("a supply below 0", why, why_size);
    }
    if (game->score < 0 || game->robots_left < 0) return round_disagree("a count below 0", why, why_size);
    return 0;
}
