// The routing of input between screens and overlays: keys, clicks, motion
// and typed text go to whoever has the focus, and the moves between screens
// they cause (the boards, name entry, the abort and quit box).
#include "input.h"

#include "clock.h"
#include "frame.h"
#include "intro.h"
#include "play.h"
#include "scores.h"
#include "select.h"
#include "sound.h"
#include "ui.h"

namespace {

int64_t wall_seconds() { return clock_wall(); }

void toggle_fullscreen(Shell& shell) {
    media_window_set_fullscreen(shell.window, !media_window_fullscreen(shell.window));
}

bool with_ctrl_or_alt(const MediaEvent& ev) {
    return (ev.mods & (MEDIA_MOD_CTRL | MEDIA_MOD_ALT)) != 0;
}

}  // namespace

namespace {

constexpr int64_t k_boards_seconds = 15;   // boards left alone close after this
constexpr int k_name_sound = 9009;         // a place earned on the lists


bool with_ctrl(const MediaEvent& ev) { return (ev.mods & MEDIA_MOD_CTRL) != 0; }
bool with_shift(const MediaEvent& ev) { return (ev.mods & MEDIA_MOD_SHIFT) != 0; }

bool is_enter(int32_t key) { return key == MEDIA_KEY_RETURN || key == MEDIA_KEY_KP_ENTER; }

}  // namespace

bool shell_box_up(const Shell& shell) {
    return shell.confirm == CONFIRM_ABORT || shell.confirm == CONFIRM_QUIT;
}


bool shell_clearing_question_up(const Shell& shell) {
    return shell.confirm == CONFIRM_RESET_GAME || shell.confirm == CONFIRM_ERASE_ALL;
}


// The play state of the game in play, or null.
PlayState* shell_current_play(const Shell& shell) {
    if (shell.game < 1 || shell.game > SHELL_GAMES) return nullptr;
    return shell.plays[shell.game - 1];
}


// Back to the selection screen: the game's play state is freed and its slot
// cleared, so the next start of that game begins afresh.
void shell_leave_game(Shell& shell) {
    if (shell.game >= 1 && shell.game <= SHELL_GAMES) {
        play_free(shell.plays[shell.game - 1]);
        shell.plays[shell.game - 1] = nullptr;
    }
    shell.game = 0;
}

namespace {

// Keys a paused game lets pass without resuming: modifiers, the block from
// Caps Lock to F24 (function keys, arrows, the keypad ...), Delete and Menu.
bool leaves_pause(int32_t key) {
    switch (key) {
        case MEDIA_KEY_LCTRL:
        case MEDIA_KEY_RCTRL:
        case MEDIA_KEY_LSHIFT:
        case MEDIA_KEY_RSHIFT:
        case MEDIA_KEY_LALT:
        case MEDIA_KEY_RALT:
        case MEDIA_KEY_LGUI:
        case MEDIA_KEY_RGUI:
        case MEDIA_KEY_DELETE:
        case MEDIA_KEY_MENU:
            return false;
        default:
            return key < MEDIA_KEY_CAPSLOCK || key > MEDIA_KEY_F24;
    }
}

// The opening animation, from its beginning; when it cannot be built the
// selection screen shows instead.
void start_intro(Shell& shell) {
    if (!shell.root) return;
    intro_free(shell.intro);
    shell.intro = intro_new(shell.renderer, shell.root.get());
}

}  // namespace

void shell_end_intro(Shell& shell) {
    intro_free(shell.intro);
    shell.intro = nullptr;
}

namespace {

// The boards close by themselves this long after now, unless touched again.
void restart_boards_clock(Shell& shell) {
    shell.boards_deadline = wall_seconds() + k_boards_seconds;
}

// The boards come up with a fresh time-out and no press pending on them.
void raise_boards(Shell& shell) {
    restart_boards_clock(shell);
    shell.board_pressed = false;
    shell.overlay = OVERLAY_BOARDS;
}

void open_boards(Shell& shell, int game) {
    scores_show(shell.scores, game);
    raise_boards(shell);
}

}  // namespace

void shell_show_boards_from_selection(Shell& shell) {
    shell.game = 0;
    if (!shell.scores) {
        start_intro(shell);
        shell.overlay = OVERLAY_NONE;
        return;
    }
    open_boards(shell, shell.chosen);
    shell.boards_from_selection = true;
}

