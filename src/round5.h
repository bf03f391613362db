// Game 5, Vegatrons: sort falling robot parts into bins and build robots.
#pragma once

struct GameDesc;

// The game's record; its entry points come with the game itself.
extern const GameDesc k_game5;
