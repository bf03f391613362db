// The application shell: start-up, the resource root, the main loop, the
// routing of input between screens and overlays, the abort and quit box, the
// test hooks and the screenshot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "games.h"
#include "damage.h"
#include "frame.h"
#include "media.h"

struct SelectScreen;
struct ScoreBook;
struct Intro;
struct PlayState;

enum Overlay : int {
    OVERLAY_NONE = 0,
    OVERLAY_GAME_OVER = 1,
    OVERLAY_NAME = 2,
    OVERLAY_BOARDS = 3,
};

enum Confirm : int {
    CONFIRM_NONE = 0,
    CONFIRM_RESET_GAME = 1,
    CONFIRM_ERASE_ALL = 2,
    CONFIRM_ABORT = 3,
    CONFIRM_QUIT = 4,
};

// Watches the first presents: when vertical sync does not really hold them
// back, the loop waits out each 1/60 s itself so it never spins a core.
struct ShellPacer {
    int presents = 0;          // presents seen while measuring
    uint64_t first_ms = 0;     // when the first measured present finished
    bool decided = false;      // the measurement is over
    bool self_paced = false;   // the loop does its own waiting
    uint64_t next_us = 0;      // when the next self-paced frame is due
};

constexpr int SHELL_GAMES = k_game_count;  // the registry's games

// What a frame shows beyond what its screens report as changed: when any of
// it differs from the frame drawn last, the frame is drawn whole.
struct ShellView {
    const void* intro = nullptr;
    const void* play = nullptr;
    const void* select = nullptr;
    int overlay = -1;
    int confirm = -1;
    bool paused = false;
    bool game_box = false;     // the between-wave overlay shows a box
    bool border_only = false;  // the game shows only its frame under the boards
    bool from_selection = false;
    uint64_t boards = 0;       // what the boards show besides their strips, or the game-over score
    bool operator==(const ShellView&) const = default;
};

// Everything that lives for the whole run; made by shell_main, owned by the
// main loop.
struct Shell {
    MediaWindow* window = nullptr;
    MediaRenderer* renderer = nullptr;
    std::unique_ptr<char[]> root;            // "<dir>build/res", null without a tree
    SelectScreen* select = nullptr;
    ScoreBook* scores = nullptr;
    Intro* intro = nullptr;
    PlayState* plays[SHELL_GAMES] = {};      // index = game number - 1
    int game = 0;                            // 0: the selection screen has the focus
    int chosen = 1;                          // the game whose boards the selection shows
    Overlay overlay = OVERLAY_NONE;
    Confirm confirm = CONFIRM_NONE;
    int64_t boards_deadline = 0;             // wall-clock seconds
    bool boards_from_selection = false;
    bool board_pressed = false;
    bool press_paused = false;
    bool have_resources = false;
    std::optional<std::string> shot_path;    // PORT_SHOT; set even when empty
    int step_count = 0;                      // PORT_TICKS
    int fire_period = 0;                     // PORT_FIRE
    // ZORVEX_SHOT_SELECT: the screenshot shows the selection screen after
    // this many of its steps instead of the opening animation; -1 when unset.
    int select_shot_steps = -1;
    bool interactive = true;                 // no screenshot wanted
    bool keep_running = true;                // cleared to end the loop after this frame
    bool pointer_hidden = false;             // the system pointer is hidden over the field
    // Where the steered pointer stood when a pause or the abort or quit box
    // let it go, so a figure that follows its movement does not jump on the
    // way back; none after a between-wave box, whose next wave starts afresh.
    bool steer_resume = false;
    float steer_x = 0, steer_y = 0;
    bool pointer_on_panel = false;           // the pointer is over a panel of the selection screen
    bool pointer_hand = false;               // the system pointer shows a pointing hand
    uint64_t idle_next_ms = 0;               // when an idle screen's next step is due
    bool select_shown = false;               // the last present showed the bare selection screen
    uint64_t presented_ms = 0;               // when the last present was
    ShellPacer pacer;
    int asked_game = 0;                      // --game; 0 for none
    Damage changed = damage_for(k_frame_w, k_frame_h);  // what the last drawn frame redrew
    ShellView shown;                         // what the last drawn frame showed
    bool shown_known = false;                // a frame has been drawn
    int64_t frames_checked = 0;              // ZORVEX_CHECK_FRAMES: frames drawn by rectangles and compared
    int64_t frame_check_failures = 0;        // and those that differed
};

// The resource root under `dir` (which ends with '/') or one of its first
// seven ancestors: "<dir>build/res" where "<dir>build/res/ZORVEX.RC" exists.
// Null when none is found, or for a null or empty `dir`.
std::unique_ptr<char[]> resources_under(const char* dir);
// The installed tree "<program_dir>../share/zorvex/res" when its marker is
// there (searched after the working and program folders); null otherwise.
std::unique_ptr<char[]> installed_resources(const char* program_dir);

// Reads a decimal number as atoi does (leading blanks, a sign, digits up to the
// first other character; 0 without digits), saturating instead of overflowing.
int shell_hook_number(const char* text);
// Reads PORT_SHOT, PORT_ROUND, PORT_TICKS and PORT_FIRE, in that order, into
// the shell, then ZORVEX_SHOT_SELECT (kept only with PORT_SHOT set and no
// game named). Returns the game PORT_ROUND names (1..6), or 0.
int shell_read_hooks(Shell& shell);

