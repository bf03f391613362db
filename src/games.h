// The registry of the six games: one constant record per game, kept beside
// the game's own code, and the one list that names them all. Every shared
// module learns what differs between games from here, never from a game
// number of its own.
#pragma once

#include "lang.h"

#include <cstdint>

#include "round.h"

constexpr int k_game_count = 6;

struct GameRect {
    int32_t x, y, w, h;
};

struct GameRgb {
    uint8_t r, g, b;
};

// One looping sprite of a game's preview panel on the selection screen.
struct PreviewSprite {
    int32_t x, y;          // in the preview's rectangle
    int32_t first_frame;   // bank image of frame 0
    int32_t first_mask;    // bank image of mask 0
    int32_t frame_count;
    int32_t images_used;   // frames and masks it needs, counted from first_frame
    const uint8_t* code;   // null: no script
    int32_t anim_every;
    int32_t frame_after_sync;
};

struct GamePreview {
    const char* bank;      // e.g. "6100.pic"
    GameRect area;         // from the board's origin
    int32_t image_count;
    int32_t sprite_count;
    PreviewSprite sprites[3];
};

// Pane sprites step their frames by bouncing between the ends or wrapping.
constexpr int32_t k_pane_bounce = 0;
constexpr int32_t k_pane_wrap = 1;

struct PaneSprite {
    int32_t first_frame;  // bank image of frame 0
    int32_t first_mask;   // bank image of mask 0
    int32_t x, y;
    int32_t anim_every;
    int32_t frame_count;
    int32_t frame_step;
    int32_t frame_mode;
    const uint8_t* code;  // null: no script
};

// A pane's rectangle, in units of 2 pixels from the field's corner.
struct PaneLayout {
    int32_t x, y, w, h;
    int32_t sprite_count;
    PaneSprite sprites[3];
};

// A line of the instructions: position and width in units of 2 pixels.
struct HelpLine {
    int32_t lx, ly, lw;
    const char* text;
};

constexpr int k_help_lines = 6;

struct GameHelp {
    const char* bank;     // e.g. "6100.pic"
    int32_t images;
    int32_t pane_count;
    PaneLayout panes[3];
    HelpLine lines[k_help_lines];
};

// How the heads-up line reads the game's counter.
enum HudKind : int {
    HUD_COUNTER = 0,  // label and counter
    HUD_TITLE = 1,    // the label alone
    HUD_DROIDS = 2,   // "Droids left:" in place of the clock
};

struct HudLayout {
    int kind;
    const char* label;  // e.g. "Pies:"; null draws neither label nor counter
    int label_x;        // from the field's left edge
};

struct SoundRange {
    int first, count;
};

// How the player's figure follows the pointer. The shell holds its pointer
// to the positions the game's steer_span names, so that every place the
// figure can be is within reach; the other axis stays in the frame.
enum SteerAxis : int {
    STEER_X = 0,  // the game reads the pointer's column
    STEER_Y = 1,  // the game reads the pointer's row
};
struct GameSteer {
    SteerAxis axis;
    bool by_movement;  // the figure follows the pointer's movement, not its place
};

struct GameDesc {
    int number;              // 1..6, its place on the selection screen
    const char* title;
    // The start box's line on what the pointer and the button do, in words
    // for a young child.
    const char* controls;
    char hot_key;            // lower-case letter that starts it from the selection screen
    GameRgb field;           // the field's background, also the instruction panes'
    int supply_per_wave;     // granted when a wave-complete box is dismissed
    int bonus_rate;          // points per second left on the clock
    bool has_clock;          // the wave runs against a bonus clock
    HudLayout hud;
    GamePreview preview;
    GameHelp help;
    SoundRange sounds[3];    // preloaded when the game starts; unused ranges count 0
    GameSteer steer;
    const RoundOps* ops;     // null while the game is not built
};

// The record of game 1..6, or null for any other number.
const GameDesc* game_desc(int game);
// The game a selection-screen letter starts, 0 for none.
int game_for_key(int32_t key);
// Loads the game's sounds into the cache.
void game_preload_sounds(const GameDesc& game);
