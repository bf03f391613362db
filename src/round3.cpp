#include "round3.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "bank8000.h"
#include "bank8100.h"
#include "clock.h"
#include "games.h"
#include "pic.h"
#include "scene.h"
#include "script.h"
#include "sound.h"

namespace {

static_assert(bank8000::image_count == k_round3_pictures);
// Every mask of the game's bank lies this far after its image.
constexpr int k_mask = bank8000::bumblot_right0_mask - bank8000::bumblot_right0;
static_assert(bank8000::bumblot_left0_mask == bank8000::bumblot_left0 + k_mask &&
              bank8000::cloud0_mask == bank8000::cloud0 + k_mask &&
              bank8000::banana_mask == bank8000::banana + k_mask &&
              bank8000::bolt_mask == bank8000::bolt + k_mask);

// Wave settings by table index (the wave from 0, held at 9).
constexpr int32_t k_left[10] = {6, 8, 8, 10, 10, 12, 12, 14, 16, 18};
constexpr int32_t k_max[10] = {6, 6, 6, 8, 8, 8, 10, 10, 10, 10};
constexpr int32_t k_bolt_vy[10] = {5, 5, 5, 6, 6, 7, 7, 8, 8, 9};
constexpr int32_t k_arm[10] = {5, 4, 4, 3, 3, 2, 2, 1, 1, 1};
constexpr int32_t k_wave[10] = {14, 12, 10, 9, 9, 8, 8, 7, 6, 5};
constexpr int32_t k_speed[10] = {6, 7, 8, 8, 8, 8, 8, 8, 8, 8};
constexpr int32_t k_shots[10] = {4, 4, 4, 5, 5, 5, 5, 5, 6, 6};
constexpr int32_t k_dx[10] = {2, 3, 3, 4, 4, 5, 5, 6, 7, 8};
constexpr int32_t k_vy[10] = {4, 5, 5, 5, 6, 6, 6, 7, 7, 8};
constexpr int32_t k_period[10] = {16, 15, 15, 14, 14, 12, 12, 10, 10, 10};

constexpr int32_t k_last_wave = 98;
constexpr int32_t k_start_bananas = 20;
constexpr int32_t k_ticks_per_second = 60;
constexpr int32_t k_run_every = 3;  // ticks between scene runs

constexpr int32_t k_field_w = 512;
constexpr int32_t k_field_last_row = 325;
constexpr int32_t k_ship_bottom = 324;
constexpr int32_t k_ship_speed = 48;
constexpr int32_t k_banana_vy = -10;
constexpr int32_t k_most_in_flight = 3;

constexpr int32_t k_floor_y[3] = {95, 165, 235};
constexpr int32_t k_row_top = 50;    // a walker's top edge on floor 0
constexpr int32_t k_row_step = 70;   // from one floor to the next
constexpr int32_t k_enter_left_x = -30;
constexpr int32_t k_enter_right_x = 512;
constexpr int32_t k_entry_wait = 40;   // scene runs after an entry
constexpr int32_t k_short_wait = 20;   // a longer wait is cut short while few walk

constexpr int32_t k_most_bolts = 10;
constexpr int32_t k_bolt_min_width = 24;  // narrower pictures drop nothing
constexpr int32_t k_bolt_last_x = 487;
constexpr int32_t k_bolt_sink = 6;        // a standing bolt stands this far below the feet

constexpr int32_t k_head_on_overlap = 15;  // the most two walkers may overlap when they meet

constexpr int32_t k_dog_rows = 2;
constexpr int32_t k_dog_feet = 95;      // the top floor; the next is a floor step lower
constexpr int32_t k_cloud_dx = 40;      // where a cloud leaves the dog
constexpr int32_t k_cloud_dy = 5;

constexpr int32_t k_fed_points = 5;
constexpr int32_t k_knock_points = 25;
constexpr int32_t k_fall_points = 10;
constexpr int32_t k_dog_points = 5;
constexpr int32_t k_bumblot_cost = 5;
constexpr int32_t k_bolt_cost = 5;
constexpr int32_t k_cloud_cost = 2;

int table_index(int32_t wave) { return std::min(wave, 9); }

// One stride of a walk: a pause, the next frame, a step forward at once.
constexpr auto stride(int dx) { return script(wait(2), frame_next(), move_by(0, dx, 0)); }
constexpr auto step_at_once(int dx) { return move_by(0, dx, 0); }

// The end of a knocked-off Bumblot's fall: out of sight, then gone.
constexpr auto vanish() { return script(hide(), wait(1), end()); }

// Knocked back over two frames, dazed a while, then the fall.
constexpr auto knocked(int first_dx, int second_dx) {
    return script(frame(12), wait(2), step_at_once(first_dx), frame_next(), wait(2),
                  step_at_once(second_dx), frame_next(), wait(15), sound(k_round3_sound_falls),
                  frame_next(), move_by(14, 0, 320), vanish());
}

}  // namespace

