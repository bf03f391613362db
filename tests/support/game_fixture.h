// What every game's tests start from: the built resource tree, the game's
// own sounds (its record's ranges) heard through the sound spy, a fixed
// random seed, and small helpers to find and place sprites. A new game's
// test derives from GameFixture and builds its game in SetUp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct Scene;
struct Sprite;

class GameFixture : public testing::Test {
protected:
    // The resource tree the build made, or null (the tests then skip).
    static const char* res_dir();
    // Opens the sound service on the tree with the spy and learns the clips
    // of game `game`'s record; returns how many distinct clips it knows.
    static int open_sounds(int game);
    static void close_sounds();
    // Skips the test without a resource tree; reseeds the random numbers.
    void SetUp() override;
    // The ids played since the last call.
    static std::vector<int> played();

    static constexpr unsigned k_seed = 1234;
};

int count_group(const Scene* scene, int32_t group);
Sprite* find_group(const Scene* scene, int32_t group);
// Moves a sprite and updates its box.
void place_sprite(Sprite* sprite, int32_t x, int32_t y);
