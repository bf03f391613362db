// Scenes and sprites: ordered sprite lists advanced in fixed steps, frame
// animation, collisions by boxes, class bits and groups, painting, and the
// byte-coded motion scripts that drive most sprites.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "damage.h"

struct Picture;
struct Sprite;
struct ScriptState;

// Callbacks are plain function pointers; a sprite reaches its owner's state
// through `owner`.
using SpriteFn = void (*)(Sprite* sprite);
using SpriteMotionFn = void (*)(Sprite* sprite, int32_t first_step);
using SpriteHitFn = void (*)(Sprite* self, Sprite* other, int32_t first);
using SpriteHitTestFn = int32_t (*)(Sprite* self, Sprite* other, int32_t first);
using SpritePaintFn = void (*)(Sprite* sprite, Picture* canvas, int32_t clip_w, int32_t clip_h);
// For a sprite that paints itself: the area [out[0], out[2]) x [out[1],
// out[3]) its paint routine may touch, which must paint alike whenever the
// sprite's place and this area are unchanged.
using SpriteAreaFn = void (*)(const Sprite* sprite, int32_t clip_w, int32_t clip_h,
                              int32_t out[4]);
using ScriptHookFn = int32_t (*)(int32_t operand, Sprite* sprite, ScriptState* state,
                                 int32_t fresh);

// Motion-script opcodes. A record is: opcode, length byte (how far pc moves
// past it), then signed 16-bit little-endian operands.
inline constexpr uint8_t OP_NOP = 0;
inline constexpr uint8_t OP_HIDE = 1;
inline constexpr uint8_t OP_SHOW = 2;
inline constexpr uint8_t OP_MOVE_TO = 3;
inline constexpr uint8_t OP_MOVE_BY = 4;
inline constexpr uint8_t OP_FRAME = 5;
inline constexpr uint8_t OP_FRAME_NEXT = 6;
inline constexpr uint8_t OP_FRAME_PREV = 7;
inline constexpr uint8_t OP_PAINT_MODE = 8;
inline constexpr uint8_t OP_WAIT = 9;
inline constexpr uint8_t OP_RESTART = 10;
inline constexpr uint8_t OP_SOUND = 11;
inline constexpr uint8_t OP_HOOK = 12;
inline constexpr uint8_t OP_END_ALT = 13;
inline constexpr uint8_t OP_END = 14;
inline constexpr uint8_t OP_SOUND_ALT = 15;

// A sprite's progress through its script; the script bytes are never written,
// so one table can drive many sprites.
struct ScriptState {
    const uint8_t* code = nullptr;
    int32_t pc = 0;     // byte offset of the current record
    int32_t count = 0;  // steps done in the current timed record
    int32_t total = 0;  // its length in steps; count != total: in progress
    int32_t fx = 0;     // 16.16 glide accumulators
    int32_t fy = 0;
    int32_t fdx = 0;    // 16.16 glide increments per step
    int32_t fdy = 0;
    ScriptHookFn hook = nullptr;
    void* hook_data = nullptr;
};

// What the last scene_paint drew of a sprite, so that what changed since can
// be told: the area and what it was drawn from.
struct SpritePainted {
    DamageRect area;
    const Picture* pic = nullptr;
    const Picture* mask = nullptr;
    int32_t x = 0, y = 0, mode = 0;
};

