/*
 * Prepares game tests around a resource tree named by the environment and the shared sound spy,
 * and walks a scene's linked sprite list to count or find a group.
 */
#include "support/game_fixture.h"

#include <cstdlib>
#include <utility>

#include "games.h"
#include "scene.h"
#include "support/sound_spy.h"

const char* GameFixture::res_dir() { return std::getenv("ZV_RES_DIR"); }

int GameFixture::open_sounds(int game) {
    const GameDesc* desc = game_desc(game);
    // Zero stands for a missing tree or an unknown game as well as for no clips learned.
    if (!res_dir() || !desc) return 0;
    std::vector<std::pair<int, int>> ranges;
    for (const SoundRange& r : desc->sounds) {
        if (r.count > 0) ranges.emplace_back(r.first, r.count);
    }
    return sound_spy_open_known(res_dir(), ranges);
}

void GameFixture::close_sounds() { sound_spy_close(); }

void GameFixture::SetUp() {
    // GTEST_SKIP returns from this function only; a derived SetUp that calls it carries on and
    // must check for itself.
    if (!res_dir()) GTEST_SKIP() << "ZV_RES_DIR is not set";
    std::srand(k_seed);
    sound_spy_hold(0);
    sound_spy_forget();
}

std::vector<int> GameFixture::played() {
    // Copied first, because forgetting empties the list the spy returns by reference.
    std::vector<int> ids = sound_spy_played();
    sound_spy_forget();
    return ids;
}

int count_group(const Scene* scene, int32_t group) {
    int n = 0;
    for (const Sprite* s = scene ? scene->head : nullptr; s; s = s->next) n += s->group == group;
    return n;
}

Sprite* find_group(const Scene* scene, int32_t group) {
    for (Sprite* s = scene ? scene->head : nullptr; s; s = s->next) {
        if (s->group == group) return s;
    }
    return nullptr;
}

void place_sprite(Sprite* sprite, int32_t x, int32_t y) {
    sprite->x = x;
    sprite->y = y;
    sprite_sync(sprite);
}
