// The one list of the six games, in their order on the selection screen.
#include "games.h"

#include "round1.h"
#include "round2.h"
#include "round3.h"
#include "round4.h"
#include "round5.h"
#include "round6.h"
#include "sound.h"

namespace {

constexpr const GameDesc* k_registry[k_game_count] = {
    &k_game1, &k_game2, &k_game3, &k_game4, &k_game5, &k_game6,
};

}  // namespace

const GameDesc* game_desc(int game)
{
    if (game < 1 || game > k_game_count) return nullptr;
    return k_registry[game - 1];
}

int game_for_key(int32_t key)
{
    for (const GameDesc* desc : k_registry) {
        if (key == desc->hot_key) return desc->number;
    }
    return 0;
}

void game_preload_sounds(const GameDesc& game)
{
    for (const SoundRange& range : game.sounds) {
        if (range.count > 0) sound_preload(range.first, range.count);
    }
}
