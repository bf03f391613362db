/*
 * Stands in for the sound service's output stream and turns the buffers it receives back into clip
 * ids. A buffer is first matched whole against the learned clips, then by its first byte against
 * the written ones. Learning plays each clip once in a mode where spy_put only captures the bytes.
 * All state is shared by the whole process, so it carries over between tests until cleared.
 */
#include "sound_spy.h"

#include <cstdint>
#include <cstdlib>
#include <map>

#include "media.h"
#include "sound.h"
#include "support/wav_write.h"

namespace {

// A clip's samples all hold one value picked for it; these are the ids written.
std::vector<int> spy_ids;
std::vector<int> spy_played;
std::map<std::vector<uint8_t>, int> spy_known;  // the built tree's clips by their bytes
int spy_holding = 0;
bool spy_learning = false;
std::vector<uint8_t> spy_last;

// Slot 0 gives 16 and slot 2 gives 22; stepping by 3 in a byte, values repeat only after 256
// slots.
uint8_t spy_sample(size_t slot) { return static_cast<uint8_t>(16 + slot * 3); }

bool spy_put(MediaStream*, const void* data, int len) {
    if (len <= 0) return true;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // While learning, the buffer is kept for sound_spy_open_known and not recorded as played.
    if (spy_learning) {
        spy_last.assign(bytes, bytes + len);
        return true;
    }
    if (auto it = spy_known.find(std::vector<uint8_t>(bytes, bytes + len)); it != spy_known.end()) {
        spy_played.push_back(it->second);
        return true;
    }
    const uint8_t first = *static_cast<const uint8_t*>(data);
    for (size_t slot = 0; slot < spy_ids.size(); ++slot) {
        if (spy_sample(slot) == first) spy_played.push_back(spy_ids[slot]);
    }
    return true;
}
void spy_flush(MediaStream*) {}
void spy_clear(MediaStream*) {}
// Nothing is held unless a test asks, so every clip may start at once.
int spy_queued(MediaStream*) { return spy_holding; }
int spy_available(MediaStream*) { return 0; }

constexpr SoundBackend k_spy = {spy_put, spy_flush, spy_clear, spy_queued, spy_available};

}  // namespace

bool sound_spy_write(const std::string& root, int id) {
    // An id written before keeps its slot, and so its sample value.
    size_t slot = 0;
    while (slot < spy_ids.size() && spy_ids[slot] != id) ++slot;
    if (slot == spy_ids.size()) spy_ids.push_back(id);
    const std::string path = root + "/ZORVEX/WAVE/" + std::to_string(id) + ".wav";
    return wav_write(path, 1, MEDIA_AUDIO_RATE, 8, std::vector<uint8_t>(64, spy_sample(slot)));
}

// The final 0 given to setenv leaves a driver already chosen in the environment alone.
void sound_spy_open(const std::string& root) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    spy_played.clear();
    sound_use_backend(&k_spy);
    sound_volume(9);
    sound_open(root.c_str());
}

int sound_spy_open_known(const std::string& root, const std::vector<std::pair<int, int>>& ranges) {
    sound_spy_open(root);
    spy_known.clear();
    spy_learning = true;
    for (const auto& [first, count] : ranges) {
        for (int id = first; id < first + count; ++id) {
            spy_last.clear();
            sound_play(id, 1);
            // This needs sound_play to reach spy_put before it returns; an id that sent nothing is
            // skipped. Clips with equal bytes share one entry under the first id, so three clips
            // with two alike count as 2.
            if (!spy_last.empty()) spy_known.emplace(spy_last, id);
        }
    }
    spy_learning = false;
    spy_played.clear();
    return static_cast<int>(spy_known.size());
}

void sound_spy_hold(int bytes) { spy_holding = bytes; }

void sound_spy_close() {
    // The written ids and the played list are not cleared here.
    spy_known.clear();
    spy_holding = 0;
    sound_close();
    sound_use_backend(nullptr);
}

// This is the live list, so later plays and sound_spy_forget change what the caller sees; copy it
// to keep it.
const std::vector<int>& sound_spy_played() { return spy_played; }
void sound_spy_forget() { spy_played.clear(); }