struct Sprite {
    int32_t group = 0;        // same group never collides
    int32_t tag = 0;          // the owner's own; never touched here
    int32_t step_count = 0;
    int32_t step_every = 1;   // behaviour runs every step_every-th step
    int32_t vx = 0;           // velocity per behaviour step when motion is null
    int32_t vy = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t box_left = 0;
    int32_t box_top = 0;
    int32_t box_right = 0;
    int32_t box_bottom = 0;
    int32_t visible = 1;
    Picture* pic = nullptr;   // current frame, not owned
    Picture* mask = nullptr;  // current mask, not owned
    Picture** frames = nullptr;
    Picture** masks = nullptr;
    uint32_t hit_class = 0;   // tested only against sprites sharing a bit
    int32_t hit_done = 0;
    int32_t fresh = 1;        // until the end of its first processed step
    int32_t dead = 0;
    int32_t anim_count = 0;
    int32_t anim_every = 0;   // 0: no automatic frame steps
    int32_t frame = 0;        // negative keeps the current pic
    int32_t frame_count = 0;
    int32_t frame_step = 1;
    int32_t frame_mode = 0;   // 0 bounce, 1 wrap, other: no range check
    int32_t paint_mode = 0;   // negative with a mask: paint through the mask
    ScriptState* script = nullptr;  // owned
    SpriteFn pre_move = nullptr;
    SpriteMotionFn motion = nullptr;
    SpriteFn post_move = nullptr;
    SpriteHitFn on_hit = nullptr;
    SpriteHitTestFn hit_test = nullptr;
    SpritePaintFn on_paint = nullptr;
    SpriteFn on_tick = nullptr;
    void* owner = nullptr;
    Sprite* prev = nullptr;
    Sprite* next = nullptr;
    SpriteAreaFn paint_area = nullptr;  // with on_paint; without it the whole clip
    SpritePainted painted;
};

struct Scene {
    int32_t tick_div = 1;
    int32_t started = 0;
    int32_t last_tick = 0;    // clock at the last scene_due that gave steps
    Sprite* head = nullptr;   // processed first, painted last (on top)
    Sprite* tail = nullptr;
    std::vector<DamageRect> gone;  // where freed sprites were last painted
};

Scene* scene_new(int32_t div);
void scene_free(Scene* scene);

// Owns a scene and frees it with scene_free.
struct SceneFree {
    void operator()(Scene* scene) const { scene_free(scene); }
};
using ScenePtr = std::unique_ptr<Scene, SceneFree>;
Sprite* scene_add(Scene* scene, Picture* pic, Picture* mask, int32_t x, int32_t y,
                  int32_t paint_mode);
Sprite* scene_insert(Scene* scene, Sprite* before, Picture* pic, Picture* mask, int32_t x,
                     int32_t y, int32_t paint_mode);
Picture* sprite_sync(Sprite* sprite);
void scene_run(Scene* scene, int32_t steps);
int32_t scene_due(Scene* scene);
// The animation clock's tick (17 ms) at a millisecond count, in 32 bits.
int32_t scene_tick_of(uint64_t ms);
// The screens' animations (not the games') step once per 51 ms, at most three
// steps a call, a longer gap caught up over later calls: the steps due at
// `now_ms` since `*base_ms`, which moves on by them. Times wrap in 32 bits.
int32_t scene_steps_since(uint32_t* base_ms, uint32_t now_ms);
void scene_paint(Scene* scene, Picture* canvas, int32_t clip_w, int32_t clip_h);
// The areas of a canvas of canvas_w x canvas_h that may look different from
// the scene's last scene_paint with these clip limits: where a sprite was and
// is, for each sprite whose place, picture, mask, mode or visibility changed
// (a sprite that paints itself without a paint_area: the whole clip, every
// time), and where sprites freed since were. Each goes to add(ctx, x0, y0,
// x1, y1). Repainting those areas (the canvas limited to each) gives exactly
// the picture a whole repaint gives.
void scene_changes(Scene* scene, int32_t canvas_w, int32_t canvas_h, int32_t clip_w,
                   int32_t clip_h, void (*add)(void* ctx, int32_t x0, int32_t y0, int32_t x1,
                                               int32_t y1),
                   void* ctx);
// A summary of everything scene_paint draws from (each sprite's picture, mask,
// place, visibility and mode, in painting order): equal summaries paint equal
// pictures, so an unchanged scene need not be painted again. 0 when it cannot
// tell, because a sprite paints itself.
uint64_t scene_look(const Scene* scene);

// Attaches a script and makes move_sprite the sprite's motion routine. Set
// hook and hook_data on sprite->script afterwards if wanted.
void sprite_set_script(Sprite* sprite, const uint8_t* code);
// The script interpreter: one call per behaviour step.
void move_sprite(Sprite* sprite, int32_t first_step = 0);

