#include "round5.h"

#include "games.h"
#include "script.h"

namespace {

// Up three frames and back, twice; a pause; up and back with waits between.
constexpr auto k_view_parts = script(
    repeat<2>(repeat<3>(wait(2), frame_next()), wait(2), frame_prev(), frame_prev(), frame_prev()),
    repeat<4>(wait(2)), frame_next(), frame_next(), frame_next(),
    repeat<3>(wait(2), frame_prev()), wait(2), frame_next(), frame_next(), frame_next(),
    repeat<3>(wait(2), frame_prev()), wait(2), restart());
static_assert(k_view_parts.size() == 130);

constexpr auto k_view_bin =
    script(wait(4), move_by(0, -4, 0), repeat<4>(frame_next(), wait(4)), wait(4),
           repeat<3>(frame_prev(), wait(4)), frame_prev(), move_by(0, 4, 0), wait(4), restart());
static_assert(k_view_bin.size() == 74);

}  // namespace

constinit const GameDesc k_game5 = {
    .number = 5,
    .title = "Vegatrons",
    .hot_key = 'v',
    .field = {255, 255, 102},
    .supply_per_wave = 0,
    .bonus_rate = 10,
    .has_clock = false,
    .hud = {},
    .preview = {"16100.pic", {233, 198, 39, 46}, 20, 3,
                {{4, 0, 0, 4, 4, 8, k_view_parts.data(), 0, 0},
                 {4, 17, 8, 13, 5, 10, k_view_bin.data(), 0, 0},
                 {4, 25, 18, 19, 1, 2, nullptr, 0, 0}}},
    .help = {"16100.pic", 34, 3,
             {{24, 42, 24, 25, 3,
               {{0, 4, 4, 0, 0, 4, 1, k_pane_bounce, k_view_parts.data()},
                {8, 13, 4, 17, 0, 5, 1, k_pane_bounce, k_view_bin.data()},
                {18, 19, 4, 25, 0, 1, 1, k_pane_bounce, nullptr}}},
              {29, 74, 16, 15, 1, {{20, 26, 0, 0, 1, 6, 1, k_pane_bounce, nullptr}}},
              {20, 100, 34, 12, 1, {{32, 33, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}}},
             {{80, 6, 104, "Instructions for Vegatrons"},
              {14, 25, 227, "Your goal is to keep the Vegatron factory operating smoothly!"},
              {58, 40, 173, "Earn 30 points for every completed robot.\nEarn 50 points if each part is the same color.  Put unused parts in the recycle bin."},
              {58, 71, 170, "Put Plutonian Chrome Bugs in the bug bin.  You lose valuable parts if a bug gets in the recycle bin."},
              {58, 96, 175, "The game is over when you run out of heads, arms, or legs or if bugs have filled every assembly bin."},
              {19, 123, 218, "Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game."}}},
    .sounds = {},
    .ops = nullptr,
};
