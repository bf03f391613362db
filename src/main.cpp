// The application shell: start-up, the resource root, one frame of the main
// loop with its drawing, the shutdown, the test hooks and the screenshot.
// Input routing lives in input.cpp.
#include "main.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lang.h"
#include "clock.h"
#include "frame.h"
#include "input.h"
#include "intro.h"
#include "play.h"
#include "redraw.h"
#include "scores.h"
#include "select.h"
#include "sound.h"
#include "text.h"
#include "ui.h"
#include "version.h"

namespace {

constexpr uint64_t k_idle_step_ms = 51;  // the screens' animation step
constexpr uint64_t k_still_step_ms = 500;  // a screen without animation, now and then
constexpr int k_root_tests = 8;
// Room a window's title bar and borders take beyond its picture.
constexpr int k_decoration_w = 8;
constexpr int k_decoration_h = 40;
// An installed tree, from the program's folder (bin/ beside share/): found
// through the program itself, so a moved install still finds it.
constexpr const char* k_installed_res = "../share/zorvex/res";      // the start directory and seven ancestors
constexpr size_t k_path_max = 1024;

// Pacing: presents that come back faster than this on average are not held
// by the display, so the loop waits out a 60 Hz interval itself.
constexpr int k_pace_samples = 10;
constexpr uint64_t k_pace_min_ms = 10;
constexpr uint64_t k_pace_period_us = 16667;

// Drawn by rectangles, a box over a game in play changes by itself only as a
// wave's bonus counts and the instructions move; standing, only an event
// changes it.
bool box_waits(const Shell& shell) {
    if (!shell.interactive || !shell_running_game(shell)) return false;
    return play_overlay_shown(shell_current_play(shell)) && !media_pointer_pushed() &&
           media_present_by_rects(shell.renderer);
}

// Ends the loop and, with a screenshot wanted, saves the frame drawn.
void finish_frame(Shell& shell) {
    if (!shell.interactive) {
        shell_screenshot(shell.renderer, shell.shot_path->c_str());
        shell.keep_running = false;
        return;
    }
    redraw_present(shell.renderer, shell.changed);
    // Idle screens are paced by the loop's wait instead, and a browser
    // paces every frame itself.
    if (!shell_running_game(shell) || media_loop_paced() || shell_waits_for_pump(shell) ||
        box_waits(shell)) {
        return;
    }
    const uint64_t now = clock_ms();
    shell_pacer_presented(shell.pacer, now);
    const uint32_t wait = shell_pacer_wait_ms(shell.pacer, now);
    if (wait > 0) media_delay_ms(wait);
}

// Both start points, working directory first.
std::unique_ptr<char[]> find_root() {
    const std::string cwd = media_current_dir();
    std::unique_ptr<char[]> root = resources_under(cwd.c_str());
    if (!root) {
        const std::string base = media_base_dir();
        root = resources_under(base.c_str());
        if (!root) root = installed_resources(base.c_str());
    }
    return root;
}

void start_screens(Shell& shell) {
    shell.root = find_root();
    if (shell.root) {
        shell.select = select_load(shell.renderer, shell.root.get());
        sound_open(shell.root.get());
        shell.scores = scores_open(shell.renderer, shell.root.get());
        shell.have_resources = true;
    } else {
        media_log("no build/res yet; run tools/extract_res for pictures and sounds");
        shell.have_resources = false;
    }

    int round = shell_read_hooks(shell);
    if (shell.asked_game != 0) round = shell.asked_game;
    if (round != 0) shell.select_shot_steps = -1;
    if (round == 0) {
        shell.game = 0;
        shell.chosen = 1;
        if (shell.have_resources && shell.select_shot_steps < 0) {
            shell.intro = intro_new(shell.renderer, shell.root.get());
        }
    } else {
        shell.game = shell.chosen = round;
    }

    shell.overlay = OVERLAY_NONE;
    shell.confirm = CONFIRM_NONE;
    shell.boards_deadline = 0;
    shell.boards_from_selection = shell.board_pressed = shell.press_paused = false;
    shell.interactive = !shell.shot_path.has_value();
}

void stop_screens(Shell& shell) {
    for (PlayState*& play : shell.plays) {
        play_free(play);
        play = nullptr;
    }
    intro_free(shell.intro);
    shell.intro = nullptr;
    select_free(shell.select);
    shell.select = nullptr;
    scores_close(shell.scores);
    shell.scores = nullptr;
    sound_close();
    text_close();
    shell.root.reset();
}

}  // namespace

