// Game 3, Nebulon Bumblots: feed bananas to the creatures walking on three floors.
#pragma once

struct GameDesc;

// The game's record; its entry points come with the game itself.
extern const GameDesc k_game3;