static_assert(k_round3_walk_bytes == 108 && k_round3_eat_bytes == 120 && k_round3_knock_bytes == 58 &&
              k_round3_trip_bytes == 36);

// Seven strides of 29 pixels in all; the hook at 90 may turn a fed walker to
// its eating walk. Both walks start with an empty record: a script installed
// by a hook that returns 1 is entered past its first record.
constexpr std::array<uint8_t, k_round3_walk_bytes> k_round3_cmd_l =
    script(nop(), stride(6), stride(4), stride(3), stride(4), stride(3), stride(6), wait(2),
           hook(0), step_at_once(3), frame(0), restart());
constexpr std::array<uint8_t, k_round3_walk_bytes> k_round3_cmd_r =
    script(nop(), stride(-5), stride(-5), stride(-1), stride(-5), stride(-3), stride(-7), wait(2),
           hook(2), step_at_once(-3), frame(0), restart());
static_assert(k_round3_cmd_l[90] == OP_HOOK && k_round3_cmd_r[90] == OP_HOOK);
static_assert(k_round3_cmd_l[106] == OP_RESTART && k_round3_cmd_r[106] == OP_RESTART);

// The eating walk, ending in the hook that gives the walk back.
constexpr std::array<uint8_t, k_round3_eat_bytes> k_round3_cmd_l2 =
    script(nop(), frame(7), step_at_once(3), stride(6), stride(1), stride(6), stride(4), wait(2),
           frame(5), step_at_once(3), stride(6), wait(2), frame(0), step_at_once(3), hook(1));
constexpr std::array<uint8_t, k_round3_eat_bytes> k_round3_cmd_r2 =
    script(nop(), frame(7), step_at_once(-11), stride(-4), stride(4), stride(-2), stride(-6),
           wait(2), frame(5), step_at_once(-3), stride(-7), wait(2), frame(0), step_at_once(-3),
           hook(3));
static_assert(k_round3_cmd_l2[74] == OP_FRAME && k_round3_cmd_l2[116] == OP_HOOK);
static_assert(k_round3_cmd_r2[74] == OP_FRAME && k_round3_cmd_r2[116] == OP_HOOK);

// A leftward walker is knocked back to the right, a rightward one to the left.
constexpr std::array<uint8_t, k_round3_knock_bytes> k_round3_cmd_a = knocked(10, 5);
constexpr std::array<uint8_t, k_round3_knock_bytes> k_round3_cmd_b = knocked(-10, -5);
static_assert(k_round3_cmd_a[36] == OP_SOUND && k_round3_cmd_a[42] == OP_MOVE_BY);

// Tripped by a bolt: down on the spot, dazed, then the quicker fall.
constexpr std::array<uint8_t, k_round3_trip_bytes> k_round3_cmd_hit =
    script(frame(13), wait(2), frame_next(), wait(15), sound(k_round3_sound_falls), frame_next(),
           move_by(10, 0, 320), vanish());
static_assert(k_round3_cmd_hit[14] == OP_SOUND && k_round3_cmd_hit[20] == OP_MOVE_BY);