namespace {

void start_game(Shell& shell, int game) { shell.game = shell.chosen = game; }

// What the selection screen's key or click asked for: -1 the boards, 1..6 a game.
void follow_selection(Shell& shell, int picked) {
    if (picked == -1) {
        shell_show_boards_from_selection(shell);
    } else if (picked >= 1 && picked <= SHELL_GAMES) {
        start_game(shell, picked);
    }
}

void proceed_from_game_over(Shell& shell) {
    if (scores_needs_name(shell.scores)) {
        media_text_input_start(shell.window);
        sound_play(k_name_sound, 1);
        shell.overlay = OVERLAY_NAME;
        return;
    }
    raise_boards(shell);
}

void commit_name(Shell& shell) {
    if (!scores_name_done(shell.scores)) return;  // a blank name asks once first
    media_text_input_stop(shell.window);
    if (!scores_name_blank(shell.scores)) scores_commit(shell.scores);
    if (scores_daily_place(shell.scores)) sound_play(k_name_sound, 1);
    raise_boards(shell);
}

void type_name(Shell& shell, const char* text) { scores_type(shell.scores, text); }
void erase_name_char(Shell& shell) { scores_backspace(shell.scores); }

}  // namespace

void shell_close_boards(Shell& shell) {
    if (shell.boards_from_selection) {
        scores_clear_ranks(shell.scores);
        shell.chosen = shell.chosen % SHELL_GAMES + 1;
        start_intro(shell);
        shell.boards_from_selection = false;
    } else {
        shell_leave_game(shell);
    }
    shell.overlay = OVERLAY_NONE;
    shell.confirm = CONFIRM_NONE;
    shell.board_pressed = false;
}

namespace {

void close_clearing_question(Shell& shell) {
    shell.confirm = CONFIRM_NONE;
    restart_boards_clock(shell);
}

void clear_lists(Shell& shell) {
    if (shell.confirm == CONFIRM_ERASE_ALL) {
        scores_erase_all(shell.scores);
    } else {
        scores_reset_round(shell.scores);
    }
}

// Either answer closes the clearing question; only the clearing one clears.
void answer_clearing_question(Shell& shell, bool clear) {
    if (clear) clear_lists(shell);
    close_clearing_question(shell);
}

}  // namespace

// The finished game goes to the score book.
void shell_hand_over_result(Shell& shell, PlayState* play) {
    scores_present(shell.scores, play_round(play), play_score(play));
    shell.overlay = OVERLAY_GAME_OVER;
}

