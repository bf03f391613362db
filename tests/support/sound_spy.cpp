#include "sound_spy.h"

#include <cstdint>
#include <cstdlib>

#include "media.h"
#include "sound.h"
#include "support/wav_write.h"

namespace {

// A clip's samples all hold one value picked for it; these are the ids written.
std::vector<int> spy_ids;
std::vector<int> spy_played;

uint8_t spy_sample(size_t slot) { return static_cast<uint8_t>(16 + slot * 3); }

bool spy_put(MediaStream*, const void* data, int len) {
    if (len <= 0) return true;
    const uint8_t first = *static_cast<const uint8_t*>(data);
    for (size_t slot = 0; slot < spy_ids.size(); ++slot) {
        if (spy_sample(slot) == first) spy_played.push_back(spy_ids[slot]);
    }
    return true;
}
void spy_flush(MediaStream*) {}
void spy_clear(MediaStream*) {}
// Nothing is ever held, so every clip may start at once.
int spy_queued(MediaStream*) { return 0; }

constexpr SoundBackend k_spy = {spy_put, spy_flush, spy_clear, spy_queued, spy_queued};

}  // namespace

bool sound_spy_write(const std::string& root, int id) {
    size_t slot = 0;
    while (slot < spy_ids.size() && spy_ids[slot] != id) ++slot;
    if (slot == spy_ids.size()) spy_ids.push_back(id);
    const std::string path = root + "/ZORVEX/WAVE/" + std::to_string(id) + ".wav";
    return wav_write(path, 1, MEDIA_AUDIO_RATE, 8, std::vector<uint8_t>(64, spy_sample(slot)));
}

void sound_spy_open(const std::string& root) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    spy_played.clear();
    sound_use_backend(&k_spy);
    sound_volume(9);
    sound_open(root.c_str());
}

void sound_spy_close() {
    sound_close();
    sound_use_backend(nullptr);
}

const std::vector<int>& sound_spy_played() { return spy_played; }
void sound_spy_forget() { spy_played.clear(); }
