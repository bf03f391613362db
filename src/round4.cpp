#include "round4.h"

#include "games.h"
#include "script.h"

constinit const GameDesc k_game4 = {
    .number = 4,
    .title = "Spore Squad",
    .hot_key = 's',
    .field = {192, 192, 192},
    .supply_per_wave = 0,
    .bonus_rate = 10,
    .has_clock = true,
    .hud = {},
    .preview = {"17100.pic", {69, 202, 77, 38}, 6, 3,
                {{0, 6, 0, 3, 3, 6, nullptr, 3, 1},
                 {22, 0, 0, 3, 3, 6, nullptr, 3, 2},
                 {44, 6, 0, 3, 3, 6, nullptr, 3, 0}}},
    .help = {"17100.pic", 10, 3,
             {{39, 70, 17, 17, 1, {{0, 3, 0, 0, 3, 3, 1, k_pane_bounce, nullptr}}},
              {41, 43, 17, 16, 1, {{6, 7, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}},
              {41, 94, 21, 18, 1, {{8, 9, 0, 0, 0, 1, 1, k_pane_bounce, nullptr}}}},
             {{69, 7, 130, "Instructions for Spore Squad"},
              {15, 23, 223, "You are on patrol to keep the Mothership free of fungus build-up!"},
              {66, 45, 158, "Earn 25 points for each fungus egg you remove."},
              {66, 71, 151, "Earn 15 points for every fungus you clean off."},
              {66, 91, 146, "Your patrol is over when a fungus eats away your ship's bungee cord."},
              {19, 121, 217, "Press Control-P to pause, Control-A to abort, or Control-Q to quit at any time during the game."}}},
    .sounds = {},
    .ops = nullptr,
};