namespace {

void answer_yes(Shell& shell) {
    if (shell.confirm == CONFIRM_QUIT) {
        shell.keep_running = false;
    } else if (shell.scores) {
        // The aborted game is not scored; its play state stays until the boards close.
        open_boards(shell, shell.game);
        shell.boards_from_selection = false;
    } else {
        shell_leave_game(shell);
        shell.overlay = OVERLAY_NONE;
    }
    shell.confirm = CONFIRM_NONE;
}

void answer_no(Shell& shell) {
    shell.confirm = CONFIRM_NONE;
    PlayState* play = shell_current_play(shell);
    if (!play) return;
    // The game stood still under the box; its clocks restart from now.
    if (play_paused(play)) {
        play_resume(play);
    } else {
        play_catchup(play);
    }
}

void handle_quit_request(Shell& shell) {
    if (shell.confirm != CONFIRM_NONE) return;
    if (shell.overlay == OVERLAY_NONE && shell.game != 0 && shell_current_play(shell)) {
        shell.confirm = CONFIRM_QUIT;
    } else {
        shell.keep_running = false;
    }
}

bool is_arrow(int32_t key) {
    return key == MEDIA_KEY_LEFT || key == MEDIA_KEY_RIGHT || key == MEDIA_KEY_UP ||
           key == MEDIA_KEY_DOWN;
}

// The panels stand in two rows of three; the arrows step between them and
// go round at the ends. With none highlighted they start from the game
// chosen last. The pointer goes to the panel's middle, so a gamepad's A
// presses it.
void step_highlight(Shell& shell, int32_t key) {
    constexpr int k_row = 3;
    int at = select_highlight(shell.select);
    if (at == 0) {
        at = shell.chosen >= 1 && shell.chosen <= SHELL_GAMES ? shell.chosen : 1;
    } else {
        const int i = at - 1;
        switch (key) {
            case MEDIA_KEY_LEFT: at = (i + SHELL_GAMES - 1) % SHELL_GAMES + 1; break;
            case MEDIA_KEY_RIGHT: at = (i + 1) % SHELL_GAMES + 1; break;
            default: at = (i + k_row) % SHELL_GAMES + 1; break;  // up and down alike: the other row
        }
    }
    select_set_highlight(shell.select, at);
    const SelectRect panel = select_panel(at);
    const UiPoint middle = ui_middle(shell.select->origin_x + panel.x, shell.select->origin_y + panel.y,
                                     panel.w, panel.h);
    media_pointer_place(middle.x, middle.y);
}

void key_for_select(Shell& shell, const MediaEvent& ev) {
    if (shell.select && is_arrow(ev.key)) {
        step_highlight(shell, ev.key);
        return;
    }
    // Space starts the highlighted game.
    if (ev.key == MEDIA_KEY_SPACE && select_highlight(shell.select) != 0) {
        follow_selection(shell, select_highlight(shell.select));
        return;
    }
    // Without a selection screen the quit keys still end the program.
    const int r = shell.select ? select_key(shell.select, ev.key, ev.mods)
                               : (ev.key == 'q' && with_ctrl_or_alt(ev) ? 101 : 0);
    if (r == 101) {
        shell.keep_running = false;
    } else {
        follow_selection(shell, r);
    }
}

void key_for_overlay(Shell& shell, const MediaEvent& ev) {
    if (ev.key == 'q' && with_ctrl_or_alt(ev)) {
        if (shell.overlay == OVERLAY_BOARDS) shell.keep_running = false;
        return;
    }
    switch (shell.overlay) {
        case OVERLAY_BOARDS:
            if (ev.key == 'r' && !with_ctrl(ev)) {
                shell.confirm = with_shift(ev) ? CONFIRM_ERASE_ALL : CONFIRM_RESET_GAME;
            } else if (is_enter(ev.key) || ev.key == MEDIA_KEY_ESCAPE) {
                shell_close_boards(shell);
            }
            break;
        case OVERLAY_NAME:
            if (is_enter(ev.key)) commit_name(shell);
            break;
        case OVERLAY_GAME_OVER:
            if (is_enter(ev.key) || ev.key == MEDIA_KEY_SPACE) proceed_from_game_over(shell);
            break;
        default:
            break;
    }
}

void key_for_game(Shell& shell, PlayState* play, const MediaEvent& ev) {
    const int32_t key = ev.key;
    if (key == MEDIA_KEY_ESCAPE) {
        if (play_modal(play)) {
            play_key(play, key);
        } else {
            shell.confirm = CONFIRM_ABORT;
        }
        return;
    }
    if ((key == 'a' || key == 'q') && with_ctrl_or_alt(ev)) {
        if (play_modal(play)) return;
        shell.overlay = OVERLAY_NONE;
        shell.confirm = key == 'a' ? CONFIRM_ABORT : CONFIRM_QUIT;
        return;
    }
    if (key >= '0' && key <= '9' && with_ctrl(ev)) {
        if (play_paused(play)) {
            play_resume(play);
        } else if (!play_modal(play)) {
            sound_volume(key - '0');
        } else {
            play_key(play, key);
        }
        return;
    }
    if (play_paused(play)) {
        if (leaves_pause(key)) play_resume(play);
        return;
    }
    if (key == 'p' && with_ctrl_or_alt(ev)) {
        play_pause(play);
    } else if (key == MEDIA_KEY_SPACE) {
        // Space pauses; on the between-wave overlay it is the OK instead.
        if (!play_pause(play)) play_key(play, key);
    } else {
        play_key(play, key);
    }
}

// The opening animation takes every key: Return skips it, Esc and the quit
// keys end the program.
void key_for_intro(Shell& shell, const MediaEvent& ev) {
    const int r = intro_key(shell.intro, ev.key, ev.mods);
    if (r == 1) {
        shell_end_intro(shell);
    } else if (r == 2 || r == 101) {
        shell.keep_running = false;
    }
}

void key_for_box(Shell& shell, const MediaEvent& ev) {
    if (is_enter(ev.key) || ev.key == 'y') {
        answer_yes(shell);
    } else if (ev.key == MEDIA_KEY_ESCAPE || ev.key == 'n') {
        answer_no(shell);
    }
}

void key_for_scores(Shell& shell, const MediaEvent& ev) {
    if (shell_clearing_question_up(shell)) {
        if (ev.key == 'y') {
            answer_clearing_question(shell, true);
        } else if (is_enter(ev.key) || ev.key == MEDIA_KEY_ESCAPE || ev.key == 'n') {
            answer_clearing_question(shell, false);
        }
        return;
    }
    key_for_overlay(shell, ev);
}

// The buttons of the box that has the focus, left to right; none where no
// box waits for an answer.
int box_buttons(const Shell& shell, UiPoint out[2]) {
    switch (shell_focus(shell)) {
        case FOCUS_QUIT_BOX:
        case FOCUS_ABORT_BOX: {
            int32_t bx = 0, by = 0;
            select_place(k_confirm_w, k_confirm_h, &bx, &by);
            const int top = by + k_confirm_button_y;
            out[0] = ui_middle(bx + k_confirm_yes_x, top, k_confirm_button_w, k_confirm_button_h);
            out[1] = ui_middle(bx + k_confirm_no_x, top, k_confirm_button_w, k_confirm_button_h);
            return 2;
        }
        case FOCUS_SCORES:
            if (shell.confirm == CONFIRM_ERASE_ALL) return scores_buttons(SCORES_BUTTONS_CLEAR_ALL, out);
            if (shell.confirm == CONFIRM_RESET_GAME) return scores_buttons(SCORES_BUTTONS_CLEAR_ONE, out);
            switch (shell.overlay) {
                case OVERLAY_GAME_OVER: return scores_buttons(SCORES_BUTTONS_OVER, out);
                case OVERLAY_NAME: return scores_buttons(SCORES_BUTTONS_NAME, out);
                case OVERLAY_BOARDS: return scores_buttons(SCORES_BUTTONS_BOARD, out);
                default: return 0;
            }
        case FOCUS_PLAY: return play_buttons(shell_current_play(shell), out);
        default: return 0;
    }
}

// The arrows (and so a gamepad's d-pad) jump the pointer from button to
// button of the box that is up, so nobody has to aim at them; left and up
// go back, right and down on, round at the ends. False where no box is up.
bool jump_between_buttons(const Shell& shell, int32_t key) {
    UiPoint buttons[2];
    const int n = box_buttons(shell, buttons);
    if (n == 0) return false;
    // The button the pointer stands on or near, if any, is where it goes on from.
    constexpr float k_near = 24;
    float x = 0, y = 0;
    media_pointer_where(&x, &y);
    int at = -1;
    float best = k_near * k_near;
    for (int i = 0; i < n; ++i) {
        const float dx = buttons[i].x - x, dy = buttons[i].y - y;
        if (dx * dx + dy * dy <= best) {
            best = dx * dx + dy * dy;
            at = i;
        }
    }
    const bool back = key == MEDIA_KEY_LEFT || key == MEDIA_KEY_UP;
    const int next = at < 0 ? (back ? n - 1 : 0) : (at + (back ? n - 1 : 1)) % n;
    media_pointer_place(buttons[next].x, buttons[next].y);
    return true;
}

// Without keys a name is picked letter by letter: up and down turn the last
// letter, right adds one, left takes one back. The pointer waits on OK, so a
// gamepad's A ends the entry.
bool pick_name_letter(Shell& shell, int32_t key) {
    if (shell.overlay != OVERLAY_NAME || shell_focus(shell) != FOCUS_SCORES || !is_arrow(key)) {
        return false;
    }
    switch (key) {
        case MEDIA_KEY_UP: scores_pick_letter(shell.scores, 1); break;
        case MEDIA_KEY_DOWN: scores_pick_letter(shell.scores, -1); break;
        case MEDIA_KEY_RIGHT: scores_add_letter(shell.scores); break;
        default: erase_name_char(shell); break;
    }
    UiPoint ok[2];
    if (scores_buttons(SCORES_BUTTONS_NAME, ok) > 0) media_pointer_place(ok[0].x, ok[0].y);
    return true;
}

void handle_key(Shell& shell, const MediaEvent& ev) {
    if (shell.overlay == OVERLAY_NAME && ev.key == MEDIA_KEY_BACKSPACE) {
        erase_name_char(shell);  // held down, it keeps deleting
        return;
    }
    if (pick_name_letter(shell, ev.key)) return;  // held, an arrow goes on turning
    if (ev.repeat) return;
    if (ev.key == MEDIA_KEY_F11 || (ev.key == MEDIA_KEY_RETURN && (ev.mods & MEDIA_MOD_ALT))) {
        toggle_fullscreen(shell);
        return;
    }
    if (is_arrow(ev.key) && shell_focus(shell) != FOCUS_SELECT && jump_between_buttons(shell, ev.key)) {
        return;
    }
    switch (shell_focus(shell)) {
        case FOCUS_INTRO: key_for_intro(shell, ev); return;
        case FOCUS_QUIT_BOX:
        case FOCUS_ABORT_BOX: key_for_box(shell, ev); return;
        case FOCUS_SCORES: key_for_scores(shell, ev); return;
        case FOCUS_SELECT: key_for_select(shell, ev); return;
        case FOCUS_PLAY: break;
    }
    PlayState* play = shell_current_play(shell);
    if (!play) {
        if (ev.key == 'q' && with_ctrl_or_alt(ev)) shell.keep_running = false;
        return;
    }
    key_for_game(shell, play, ev);
}

// On the selection screen the panel under the pointer is highlighted; the
// highlight goes while the pointer moves anywhere else, so a screen shown
// again starts without one.
void point_at_panel(Shell& shell, const MediaEvent& ev) {
    const bool on_select = shell_focus(shell) == FOCUS_SELECT;
    const int panel = on_select ? select_panel_at(shell.select, static_cast<int32_t>(ev.x),
                                                  static_cast<int32_t>(ev.y))
                                : 0;
    shell.pointer_on_panel = panel != 0;
    if (on_select || select_highlight(shell.select) != 0) select_set_highlight(shell.select, panel);
}

void handle_motion(Shell& shell, const MediaEvent& ev) {
    point_at_panel(shell, ev);
    if (shell_focus(shell) != FOCUS_PLAY) return;
    PlayState* play = shell_current_play(shell);
    if (play) play_pointer(play, ev.x, ev.y);
}

// What a press or release on the score overlays touches, read in one place.
enum ScoreHit {
    HIT_NOTHING,
    HIT_CLEAR,       // the clearing answer of the clearing question
    HIT_KEEP,        // its other answer
    HIT_BOARD,       // the boards
    HIT_OVER,        // the game-over box's button
    HIT_NAME_OK,     // the name entry's OK
};

ScoreHit score_hit(const Shell& shell, float x, float y) {
    if (shell_clearing_question_up(shell)) {
        switch (scores_hit_confirm(x, y, shell.confirm == CONFIRM_ERASE_ALL)) {
            case 3: return HIT_CLEAR;
            case 1: return HIT_KEEP;
            default: return HIT_NOTHING;
        }
    }
    switch (shell.overlay) {
        case OVERLAY_BOARDS: return scores_hit_board(x, y) ? HIT_BOARD : HIT_NOTHING;
        case OVERLAY_GAME_OVER: return scores_hit_over(shell.scores, x, y) ? HIT_OVER : HIT_NOTHING;
        case OVERLAY_NAME:
            return scores_hit_name_ok(shell.scores, x, y) ? HIT_NAME_OK : HIT_NOTHING;
        default: return HIT_NOTHING;
    }
}

void press_on_scores(Shell& shell, const MediaEvent& ev) {
    const ScoreHit hit = score_hit(shell, ev.x, ev.y);
    if (shell_clearing_question_up(shell)) {
        if (hit == HIT_CLEAR || hit == HIT_KEEP) answer_clearing_question(shell, hit == HIT_CLEAR);
        return;
    }
    switch (hit) {
        case HIT_BOARD: shell.board_pressed = true; break;
        case HIT_OVER: proceed_from_game_over(shell); break;
        case HIT_NAME_OK: commit_name(shell); break;
        default: break;
    }
}

void press_on_game(Shell& shell, const MediaEvent& ev) {
    PlayState* play = shell_current_play(shell);
    if (!play) return;
    if (play_paused(play)) {
        shell.press_paused = true;
    } else {
        play_pointer(play, ev.x, ev.y);
        play_press(play);
    }
}

void handle_press(Shell& shell, const MediaEvent& ev) {
    switch (shell_focus(shell)) {
        case FOCUS_INTRO:
            intro_press(shell.intro, static_cast<int32_t>(ev.x), static_cast<int32_t>(ev.y));
            return;
        case FOCUS_QUIT_BOX:
        case FOCUS_ABORT_BOX:
            switch (shell_confirm_button(ev.x, ev.y)) {
                case 1: answer_yes(shell); break;
                case 2: answer_no(shell); break;
                default: break;
            }
            return;
        case FOCUS_SCORES: press_on_scores(shell, ev); return;
        case FOCUS_SELECT:
            select_press(shell.select, static_cast<int32_t>(ev.x), static_cast<int32_t>(ev.y));
            return;
        case FOCUS_PLAY: press_on_game(shell, ev); return;
    }
}

// A release under the game's rules; the abort and quit box let releases
// through to them, since the box reacts only to presses.
void release_to_game(Shell& shell, const MediaEvent& ev) {
    if (shell.overlay == OVERLAY_GAME_OVER || shell.overlay == OVERLAY_NAME) {
        shell.board_pressed = false;
        return;
    }
    PlayState* play = shell_current_play(shell);
    if (!play) return;
    if (play_paused(play)) {
        shell.board_pressed = shell.press_paused = false;
    } else {
        play_pointer(play, ev.x, ev.y);
        play_release(play);
        shell.press_paused = false;
    }
}

void release_on_scores(Shell& shell, const MediaEvent& ev) {
    if (shell.overlay == OVERLAY_BOARDS) {
        if (!shell_clearing_question_up(shell) && shell.board_pressed &&
            score_hit(shell, ev.x, ev.y) == HIT_BOARD) {
            shell_close_boards(shell);
        } else {
            shell.board_pressed = shell.press_paused = false;
        }
        return;
    }
    if (shell.press_paused) {
        shell.board_pressed = shell.press_paused = false;
        return;
    }
    release_to_game(shell, ev);
}

void handle_release(Shell& shell, const MediaEvent& ev) {
    switch (shell_focus(shell)) {
        case FOCUS_INTRO:
            // A press and a release both on the field skip the animation.
            if (intro_release(shell.intro, static_cast<int32_t>(ev.x),
                              static_cast<int32_t>(ev.y))) {
                shell_end_intro(shell);
            }
            return;
        case FOCUS_QUIT_BOX:
        case FOCUS_ABORT_BOX: release_to_game(shell, ev); return;
        case FOCUS_SCORES: release_on_scores(shell, ev); return;
        case FOCUS_SELECT:
            follow_selection(shell, select_release(shell.select, static_cast<int32_t>(ev.x),
                                                   static_cast<int32_t>(ev.y)));
            return;
        case FOCUS_PLAY: break;
    }
    PlayState* play = shell_current_play(shell);
    if (shell.press_paused && play_paused(play)) {
        // A click on a paused game resumes it on release.
        play_resume(play);
        shell.press_paused = false;
        return;
    }
    release_to_game(shell, ev);
}

void handle_text(Shell& shell, const MediaEvent& ev) {
    if (shell.overlay == OVERLAY_NAME) type_name(shell, ev.text);
}

}  // namespace

