#include "round4.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bank17000.h"
#include "bank17100.h"
#include "clock.h"
#include "games.h"
#include "pic.h"
#include "scene.h"
#include "script.h"
#include "sound.h"

static_assert(bank17000::image_count == k_round4_pictures);
static_assert(bank17000::ship_count == k_round4_headings);
// A fungus's five pictures follow one another: spore, egg, three crawl frames.
static_assert(bank17000::egg == bank17000::spore + 1 && bank17000::fungus0 == bank17000::spore + 2 &&
              bank17000::fungus_count == 3);

namespace {

// Wave settings by table index.
constexpr int32_t k_wave[10] = {3, 3, 3, 3, 4, 4, 5, 5, 5, 5};         // bursts
constexpr int32_t k_burst[10] = {2, 3, 4, 5, 5, 6, 6, 7, 7, 8};        // fungi per burst
constexpr int32_t k_arm[10] = {10, 9, 9, 8, 8, 6, 6, 5, 4, 4};         // seconds between bursts
constexpr int32_t k_script[10] = {24, 24, 24, 32, 32, 32, 24, 16, 12, 8};  // egg time, steps
constexpr int32_t k_div[10] = {2, 2, 2, 3, 3, 3, 4, 4, 5, 5};          // crawl divisor

constexpr int32_t k_last_wave = 98;

struct Velocity {
    int32_t vx, vy;
};

// Launch velocities by heading, about 32 pixels per step.
constexpr Velocity k_vel[k_round4_headings] = {
    {0, -32},  {6, -31},  {12, -29}, {17, -26}, {22, -22}, {26, -17}, {29, -11}, {31, -6},
    {32, 0},   {31, 6},   {29, 12},  {26, 17},  {22, 22},  {17, 26},  {11, 29},  {6, 31},
    {0, 32},   {-6, 31},  {-12, 29}, {-17, 26}, {-22, 22}, {-26, 17}, {-29, 11}, {-31, 6},
    {-32, 0},  {-31, -6}, {-29, -12}, {-26, -17}, {-22, -22}, {-17, -26}, {-11, -29}, {-6, -31},
};

struct Point {
    int32_t x, y;
};

// An outline: up to ten points, closed (the last joins the first).
struct Outline {
    int count;
    Point points[10];
};

// The ship's cleaning head for each heading within a quarter turn, from the
// picture's top-left corner; the other quarters turn these in a 71-pixel square.
constexpr Outline k_ball[8] = {
    {8, {{20, 3}, {52, 3}, {52, 8}, {45, 15}, {45, 20}, {26, 20}, {26, 15}, {20, 8}}},
    {8, {{25, 1}, {58, 6}, {57, 10}, {50, 16}, {48, 23}, {29, 18}, {30, 13}, {25, 6}}},
    {5, {{33, 0}, {61, 12}, {49, 22}, {34, 16}, {31, 2}}},
    {8, {{38, 0}, {66, 16}, {66, 19}, {56, 24}, {52, 27}, {38, 16}, {38, 14}, {38, 4}}},
    {6, {{49, 2}, {70, 25}, {63, 29}, {54, 30}, {44, 17}, {44, 9}}},
    {5, {{54, 4}, {71, 33}, {62, 34}, {57, 33}, {45, 19}}},
    {6, {{61, 10}, {72, 41}, {67, 40}, {54, 37}, {48, 21}, {57, 10}}},
    {6, {{66, 13}, {71, 46}, {65, 46}, {54, 41}, {51, 24}, {60, 15}}},
};
constexpr int32_t k_turn_side = 71;

// The fungus by its picture: spore, egg, and the three crawl frames.
constexpr Outline k_enemy[5] = {
    {4, {{2, 0}, {15, 0}, {15, 13}, {2, 13}}},
    {8, {{0, 6}, {6, 2}, {11, 2}, {18, 6}, {18, 9}, {11, 13}, {6, 13}, {0, 9}}},
    {8, {{13, 8}, {20, 8}, {24, 11}, {25, 19}, {20, 26}, {11, 24}, {6, 18}, {8, 11}}},
    {8, {{14, 5}, {24, 9}, {27, 18}, {25, 23}, {18, 27}, {9, 25}, {5, 21}, {6, 9}}},
    {10, {{1, 10}, {7, 1}, {26, 1}, {30, 6}, {30, 14}, {27, 22}, {26, 28}, {22, 29}, {10, 29}, {1, 18}}},
};

// Where a fungus crawls to: with its crawl picture there, it covers the anchor.
constexpr int32_t k_goal_x = 240;
constexpr int32_t k_goal_y = 147;
// The point the cord is tied to.
constexpr int32_t k_anchor_x = 256;
constexpr int32_t k_anchor_y = 163;
constexpr int32_t k_ship_centre = 35;  // from the ship picture's corner
constexpr int32_t k_hatch_shift = -8;  // the fungus is bigger than its egg
constexpr int k_target_draws = 64;
constexpr int k_cord_points = 2048;
constexpr int32_t k_ticks_per_second = 60;
constexpr int32_t k_run_every = 3;      // ticks per scene run
constexpr int32_t k_drift_speed = 24;
constexpr int32_t k_egg_points = 25;
constexpr int32_t k_fungus_points = 15;

// Hooks of the fungus script.
constexpr int32_t k_hook_hatched = -4;
constexpr int32_t k_hook_arrived = -3;

// A fungus drifts in to its target, settles as an egg, hatches, and crawls to
// the anchor, where it hides and eats the cord.
constexpr auto fungus_code(int drift_steps, int tx, int ty, int egg_steps, int dx, int dy,
                           int crawl_steps, int goal_x, int goal_y) {
    return script(nop(), move_to(drift_steps, tx, ty), sound(k_round4_sound_settled),
                  frame_next(), wait(egg_steps), frame_next(), sound(k_round4_sound_hatched),
                  move_by(0, dx, dy), hook(k_hook_hatched),
                  move_to(crawl_steps, goal_x, goal_y), hide(), wait(1), hook(k_hook_arrived),
                  end());
}
// The stored table; the operands each fungus fills in hold 99.
constexpr auto k_script_template = fungus_code(99, 99, 99, 99, 99, 99, 99, 99, 99);
static_assert(k_script_template.size() == k_round4_script_bytes);
static_assert(k_script_template[2] == OP_MOVE_TO && k_script_template[16] == OP_WAIT &&
              k_script_template[26] == OP_MOVE_BY && k_script_template[34] == OP_HOOK &&
              k_script_template[38] == OP_MOVE_TO && k_script_template[52] == OP_HOOK &&
              k_script_template[56] == OP_END);

int table_index(int32_t wave) { return wave < 10 ? wave : 6 + (wave & 3); }

Round4* game_of(Sprite* sprite) { return static_cast<Round4*>(sprite->owner); }
Round4Slot* slot_of(Sprite* fungus) { return static_cast<Round4Slot*>(fungus->owner); }

void setup(Round4* game) {
    const int index = table_index(game->wave);
    game->fungi_on_field = 0;
    game->egg_time = k_script[index];
    game->crawl_divisor = k_div[index] + (game->wave > 9 ? game->wave - 9 : 0);
    game->bursts_left = k_wave[index];
    game->burst_size = k_burst[index];
    game->burst_interval = k_arm[index];
    game->fungi_left = game->bursts_left * game->burst_size;
}

void launch(Round4* game, Sprite* ship) {
    ship->group = k_round4_flying;
    ship->vx = k_vel[game->heading].vx;
    ship->vy = k_vel[game->heading].vy;
    ship->hit_class = k_round4_bit15;
}

// The cord pulls the ship back the way it came.
void turn_back(Sprite* ship) {
    ship->group = k_round4_returning;
    ship->hit_class = 0;
    ship->vx = -ship->vx;
    ship->vy = -ship->vy;
}

// The ship's pre_move: a flying ship watches the field's edges; a resting or
// returning one turns with the pointer, and a returning one may arrive home.
void move_ball(Sprite* ship) {
    Round4* game = game_of(ship);
    if (ship->group == k_round4_flying) {
        if (ship->box_top <= 0 || ship->box_bottom > 325 || ship->box_left <= 0 ||
            ship->box_right > 511)
            turn_back(ship);
        return;
    }
    if (ship->group != k_round4_resting && ship->group != k_round4_returning) return;
    // Every 4 pixels of sideways movement is one heading; the rest carries over.
    const int64_t d = int64_t{game->pointer_x} - game->turn_mark_x;
    int64_t heading = game->heading + (d >> 2);
    if (heading > k_round4_headings - 1)
        heading = 0;
    else if (heading < 0)
        heading = k_round4_headings - 1;
    game->heading = static_cast<int32_t>(heading);
    game->turn_mark_x = static_cast<int32_t>(game->turn_mark_x + (d & -4));
    ship->pic = game->pictures[bank17000::ship0 + game->heading];
    ship->mask = game->pictures[bank17000::ship0_mask + game->heading];
    sprite_sync(ship);
    if (ship->group == k_round4_returning && ship->box_left == k_round4_home_x &&
        ship->box_top == k_round4_home_y) {
        if (game->button) {
            launch(game, ship);
        } else {
            ship->group = k_round4_resting;
            ship->vx = 0;
            ship->vy = 0;
            ship->hit_class = 0;
        }
    }
}

// The released ship's post_move: off the field it is gone.
void moved_ball(Sprite* ship) {
    if (ship->box_right <= 0 || ship->box_bottom <= 0 || ship->box_left > 511 ||
        ship->box_top > 325) {
        ship->dead = 1;
        game_of(ship)->ship = nullptr;
    }
}

// The cord's motion: it follows the ship's centre while the ship is out.
void move_bungee(Sprite* cord, int32_t) {
    if (cord->group == k_round4_gone) {
        cord->visible = 0;
        return;
    }
    const Sprite* ship = game_of(cord)->ship;
    if (!ship || ship->group == k_round4_resting) return;
    cord->x = ship->x + k_ship_centre;
    cord->y = ship->y + k_ship_centre;
    if (ship->x < 251) {
        cord->box_left = cord->x;
        cord->box_right = 258;
    } else {
        cord->box_left = 256;
        cord->box_right = cord->x;
    }
    if (ship->y <= 157) {
        cord->box_top = cord->y;
        cord->box_bottom = 165;
    } else {
        cord->box_top = 163;
        cord->box_bottom = cord->y;
    }
}

void cord_dot(Picture* canvas, int32_t x, int32_t y, int32_t clip_w, int32_t clip_h) {
    if (x >= clip_w || y >= clip_h || !pic_inside(canvas, x, y)) return;
    uint8_t* p = canvas->pixels + (static_cast<size_t>(y) * static_cast<size_t>(canvas->width) +
                                   static_cast<size_t>(x)) * 4;
    p[0] = 0;
    p[1] = 0;
    p[2] = 0;
    p[3] = 255;
}

// The cord's paint routine: a two-pixel-high line from the ship to the anchor.
void paint_goal(Sprite* cord, Picture* canvas, int32_t clip_w, int32_t clip_h) {
    if (!canvas || !canvas->pixels) return;
    if (cord->x == k_round4_cord_x && cord->y == k_round4_cord_y) return;  // never launched yet
    int32_t x = cord->x, y = cord->y;
    const int32_t dx = std::abs(k_anchor_x - x), dy = std::abs(k_anchor_y - y);
    const int32_t sx = x <= k_anchor_x - 1 ? 1 : -1;
    const int32_t sy = y <= k_anchor_y - 1 ? 1 : -1;
    int32_t err = dx - dy;
    for (int n = 0; n < k_cord_points; ++n) {
        cord_dot(canvas, x, y, clip_w, clip_h);
        cord_dot(canvas, x, y + 1, clip_w, clip_h);
        if (x == k_anchor_x && y == k_anchor_y) break;
        const int32_t e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Where paint_goal may draw: the box from the ship's end of the cord to the
// anchor, two rows high; nothing before the first launch.
void goal_area(const Sprite* cord, int32_t, int32_t, int32_t out[4]) {
    if (cord->x == k_round4_cord_x && cord->y == k_round4_cord_y) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    out[0] = std::min(cord->x, k_anchor_x);
    out[1] = std::min(cord->y, k_anchor_y);
    out[2] = std::max(cord->x, k_anchor_x) + 1;
    out[3] = std::max(cord->y, k_anchor_y) + 2;
}

// ---- the hit test ----------------------------------------------------------

int64_t cross(Point a, Point b, Point p) {
    return int64_t{b.x - a.x} * (p.y - a.y) - int64_t{p.x - a.x} * (b.y - a.y);
}

int sign_of(int64_t v) { return (v > 0) - (v < 0); }

// p lies on the line through a and b; is it within their box?
bool within(Point a, Point b, Point p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Two sides meet, touching included.
bool sides_meet(Point p1, Point p2, Point q1, Point q2) {
    const int o1 = sign_of(cross(p1, p2, q1)), o2 = sign_of(cross(p1, p2, q2));
    const int o3 = sign_of(cross(q1, q2, p1)), o4 = sign_of(cross(q1, q2, p2));
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return (o1 == 0 && within(p1, p2, q1)) || (o2 == 0 && within(p1, p2, q2)) ||
           (o3 == 0 && within(q1, q2, p1)) || (o4 == 0 && within(q1, q2, p2));
}

// Inside when the winding number is not 0.
bool inside(const Outline& shape, Point p) {
    int winding = 0;
    for (int i = 0; i < shape.count; ++i) {
        const Point a = shape.points[i], b = shape.points[(i + 1) % shape.count];
        const int64_t c = cross(a, b, p);
        if (a.y <= p.y && p.y < b.y && c > 0) ++winding;
        if (b.y <= p.y && p.y < a.y && c < 0) --winding;
    }
    return winding != 0;
}

bool outlines_meet(const Outline& a, const Outline& b) {
    for (int i = 0; i < a.count; ++i)
        if (inside(b, a.points[i])) return true;
    for (int i = 0; i < b.count; ++i)
        if (inside(a, b.points[i])) return true;
    for (int i = 0; i < a.count; ++i)
        for (int j = 0; j < b.count; ++j)
            if (sides_meet(a.points[i], a.points[(i + 1) % a.count], b.points[j],
                           b.points[(j + 1) % b.count]))
                return true;
    return false;
}

Outline ship_outline(int32_t heading, int32_t left, int32_t top) {
    Outline out = k_ball[heading & 7];
    const int quarter = heading / 8;
    for (int i = 0; i < out.count; ++i) {
        const Point p = out.points[i];
        Point q = p;
        if (quarter == 1) q = {std::abs(p.y - k_turn_side), p.x};
        if (quarter == 2) q = {std::abs(p.x - k_turn_side), std::abs(p.y - k_turn_side)};
        if (quarter == 3) q = {p.y, std::abs(p.x - k_turn_side)};
        out.points[i] = {q.x + left, q.y + top};
    }
    return out;
}

// The fungus outline for the picture it shows; false for any other picture.
bool fungus_outline(const Round4* game, const Sprite* fungus, Outline* out) {
    for (int i = 0; i < 5; ++i) {
        if (fungus->pic != game->pictures[bank17000::spore + i]) continue;
        *out = k_enemy[i];
        for (int k = 0; k < out->count; ++k) {
            out->points[k].x += fungus->box_left;
            out->points[k].y += fungus->box_top;
        }
        return true;
    }
    return false;
}

// The ship's hit test against a fungus: a fungus touched by the cleaning head
// is cleaned off and the ship turns back.
int32_t test_ball(Sprite* ship, Sprite* fungus, int32_t first) {
    if (!first || fungus->group != k_round4_fungus) return 0;
    // A fungus at the anchor cannot be cleaned off.
    if (fungus->box_left <= 271 && fungus->box_right > 240 && fungus->box_top <= 178 &&
        fungus->box_bottom > 147)
        return 0;
    Round4* game = game_of(ship);
    Outline enemy{};
    if (!fungus_outline(game, fungus, &enemy)) return 0;
    if (!outlines_meet(ship_outline(game->heading, ship->box_left, ship->box_top), enemy)) return 0;

    --game->fungi_left;
    --game->fungi_on_field;
    Round4Slot* slot = slot_of(fungus);
    if (slot->sprite == fungus) slot->sprite = nullptr;
    sound_play(k_round4_sound_cleaned, 1);
    const bool egg = fungus->pic == game->pictures[bank17000::egg];
    game->score = round_add_clamped(game->score, egg ? k_egg_points : k_fungus_points);
    fungus->group = k_round4_gone;
    // Its script stops here: hidden, it must not sound, crawl on or eat the
    // cord, nor read the script of the fungus that takes its slot next.
    fungus->motion = nullptr;
    turn_back(ship);
    return 1;
}

// ---- fungi -----------------------------------------------------------------

// A fungus's tag: 1 when it was hidden at the end of the last scene run.
void moved_fungus(Sprite* fungus) {
    if (fungus->group == k_round4_gone) fungus->visible = 0;
}

void tick_fungus(Sprite* fungus) {
    if (!fungus->visible && fungus->tag) fungus->dead = 1;
    fungus->tag = fungus->visible ? 0 : 1;
}

int32_t script_hook(int32_t operand, Sprite* fungus, ScriptState*, int32_t) {
    Round4Slot* slot = slot_of(fungus);
    Round4* game = slot->game;
    if (operand == k_hook_hatched) {
        fungus->frames = &game->pictures[bank17000::fungus0];
        fungus->masks = &game->pictures[bank17000::fungus0_mask];
        fungus->frame_count = 3;
        fungus->frame = 0;
        fungus->frame_step = 1;
        fungus->anim_every = 3;
        fungus->anim_count = 0;
        sprite_sync(fungus);
    } else if (operand == k_hook_arrived) {
        if (slot->sprite == fungus) slot->sprite = nullptr;
        ++game->cords_eaten;
    }
    return 1;
}

int32_t larger_distance(int32_t dx, int32_t dy) { return std::max(std::abs(dx), std::abs(dy)); }

// One fungus of a burst; false when it is dropped from the wave.
bool spawn(Round4* game) {
    Round4Slot* slot = nullptr;
    for (Round4Slot& s : game->slots) {
        if (!s.sprite) {
            slot = &s;
            break;
        }
    }
    if (!slot) return false;
    const Picture* spore = game->pictures[bank17000::spore];
    const int32_t w = spore->width, h = spore->height;
    int32_t x = 0, y = 0;
    bool upper = true;
    switch (std::rand() & 3) {
        case 0:
            x = std::rand() & 511;
            y = -h;
            break;
        case 1:
            x = std::rand() & 511;
            y = 326;
            upper = false;
            break;
        case 2:
            y = std::rand() % 326;
            upper = y <= 162;
            break;
        default:
            x = 512;
            y = std::rand() % 326;
            upper = y <= 162;
            break;
    }
    const int32_t x_from = x <= 255 ? 4 : 256;
    const int32_t x_count = x <= 255 ? 256 - w - 4 : 508 - w - 256;
    const int32_t y_from = upper ? 4 : 163;
    const int32_t y_count = upper ? 163 - h - 4 : 322 - h - 163;
    if (x_count <= 0 || y_count <= 0) return false;
    int32_t tx = 0, ty = 0;
    // Not too near the anchor, if a few tries allow.
    for (int draw = 0; draw < k_target_draws; ++draw) {
        tx = x_from + std::rand() % x_count;
        ty = y_from + std::rand() % y_count;
        if (!(tx >= 176 && tx <= 335 && ty >= 99 && ty <= 226)) break;
    }

    Sprite* fungus = scene_insert(game->scene, game->cord, game->pictures[bank17000::spore],
                                  game->pictures[bank17000::spore_mask], x, y, -1);
    if (!fungus) return false;
    fungus->group = k_round4_fungus;
    fungus->hit_class = k_round4_bit15;
    fungus->frames = &game->pictures[bank17000::spore];
    fungus->masks = &game->pictures[bank17000::spore_mask];
    fungus->frame_count = 5;
    fungus->frame = 0;
    fungus->on_tick = tick_fungus;
    fungus->post_move = moved_fungus;
    fungus->owner = slot;
    fungus->tag = 0;
    sprite_sync(fungus);
    const auto code = fungus_code(larger_distance(tx - x, ty - y) / 8, tx, ty, game->egg_time,
                                  k_hatch_shift, k_hatch_shift,
                                  larger_distance(256 - tx, ty - 163) * 4 / game->crawl_divisor,
                                  k_goal_x, k_goal_y);
    std::memcpy(slot->script, code.data(), code.size());
    sprite_set_script(fungus, slot->script);
    if (!fungus->script) {  // no room for its script: this fungus is dropped
        fungus->visible = 0;
        fungus->dead = 1;
        return false;
    }
    fungus->script->hook = script_hook;
    slot->sprite = fungus;
    ++game->fungi_on_field;
    return true;
}

void burst(Round4* game, int32_t t) {
    for (int32_t i = 0; i < game->burst_size; ++i) {
        if (!spawn(game)) --game->fungi_left;
    }
    --game->bursts_left;
    game->next_burst_tick = round_tick_add(t, k_ticks_per_second * game->burst_interval);
}

// A signed draw: the runtime's numbers, centred on 0, so the drift may go
// any of the four ways.
int32_t signed_draw() { return std::rand() - (RAND_MAX / 2 + 1); }

// The cord is eaten: the ship breaks loose, spinning two headings a step.
void release(Round4* game) {
    Sprite* ship = game->ship;
    ship->group = k_round4_released;
    game->cord->group = k_round4_gone;
    ship->frames = &game->pictures[bank17000::ship0];
    ship->masks = &game->pictures[bank17000::ship0_mask];
    ship->frame_count = k_round4_headings;
    ship->frame = game->heading;
    sprite_sync(ship);
    ship->hit_class = 0;
    ship->anim_count = 0;
    ship->anim_every = 1;
    ship->frame_step = 2;
    ship->frame_mode = 1;
    ship->post_move = moved_ball;
    ship->pre_move = nullptr;
    ship->motion = nullptr;
    const int32_t r1 = signed_draw();
    const int32_t r2 = signed_draw();
    ship->vx = r1 % k_drift_speed;
    ship->vy = k_drift_speed - std::abs(ship->vx);
    if (r2 < 0) ship->vy = -ship->vy;
    ship->step_every = 1;
    ++game->cords_eaten;
    sound_play(k_round4_sound_cord_eaten, 1);
}

// One update at tick t.
int once(Round4* game, int32_t t) {
    if (game->game_over) return 1;
    if (game->wave_done) return 0;
    if (game->bursts_left > 0 &&
        (round_tick_diff(t, game->next_burst_tick) >= 0 || game->fungi_on_field == 0))
        burst(game, t);
    if (game->fungi_on_field == 0 && game->fungi_left == 0 && game->ship &&
        game->ship->group == k_round4_resting) {
        game->wave_done = 1;
        return 0;
    }
    if (!game->has_run || round_tick_diff(t, game->next_run_tick) >= 0) {
        int32_t steps = 1;
        if (game->has_run) {
            const int32_t d = round_tick_diff(t, game->last_run_tick);
            steps = d <= 2 ? 1 : (d > 11 ? 3 : d / 3);
        }
        game->last_run_tick = t;
        game->has_run = 1;
        game->next_run_tick = round_tick_add(t, k_run_every);
        scene_run(game->scene, steps);
        // Two fungi may reach the anchor in one run; the ship breaks loose once.
        if (game->cords_eaten >= 1 && game->ship && game->ship->group != k_round4_released)
            release(game);
        if (!game->ship) game->game_over = 1;
    }
    round_clock_tick(game->clock);
    return game->game_over;
}

// The entry points whose arguments differ from the round interface's.
void finish(Round4* game, int32_t) { round4_finish_wave(game); }

// The ship turns round and round without an end: wherever the pointer is,
// a whole turn either way lies within reach.
void steer_span(Round4* game, int32_t* from, int32_t* to) {
    const int64_t turn = int64_t{k_round4_headings} * 4;
    *from = static_cast<int32_t>(std::max<int64_t>(int64_t{game->pointer_x} - turn, INT32_MIN));
    *to = static_cast<int32_t>(std::min<int64_t>(int64_t{game->pointer_x} + turn, INT32_MAX));
}

constexpr RoundEntries<Round4> k_entries = {
    .create = round4_new,
    .destroy = round4_free,
    .holding = round4_holding,
    .wave_info = round4_wave_info,
    .add_score = round4_add_score,
    .set_time = round4_set_time,
    .tick_time = round4_tick_time,
    .finish_wave = finish,
    .set_cursor = round4_set_cursor,
    .set_button = round4_set_button,
    .click = round4_click,
    .pump = round4_pump,
    .timer = round4_timer,
    .paint = round4_paint,
    .status = round4_status,
    .check = round4_check,
    .steer_span = steer_span,
    .changes = round4_changes,
};

// The preview loads the hopping fungus's frames and their masks, images 0 to 5.
constexpr int k_preview_images = bank17100::fungus2_mask + 1;
static_assert(bank17100::fungus0 == 0);

}  // namespace

constinit const RoundOps k_round4_ops = round_ops_of<Round4, k_entries>();

constinit const GameDesc k_game4 = {
    .number = 4,
    // TRANSLATORS: a game's name; keep it unless your language has its own name for it
    .title = lang_mark("Spore Squad"),
    // TRANSLATORS: what the mouse does, under the start box's buttons
    .controls = lang_mark("Move the mouse left and right to turn your ship. Click to fly out on the cord."),
    .hot_key = 's',
    .field = {192, 192, 192},
    .supply_per_wave = 0,
    .bonus_rate = 10,
    .has_clock = true,
    // TRANSLATORS: a label of the line under the game; it must stay short
    .hud = {HUD_TITLE, lang_mark("Spore Squad"), 32},
    .preview = {"17100.pic", {69, 202, 77, 38}, k_preview_images, 3,
                {{0, 6, bank17100::fungus0, bank17100::fungus0_mask, bank17100::fungus_count,
                  k_preview_images, nullptr, 3, 1},
                 {22, 0, bank17100::fungus0, bank17100::fungus0_mask, bank17100::fungus_count,
                  k_preview_images, nullptr, 3, 2},
                 {44, 6, bank17100::fungus0, bank17100::fungus0_mask, bank17100::fungus_count,
                  k_preview_images, nullptr, 3, 0}}},
    .help = {"17100.pic", bank17100::image_count, 3,
             {{39, 70, 17, 17, 1,
               {{bank17100::fungus0, bank17100::fungus0_mask, 0, 0, 3, bank17100::fungus_count, 1,
                 k_pane_bounce, nullptr}}},
              {41, 43, 17, 16, 1,
               {{bank17100::egg, bank17100::egg_mask, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}},
              {41, 94, 21, 18, 1,
               {{bank17100::munch, bank17100::munch_mask, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}}},
             {{69, 7, 130, lang_mark("Instructions for Spore Squad")},
              {15, 23, 223, lang_mark("You are on patrol to keep the Mothership free of fungus build-up!")},
              {66, 45, 158, lang_mark("Earn 25 points for each fungus egg you remove.")},
              {66, 71, 151, lang_mark("Earn 15 points for every fungus you clean off.")},
              {66, 91, 146, lang_mark("Your patrol is over when a fungus eats away your ship's bungee cord.")},
              {19, 121, 217, lang_mark("Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game.")}}},
    .sounds = {{k_round4_sound_launch, 5}},
    .steer = {STEER_X, true},
    .ops = &k_round4_ops,
};

Round4* round4_new(const char* root) {
    Round4* game = new (std::nothrow) Round4{};
    if (!game) return nullptr;
    std::srand(static_cast<unsigned>(clock_wall()));
    for (Round4Slot& slot : game->slots) slot.game = game;

    const int loaded = pic_load_bank(root, "17000.pic", 0, k_round4_pictures, game->pictures, true);
    game->scene = loaded == k_round4_pictures ? scene_new(3) : nullptr;
    Sprite* ship = game->scene ? scene_add(game->scene, game->pictures[bank17000::ship0],
                                           game->pictures[bank17000::ship0_mask], k_round4_home_x,
                                           k_round4_home_y, -1)
                               : nullptr;
    Sprite* cord = ship ? scene_add(game->scene, nullptr, nullptr, k_round4_cord_x,
                                    k_round4_cord_y, 0)
                        : nullptr;
    if (!cord) {
        round4_free(game);
        return nullptr;
    }
    ship->group = k_round4_resting;
    ship->pre_move = move_ball;
    ship->hit_test = test_ball;
    ship->owner = game;
    game->ship = ship;
    cord->owner = game;
    cord->motion = move_bungee;
    cord->on_paint = paint_goal;
    cord->paint_area = goal_area;
    game->cord = cord;
    scene_add(game->scene, game->pictures[bank17000::anchor], nullptr, k_round4_cord_x,
              k_round4_cord_y, 0);

    game_preload_sounds(k_game4);
    round_clock_set(game->clock, 30 + 5 * game->wave);
    setup(game);
    return game;
}

void round4_free(Round4* game) {
    if (!game) return;
    scene_free(game->scene);
    pic_free_all(game->pictures, k_round4_pictures);
    delete game;
}

void round4_set_cursor(Round4* game, int x, int) {
    if (!game || game->game_over) return;
    game->pointer_x = x;
}

void round4_set_button(Round4* game, int held) {
    if (!game || game->game_over) return;
    game->button = held != 0 ? 1 : 0;
}

void round4_click(Round4* game) {
    if (!game || game->game_over || !game->ship || game->ship->group != k_round4_resting) return;
    launch(game, game->ship);
    sound_play(k_round4_sound_launch, 0);
}

int round4_pump(Round4* game) {
    if (!game) return 0;
    if (game->game_over) return 1;
    int32_t t = 0;
    if (!round_pump_due(game->last_pump_tick, game->pump_started, &t)) return 0;
    return once(game, t);
}

int round4_timer(Round4* game) {
    if (!game) return 0;
    game->step_ticks = round_tick_add(game->step_ticks, 1);
    return once(game, game->step_ticks);
}

void round4_paint(Round4* game, Picture* field) {
    if (!game) return;
    scene_paint(game->scene, field, 512, 326);
}

void round4_changes(Round4* game, const Picture* field, RoundAreaFn add, void* ctx) {
    if (!game || !field) return;
    scene_changes(game->scene, field->width, field->height, 512, 326, add, ctx);
}

void round4_status(Round4* game, RoundStatus* status) {
    if (!status) return;
    if (!game) {
        *status = RoundStatus{};
        return;
    }
    round_status_fill(status, k_game4.hud.label, k_game4.hud.label_x, 0, game->wave + 1,
                      game->clock.left, game->score);
    status->kind = k_game4.hud.kind;
    std::memset(status->counter, 0, sizeof status->counter);  // the title has no counter
}

int round4_holding(Round4* game) { return game && game->wave_done ? 1 : 0; }

void round4_wave_info(Round4* game, int* wave, int* score, int* time) {
    if (!game) return;
    if (wave) *wave = game->wave + 1;
    if (score) *score = game->score;
    if (time) *time = game->clock.left;
}

void round4_add_score(Round4* game, int points) {
    if (game) game->score = round_add_clamped(game->score, points);
}

void round4_set_time(Round4* game, int seconds) {
    if (game) round_clock_set(game->clock, seconds);
}

void round4_tick_time(Round4* game) {
    if (game) round_clock_tick(game->clock);
}

void round4_finish_wave(Round4* game) {
    if (!game) return;
    game->wave_done = 0;
    game->wave = std::min(game->wave + 1, k_last_wave);
    round_clock_set(game->clock, 30 + 5 * game->wave);
    setup(game);
    game->turn_mark_x = game->pointer_x;
}

int round4_check(Round4* game, char* why, int why_size) {
    if (!game || !game->scene) return 0;
    int32_t n[k_round4_gone + 1];
    round_count_groups(game->scene, n, k_round4_gone + 1);
    // A fungus that got to the anchor stays counted on the field; the
    // release adds one to the cords eaten.
    const bool released = !game->ship || game->ship->group == k_round4_released;
    const int32_t arrived = game->cords_eaten - (released ? 1 : 0);
    if (arrived < 0) return round_disagree("cords eaten", why, why_size);
    if (game->fungi_on_field != n[k_round4_fungus] + arrived)
        return round_disagree("fungi on the field", why, why_size);
    if (game->fungi_left < game->fungi_on_field)
        return round_disagree("fungi left fewer than on the field", why, why_size);
    int32_t held = 0;
    for (const Round4Slot& slot : game->slots) {
        const Sprite* f = slot.sprite;
        if (!f) continue;
        ++held;
        if (!round_in_scene(game->scene, f) || f->group != k_round4_fungus || f->owner != &slot ||
            !f->script || f->script->code != slot.script)
            return round_disagree("a slot's fungus", why, why_size);
    }
    if (held != n[k_round4_fungus]) return round_disagree("fungi in slots", why, why_size);
    if (game->heading < 0 || game->heading >= k_round4_headings)
        return round_disagree("heading", why, why_size);
    if (game->score < 0) return round_disagree("score below 0", why, why_size);
    if (!released) {
        const Sprite* ship = game->ship;
        if (ship->pic != game->pictures[bank17000::ship0 + game->heading])
            return round_disagree("the ship's picture", why, why_size);
        if (ship->box_right <= -32 || ship->box_left >= 512 + 32 || ship->box_bottom <= -32 ||
            ship->box_top >= 326 + 32)
            return round_disagree("the ship off its cord", why, why_size);
        if (ship->group == k_round4_resting &&
            (ship->x != k_round4_home_x || ship->y != k_round4_home_y))
            return round_disagree("the resting ship away from the anchor", why, why_size);
    }
    return 0;
}