// ---- the resource root --------------------------------------------------------
std::unique_ptr<char[]> resources_under(const char* dir) {
    if (!dir || !*dir) return nullptr;
    char work[k_path_max];
    std::snprintf(work, sizeof work, "%s", dir);  // longer input is cut
    for (int test = 0; test < k_root_tests; ++test) {
        char marker[k_path_max];
        const int marker_len = std::snprintf(marker, sizeof marker, "%sbuild/res/ZORVEX.RC", work);
        // A marker path that does not fit is not tested: its cut form names
        // some other file.
        if (marker_len > 0 && static_cast<size_t>(marker_len) < sizeof marker &&
            media_path_exists(marker)) {
            const std::string found = std::string(work) + "build/res";
            std::unique_ptr<char[]> root(new char[found.size() + 1]);
            std::memcpy(root.get(), found.c_str(), found.size() + 1);
            return root;
        }
        const size_t len = std::strlen(work);
        if (len < 2) return nullptr;
        work[len - 1] = '\0';
        char* slash = std::strrchr(work, '/');
        if (!slash) return nullptr;
        slash[1] = '\0';
    }
    return nullptr;
}

std::unique_ptr<char[]> installed_resources(const char* program_dir) {
    if (!program_dir || !*program_dir) return nullptr;
    const std::string tree = std::string(program_dir) + k_installed_res;
    if (!media_path_exists((tree + "/ZORVEX.RC").c_str())) return nullptr;
    std::unique_ptr<char[]> root(new char[tree.size() + 1]);
    std::memcpy(root.get(), tree.c_str(), tree.size() + 1);
    return root;
}

// ---- test hooks --------------------------------------------------------------
int shell_hook_number(const char* text) {
    if (!text) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        value = value * 10 + (*text++ - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

int shell_read_hooks(Shell& shell) {
    const char* shot = std::getenv("PORT_SHOT");
    const char* round_text = std::getenv("PORT_ROUND");
    const char* ticks = std::getenv("PORT_TICKS");
    const char* fire = std::getenv("PORT_FIRE");
    if (shot) {
        shell.shot_path = std::string(shot);
    } else {
        shell.shot_path.reset();
    }
    int round = round_text ? shell_hook_number(round_text) : 0;
    if (round < 1 || round > SHELL_GAMES) round = 0;
    shell.step_count = shell_hook_number(ticks);
    shell.fire_period = shell_hook_number(fire);
    // Our own addition to the four: a picture of the selection screen itself,
    // its previews and strips moved on by the steps asked for.
    const char* select_steps = std::getenv("ZORVEX_SHOT_SELECT");
    shell.select_shot_steps = shot && select_steps && round == 0
                                  ? std::max(0, shell_hook_number(select_steps))
                                  : -1;
    return round;
}

// ---- the screenshot ------------------------------------------------------------
bool shell_write_pixmap(const char* path, const uint8_t* rgba, int w, int h, int pitch) {
    const char* shown = path ? path : "";
    if (!path || !rgba || w <= 0 || h <= 0 || pitch < w * 4) {
        media_log("could not write %s", shown);
        return false;
    }
    char header[48];
    const int header_size = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
    std::vector<uint8_t> file(header, header + header_size);
    file.reserve(file.size() + static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = rgba + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int x = 0; x < w; ++x) file.insert(file.end(), src + x * 4, src + x * 4 + 3);
    }
    // Saved as every file is: whole or not at all, and only over a regular
    // file, so a pipe or a device at the path is never opened.
    if (media_save_file(path, file.data(), file.size())) return true;
    media_log("could not write %s", shown);
    return false;
}

bool shell_screenshot(MediaRenderer* renderer, const char* path) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!media_read_pixels(renderer, &rgba, &w, &h)) {
        media_log("could not write %s", path ? path : "");
        return false;
    }
    return shell_write_pixmap(path, rgba.data(), w, h, w * 4);
}

