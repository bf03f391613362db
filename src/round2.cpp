/*
 * Runs the Bookwumps game on a scene of sprites: moving objects carry callbacks that steer them,
 * answer hits and, once a sprite is marked dead, take it out of the counters in Round2. Real time
 * through round2_pump and counted calls through round2_timer both lead to update, which spawns
 * walkers and steps the scene about every third tick. It judges the end of a wave or of the game
 * from those counters and flags alone, so a change to a sprite's kind must change its counter too.
 * After a wave, nothing moves until round2_finish_wave loads the next settings.
 */
#include "round2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bank7000.h"
#include "bank7100.h"
#include "clock.h"
#include "games.h"
#include "pic.h"
#include "scene.h"
#include "script.h"
#include "sound.h"

namespace {

// Wave settings by table index: Bookwumps per wave, most walking at once,
// lane setting, player speed, comic speed, most falling objects, their fall
// speed and aim limit, points per reader, and the stride of a walk cycle.
constexpr int32_t k_left[16] = {5, 6, 7, 8, 12, 12, 12, 12, 10, 10, 10, 10, 14, 16, 20, 5};
constexpr int32_t k_max[16] = {2, 3, 3, 3, 4, 4, 5, 6, 3, 4, 5, 6, 4, 5, 6, 1};
// A higher setting means fewer entry lanes, since spawn uses 6 minus this value: 5 leaves one
// lane, 2 opens all four.
constexpr int32_t k_lanes[16] = {5, 4, 3, 3, 3, 3, 2, 2, 3, 3, 3, 3, 2, 2, 2, 4};
constexpr int32_t k_speed[16] = {8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15};
// Comic speed, used upwards for a thrown comic and downwards for one that a reader drops.
constexpr int32_t k_bomb_vy[16] = {10, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17};
// The 0 at index 15 means nothing is dropped in that wave, because the count of falling objects is
// never below it. The zero fall speed at the same index is therefore never used.
constexpr int32_t k_shots[16] = {1, 1, 2, 2, 3, 3, 4, 4, 2, 2, 3, 3, 3, 4, 4, 0};
constexpr int32_t k_vy[16] = {5, 5, 6, 6, 7, 8, 8, 9, 5, 6, 6, 6, 4, 5, 6, 0};
constexpr int32_t k_dx[16] = {0, 0, 0, 0, 0, 0, 0, 0, 5, 3, 4, 5, 3, 5, 5, 0};
constexpr int32_t k_pts[16] = {10, 10, 10, 10, 12, 12, 12, 12, 15, 15, 15, 15, 18, 18, 18, 75};
// These are the strides of the walk cycle, not points or seconds; stride_of is the one reader.
constexpr int32_t k_bonus[16] = {30, 35, 40, 45, 30, 35, 40, 45, 35, 40, 45, 50, 40, 50, 55, 160};

// Waves count from 0, so the highest wave shown is 99. Later waves replay this one's settings.
constexpr int32_t k_last_wave = 98;
constexpr int32_t k_start_comics = 20;
constexpr int32_t k_object_cost = 5;
constexpr int32_t k_longest_stride = 100;
constexpr int32_t k_field_w = 512;
constexpr int32_t k_field_bottom = 325;  // the last row games paint
constexpr int32_t k_player_floor = 324;
constexpr int32_t k_enter_left_x = -30;
constexpr int32_t k_lanes_max = 4;

// Bank images.
constexpr int k_pic_walk_right = bank7000::walk_right0;
constexpr int k_pic_read_right = bank7000::read_right0;
constexpr int k_pic_walk_left = bank7000::walk_left0;
constexpr int k_pic_read_left = bank7000::read_left0;
constexpr int k_pic_walker_frames = 16;  // images 0..15 lose their bottom row
constexpr int k_pic_object = bank7000::calculator;  // and the pocket protector after it
constexpr int k_pic_player = bank7000::player;
constexpr int k_pic_comic = bank7000::comic;
static_assert(bank7000::image_count == k_round2_pictures);
static_assert(bank7000::read_left0 + bank7000::read_left_count == k_pic_walker_frames);
static_assert(bank7000::protector == k_pic_object + 1);

// The room: a floor under every row, the wall pictures between them.
struct Decoration {
    int image;
    int32_t x, y;
};
constexpr Decoration k_decor[] = {
    {bank7000::floor, 0, 32},     {bank7000::floor, 0, 76},      {bank7000::floor, 0, 120},
    {bank7000::floor, 0, 164},    {bank7000::floor, 0, 208},     {bank7000::floor, 0, 252},
    {bank7000::shelf, 4, 40},     {bank7000::board, 463, 84},    {bank7000::clock, 4, 128},
    {bank7000::poster, 463, 172}, {bank7000::globe, 4, 216},     {bank7000::room_sign, 417, 216},
};

// A walk cycle: the Bookwump bunches up through frames 0..3, strides on
// frame 3, and stretches back out; 12 steps in all. The stride is patched
// per wave.
constexpr auto k_walk = script(wait(2), frame_next(), wait(1), frame_next(), wait(1), frame_next(),
                               move_by(4, 0, 0), frame_prev(), wait(2), frame_prev(), wait(2),
                               frame_prev(), restart());
// Byte offset of the move in k_walk: three waits of 4 bytes and three frame changes of 2 come
// before it, 18 in all. Reordering the script moves it, and setup would then patch the wrong
// bytes.
constexpr int k_stride_at = 18;
// setup copies the whole script into buffers of k_round2_walk_bytes, so the two sizes must agree.
static_assert(k_walk.size() == k_round2_walk_bytes);
static_assert(k_walk[k_stride_at] == OP_MOVE_BY && k_walk[40] == OP_RESTART);

// A reader with everyone dealt with runs off its row, 15 pixels a step. Two
// bytes of padding after the loop keep the records at 16 bytes.
constexpr auto k_exit_l = script(frame(3), move_by(1, 15, 0), restart(), op(OP_NOP, 0));
constexpr auto k_exit_r = script(frame(3), move_by(1, -15, 0), restart(), op(OP_NOP, 0));
static_assert(k_exit_l.size() == k_round2_exit_bytes && k_exit_r.size() == k_round2_exit_bytes);

// The first sixteen waves have a column each; after that the last four repeat. Wave 16 takes
// column 12, wave 19 column 15, and wave 20 is back at 12.
int table_index(int32_t wave) { return wave <= 15 ? wave : 12 + wave % 4; }

// From the seventeenth wave on the stride grows with the wave, up to 100;
// the sprint of the sixteenth wave's settings stays.
int32_t stride_of(int32_t wave) {
    // Wave 16 uses column 12, so its stride is 40 + 10 * 4 - 30 = 50; wave 20 uses the same column
    // and gets 60. Column 15 returns early, so its 160 is not cut to the limit of 100.
    const int index = table_index(wave);
    if (wave <= 15 || index == 15) return k_bonus[index];
    return std::min(k_bonus[index] + 10 * (wave / 4) - 30, k_longest_stride);
}

// Writes a script operand as a signed 16-bit value, low byte first. A stride of -30 becomes 0xFFE2
// and is stored as E2 FF.
void put16(uint8_t* at, int32_t value) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    at[0] = static_cast<uint8_t>(v & 0xff);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// Loads everything that depends on the wave number, so game->wave must be final before the call.
// It leaves comic_out and falling alone: update ends a wave only when both are zero.
void setup(Round2* game) {
    const int index = table_index(game->wave);
    game->walkers = 0;
    game->readers = 0;
    game->left = k_left[index];
    game->aim_limit = k_dx[index];
    game->max_falling = k_shots[index];
    game->comic_speed = k_bomb_vy[index];
    game->max_walkers = k_max[index];
    game->fall_speed = k_vy[index];
    game->lane_setting = k_lanes[index];
    game->points = k_pts[index];
    game->player_speed = k_speed[index];
    const int32_t stride = stride_of(game->wave);
    std::memcpy(game->walk_right, k_walk.data(), k_walk.size());
    std::memcpy(game->walk_left, k_walk.data(), k_walk.size());
    // The horizontal distance is the third 16-bit word of the move, after the opcode and the step
    // count, hence the 4. Both directions share one script and differ only in the sign here.
    put16(game->walk_right + k_stride_at + 4, stride);
    put16(game->walk_left + k_stride_at + 4, -stride);
}

Round2* owner_of(Sprite* sprite) { return static_cast<Round2*>(sprite->owner); }

int32_t width_of(const Picture* pic) { return pic ? pic->width : 0; }

// Off the field: no longer painted, and freed at the end of the run.
void drop(Sprite* sprite) {
    // Counters are not touched here. The tick callbacks adjust them when they see the dead mark,
    // so a sprite must not be counted down at the place that drops it.
    sprite->visible = 0;
    sprite->dead = 1;
}

bool walking(const Sprite* sprite) {
    return sprite->group == k_round2_walk_right || sprite->group == k_round2_walk_left;
}

bool reading(const Sprite* sprite) {
    return sprite->group == k_round2_read_right || sprite->group == k_round2_read_left;
}

bool is_bookwump(const Sprite* sprite) { return walking(sprite) || reading(sprite); }

void move_player(Sprite* sprite) {
    Round2* game = owner_of(sprite);
    // The pointer may name a column outside the field, so the target is first limited to where the
    // whole player fits, and the limited value is kept.
    int32_t target = game->target_column;
    if (target < 0)
        target = 0;
    else
        target = std::min(target, k_field_w - width_of(game->pictures[k_pic_player]));
    game->target_column = target;
    const int32_t d = target - sprite->box_left;
    // The last move is shortened so the player stops on the target instead of swinging around it.
    // With speed 8 and 20 pixels to go, vx is 8, 8, 4 and then 0.
    sprite->vx = std::clamp(d, -game->player_speed, game->player_speed);
}

void move_comic(Sprite* sprite) {
    // Both ends are tested because thrown comics leave at the top and dropped ones at the bottom.
    if (sprite->box_bottom <= 0 || sprite->box_top > k_field_bottom) drop(sprite);
}

// A comic that hits a reader is lost and the reader drops its own, so a comic
// stays out as long as any comic is still in the air.
void tick_comic(Sprite* sprite) {
    if (!sprite->dead) return;
    Round2* game = owner_of(sprite);
    // Clears the flag and sets it again if another live comic is found. The dying comic is still
    // in the list, so it has to be skipped by its dead mark.
    game->comic_out = 0;
    for (const Sprite* s = game->scene->head; s; s = s->next) {
        if (s->group == k_round2_comic && !s->dead) game->comic_out = 1;
    }
}

// Any hit uses the comic up, but only the player gets it back into the supply. A dropped comic can
// also land on a lower Bookwump, which then reacts just as to a thrown one.
void hit_comic(Sprite* self, Sprite* other, int32_t) {
    drop(self);
    if (other->group != k_round2_player) return;
    Round2* game = owner_of(self);
    game->comics = round_add_clamped(game->comics, 1);
    sound_play(k_round2_sound_caught, 0);
}

// A negative vy sends the comic up, a positive one down. Raises comic_out, which blocks further
// throws; if the scene has no room, nothing is changed and null comes back.
Sprite* add_comic(Round2* game, int32_t x, int32_t y, int32_t vy) {
    Sprite* comic = scene_add(game->scene, game->pictures[k_pic_comic], nullptr, x, y, 0);
    if (!comic) return nullptr;
    comic->owner = game;
    comic->group = k_round2_comic;
    comic->hit_class = k_round2_bit15;
    comic->vy = vy;
    comic->post_move = move_comic;
    comic->on_hit = hit_comic;
    comic->on_tick = tick_comic;
    game->comic_out = 1;
    return comic;
}

void move_fall(Sprite* sprite) {
    if (sprite->box_top > k_field_bottom) drop(sprite);
}

void tick_fall(Sprite* sprite) {
    // The one place where falling goes down, whether the object hit the player or left at the
    // bottom; drop_object is where it goes up.
    if (sprite->dead) --owner_of(sprite)->falling;
}

void hit_fall(Sprite* self, Sprite* other, int32_t) {
    // Falling objects share their class bit with each other as well as with the player, so two
    // that touch must pass through unharmed.
    if (other->group != k_round2_player) return;
    drop(self);
    Round2* game = owner_of(self);
    game->comics = round_add_clamped(game->comics, -k_object_cost);
    sound_play(k_round2_sound_hit, 1);
}

// Walking frames and script of a Bookwump heading right or left.
void head(Round2* game, Sprite* sprite, bool rightwards) {
    sprite->group = rightwards ? k_round2_walk_right : k_round2_walk_left;
    sprite->frames = &game->pictures[rightwards ? k_pic_walk_right : k_pic_walk_left];
    // The walk script changes frames relative to the current one, three forward and three back, so
    // it has to start from frame 0 to stay within the four frames.
    sprite->frame = 0;
    sprite->frame_count = 4;
    sprite_sync(sprite);
    sprite_set_script(sprite, rightwards ? game->walk_right : game->walk_left);
}

// At the end of a row a walker drops to the next and turns; a reader walks
// off. A walker past the end of the last row is in the computer room.
void move_bookwump(Sprite* sprite) {
    Round2* game = owner_of(sprite);
    const int32_t kind = sprite->group;
    if (kind == k_round2_walk_left || kind == k_round2_read_left) {
        // Nothing happens until the sprite is wholly outside, so the jump to the next row and the
        // change of pictures are not seen.
        if (sprite->box_right >= 0) return;
        if (kind == k_round2_read_left) {
            drop(sprite);
            return;
        }
        // No test for the last row is needed on this side. Rows alternate in direction, rightwards
        // on y 58, 146 and 234 and leftwards on 102 and 190, so a leftward walker has a row below
        // it.
        sprite->y += k_round2_row_gap;
        head(game, sprite, true);
    } else if (kind == k_round2_walk_right || kind == k_round2_read_right) {
        if (sprite->box_left <= k_field_w) return;
        if (kind == k_round2_read_right) {
            drop(sprite);
        } else if (sprite->y == k_round2_last_row) {
            // Only a flag is set; update reads it after the scene has run and ends the game.
            game->room_reached = 1;
            sound_play(k_round2_sound_room, 1);
        } else {
            sprite->y += k_round2_row_gap;
            head(game, sprite, false);
        }
    }
}

void hit_bookwump(Sprite* self, Sprite* other, int32_t) {
    if (other->group != k_round2_comic) return;
    Round2* game = owner_of(self);
    const bool rightwards = self->group == k_round2_walk_right || self->group == k_round2_read_right;
    if (walking(self)) {
        ++game->readers;
        // Relies on each reading kind being its walking kind plus one: 5 becomes 6 and 7 becomes
        // 8. The second hit below takes the one off again.
        ++self->group;
        // Only the picture set changes. Frame number and script carry on, so the Bookwump keeps
        // its place in the walk cycle.
        self->frames = &game->pictures[rightwards ? k_pic_read_right : k_pic_read_left];
        sprite_sync(self);
        game->score = round_add_clamped(game->score, game->points);
        sound_play(k_round2_sound_reads, 0);
        return;
    }
    if (!reading(self)) return;
    // The points given for the first hit are kept, and the Bookwump is a walker again that needs
    // another comic. It stays in left and walkers throughout.
    --game->readers;
    --self->group;
    self->frames = &game->pictures[rightwards ? k_pic_walk_right : k_pic_walk_left];
    sprite_sync(self);
    sound_play(k_round2_sound_dropped, 0);
    if (!game->pictures[k_pic_comic]) return;
    const Picture* walker = game->pictures[k_pic_walk_right];
    if (walker)
        add_comic(game, self->box_left + walker->width / 2, self->box_bottom + 1, game->comic_speed);
    else
        add_comic(game, 0, 0, -game->comic_speed);
}

// A walker fully inside the field may drop a calculator or a pocket
// protector, aimed at the player from the ninth wave on.
void drop_object(Round2* game, const Sprite* from) {
    // One random bit picks both the picture and the kind, which works because calculator and
    // protector are neighbours in the bank and in the group numbers.
    const int k = std::rand() & 1;
    Picture* pic = game->pictures[k_pic_object + k];
    const int32_t x = from->box_left + (from->box_right - from->box_left - pic->width) / 2;
    Sprite* object = scene_insert(game->scene, game->scene->head, pic, nullptr, x, from->box_bottom, 0);
    if (!object) return;
    object->group = k_round2_calculator + k;
    object->owner = game;
    object->vy = game->fall_speed;
    if (game->fall_speed != 0 && game->aim_limit != 0) {
        const Picture* player_pic = game->pictures[k_pic_player];
        const Sprite* player = game->player;
        // Number of steps until the object is level with the player. The sideways distance is
        // spread over them: 84 pixels in 28 steps gives 3 a step, while 280 would give 10 and is
        // cut to the aim limit, at most 5.
        const int32_t n = (player->y - object->y + player_pic->height / 2) / game->fall_speed;
        // With less than one step of fall left there is nothing to divide by, and the object gets
        // no sideways speed.
        if (n != 0) {
            object->vx = std::clamp((player->x - player_pic->width / 2 - object->x) / n,
                                    -game->aim_limit, game->aim_limit);
        }
    }
    object->hit_class = k_round2_bit14;
    object->post_move = move_fall;
    object->on_hit = hit_fall;
    object->on_tick = tick_fall;
    ++game->falling;
    sound_play(k_round2_sound_object, 0);
}

void tick_bookwump(Sprite* sprite) {
    Round2* game = owner_of(sprite);
    // Only readers walking off reach this with the callback in place, so all three counters go
    // down together. Dropping a plain walker would make readers wrong.
    if (sprite->dead) {
        --game->left;
        --game->walkers;
        --game->readers;
        return;
    }
    if (sprite->box_left < 0 || sprite->box_right > k_field_w) return;
    // A one in eight chance per tick while another object is allowed. The player and both object
    // pictures are checked here because drop_object uses them unchecked.
    if ((std::rand() & 7) != 0 || game->falling >= game->max_falling || !walking(sprite) ||
        !game->player || !game->pictures[k_pic_object] || !game->pictures[k_pic_object + 1])
        return;
    drop_object(game, sprite);
}

constexpr int32_t row_y(int row) { return k_round2_first_row + k_round2_row_gap * row; }

// The entry lanes a new Bookwump could take: none near an edge where a walker
// has only just come in or is about to turn into it. The left edge's lanes
// are the even ones, the right edge's the odd ones.
void block_lanes(const Round2* game, bool free[k_lanes_max]) {
    // Near an edge means within three widths of the widest-stride frame, number 3.
    const int32_t w3 = 3 * width_of(game->pictures[k_pic_walk_right + 3]);
    for (const Sprite* s = game->scene->head; s; s = s->next) {
        if (!is_bookwump(s)) continue;
        const int32_t row = (s->box_top - k_round2_first_row) / k_round2_row_gap;
        int lane = -1;
        if (s->box_right <= w3 && s->box_top <= row_y(2))
            lane = (row + 1) & ~1;
        else if (s->box_left >= k_field_w - w3 && s->box_top <= row_y(3))
            lane = row | 1;
        if (lane >= 0 && lane < k_lanes_max) free[lane] = false;
    }
}

void spawn(Round2* game) {
    Picture** pics = game->pictures;
    if (!pics[k_pic_walk_right] || !pics[k_pic_walk_right + 3] || !pics[k_pic_walk_left]) return;
    // Readers do not count against the limit of walkers, but they do count against left, so no
    // more Bookwumps come in than the wave still needs. With no comics in hand nobody new enters.
    if (game->walkers - game->readers >= game->max_walkers || game->walkers >= game->left ||
        game->comics == 0)
        return;
    bool free[k_lanes_max] = {true, true, true, true};
    if (game->scene->head) block_lanes(game, free);
    const int usable = 6 - game->lane_setting;
    bool any = false;
    for (int lane = 0; lane < std::min(usable, k_lanes_max); ++lane) any = any || free[lane];
    // The random pick below repeats until it meets a free lane, so it would never end if all
    // usable lanes were blocked.
    if (!any) return;
    int lane = 0;
    do {
        lane = (std::rand() & 0x7FFF) % usable;
    } while (lane >= k_lanes_max || !free[lane]);
    const bool rightwards = lane % 2 == 0;
    Sprite* walker = scene_add(game->scene, pics[rightwards ? k_pic_walk_right : k_pic_walk_left],
                               nullptr, rightwards ? k_enter_left_x : k_field_w, row_y(lane), 0);
    if (!walker) return;
    walker->owner = game;
    head(game, walker, rightwards);
    if (!walker->script) {  // no room for its script: skip this one
        // The tick callback is not set yet and the walker is not counted yet, so dropping it here
        // leaves the counters right.
        drop(walker);
        return;
    }
    walker->pre_move = move_bookwump;
    walker->on_tick = tick_bookwump;
    walker->hit_class = k_round2_bit15;
    walker->on_hit = hit_bookwump;
    ++game->walkers;
}

// Every Bookwump still to be dealt with is reading: they all run off.
void send_readers_off(Round2* game) {
    // Walkers never exceed left and readers never exceed walkers, so equality means nobody is
    // still walking and nobody is still to come.
    if (game->left != game->readers) return;
    for (Sprite* s = game->scene->head; s; s = s->next) {
        if (!reading(s)) continue;
        // Without a collision class a stray comic can no longer turn a departing reader back into
        // a walker.
        s->hit_class = 0;
        sprite_set_script(s, s->group == k_round2_read_left ? k_exit_r.data() : k_exit_l.data());
    }
}

// Steps due at tick t: one per 3 ticks, catching up by at most 3.
int32_t steps_due(Round2* game, int32_t t) {
    int32_t steps = 1;
    const int32_t d = round_tick_diff(t, game->last_step);
    // A gap of 3 to 5 ticks gives one step, 6 to 8 two, and 9 or more three, so a long stall does
    // not make the scene leap ahead.
    if (game->step_clock_started && d > 2) steps = d <= 11 ? d / 3 : 3;
    return steps;
}

// One update at tick t.
int update(Round2* game, int32_t t) {
    if (game->game_over) return 1;
    if (game->wave_done) return 0;
    send_readers_off(game);
    // A comic or object still in the air holds the wave open, so it can be caught or can hit
    // before the wave is closed.
    if (!game->comic_out && game->walkers == 0 && game->falling == 0 && game->left == 0) {
        game->wave_done = 1;
        return 0;
    }
    // Whether the step is due is read from the difference, so the 32-bit
    // tick may pass its wrap without landing on the step.
    if (!game->step_clock_started ||
        round_tick_diff(t, static_cast<int32_t>(game->next_step)) >= 0) {
        // Must come before last_step is overwritten, since the gap is measured from the previous
        // step.
        const int32_t steps = steps_due(game, t);
        game->step_clock_started = 1;
        game->last_step = t;
        spawn(game);
        // Counted from the present tick, not from the tick that was due; lateness is made up by
        // the step count instead.
        game->next_step = static_cast<uint32_t>(round_tick_add(t, 3));
        scene_run(game->scene, steps);
    }
    // Runs on every update, including those in which the scene does not step.
    round_clock_tick(game->clock);
    // Running out of comics is not the end while one is in the air, because it may still be
    // caught.
    if ((game->comics == 0 && !game->comic_out) || game->room_reached) {
        game->game_over = 1;
        return 1;
    }
    return 0;
}

// The entry points whose arguments differ from the round interface's.
void set_pointer(Round2* game, int x, int) { round2_set_cursor(game, x); }
void finish(Round2* game, int32_t) { round2_finish_wave(game); }

// The columns the player's left edge can take are the columns the pointer names.
void steer_span(Round2* game, int32_t* from, int32_t* to) {
    *from = 0;
    *to = k_field_w - width_of(game->pictures[k_pic_player]);
}

constexpr RoundEntries<Round2> k_entries = {
    .create = round2_new,
    .destroy = round2_free,
    .holding = round2_holding,
    .wave_info = round2_wave_info,
    .add_score = round2_add_score,
    .set_time = round2_set_time,
    .tick_time = round2_tick_time,
    .add_supply = round2_add_supply,
    .finish_wave = finish,
    .set_cursor = set_pointer,
    .click = round2_click,
    .pump = round2_pump,
    .timer = round2_timer,
    .paint = round2_paint,
    .status = round2_status,
    .check = round2_check,
    .steer_span = steer_span,
    .changes = round2_changes,
};

// The preview and the panes take the bank "7100.pic" by place: a reader's
// four frames and their masks, then a calculator, a pocket protector and a
// comic with theirs.
static_assert(bank7100::reader0 == 0 && bank7100::reader0_mask == 4 && bank7100::reader_count == 4);
static_assert(bank7100::calculator == 8 && bank7100::protector == 9 && bank7100::comic == 10);
static_assert(bank7100::calculator_mask == 11 && bank7100::protector_mask == 12 &&
              bank7100::comic_mask == 13 && bank7100::image_count == 14);
constexpr int32_t k_preview_images = 2 * bank7100::reader_count;  // frames and masks

// The Bookwump of the preview and the instructions reads and hops.
constexpr auto k_view = script(wait(2), frame_next(), wait(1), frame_next(), wait(1), frame_next(),
                               move_by(2, 10, 0), move_by(4, -10, 0), frame_prev(), wait(2),
                               frame_prev(), wait(2), frame_prev(), restart());
static_assert(k_view.size() == 50);

}  // namespace