namespace {

Round3* owner_of(Sprite* sprite) { return static_cast<Round3*>(sprite->owner); }

bool odd(int32_t kind) { return (kind & 1) != 0; }
bool bumblot_kind(int32_t kind) { return kind >= k_round3_walker_right && kind <= k_round3_knocked_left; }

// Off the field: no longer painted, and freed at the end of the run.
void drop(Sprite* sprite) {
    sprite->visible = 0;
    sprite->dead = 1;
}

void lose_bananas(Round3* game, int32_t n) { game->bananas = round_add_clamped(game->bananas, -n); }
void add_points(Round3* game, int32_t n) { game->score = round_add_clamped(game->score, n); }

int32_t width_of(const Round3* game, int image) {
    const Picture* pic = game->pictures[image];
    return pic ? pic->width : 0;
}

int32_t height_of(const Round3* game, int image) {
    const Picture* pic = game->pictures[image];
    return pic ? pic->height : 0;
}

// Inserted before the head: painted in front of everything, the newest on top.
Sprite* add_in_front(Round3* game, int image, int32_t x, int32_t y) {
    return scene_insert(game->scene, game->scene->head, game->pictures[image],
                        game->pictures[image + k_mask], x, y, -1);
}

int32_t first_dog_tick(const Round3* game, int32_t now) {
    return round_tick_add(now, k_ticks_per_second * game->first_dog_delay);
}

// The settings a wave takes from the tables; the Bumblots still to come grow
// by the wave's count.
void setup_wave(Round3* game) {
    const int index = table_index(game->wave);
    game->max_bumblots = k_max[index];
    game->bumblots_left += k_left[index];
    game->bolt_speed = k_bolt_vy[index];
    game->first_dog_delay = k_arm[index];
    game->dog_interval = k_wave[index];
    game->dog_speed = k_speed[index];
    game->cloud_countdown = k_period[index];
    game->max_clouds = k_shots[index];
    game->cloud_drift = k_dx[index];
    game->cloud_speed = k_vy[index];
    game->cloud_period = k_period[index];
}

// ---- the ship -------------------------------------------------------------------

void move_player(Sprite* ship) {
    Round3* game = owner_of(ship);
    const int32_t last = k_field_w - width_of(game, bank8000::ship);
    if (game->target_x < 0)
        game->target_x = 0;
    else if (game->target_x > last)
        game->target_x = last;
    ship->vx = std::clamp(game->target_x - ship->box_left, -k_ship_speed, k_ship_speed);
    ship->vy = 0;
}

// ---- bananas --------------------------------------------------------------------

void move_banana(Sprite* banana) {
    if (banana->box_bottom <= 0) drop(banana);
}

void tick_banana(Sprite* banana) {
    if (banana->dead) --owner_of(banana)->bananas_in_flight;
}

void hit_banana(Sprite* banana, Sprite* other, int32_t) {
    if (other->group == k_round3_bolt) return;
    Round3* game = owner_of(banana);
    add_points(game, k_fed_points);
    // Eaten: the peel flies on up and touches nothing more.
    banana->pic = game->pictures[bank8000::peel];
    banana->mask = game->pictures[bank8000::peel_mask];
    banana->frames = nullptr;
    banana->masks = nullptr;
    sprite_sync(banana);
    banana->hit_class = 0;
}

// ---- bolts ----------------------------------------------------------------------

void move_bolt(Sprite* bolt) {
    if (bolt->box_top > k_field_last_row) drop(bolt);
}

void tick_bolt(Sprite* bolt) {
    if (bolt->dead) --owner_of(bolt)->bolts;
}

void hit_bolt(Sprite* bolt, Sprite* other, int32_t) {
    const int32_t kind = other->group;
    if (kind == k_round3_bolt || kind == k_round3_dog || kind == k_round3_banana) return;
    drop(bolt);
    if (kind != k_round3_ship) return;
    Round3* game = owner_of(bolt);
    sound_play(k_round3_sound_ship_hit, 1);
    lose_bananas(game, k_bolt_cost);
}

// Three times in four a bolt is left standing behind the Bumblot, else it
// falls from under it.
void spawn_bolt(Round3* game, const Sprite* bumblot) {
    const int r = std::rand();
    const int32_t w = width_of(game, bank8000::bolt);
    const int32_t h = height_of(game, bank8000::bolt);
    const bool standing = (r & 3) != 0;
    int32_t x = 0, y = 0;
    if (standing) {
        x = bumblot->group == k_round3_walker_left ? bumblot->box_right + 1
                                                   : bumblot->box_left - w - 1;
        y = bumblot->box_bottom - h + k_bolt_sink;
    } else {
        x = bumblot->box_left + (bumblot->box_right - bumblot->box_left - w) / 2;
        y = bumblot->box_bottom + 1;
    }
    Sprite* bolt = add_in_front(game, bank8000::bolt, x, y);
    if (!bolt) return;
    if (standing) {
        bolt->hit_class = k_round3_standing_bolt_bits;
    } else {
        bolt->hit_class = k_round3_falling_bolt_bits;
        bolt->vy = game->bolt_speed;
    }
    bolt->group = k_round3_bolt;
    bolt->on_tick = tick_bolt;
    bolt->on_hit = hit_bolt;
    bolt->post_move = move_bolt;
    bolt->owner = game;
    ++game->bolts;
}

// ---- Bumblots -------------------------------------------------------------------

int32_t script_hook(int32_t operand, Sprite* sprite, ScriptState*, int32_t);

void set_script(Sprite* bumblot, const uint8_t* code, bool hooked) {
    sprite_set_script(bumblot, code);
    if (hooked && bumblot->script) bumblot->script->hook = script_hook;
}

// After the eating walk, maybe a bolt.
void bolt_rule(Round3* game, const Sprite* bumblot) {
    if (game->bolts < k_most_bolts && bumblot->pic && bumblot->pic->width > k_bolt_min_width &&
        bumblot->x <= k_bolt_last_x)
        spawn_bolt(game, bumblot);
}

// Always goes on in the same step.
int32_t script_hook(int32_t operand, Sprite* sprite, ScriptState*, int32_t) {
    Round3* game = owner_of(sprite);
    switch (operand) {
        case 0:
            if (sprite->group == k_round3_fed_right) set_script(sprite, k_round3_cmd_l2.data(), true);
            break;
        case 2:
            if (sprite->group == k_round3_fed_left) set_script(sprite, k_round3_cmd_r2.data(), true);
            break;
        case 1:
        case 3:
            sprite->group = operand == 1 ? k_round3_walker_right : k_round3_walker_left;
            sprite->hit_class = k_round3_walker_bits;
            set_script(sprite, operand == 1 ? k_round3_cmd_l.data() : k_round3_cmd_r.data(), true);
            bolt_rule(game, sprite);
            break;
        default:
            break;
    }
    return 1;
}

void move_bumblot(Sprite* bumblot) {
    // Walked off the far side: gone, not knocked off; it comes again later.
    if ((bumblot->group == k_round3_walker_right && bumblot->box_left > k_field_w) ||
        (bumblot->group == k_round3_walker_left && bumblot->box_right < 0))
        bumblot->dead = 1;
}

void tick_bumblot(Sprite* bumblot) {
    if (!bumblot->dead) return;
    Round3* game = owner_of(bumblot);
    --game->bumblots_on_field;
    if (bumblot->group > k_round3_fed_left) {
        --game->bumblots_left;
        add_points(game, k_fall_points);
    }
}

// The pairs of kinds the head-on rule looks at; the other's kind may already
// have changed in its own call for the same meeting.
bool head_on_pair(int32_t self, int32_t other) {
    if (odd(self) == odd(other)) return false;
    if (self <= k_round3_walker_left) return other >= k_round3_fed_right && other <= k_round3_knocked_left;
    if (self <= k_round3_fed_left) return other >= k_round3_walker_right && other <= k_round3_knocked_left;
    return other >= k_round3_walker_right && other <= k_round3_fed_left;
}

void hit_bumblot(Sprite* self, Sprite* other, int32_t) {
    Round3* game = owner_of(self);
    const int32_t kind = self->group;
    const int32_t knocked_kind = odd(kind) ? k_round3_knocked_right : k_round3_knocked_left;
    if (other->group == k_round3_bolt) {
        self->group = knocked_kind;
        self->hit_class = k_round3_knocked_bits;
        set_script(self, k_round3_cmd_hit.data(), false);
        sound_play(k_round3_sound_tripped, 0);
    } else if (other->group == k_round3_ship) {
        drop(self);
        lose_bananas(game, k_bumblot_cost);
        sound_play(k_round3_sound_ship_hit, 1);
    } else if ((kind == k_round3_walker_right || kind == k_round3_walker_left) &&
               other->group == k_round3_banana) {
        self->group = kind + 2;
        self->hit_class = k_round3_fed_bits;
        sound_play(k_round3_sound_fed, 0);
    } else if (bumblot_kind(kind) && head_on_pair(kind, other->group)) {
        // How far the other is ahead in this one's walking direction: they
        // must meet face to face, overlapping by at most 15 pixels.
        const int32_t ahead = odd(other->group) ? self->x - other->x : other->x - self->x;
        if (!self->pic || ahead < self->pic->width - k_head_on_overlap) return;
        set_script(self, odd(kind) ? k_round3_cmd_b.data() : k_round3_cmd_a.data(), false);
        self->hit_class = k_round3_knocked_bits;
        self->group = knocked_kind;
        add_points(game, k_knock_points);
        sound_play(k_round3_sound_knocked, 0);
    }
}

// Lets a Bumblot onto a free end of a floor, the floor with just one walker
// first.
void spawn_bumblot(Round3* game) {
    if (game->bumblots_on_field <= 2 && game->spawn_delay > k_short_wait) {
        game->spawn_delay = (std::rand() & 0x7FFF) % 12 + 7;
        return;
    }
    if (game->spawn_delay > 0 && --game->spawn_delay > 0) return;
    if (game->bumblots_on_field >= game->max_bumblots ||
        game->bumblots_on_field >= game->bumblots_left || game->bananas <= 0)
        return;

    const int32_t w = width_of(game, bank8000::bumblot_right0);
    int count[3] = {};
    bool left_taken[3] = {}, right_taken[3] = {};
    for (const Sprite* s = game->scene->head; s; s = s->next) {
        if (!bumblot_kind(s->group)) continue;
        const int row = s->box_top <= 50 ? 0 : (s->box_top <= 120 ? 1 : 2);
        ++count[row];
        if (s->box_right <= 2 * w)
            left_taken[row] = true;
        else if (s->box_left >= k_field_w - 2 * w)
            right_taken[row] = true;
    }
    auto free_end = [&](int row) { return !left_taken[row] || !right_taken[row]; };
    if (!free_end(0) && !free_end(1) && !free_end(2)) {
        game->spawn_delay = k_entry_wait;
        return;
    }
    int row = 0;
    while (row < 3 && count[row] != 1) ++row;
    if (row == 3) {
        do {
            row = (std::rand() & 0x7FFF) % 3;
        } while (!free_end(row));
    }
    bool from_left = false;
    do {
        from_left = (std::rand() & 1) == 1;
    } while (from_left ? left_taken[row] : right_taken[row]);

    const int first = from_left ? bank8000::bumblot_right0 : bank8000::bumblot_left0;
    Sprite* bumblot = add_in_front(game, first, from_left ? k_enter_left_x : k_enter_right_x,
                                   k_row_top + k_row_step * row);
    game->spawn_delay = k_entry_wait;
    if (!bumblot) return;
    set_script(bumblot, from_left ? k_round3_cmd_l.data() : k_round3_cmd_r.data(), true);
    if (!bumblot->script) {  // no room for its script: this one stays out
        drop(bumblot);
        return;
    }
    bumblot->group = from_left ? k_round3_walker_right : k_round3_walker_left;
    bumblot->frames = &game->pictures[first];
    bumblot->masks = &game->pictures[first + k_mask];
    bumblot->frame_count = 16;
    bumblot->frame = 0;
    bumblot->hit_class = k_round3_walker_bits;
    bumblot->pre_move = move_bumblot;
    bumblot->on_hit = hit_bumblot;
    bumblot->on_tick = tick_bumblot;
    bumblot->owner = game;
    sprite_sync(bumblot);
    ++game->bumblots_on_field;
}

// ---- the robot dog and its clouds ----------------------------------------------

void move_robot_dog(Sprite* dog) {
    if (dog->box_right <= 0) drop(dog);
}

void tick_robot_dog(Sprite* dog) {
    if (!dog->dead) return;
    Round3* game = owner_of(dog);
    --game->dogs;
    if (game->dog == dog) game->dog = nullptr;
}

// Nothing of this game strikes the dog; kept for a bolt that would.
void hit_robot_dog(Sprite* dog, Sprite*, int32_t) {
    Round3* game = owner_of(dog);
    add_points(game, k_dog_points);
    dog->pic = game->pictures[bank8000::dog_struck];
    dog->mask = game->pictures[bank8000::dog_struck_mask];
    dog->box_left = dog->x;
    dog->box_top = dog->y;
    dog->box_right = dog->x + width_of(game, bank8000::dog_struck);
    dog->box_bottom = dog->y + height_of(game, bank8000::dog_struck);
}

void move_cloud(Sprite* cloud) {
    if (cloud->box_top > k_field_last_row) drop(cloud);
}

void tick_cloud(Sprite* cloud) {
    if (cloud->dead) --owner_of(cloud)->clouds;
}

void hit_cloud(Sprite* cloud, Sprite* other, int32_t) {
    if (other->group != k_round3_ship) return;
    drop(cloud);
    lose_bananas(owner_of(cloud), k_cloud_cost);
    sound_play(k_round3_sound_ship_hit, 1);
}

void add_dog(Round3* game) {
    const int32_t row = (std::rand() & 0x7FFF) % game->dog_rows;
    const int32_t y = row * k_row_step + k_dog_feet - height_of(game, bank8000::dog0);
    Sprite* dog = scene_add(game->scene, game->pictures[bank8000::dog0],
                            game->pictures[bank8000::dog0_mask], k_field_w, y, -1);
    if (!dog) return;
    dog->group = k_round3_dog;
    dog->vx = -game->dog_speed;
    dog->frames = &game->pictures[bank8000::dog0];
    dog->masks = &game->pictures[bank8000::dog0_mask];
    dog->frame_count = 2;
    dog->anim_every = 4;
    dog->frame = 0;
    dog->hit_class = k_round3_dog_bits;
    dog->post_move = move_robot_dog;
    dog->on_hit = hit_robot_dog;
    dog->on_tick = tick_robot_dog;
    dog->owner = game;
    sprite_sync(dog);
    ++game->dogs;
    game->dog = dog;
    sound_play(k_round3_sound_dog, 0);
}

// A cloud from the dog's back, drifting down towards the ship.
void release_cloud(Round3* game) {
    const Sprite* dog = game->dog;
    Sprite* cloud = add_in_front(game, bank8000::cloud0, dog->x + k_cloud_dx, dog->y + k_cloud_dy);
    if (!cloud) return;
    cloud->group = k_round3_cloud;
    cloud->frames = &game->pictures[bank8000::cloud0];
    cloud->masks = &game->pictures[bank8000::cloud0_mask];
    cloud->frame = 0;
    cloud->frame_count = 3;
    sprite_sync(cloud);
    cloud->vy = game->cloud_speed;
    if (game->cloud_speed != 0 && game->cloud_drift != 0) {
        const Sprite* ship = game->ship;
        const int32_t steps =
            (ship->y + height_of(game, bank8000::ship) / 2 - cloud->y) / game->cloud_speed;
        if (steps == 0) {
            cloud->vx = 0;
        } else {
            const int32_t limit = std::abs(game->cloud_drift);
            cloud->vx = std::clamp(
                (ship->x - width_of(game, bank8000::ship) / 2 - cloud->x) / steps, -limit, limit);
        }
    }
    cloud->hit_class = k_round3_cloud_bits;
    cloud->post_move = move_cloud;
    cloud->on_hit = hit_cloud;
    cloud->on_tick = tick_cloud;
    cloud->owner = game;
    ++game->clouds;
    sound_play(k_round3_sound_cloud, 0);
}

// ---- updates --------------------------------------------------------------------

// One update at tick t: every third tick the scene runs, after the entries,
// the dog and its clouds.
// The 32-bit ticks wrap: which of two is later is read from their difference.
int once(Round3* game, int32_t t) {
    if (!game->has_run || round_tick_diff(t, game->next_run_tick) >= 0) {
        int32_t steps = 1;
        if (game->has_run) {
            const int32_t d = round_tick_diff(t, game->last_run_tick);
            steps = d <= 2 ? 1 : (d > 11 ? 3 : d / 3);
        }
        game->last_run_tick = t;
        game->has_run = 1;

        spawn_bumblot(game);

        if (round_tick_diff(t, game->next_dog_tick) >= 0) {
            if (game->dogs == 0 && game->bumblots_left > 1 && game->dog_rows != 0) add_dog(game);
            game->next_dog_tick = round_tick_add(t, k_ticks_per_second * game->dog_interval);
        }

        if (game->dogs > 0) {
            // The countdown is reloaded each time it runs out, a cloud or not.
            if (game->cloud_countdown-- == 0) {
                if (game->clouds < game->max_clouds && game->dog) release_cloud(game);
                game->cloud_countdown = game->cloud_period;
            }
        }

        game->next_run_tick = round_tick_add(t, k_run_every);
        scene_run(game->scene, steps);
    }

    round_clock_tick(game->clock);

    if (game->bananas <= 0 && game->bananas_in_flight <= 0) {
        game->game_over = 1;
        return 1;
    }
    return game->game_over;
}

// The wave ends when at most one Bumblot is left and nothing is in the air.
int update(Round3* game, int32_t t) {
    if (game->bumblots_on_field <= 1 && game->bumblots_left <= 1 &&
        game->bananas_in_flight == 0 && game->clouds == 0) {
        game->wave_done = 1;
        game->wave_end_tick = t;
        return 0;
    }
    return once(game, t);
}

// The entry point whose arguments differ from the round interface's.
void set_pointer(Round3* game, int x, int) { round3_set_cursor(game, x); }

// The columns the ship's left edge can take are the columns the pointer names.
void steer_span(Round3* game, int32_t* from, int32_t* to) {
    *from = 0;
    *to = k_field_w - width_of(game, bank8000::ship);
}

constexpr RoundEntries<Round3> k_entries = {
    .create = round3_new,
    .destroy = round3_free,
    .holding = round3_holding,
    .wave_info = round3_wave_info,
    .add_score = round3_add_score,
    .set_time = round3_set_time,
    .tick_time = round3_tick_time,
    .finish_wave = round3_finish_wave,
    .set_cursor = set_pointer,
    .click = round3_click,
    .pump = round3_pump,
    .timer = round3_timer,
    .paint = round3_paint,
    .status = round3_status,
    .check = round3_check,
    .steer_span = steer_span,
    .changes = round3_changes,
};

// The preview's walking Bumblot: its frames and their masks.
constexpr int32_t k_preview_images = bank8100::walk_count * 2;
static_assert(bank8100::walk0_mask == bank8100::walk0 + bank8100::walk_count);

// The Bumblot of the preview and the instructions runs through its frames.
constexpr auto k_view = script(nop(), repeat<6>(wait(2), frame_next()), wait(2), frame(0), restart());
static_assert(k_view.size() == 48);

// Shown for two frame changes, then hidden a while.
constexpr auto k_view_blink = script(nop(), show(), wait(3), frame_next(), wait(3), frame_next(),
                                     wait(3), hide(), wait(7), frame_prev(), frame_prev(), restart());
static_assert(k_view_blink.size() == 32);

// A hop up and back down.
constexpr auto k_view_hop = script(nop(), frame_next(), move_by(3, 0, -10), move_by(3, 0, -3),
                                   wait(2), move_by(3, 0, 13), frame_prev(), wait(2), restart());
static_assert(k_view_hop.size() == 40);

}  // namespace