// ---- pacing ---------------------------------------------------------------------
void shell_pacer_presented(ShellPacer& pacer, uint64_t now_ms) {
    if (pacer.decided) return;
    // The first present is not timed: start-up work may still hold it up.
    ++pacer.presents;
    if (pacer.presents == 2) pacer.first_ms = now_ms;
    if (pacer.presents < k_pace_samples + 2) return;
    const uint64_t average = (now_ms - pacer.first_ms) / k_pace_samples;
    pacer.decided = true;
    pacer.self_paced = average < k_pace_min_ms;
    pacer.next_us = now_ms * 1000;
}

uint32_t shell_pacer_wait_ms(ShellPacer& pacer, uint64_t now_ms) {
    if (!pacer.self_paced) return 0;
    pacer.next_us += k_pace_period_us;
    const uint64_t now_us = now_ms * 1000;
    if (now_us >= pacer.next_us) {
        // Far behind (a slow frame, a stop in a debugger): start afresh rather
        // than rushing to catch up.
        if (now_us - pacer.next_us > k_pace_period_us) pacer.next_us = now_us;
        return 0;
    }
    return static_cast<uint32_t>((pacer.next_us - now_us) / 1000);
}

// ---- one frame ---------------------------------------------------------------------
namespace {

void dispatch_pending(Shell& shell) {
    MediaEvent ev;
    while (media_poll_event(&ev)) {
        shell_dispatch(shell, ev);
        // The next event already finds the pointer held or freed as the
        // screen it led to wants.
        shell_update_pointer(shell);
    }
}

}  // namespace

void shell_events(Shell& shell) {
    dispatch_pending(shell);
    // Then the pointer moves as the keys and sticks held now push it, those
    // pressed in this frame too.
    media_pointer_tick(clock_ms());
    dispatch_pending(shell);
}

void shell_intro_step(Shell& shell) {
    if (shell.intro && intro_tick(shell.intro)) shell_end_intro(shell);
}

void shell_boards_timeout(Shell& shell) {
    if (shell.overlay != OVERLAY_BOARDS || shell.confirm != CONFIRM_NONE) return;
    if (clock_wall() >= shell.boards_deadline) shell_close_boards(shell);
}

namespace {

// Unattended runs (and the first frame under an abort or quit box): the game
// is driven a fixed number of steps with the player's action every so often.
void run_test_steps(Shell& shell, PlayState* play) {
    if (shell.step_count <= 0) return;
    for (int i = 0; i < shell.step_count; ++i) {
        if (shell.fire_period > 0 && i % shell.fire_period == 0) play_click(play);
        if (play_step(play) != 0) break;
    }
    shell.step_count = 0;
    // A game over reached during the steps is not shown as the game-over box.
    shell.overlay = OVERLAY_NONE;
}

}  // namespace

void shell_game_step(Shell& shell) {
    if (shell.game < 1 || shell.game > SHELL_GAMES || shell.overlay != OVERLAY_NONE) return;
    PlayState*& slot = shell.plays[shell.game - 1];
    // Without a tree no play state can be built; the window stays black.
    if (!slot && shell.root) {
        slot = play_load(shell.renderer, shell.root.get(), shell.game);
        if (!slot) {
            shell_leave_game(shell);
            return;
        }
    }
    PlayState* play = slot;
    if (!play) return;
    if (!shell_box_up(shell) && shell.interactive) {
        if (!play_paused(play)) {
            play_button(play, (media_buttons() & (MEDIA_BUTTON_LEFT | MEDIA_BUTTON_RIGHT)) != 0);
        }
        if (play_tick(play) == 0) return;
        if (shell.scores) {
            shell_hand_over_result(shell, play);
        } else {
            shell_leave_game(shell);
        }
        return;
    }
    // Under the abort or quit box the game stands still; the instructions it
    // may show go on moving.
    if (shell.interactive) play_animate(play);
    run_test_steps(shell, play);
}

void shell_select_idle(Shell& shell) {
    if (shell.game != 0 || shell.overlay != OVERLAY_NONE || shell.intro || !shell.select) return;
    if (select_tick(shell.select)) shell_show_boards_from_selection(shell);
    // The screenshot's steps, once, whatever the clock says.
    if (shell.select_shot_steps > 0) select_run(shell.select, shell.select_shot_steps);
    shell.select_shot_steps = -1;
}

bool shell_running_game(const Shell& shell) {
    PlayState* play = shell_current_play(shell);
    return shell_focus(shell) == FOCUS_PLAY && play && !play_paused(play);
}