Focus shell_focus(const Shell& shell) {
    if (shell.intro) return FOCUS_INTRO;
    if (shell.confirm == CONFIRM_QUIT) return FOCUS_QUIT_BOX;
    if (shell.confirm == CONFIRM_ABORT) return FOCUS_ABORT_BOX;
    if (shell.overlay != OVERLAY_NONE || shell.confirm != CONFIRM_NONE) return FOCUS_SCORES;
    if (shell.game != 0) return FOCUS_PLAY;
    return FOCUS_SELECT;
}

int shell_confirm_button(float x, float y) {
    int32_t bx = 0, by = 0;
    select_place(k_confirm_w, k_confirm_h, &bx, &by);
    const int top = by + k_confirm_button_y;
    if (ui_on(bx + k_confirm_yes_x, top, k_confirm_button_w, k_confirm_button_h, x, y)) return 1;
    if (ui_on(bx + k_confirm_no_x, top, k_confirm_button_w, k_confirm_button_h, x, y)) return 2;
    return 0;
}

void shell_dispatch(Shell& shell, const MediaEvent& ev) {
    switch (ev.type) {
        case MEDIA_EVENT_QUIT: handle_quit_request(shell); break;
        // A signal ends the program from any screen, as a confirmed quit does.
        case MEDIA_EVENT_TERMINATE: shell.keep_running = false; break;
        case MEDIA_EVENT_KEY: handle_key(shell, ev); break;
        case MEDIA_EVENT_TEXT: handle_text(shell, ev); break;
        case MEDIA_EVENT_MOTION: handle_motion(shell, ev); break;
        case MEDIA_EVENT_PRESS: handle_press(shell, ev); break;
        case MEDIA_EVENT_RELEASE: handle_release(shell, ev); break;
        default: break;
    }
}

