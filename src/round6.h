// Game 6, Nebulon Drizzle: catch falling creatures and bounce them into their beds.
#pragma once

struct GameDesc;

// The game's record; its entry points come with the game itself.
extern const GameDesc k_game6;
