// The shell's input routing and the moves between screens that input causes.
// shell_focus, shell_dispatch and shell_confirm_button are declared with the
// shell in main.h; these are what the main loop shares with the routing.
#pragma once

#include "main.h"

// The abort and quit box, and its two buttons from the box's corner.
constexpr int k_confirm_w = 260;
constexpr int k_confirm_h = 140;
constexpr int k_confirm_yes_x = 34;
constexpr int k_confirm_no_x = 148;
constexpr int k_confirm_button_y = 78;
constexpr int k_confirm_button_w = 74;
constexpr int k_confirm_button_h = 34;

// The abort or quit box is up.
bool shell_box_up(const Shell& shell);
// One of the boards' clearing questions is up.
bool shell_clearing_question_up(const Shell& shell);
// The play state of the game in play, or null.
PlayState* shell_current_play(const Shell& shell);
// Back to the selection screen: the game's play state is freed and its slot
// cleared, so the next start of that game begins afresh.
void shell_leave_game(Shell& shell);
// The opening animation has ended: the selection screen shows.
void shell_end_intro(Shell& shell);
// The selection screen's idle time ran out: the boards of its game show.
void shell_show_boards_from_selection(Shell& shell);
void shell_close_boards(Shell& shell);
// A game ended: its result goes to the score book.
void shell_hand_over_result(Shell& shell, PlayState* play);