constinit const RoundOps k_round3_ops = round_ops_of<Round3, k_entries>();

constinit const GameDesc k_game3 = {
    .number = 3,
    // TRANSLATORS: a game's name; keep it unless your language has its own name for it
    .title = lang_mark("Nebulon Bumblots"),
    // TRANSLATORS: what the mouse does, under the start box's buttons
    .controls = lang_mark("Move the mouse left and right to move your ship. Click to throw a banana up."),
    .hot_key = 'n',
    .field = {255, 204, 153},
    .supply_per_wave = 0,
    .bonus_rate = 5,
    .has_clock = true,
    // TRANSLATORS: a label of the line under the game; it must stay short
    .hud = {HUD_COUNTER, lang_mark("Bananas:"), 23},
    .preview = {"8100.pic", {387, 99, 27, 50}, k_preview_images, 1,
                {{0, 0, bank8100::walk0, bank8100::walk0_mask, bank8100::walk_count, k_preview_images,
                  k_view.data(), 0, 0}}},
    .help = {"8100.pic", bank8100::image_count, 3,
             {{44, 37, 15, 24, 1,
               {{bank8100::walk0, bank8100::walk0_mask, 0, 0, 0, bank8100::walk_count, 1, k_pane_bounce,
                 k_view.data()}}},
              {36, 73, 34, 18, 2,
               {{bank8100::dog0, bank8100::dog0_mask, 0, 0, 4, bank8100::dog_count, 1, k_pane_bounce,
                 nullptr},
                {bank8100::cloud0, bank8100::cloud0_mask, 48, 0, 0, bank8100::cloud_count, 1,
                 k_pane_bounce, k_view_blink.data()}}},
              {39, 94, 22, 25, 1,
               {{bank8100::ship_hit0, bank8100::ship_hit0_mask, 0, 0, 0, bank8100::ship_hit_count, 1,
                 k_pane_bounce, k_view_hop.data()}}}},
             {{76, 5, 105, lang_mark("Instructions for Nebulon Bumblots")},
              {23, 21, 211, lang_mark("Rid your ship of those Nebulon Bumblots by feeding them bananas!")},
              {83, 34, 139, lang_mark("Earn 5 points for each banana you feed to a Bumblot and earn 25 points if two Bumblots collide going for the same banana.")},
              {83, 71, 134, lang_mark("Beware of Robot Dog gas clouds!  You lose 2 bananas if a cloud hits your ship.")},
              {83, 97, 149, lang_mark("Earn 10 points for each Bumblot that falls but lose 5 bananas if your ship is hit by one.")},
              {20, 123, 218, lang_mark("Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game.")}}},
    .sounds = {{k_round3_sound_ship_hit, 1}, {k_round3_sound_thrown, 7}},
    .steer = {STEER_X, false},
    .ops = &k_round3_ops,
};