bool shell_waits_for_pump(const Shell& shell) {
    // Drawn by rectangles, a game in play looks different only after it is
    // pumped or an event came (which ends the wait): between the two there is
    // nothing to draw. A push of the keyboard or a gamepad moves the pointer
    // every frame: that keeps the 60 Hz pace. A box over the game wakes the
    // loop by its own steps instead.
    if (!shell.interactive || !shell_running_game(shell)) return false;
    const PlayState* play = shell_current_play(shell);
    return !play_overlay_shown(play) && !media_pointer_pushed() &&
           media_present_by_rects(shell.renderer);
}

namespace {

// The screens' steps every `step` ms; after a stall the schedule starts afresh.
uint32_t scheduled(Shell& shell, uint64_t now, uint64_t step) {
    if (shell.idle_next_ms == 0 || now > shell.idle_next_ms + step) shell.idle_next_ms = now;
    if (now >= shell.idle_next_ms) {
        shell.idle_next_ms += step;
        return 0;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(shell.idle_next_ms - now, step));
}

// A box's own next change when it comes before the still screens' step;
// otherwise the box stands and keeps their schedule.
uint32_t box_due(Shell& shell, uint64_t now, uint32_t due) {
    if (due > k_still_step_ms) return scheduled(shell, now, k_still_step_ms);
    shell.idle_next_ms = 0;
    return due;
}

}  // namespace

uint32_t shell_idle_due_ms(Shell& shell, uint64_t now) {
    if (shell_waits_for_pump(shell)) {
        shell.idle_next_ms = 0;
        return play_pump_due_ms(shell_current_play(shell), now);
    }
    if (box_waits(shell)) return box_due(shell, now, play_box_due_ms(shell_current_play(shell), now));
    // A stick or key held down moves the pointer from frame to frame.
    if (shell_running_game(shell) || !shell.interactive || media_pointer_pushed()) {
        shell.idle_next_ms = 0;
        return 0;
    }
    // Name entry changes by itself only as its caret blinks.
    if (shell.overlay == OVERLAY_NAME && shell.scores && shell.confirm == CONFIRM_NONE &&
        media_present_by_rects(shell.renderer)) {
        return box_due(shell, now, scores_name_due_ms(shell.scores, now));
    }
    // The opening animation drops what is left of a step, so the loop wakes
    // on its own steps.
    if (shell.intro) {
        shell.idle_next_ms = 0;
        return intro_due_ms(shell.intro, static_cast<uint32_t>(now));
    }
    // The screens step every 51 ms. A game standing still under its pause
    // banner or the shell's box has nothing that moves: only an event
    // changes it.
    return scheduled(shell, now, shell_still_game(shell) ? k_still_step_ms : k_idle_step_ms);
}

bool shell_still_game(const Shell& shell) {
    PlayState* play = shell_current_play(shell);
    if (!play || shell.overlay != OVERLAY_NONE) return false;
    return play_paused(play) || (shell_box_up(shell) && !play_modal(play));
}

void shell_update_pointer(Shell& shell) {
    PlayState* play = shell_current_play(shell);
    const bool hide = shell_focus(shell) == FOCUS_PLAY && play && !play_modal(play) &&
                      !play_paused(play);
    const bool hand = shell_focus(shell) == FOCUS_SELECT && shell.pointer_on_panel;
    if (hand != shell.pointer_hand) {
        shell.pointer_hand = hand;
        media_pointer_hand(hand);
    }
    // Steered, the pointer is held to where the game's figure can go; an
    // unattended run leaves the real pointer alone.
    if (hide && shell.interactive) {
        PlaySteer steer = play_steer(play);
        if (shell.steer_resume && steer.by_movement && !media_pointer_steered()) {
            // Back from the pause or the box: the figure picks up where it was,
            // whatever the pointer did meanwhile.
            play_pointer(play, shell.steer_x, shell.steer_y);
            media_pointer_place(shell.steer_x, shell.steer_y);
            steer = play_steer(play);
        }
        shell.steer_resume = false;
        media_pointer_steer(shell.window, steer.by_movement, steer.x0, steer.y0, steer.x1, steer.y1);
    } else {
        const bool standing = play && (play_paused(play) || shell_box_up(shell));
        if (!standing) {
            shell.steer_resume = false;
        } else if (media_pointer_steered()) {
            shell.steer_resume = true;
            media_pointer_where(&shell.steer_x, &shell.steer_y);
        }
        media_pointer_free(shell.window);
    }
    if (hide == shell.pointer_hidden) return;
    shell.pointer_hidden = hide;
    media_show_pointer(!hide);
}

