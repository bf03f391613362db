// Game 2, Bookwumps: hand out comics to keep the walkers out of the computer room.
#pragma once

struct GameDesc;

// The game's record; its entry points come with the game itself.
extern const GameDesc k_game2;