Round3* round3_new(const char* root) {
    Round3* game = new (std::nothrow) Round3{};
    if (!game) return nullptr;
    std::srand(static_cast<unsigned>(clock_wall()));
    game->bananas = k_start_bananas;

    const int loaded = pic_load_bank(root, "8000.pic", 0, k_round3_pictures, game->pictures, true);
    // Every walking and eating frame loses its last row; the falling frames
    // keep theirs.
    for (int i = 0; i <= 30; ++i) {
        Picture* pic = game->pictures[i];
        if (pic && i != 15 && pic->height > 1) --pic->height;
    }
    game->scene = loaded == k_round3_pictures ? scene_new(3) : nullptr;
    const int32_t ship_w = width_of(game, bank8000::ship);
    const int32_t ship_h = height_of(game, bank8000::ship);
    Sprite* ship = game->scene ? scene_add(game->scene, game->pictures[bank8000::ship], nullptr,
                                           (k_field_w - ship_w) / 2, k_ship_bottom - ship_h, 0)
                               : nullptr;
    if (!ship) {
        round3_free(game);
        return nullptr;
    }
    ship->group = k_round3_ship;
    ship->hit_class = k_round3_ship_bits;
    ship->pre_move = move_player;
    ship->owner = game;
    game->ship = ship;
    game->target_x = ship->box_left;

    game_preload_sounds(k_game3);

    // The picture at the top, then the three floors, all behind the rest.
    scene_add(game->scene, game->pictures[bank8000::ceiling], nullptr, 0, 0, 0);
    for (int32_t y : k_floor_y) scene_add(game->scene, game->pictures[bank8000::floor], nullptr, 0, y, 0);

    round_clock_set(game->clock, 10 * game->wave + 45);
    game->spawn_delay = 0;
    game->dog_rows = k_dog_rows;
    setup_wave(game);
    game->next_dog_tick = first_dog_tick(game, scene_tick_of(clock_ms()));
    return game;
}