namespace {

// The game under the overlays, when it is the base.
PlayState* base_play(const Shell& shell) {
    return shell.intro ? nullptr : shell_current_play(shell);
}

// The base shows the whole game (not only its frame under the boards).
bool whole_game(const Shell& shell) {
    return shell.overlay == OVERLAY_NONE || shell.overlay == OVERLAY_GAME_OVER;
}

// Brings the base up to date and adds what changed of it. Screens that do not
// tell what changed count as changed everywhere.
void prepare_base(Shell& shell, Damage* changed) {
    if (shell.intro) {
        intro_prepare(shell.intro, changed);
        return;
    }
    PlayState* play = shell_current_play(shell);
    if (play) {
        if (whole_game(shell)) play_prepare(play, changed);
        // Under the boards only the frame shows, painted once.
        return;
    }
    if ((shell.overlay == OVERLAY_NONE || shell.boards_from_selection) && shell.select) {
        select_prepare(shell.select, changed);
        return;
    }
    damage_all(changed);
}

// Adds what changed of the overlays. The boxes that have nothing to change
// (game over, the clearing questions, the abort and quit box) add nothing:
// coming and going they change the view, and the frame is drawn whole.
void prepare_overlay(Shell& shell, Damage* changed) {
    if (!shell.scores) return;
    switch (shell.overlay) {
        case OVERLAY_BOARDS: scores_board_prepare(shell.scores, changed); break;
        case OVERLAY_NAME: scores_name_prepare(shell.scores, changed); break;
        default: break;
    }
}

// Exactly one of: the opening animation, the game, the selection screen, as
// prepared. True when what it drew covers the whole frame.
bool draw_base(Shell& shell) {
    if (shell.intro) {
        intro_render(shell.renderer, shell.intro);
        return shell.intro->frame_texture != nullptr;
    }
    PlayState* play = shell_current_play(shell);
    if (play) {
        if (whole_game(shell)) {
            play_render(shell.renderer, play);
        } else {
            play_draw_border(shell.renderer, play);
        }
        return true;
    }
    if ((shell.overlay == OVERLAY_NONE || shell.boards_from_selection) && shell.select) {
        select_render(shell.renderer, shell.select);
        return true;
    }
    return false;
}

// Whether the frame's base will cover the window, so the clear can go.
bool base_covers(const Shell& shell) {
    // The animation's frame picture covers the window, unless it is missing.
    if (shell.intro) return shell.intro->frame_texture != nullptr;
    if (shell_current_play(shell)) return true;
    return (shell.overlay == OVERLAY_NONE || shell.boards_from_selection) && shell.select;
}

// Game over, name entry or the boards with their clearing question.
void draw_overlay(Shell& shell) {
    if (shell.overlay == OVERLAY_NONE || !shell.scores) return;
    switch (shell.overlay) {
        case OVERLAY_GAME_OVER: scores_draw_over(shell.renderer, shell.scores); break;
        case OVERLAY_NAME: scores_name_render(shell.renderer, shell.scores); break;
        case OVERLAY_BOARDS:
            scores_board_render(shell.renderer, shell.scores);
            if (shell_clearing_question_up(shell)) {
                scores_draw_confirm(shell.renderer, shell.confirm == CONFIRM_ERASE_ALL);
            }
            break;
        default: break;
    }
}

// The abort and quit box, over everything else.
void draw_confirm(Shell& shell) {
    if (!shell_box_up(shell)) return;
    int32_t bx = 0, by = 0;
    select_place(k_confirm_w, k_confirm_h, &bx, &by);
    ui_box(shell.renderer, bx, by, k_confirm_w, k_confirm_h, 192, 192, 192);
    const char* message =
        shell.confirm == CONFIRM_QUIT
            ? lang_tr("Are you sure you want to quit? The game in progress will be lost.")
            : lang_tr("Are you sure you want to abort? The game in progress will be lost.");
    text_block(shell.renderer, static_cast<float>(bx + 18), static_cast<float>(by + 14), 222,
               message, 9, 1, 0, 0, 0);
    const int top = by + k_confirm_button_y;
    ui_button(shell.renderer, bx + k_confirm_yes_x, top, k_confirm_button_w, k_confirm_button_h,
              lang_tr("Yes"), false);
    ui_button(shell.renderer, bx + k_confirm_no_x, top, k_confirm_button_w, k_confirm_button_h,
              lang_tr("No"), false);
}

}  // namespace

