#include "round3.h"

#include "games.h"
#include "script.h"

namespace {

// The Bumblot of the preview and the instructions runs through its frames.
constexpr auto k_view = script(nop(), repeat<6>(wait(2), frame_next()), wait(2), frame(0), restart());
static_assert(k_view.size() == 48);

// Shown for two frame changes, then hidden a while.
constexpr auto k_view_blink = script(nop(), show(), wait(3), frame_next(), wait(3), frame_next(),
                                     wait(3), hide(), wait(7), frame_prev(), frame_prev(), restart());
static_assert(k_view_blink.size() == 32);

// A hop up and back down.
constexpr auto k_view_hop = script(nop(), frame_next(), move_by(3, 0, -10), move_by(3, 0, -3),
                                   wait(2), move_by(3, 0, 13), frame_prev(), wait(2), restart());
static_assert(k_view_hop.size() == 40);

}  // namespace

constinit const GameDesc k_game3 = {
    .number = 3,
    .title = "Nebulon Bumblots",
    .hot_key = 'n',
    .field = {255, 204, 153},
    .supply_per_wave = 0,
    .bonus_rate = 5,
    .has_clock = true,
    .hud = {},
    .preview = {"8100.pic", {387, 99, 27, 50}, 14, 1, {{0, 0, 0, 7, 7, 14, k_view.data(), 0, 0}}},
    .help = {"8100.pic", 28, 3,
             {{44, 37, 15, 24, 1, {{0, 7, 0, 0, 0, 7, 1, k_pane_bounce, k_view.data()}}},
              {36, 73, 34, 18, 2,
               {{18, 20, 0, 0, 4, 2, 1, k_pane_bounce, nullptr},
                {22, 25, 48, 0, 0, 3, 1, k_pane_bounce, k_view_blink.data()}}},
              {39, 94, 22, 25, 1, {{14, 16, 0, 0, 0, 2, 1, k_pane_bounce, k_view_hop.data()}}}},
             {{76, 5, 105, "Instructions for Nebulon Bumblots"},
              {23, 21, 211, "Rid your ship of those Nebulon Bumblots by feeding them bananas!"},
              {83, 34, 139, "Earn 5 points for each banana you feed to a Bumblot and earn 25 points if two Bumblots collide going for the same banana."},
              {83, 71, 134, "Beware of Robot Dog gas clouds!  You lose 2 bananas if a cloud hits your ship."},
              {83, 97, 149, "Earn 10 points for each Bumblot that falls but lose 5 bananas if your ship is hit by one."},
              {20, 123, 218, "Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game."}}},
    .sounds = {},
    .ops = nullptr,
};