void round3_free(Round3* game) {
    if (!game) return;
    scene_free(game->scene);
    pic_free_all(game->pictures, k_round3_pictures);
    delete game;
}

void round3_set_cursor(Round3* game, int x) {
    if (!game || game->game_over) return;
    game->target_x = x;
}

void round3_click(Round3* game) {
    if (!game || game->game_over || game->bananas_in_flight >= k_most_in_flight ||
        game->bananas <= 0)
        return;
    const Sprite* ship = game->ship;
    const int32_t x = ship->box_left +
                      (width_of(game, bank8000::ship) - width_of(game, bank8000::banana)) / 2;
    Sprite* banana =
        add_in_front(game, bank8000::banana, x, ship->box_top - height_of(game, bank8000::banana));
    if (!banana) return;
    banana->group = k_round3_banana;
    banana->vy = k_banana_vy;
    banana->hit_class = k_round3_banana_bits;
    banana->post_move = move_banana;
    banana->on_hit = hit_banana;
    banana->on_tick = tick_banana;
    banana->owner = game;
    lose_bananas(game, 1);
    ++game->bananas_in_flight;
    sound_play(k_round3_sound_thrown, 0);
}

int round3_pump(Round3* game) {
    if (!game) return 0;
    if (game->game_over) return 1;
    int32_t t = 0;
    if (!round_pump_due(game->last_pump_tick, game->pump_started, &t)) return 0;
    if (game->wave_done) return 0;
    return update(game, t);
}