namespace {

ShellView view_of(const Shell& shell) {
    ShellView view;
    view.intro = shell.intro;
    PlayState* play = base_play(shell);
    view.play = play;
    view.select = shell.select;
    view.overlay = shell.overlay;
    view.confirm = shell.confirm;
    view.paused = play_paused(play) != 0;
    view.game_box = play_overlay_shown(play);
    view.border_only = play && !whole_game(shell);
    view.from_selection = shell.boards_from_selection;
    if (shell.overlay == OVERLAY_BOARDS) view.boards = scores_board_look(shell.scores);
    if (shell.overlay == OVERLAY_GAME_OVER && shell.scores) {
        view.boards = static_cast<uint32_t>(shell.scores->score);
    }
    return view;
}

// The layers over the base, as one drawing for each changed rectangle.
void draw_layers(Shell& shell) {
    // Where the boards cover all that is drawn, what lies under them is not.
    const bool hidden = shell.overlay == OVERLAY_BOARDS && shell.scores &&
                        scores_board_covers(shell.renderer, shell.scores);
    if (!hidden) draw_base(shell);
    draw_overlay(shell);
    draw_confirm(shell);
}

void draw_whole(Shell& shell) {
    // Bars beside a letterboxed frame, and a screen the base leaves open,
    // still need the clear.
    if (!base_covers(shell) || media_letterboxed(shell.renderer)) {
        media_draw_color(shell.renderer, 0, 0, 0, 255);
        media_clear(shell.renderer);
    }
    draw_layers(shell);
}

// Draws the frame once more whole, over the one just drawn by rectangles, and
// tells whether any pixel differs.
void check_frame(Shell& shell) {
    std::vector<uint8_t> by_rects, whole;
    int w = 0, h = 0, w2 = 0, h2 = 0;
    if (!redraw_read(shell.renderer, &by_rects, &w, &h)) return;
    if (PlayState* play = base_play(shell)) play_repaint_all(play);
    intro_repaint_all(shell.intro);
    Damage again = damage_for(k_frame_w, k_frame_h);
    prepare_base(shell, &again);
    draw_whole(shell);
    if (!redraw_read(shell.renderer, &whole, &w2, &h2)) return;
    ++shell.frames_checked;
    int x = 0, y = 0;
    const int64_t differ = w == w2 && h == h2 ? redraw_differences(by_rects, whole, w, &x, &y) : -1;
    if (differ != 0) {
        ++shell.frame_check_failures;
        media_log("frame check: %lld pixels differ from the whole frame, the first at (%d, %d)",
                  static_cast<long long>(differ), x, y);
    }
    damage_all(&shell.changed);
}

}  // namespace

bool shell_draw(Shell& shell) {
    sound_tick();
    Damage& changed = shell.changed;
    changed = damage_for(k_frame_w, k_frame_h);
    prepare_base(shell, &changed);
    prepare_overlay(shell, &changed);
    const ShellView view = view_of(shell);
    const bool window_changed = media_take_window_changed();
    if (!shell.interactive || !shell.shown_known || !(view == shell.shown) || window_changed ||
        !media_present_by_rects(shell.renderer)) {
        damage_all(&changed);
    }
    shell.shown = view;
    shell.shown_known = true;
    if (damage_empty(changed)) {
        // What stands must still be what a whole frame shows.
        if (redraw_checking()) {
            check_frame(shell);
            damage_clear(&changed);
        }
        return false;
    }
    if (changed.all) {
        draw_whole(shell);
        return true;
    }
    redraw_rects(shell.renderer, changed, [](void* ctx) { draw_layers(*static_cast<Shell*>(ctx)); },
                 &shell);
    if (redraw_checking()) check_frame(shell);
    return true;
}

bool shell_frame_unchanged(Shell& shell, uint64_t now, bool events_seen) {
    // Unattended runs draw their one frame; other screens keep their own pace.
    const bool bare_select = shell.interactive && shell.select && shell_focus(shell) == FOCUS_SELECT;
    if (bare_select && shell.select_shown && !events_seen && !select_changed(shell.select) &&
        now - shell.presented_ms < k_still_step_ms) {
        return true;
    }
    shell.select_shown = bare_select;
    shell.presented_ms = now;
    return false;
}