// Who has the input, in this order of precedence.
enum Focus : int {
    FOCUS_INTRO,      // the opening animation
    FOCUS_QUIT_BOX,
    FOCUS_ABORT_BOX,
    FOCUS_SCORES,     // game over, name entry, the boards and their clearing question
    FOCUS_PLAY,       // the game in play
    FOCUS_SELECT,     // the selection screen
};
Focus shell_focus(const Shell& shell);

// Handles one event by the focus rules; may clear keep_running.
void shell_dispatch(Shell& shell, const MediaEvent& ev);
// The button of the abort or quit box under (x, y): 1 "Yes", 2 "No", 0 none.
int shell_confirm_button(float x, float y);

// The steps of one frame, in the order the loop runs them.
void shell_events(Shell& shell);
void shell_intro_step(Shell& shell);
void shell_boards_timeout(Shell& shell);
void shell_game_step(Shell& shell);
void shell_select_idle(Shell& shell);
// The steps above, in that order, with the pointer's look after them: one
// pass of the loop up to its drawing.
void shell_advance(Shell& shell);
// True while a game is in play and not paused: the loop then keeps its
// 60 Hz pace. Every other screen changes only on an event or at its next
// 51 ms step, so the loop sleeps until one of them comes.
bool shell_running_game(const Shell& shell);
// How long an idle loop may sleep now (0: draw at once) and the schedule
// of its steps.
uint32_t shell_idle_due_ms(Shell& shell, uint64_t now);
// A game in play drawn by rectangles, with no push of the pointer and no box:
// the loop sleeps until its next pump or an event instead of keeping 60 Hz.
bool shell_waits_for_pump(const Shell& shell);
// A game standing still under its pause banner or the abort or quit box:
// nothing on the screen moves until an event comes.
bool shell_still_game(const Shell& shell);
// While a game is in play with no box, overlay or pause up, the figure the
// player steers stands in for the pointer, so the system pointer is hidden;
// everywhere else it shows: as a pointing hand over a panel of the
// selection screen, else as the arrow.
void shell_update_pointer(Shell& shell);
// Draws the frame: whole, or (presenting by rectangles, the same screens up
// as last time) only where its screens report changes, into shell.changed.
// False when nothing changed, so there is nothing to present.
bool shell_draw(Shell& shell);
// True when the bare selection screen would be presented again just as it was
// last presented: no event came since (`events_seen`; an uncovered or resized
// window sends one), no preview or strip has moved on and the last present is
// under half a second old; the frame is then left out. Otherwise it notes the
// coming present.
bool shell_frame_unchanged(Shell& shell, uint64_t now, bool events_seen);
// One pass of the main loop: the steps above, then the present (or, with a
// screenshot wanted, the screenshot and the end of the loop).
void shell_frame(Shell& shell);

// Writes an R, G, B, A picture as a binary P6 pixmap, saved whole in one go
// by the media layer (over a regular file only). On any failure logs "could
// not write <path>" and returns false.
bool shell_write_pixmap(const char* path, const uint8_t* rgba, int w, int h, int pitch);
// Reads the frame drawn so far back from the renderer and writes it to `path`.
bool shell_screenshot(MediaRenderer* renderer, const char* path);

// Frame pacing: call after every present with the clock in milliseconds.
void shell_pacer_presented(ShellPacer& pacer, uint64_t now_ms);
// How long to wait now before the next frame may start.
uint32_t shell_pacer_wait_ms(ShellPacer& pacer, uint64_t now_ms);

// What the command line asks for.
struct ShellOptions {
    int game = 0;             // --game N: start that game at once, as PORT_ROUND does
    bool fullscreen = false;  // --fullscreen; --window (the default) opens a window
    int scale = 0;            // --scale N: the window is N times the frame; 0 chooses
    std::string lang;         // the language in use, "" for English (--lang CODE or the environment)
};

// The largest whole multiple of the frame a window may open at.
constexpr int k_shell_max_scale = 8;
// The whole multiple of the 640 x 480 frame a new window opens at: the
// largest that fits the desktop's usable area (w x h, 0 when unknown) with
// room left for the window's title bar and borders; at least 1.
int shell_window_scale(int usable_w, int usable_h);
// Reads the command line. Returns -1 to go on; otherwise the program ends
// with that status: 0 after --help or --version (written to `out`; 1 when
// that could not be written), 2 after a one-line error on `err` for anything
// else, the arguments echoed with their control bytes escaped. Numbers are
// plain digits.
int shell_parse_args(int argc, const char* const* argv, ShellOptions* options, std::FILE* out,
                     std::FILE* err);

int shell_main(const ShellOptions& options = {});
// The window's size at start-up: `options.scale` times the frame, or the
// multiple the desktop's usable area allows; an unattended run (PORT_SHOT
// set) saves frames of the frame's own size and so keeps to it.
void shell_window_size(const ShellOptions& options, bool unattended, int* w, int* h);
