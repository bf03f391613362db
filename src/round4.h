// Game 4, Spore Squad: a ship on a bungee cord keeps the mothership free of fungus.
#pragma once

struct GameDesc;

// The game's record; its entry points come with the game itself.
extern const GameDesc k_game4;