void shell_advance(Shell& shell) {
    shell_events(shell);
    shell_intro_step(shell);
    shell_boards_timeout(shell);
    shell_game_step(shell);
    shell_select_idle(shell);
    shell_update_pointer(shell);
}

void shell_frame(Shell& shell) {
    shell.keep_running = true;
    shell_advance(shell);
    if (shell_frame_unchanged(shell, clock_ms(), media_take_events_seen())) {
        sound_tick();
        return;
    }
    if (!shell_draw(shell) && shell.interactive) {
        // Nothing changed: nothing to present, but a game keeps its pace.
        damage_clear(&shell.changed);
    }
    finish_frame(shell);
}

// ---- start-up and shutdown ------------------------------------------------------------
namespace {

// An argument as it is echoed: control bytes as \xNN, so an error stays one
// line and writes nothing to the terminal but text.
std::string shown_arg(const std::string& arg) {
    std::string shown;
    for (const char c : arg) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

// A number from 1 to `most` written plainly: digits only, no sign, blank or
// leading zero. 0 for anything else.
int plain_number(const std::string& text, int most) {
    if (text.empty() || text.size() > 9 || text[0] == '0') return 0;
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number <= most ? number : 0;
}

// What --help and --version write: the program ends with 1 when it could
// not be written (a closed or full standard output).
int written(std::FILE* out) {
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

}  // namespace

int shell_parse_args(int argc, const char* const* argv, ShellOptions* options, std::FILE* out,
                     std::FILE* err) {
    const std::string program = shown_arg(argc > 0 && argv[0] ? argv[0] : "zorvex");
    const char* name = program.c_str();
    // The language comes first, so that the help and the errors speak it too.
    const char* asked_lang = nullptr;
    std::string lang_value;
    bool lang_missing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--lang") {
            if (i + 1 >= argc || !argv[i + 1] || !*argv[i + 1]) {
                lang_missing = true;
                break;
            }
            lang_value = argv[++i];
            asked_lang = lang_value.c_str();
        } else if (arg.rfind("--lang=", 0) == 0) {
            lang_value = arg.substr(7);
            asked_lang = lang_value.c_str();
        }
    }
    {
        const std::unique_ptr<char[]> root = find_root();
        options->lang = lang_start(asked_lang, lang_locale_dirs(root.get(), media_base_dir()), err);
    }
    if (lang_missing) {
        std::fprintf(err, lang_tr("%s: --lang wants a language code such as de or fr\n"), name);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            std::fprintf(out,
                         lang_tr("Usage: %s [--fullscreen | --window] [--scale N] [--game N] [--lang CODE]\n"
                                 "Six small action games for children, each played wave after wave,\n"
                                 "with daily and all-time high-score lists.\n\n"
                                 "  --fullscreen   open in full screen (F11 or Alt+Return switches)\n"
                                 "  --window       open in a window (the default)\n"
                                 "  --scale N      open the window N times 640 x 480 (1 to %d; the\n"
                                 "                 default is the largest that fits the desktop)\n"
                                 "  --game N       start game N (1 to %d) at once\n"
                                 "  --lang CODE    speak the language CODE (de, fr, es, ...)\n"
                                 "  --help         show this help and end\n"
                                 "  --version      show the version and end\n\n"
                                 "The games, with the number for --game and the letter that starts\n"
                                 "them on the selection screen:\n"),
                         name, k_shell_max_scale, k_game_count);
            for (int game = 1; game <= k_game_count; ++game) {
                const GameDesc* desc = game_desc(game);
                std::fprintf(out, "  %d  %c  %s\n", desc->number,
                             std::toupper(static_cast<unsigned char>(desc->hot_key)), lang_tr(desc->title));
            }
            std::fputs(lang_tr("\nPlaying without a mouse:\n"
                               "                 gamepad          keyboard          finger\n"
                               "  move           stick or d-pad   arrows            drag\n"
                               "  act            A                Return            touch\n"
                               "  pause / go on  Start            Space             tap\n"
                               "  abort, back    Back             Esc\n"
                               "  pick a game    d-pad, A         arrows, Space     touch\n"
                               "  answer a box   d-pad, A         Return, Esc       touch\n"),
                       out);
            return written(out);
        }
        if (arg == "--lang") {
            ++i;
            continue;
        }
        if (arg.rfind("--lang=", 0) == 0) continue;
        if (arg == "--version") {
            std::fprintf(out, "zorvex %s\n", ZV_VERSION);
            return written(out);
        }
        if (arg == "--fullscreen" || arg == "--window") {
            options->fullscreen = arg == "--fullscreen";
            continue;
        }
        const bool game = arg == "--game" || arg.rfind("--game=", 0) == 0;
        const bool scale = arg == "--scale" || arg.rfind("--scale=", 0) == 0;
        if (game || scale) {
            const std::string option = game ? "--game" : "--scale";
            std::string value;
            if (arg == option) {
                if (i + 1 < argc && argv[i + 1]) value = argv[++i];
            } else {
                value = arg.substr(option.size() + 1);
            }
            const int most = game ? k_game_count : k_shell_max_scale;
            const int number = plain_number(value, most);
            if (number == 0) {
                std::fprintf(err,
                             game ? lang_tr("%s: --game wants a game number from 1 to %d\n")
                                  : lang_tr("%s: --scale wants a whole multiple from 1 to %d\n"),
                             name, most);
                return 2;
            }
            (game ? options->game : options->scale) = number;
            continue;
        }
        std::fprintf(err, lang_tr("%s: unknown argument '%s' (try --help)\n"), name, shown_arg(arg).c_str());
        return 2;
    }
    return -1;
}