constinit const RoundOps k_round2_ops = round_ops_of<Round2, k_entries>();

constinit const GameDesc k_game2 = {
    .number = 2,
    // TRANSLATORS: a game's name; keep it unless your language has its own name for it
    .title = lang_mark("Bookwumps"),
    // TRANSLATORS: what the mouse does, under the start box's buttons
    .controls = lang_mark("Move the mouse left and right to walk. Click to throw a comic up."),
    .hot_key = 'b',
    .field = {153, 255, 255},
    .supply_per_wave = 20,
    .bonus_rate = 5,
    .has_clock = true,
    // TRANSLATORS: a label of the line under the game; it must stay short
    .hud = {HUD_COUNTER, lang_mark("Comics:"), 32},
    .preview = {"7100.pic", {217, 116, 74, 19}, k_preview_images, 1,
                {{0, 0, bank7100::reader0, bank7100::reader0_mask, bank7100::reader_count,
                  k_preview_images, k_view.data(), 0, 0}}},
    .help = {"7100.pic", bank7100::image_count, 3,
             {{19, 46, 34, 10, 1,
               {{bank7100::reader0, bank7100::reader0_mask, 0, 0, 0, bank7100::reader_count, 1,
                 k_pane_bounce, k_view.data()}}},
              {34, 73, 14, 10, 2,
               {{bank7100::calculator, bank7100::calculator_mask, 0, 1, 0, 1, 1, k_pane_bounce, nullptr},
                {bank7100::protector, bank7100::protector_mask, 14, 0, 0, 1, 1, k_pane_bounce, nullptr}}},
              {36, 100, 12, 14, 1,
               {{bank7100::comic, bank7100::comic_mask, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}}},
             {{85, 7, 85, lang_mark("Instructions for Bookwumps")},
              {14, 25, 227, lang_mark("Keep the Bookwumps out of the computer room by giving them comics!")},
              {58, 40, 173, lang_mark("Earn at least 10 points for each Bookwump that leaves reading a comic you gave them.")},
              {58, 68, 170, lang_mark("You lose 5 comics if hit by a falling calculator or pocket protector.")},
              {58, 96, 175, lang_mark("Avoid hitting Bookwumps with a comic more than once.  They might accidentally drop it.")},
              {19, 123, 218, lang_mark("Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game.")}}},
    .sounds = {{k_round2_sound_hit, 1}, {k_round2_sound_room, 1}, {k_round2_sound_thrown, 5}},
    .steer = {STEER_X, false},
    .ops = &k_round2_ops,
};

Round2* round2_new(const char* root) {
    // The braces zero the whole record, which gives wave 0, no score and all flags down.
    Round2* game = new (std::nothrow) Round2{};
    if (!game) return nullptr;
    std::srand(static_cast<unsigned>(clock_wall()));
    game->comics = k_start_comics;

    pic_load_bank(root, "7000.pic", 0, k_round2_pictures, game->pictures, true);
    // The walking and reading frames carry a spare bottom row.
    for (int i = 0; i < k_pic_walker_frames; ++i) {
        Picture* pic = game->pictures[i];
        // Done before any sprite is made, so sprites are built with the reduced height.
        if (pic && pic->height > 1) --pic->height;
    }
    Picture* player_pic = game->pictures[k_pic_player];
    // A missing player picture, scene or player sprite all end up as a null player, so one check
    // covers the three. Other missing pictures are tolerated.
    game->scene = player_pic ? scene_new(3) : nullptr;
    Sprite* player = game->scene ? scene_add(game->scene, player_pic, nullptr,
                                             (k_field_w - player_pic->width) / 2,
                                             k_player_floor - player_pic->height, 0)
                                 : nullptr;
    if (!player) {
        round2_free(game);
        return nullptr;
    }
    player->group = k_round2_player;
    player->owner = game;
    // The player carries both bits because it must meet comics as well as falling objects.
    player->hit_class = k_round2_bit15 | k_round2_bit14;
    player->pre_move = move_player;
    game->player = player;
    // Aiming at its own position keeps the player still until the pointer first moves.
    game->target_column = player->box_left;

    game_preload_sounds(k_game2);

    for (const Decoration& d : k_decor) {
        if (!game->pictures[d.image]) continue;
        Sprite* s = scene_add(game->scene, game->pictures[d.image], nullptr, d.x, d.y, 0);
        if (s) s->owner = game;
    }

    round_clock_set(game->clock, 45 + 10 * game->wave);
    // No Bookwump is spawned here; the first one comes with the first update.
    setup(game);
    return game;
}

void round2_free(Round2* game) {
    if (!game) return;
    // The sprites point at the pictures, so the scene goes first.
    scene_free(game->scene);
    pic_free_all(game->pictures, k_round2_pictures);
    delete game;
}

void round2_set_cursor(Round2* game, int x) {
    if (!game || game->game_over) return;
    // Stored as given; move_player limits it to the field.
    game->target_column = x;
}

void round2_click(Round2* game) {
    if (!game || game->game_over || game->comic_out || game->comics <= 0 || !game->player)
        return;
    const Picture* comic_pic = game->pictures[k_pic_comic];
    const Picture* player_pic = game->pictures[k_pic_player];
    if (!comic_pic || !player_pic) return;
    const Sprite* player = game->player;
    // Placed clear of the player's top by one pixel. Comic and player share a class bit, so
    // touching at the start would count as a catch.
    Sprite* comic = add_comic(game, player->box_left + (player_pic->width - comic_pic->width) / 2,
                              player->box_top - comic_pic->height - 1, -game->comic_speed);
    if (!comic) return;
    // Paid for only once the comic exists, so a failed throw costs nothing.
    game->comics = round_add_clamped(game->comics, -1);
    sound_play(k_round2_sound_thrown, 0);
}

int round2_pump(Round2* game) {
    if (!game) return 0;
    if (game->game_over) return 1;
    int32_t t = 0;
    if (!round_pump_due(game->last_tick, game->clock_started, &t)) return 0;
    return update(game, t);
}

int round2_timer(Round2* game) {
    if (!game) return 0;
    // Each call counts as one tick without looking at real time. The scene steps on the first call
    // and then on every third: ticks 1, 4, 7.
    game->test_steps = round_tick_add(game->test_steps, 1);
    return update(game, game->test_steps);
}

void round2_paint(Round2* game, Picture* field) {
    if (!game) return;
    // k_field_bottom is itself a painted row, so the height is one more, 326. round2_changes has
    // to use the same size.
    scene_paint(game->scene, field, k_field_w, k_field_bottom + 1);
}

void round2_changes(Round2* game, const Picture* field, RoundAreaFn add, void* ctx) {
    if (!game || !field) return;
    scene_changes(game->scene, field->width, field->height, k_field_w, k_field_bottom + 1, add, ctx);
}

void round2_status(Round2* game, RoundStatus* status) {
    if (!status) return;
    if (!game) {
        *status = RoundStatus{};
        return;
    }
    round_status_fill(status, k_game2.hud.label, k_game2.hud.label_x, game->comics, game->wave + 1,
                      game->clock.left, game->score);
}

// Stays 1 from the end of a wave until round2_finish_wave clears the flag.
int round2_holding(Round2* game) { return game && game->wave_done ? 1 : 0; }

void round2_wave_info(Round2* game, int* wave, int* score, int* time) {
    if (!game) return;
    if (wave) *wave = game->wave + 1;
    if (score) *score = game->score;
    if (time) *time = game->clock.left;
}

void round2_add_score(Round2* game, int points) {
    if (game) game->score = round_add_clamped(game->score, points);
}

void round2_add_supply(Round2* game, int comics) {
    if (game) game->comics = round_add_clamped(game->comics, comics);
}

void round2_set_time(Round2* game, int seconds) {
    if (game) round_clock_set(game->clock, seconds);
}

void round2_tick_time(Round2* game) {
    if (game) round_clock_tick(game->clock);
}

int round2_check(Round2* game, char* why, int why_size) {
    if (!game || !game->scene || !game->player) return 0;
    int32_t n[k_round2_read_left + 1];
    // One slot for each kind from 0 to 8, so the array must grow if a higher kind is added.
    round_count_groups(game->scene, n, k_round2_read_left + 1);
    const int32_t readers = n[k_round2_read_right] + n[k_round2_read_left];
    const int32_t walkers = n[k_round2_walk_right] + n[k_round2_walk_left] + readers;
    bool off_row = false;
    for (const Sprite* s = game->scene->head; s; s = s->next) {
        if (!is_bookwump(s)) continue;
        // Valid heights are 58, 102, 146, 190 and 234. For 146 the distance from the first row is
        // 88, a whole number of gaps; 150 would leave 4 over.
        off_row = off_row || s->y < k_round2_first_row || s->y > k_round2_last_row ||
                  (s->y - k_round2_first_row) % k_round2_row_gap != 0;
    }
    const int32_t player_x = game->player->box_left;
    if (game->comic_out != (n[k_round2_comic] > 0 ? 1 : 0)) return round_disagree("comic out", why, why_size);
    if (game->falling != n[k_round2_calculator] + n[k_round2_protector])
        return round_disagree("falling objects", why, why_size);
    if (game->walkers != walkers) return round_disagree("Bookwumps on the field", why, why_size);
    if (game->readers != readers) return round_disagree("readers on the field", why, why_size);
    // Holds because spawn stops at left and a departing reader lowers both numbers together.
    if (game->walkers > game->left)
        return round_disagree("more Bookwumps on the field than left", why, why_size);
    if (game->comics < 0 || game->score < 0 || game->clock.left < 0)
        return round_disagree("a count below zero", why, why_size);
    if (off_row) return round_disagree("a Bookwump off its row", why, why_size);
    if (player_x < 0 || player_x > k_field_w - width_of(game->pictures[k_pic_player]))
        return round_disagree("the player off the floor", why, why_size);
    return 0;
}

void round2_finish_wave(Round2* game) {
    if (!game) return;
    game->wave_done = 0;
    // The wave goes up before the clock and setup, which both read it: wave 1 gets 55 seconds,
    // wave 2 gets 65.
    game->wave = std::min(game->wave + 1, k_last_wave);
    round_clock_set(game->clock, 45 + 10 * game->wave);
    setup(game);
    // Comes after setup because it needs the new limits and walk scripts. Score and comics carry
    // over unchanged.
    spawn(game);
}