int round3_timer(Round3* game) {
    if (!game) return 0;
    // The stepped clock starts at the game's creation, so the first dog
    // counts from there on this clock too.
    if (game->step_ticks == 0 && !game->has_run && !game->pump_started) {
        game->next_dog_tick = first_dog_tick(game, 0);
    }
    const int32_t t = game->step_ticks = round_tick_add(game->step_ticks, 1);
    if (game->game_over) return 1;
    if (game->wave_done) return 0;
    return update(game, t);
}

void round3_paint(Round3* game, Picture* field) {
    if (!game) return;
    scene_paint(game->scene, field, 512, 326);
}

void round3_changes(Round3* game, const Picture* field, RoundAreaFn add, void* ctx) {
    if (!game || !field) return;
    scene_changes(game->scene, field->width, field->height, 512, 326, add, ctx);
}

void round3_status(Round3* game, RoundStatus* status) {
    if (!status) return;
    if (!game) {
        *status = RoundStatus{};
        return;
    }
    round_status_fill(status, k_game3.hud.label, k_game3.hud.label_x, game->bananas, game->wave + 1,
                      game->clock.left, game->score);
}

int round3_holding(Round3* game) { return game && game->wave_done ? 1 : 0; }

void round3_wave_info(Round3* game, int* wave, int* score, int* time) {
    if (!game) return;
    if (wave) *wave = game->wave + 1;
    if (score) *score = game->score;
    if (time) *time = game->clock.left;
}