int shell_window_scale(int usable_w, int usable_h) {
    int scale = 1;
    while (scale < k_shell_max_scale && (scale + 1) * k_frame_w + k_decoration_w <= usable_w &&
           (scale + 1) * k_frame_h + k_decoration_h <= usable_h) {
        ++scale;
    }
    return scale;
}

void shell_window_size(const ShellOptions& options, bool unattended, int* w, int* h) {
    int scale = options.scale;
    if (unattended) {
        scale = 1;
    } else if (scale < 1) {
        int usable_w = 0, usable_h = 0;
        scale = media_usable_area(&usable_w, &usable_h) ? shell_window_scale(usable_w, usable_h) : 1;
    }
    *w = k_frame_w * scale;
    *h = k_frame_h * scale;
}

namespace {

bool loop_frame(void* ctx) {
    Shell& shell = *static_cast<Shell*>(ctx);
    shell_frame(shell);
    return shell.keep_running;
}

uint32_t loop_due(void* ctx) { return shell_idle_due_ms(*static_cast<Shell*>(ctx), clock_ms()); }

bool loop_input_at_step(void* ctx) { return shell_waits_for_pump(*static_cast<Shell*>(ctx)); }

void loop_finish(void* ctx) {
    Shell* shell = static_cast<Shell*>(ctx);
    stop_screens(*shell);
    media_renderer_free(shell->renderer);
    media_window_free(shell->window);
    media_quit();
    delete shell;
}

}  // namespace

int shell_main(const ShellOptions& options) {
    // The loop owns the shell from its start and frees it in its finish: in
    // a browser the loop outlives this function.
    auto shell = std::make_unique<Shell>();
    shell->asked_game = options.game;
    if (!media_init_video()) {
        media_log("SDL_Init: %s", media_error());
        return 1;
    }
    int window_w = 0, window_h = 0;
    shell_window_size(options, std::getenv("PORT_SHOT") != nullptr, &window_w, &window_h);
    shell->window = media_window_new("Zorvex", window_w, window_h);
    if (!shell->window) {
        media_log("SDL_CreateWindow: %s", media_error());
        media_quit();
        return 1;
    }
    shell->renderer = media_renderer_new(shell->window);
    if (!shell->renderer) {
        media_log("SDL_CreateRenderer: %s", media_error());
        media_window_free(shell->window);
        media_quit();
        return 1;
    }
    media_set_logical_size(shell->renderer, k_frame_w, k_frame_h);
    media_catch_terminate();
    if (options.fullscreen) media_window_set_fullscreen(shell->window, true);
    text_open(shell->renderer);
    media_set_vsync(shell->renderer, 1);
    start_screens(*shell);

    MediaLoop loop;
    loop.frame = loop_frame;
    loop.due = loop_due;
    loop.input_at_step = loop_input_at_step;
    loop.finish = loop_finish;
    loop.ctx = shell.release();
    media_run_loop(loop);
    return 0;
}
