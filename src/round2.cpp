#include "round2.h"

#include "games.h"
#include "script.h"

namespace {

// The Bookwump of the preview and the instructions reads and hops.
constexpr auto k_view = script(wait(2), frame_next(), wait(1), frame_next(), wait(1), frame_next(),
                               move_by(2, 10, 0), move_by(4, -10, 0), frame_prev(), wait(2),
                               frame_prev(), wait(2), frame_prev(), restart());
static_assert(k_view.size() == 50);

}  // namespace

constinit const GameDesc k_game2 = {
    .number = 2,
    .title = "Bookwumps",
    .hot_key = 'b',
    .field = {153, 255, 255},
    .supply_per_wave = 20,
    .bonus_rate = 5,
    .has_clock = true,
    .hud = {},
    .preview = {"7100.pic", {217, 116, 74, 19}, 8, 1, {{0, 0, 0, 4, 4, 8, k_view.data(), 0, 0}}},
    .help = {"7100.pic", 14, 3,
             {{19, 46, 34, 10, 1, {{0, 4, 0, 0, 0, 4, 1, k_pane_bounce, k_view.data()}}},
              {34, 73, 14, 10, 2,
               {{8, 11, 0, 1, 0, 1, 1, k_pane_bounce, nullptr},
                {9, 12, 14, 0, 0, 1, 1, k_pane_bounce, nullptr}}},
              {36, 100, 12, 14, 1, {{10, 13, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}}},
             {{85, 7, 85, "Instructions for Bookwumps"},
              {14, 25, 227, "Keep the Bookwumps out of the computer room by giving them comics!"},
              {58, 40, 173, "Earn at least 10 points for each Bookwump that leaves reading a comic you gave them."},
              {58, 68, 170, "You lose 5 comics if hit by a falling calculator or pocket protector."},
              {58, 96, 175, "Avoid hitting Bookwumps with a comic more than once.  They might accidentally drop it."},
              {19, 123, 218, "Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game."}}},
    .sounds = {},
    .ops = nullptr,
};