void round3_add_score(Round3* game, int points) {
    if (game) add_points(game, points);
}

void round3_set_time(Round3* game, int seconds) {
    if (game) round_clock_set(game->clock, seconds);
}

void round3_tick_time(Round3* game) {
    if (game) round_clock_tick(game->clock);
}

void round3_finish_wave(Round3* game, int32_t tick) {
    if (!game) return;
    if (tick == 0) tick = game->wave_end_tick;
    game->wave_done = 0;
    game->wave = std::min(game->wave + 1, k_last_wave);
    round_clock_set(game->clock, 10 * game->wave + 45);
    game->spawn_delay = 0;
    game->dog_rows = k_dog_rows;
    // The Bumblot left over counts again, and every Bumblot to come brings a
    // banana.
    setup_wave(game);
    game->bananas = round_add_clamped(game->bananas, game->bumblots_left);
    game->next_dog_tick = first_dog_tick(game, tick);
    spawn_bumblot(game);
}

int round3_check(Round3* game, char* why, int why_size) {
    if (!game || !game->scene) return 0;
    int32_t n[k_round3_cloud + 1];
    round_count_groups(game->scene, n, k_round3_cloud + 1);
    int32_t bumblots = 0;
    for (int32_t kind = k_round3_walker_right; kind <= k_round3_knocked_left; ++kind) bumblots += n[kind];
    if (game->bananas_in_flight != n[k_round3_banana] || game->bananas_in_flight > 3)
        return round_disagree("bananas in flight", why, why_size);
    if (game->bolts != n[k_round3_bolt] || game->bolts > 10) return round_disagree("bolts", why, why_size);
    if (game->clouds != n[k_round3_cloud] || game->clouds > game->max_clouds)
        return round_disagree("clouds", why, why_size);
    if (game->dogs != n[k_round3_dog] || game->dogs > 1) return round_disagree("dogs", why, why_size);
    if (game->dog && !round_in_scene(game->scene, game->dog))
        return round_disagree("the dog is gone from the field", why, why_size);
    if (game->bumblots_on_field != bumblots) return round_disagree("Bumblots on the field", why, why_size);
    if (game->bananas < 0 || game->bumblots_left < 0) return round_disagree("a count below 0", why, why_size);
    return 0;
}
