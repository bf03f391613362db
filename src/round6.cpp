#include "round6.h"

#include "games.h"
#include "script.h"

namespace {

// The Bumblot of the preview bounces on its bed.
constexpr auto k_view = script(move_by(2, 0, 16), move_by(2, 0, -16), move_by(2, 0, -4),
                               move_by(1, 0, -1), move_by(1, 0, 1), move_by(2, 0, 4), restart());
static_assert(k_view.size() == 50);

// A bounce on the bed: down, up past the start, and a small settle.
constexpr auto k_view_bed = script(move_by(3, 0, 24), move_by(3, 0, -24), move_by(3, 0, -6),
                                   move_by(1, 0, -1), move_by(1, 0, 1), move_by(3, 0, 6), restart());
static_assert(k_view_bed.size() == 50);

}  // namespace

constinit const GameDesc k_game6 = {
    .number = 6,
    .title = "Nebulon Drizzle",
    .hot_key = 'd',
    .field = {255, 204, 153},
    .supply_per_wave = 0,
    .bonus_rate = 10,
    .has_clock = true,
    .hud = {},
    // Only two images: the picture and its mask; the frame never changes.
    .preview = {"18100.pic", {381, 198, 37, 48}, 2, 1, {{0, 1, 0, 1, 5, 2, k_view.data(), 0, 0}}},
    .help = {"18100.pic", 6, 2,
             {{31, 39, 29, 52, 2,
               {{0, 1, 5, 3, 0, 5, 1, k_pane_bounce, k_view_bed.data()},
                {2, 3, 0, 38, 0, 1, 1, k_pane_bounce, nullptr}}},
              {40, 99, 20, 15, 1, {{4, 5, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}}},
             {{76, 5, 105, "Instructions for Nebulon Drizzle"},
              {23, 21, 211, "Catch the falling Nebulon Bumblots and bounce them into bed!"},
              {66, 37, 156, "Earn points for each Nebulon Bumblot you bounce into bed with the Nanny-O-Bot 3000."},
              {66, 65, 155, "The game is over when you miss 3 Nebulon Bumblots with the Nanny-O-Bot.  (They will be caught by the Rescue-O-Mesh)"},
              {66, 97, 156, "Lose points if you are hit by a banana peel."},
              {20, 123, 218, "Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game."}}},
    .sounds = {},
    .ops = nullptr,
};
