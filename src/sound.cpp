#include "sound.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "clock.h"
#include "media.h"

namespace {

constexpr int k_slots = 48;
constexpr int k_steps = 10;
constexpr int32_t k_full = 65535;
constexpr int32_t k_amp[k_steps] = {0,     8192,  12288, 16384, 20480,
                                    24576, 32768, 40960, 49152, k_full};
constexpr int64_t k_tail_ms = 80;  // a clip counts as sounding a little past its length
// A converted clip longer than this (about 25 minutes) is left out.
constexpr size_t k_clip_limit = size_t{16} << 20;

// What the output stream plays: unsigned 8-bit, one channel, 11025 per second.
constexpr MediaAudioFormat spec = {MEDIA_AUDIO_U8, 1, MEDIA_AUDIO_RATE};

struct Clip {
    int32_t id = 0;
    std::vector<uint8_t> data;  // in the output format; empty when the slot holds nothing
    int32_t len = 0;
};

constexpr SoundBackend k_media = {media_stream_put, media_stream_flush, media_stream_clear,
                                  media_stream_queued, media_stream_available};

const SoundBackend* backend = &k_media;
MediaStream* stream = nullptr;
std::unique_ptr<char[]> res_root;
Clip cache[k_slots];
int cache_n = 0;
int cache_next = 0;
int busy = 0;
int64_t done_at = 0;
int volume_step = 9;
// Clips whose files were refused: not read again, nor logged again, until the
// service closes. Round-robin like the cache.
int32_t refused[k_slots];
int refused_n = 0;
int refused_next = 0;

bool was_refused(int id) {
    return std::find(refused, refused + refused_n, id) != refused + refused_n;
}

void remember_refused(int id) {
    if (refused_n < k_slots) {
        refused[refused_n++] = id;
    } else {
        refused[refused_next] = id;
        refused_next = (refused_next + 1) % k_slots;
    }
}

int64_t now() { return static_cast<int64_t>(clock_ms()); }

bool stream_holds_data() {
    return backend->queued(stream) > 0 || backend->available(stream) > 0;
}

std::unique_ptr<char[]> copy_of(const char* s) {
    const size_t n = std::strlen(s) + 1;
    std::unique_ptr<char[]> out(new (std::nothrow) char[n]);
    if (out) std::memcpy(out.get(), s, n);
    return out;
}

// The clip file of sound `id`: "<root>/ZORVEX/WAVE/<id>.wav".
std::string clip_path(int id) {
    return std::string(res_root.get()) + "/ZORVEX/WAVE/" + std::to_string(id) + ".wav";
}

// The cached clip of `id`, loading and converting its file on first use;
// null when there is no such clip or it cannot be read.
const Clip* load_clip(int id) {
    for (int i = 0; i < cache_n; ++i) {
        if (cache[i].id == id && !cache[i].data.empty()) return &cache[i];
    }
    if (!res_root || was_refused(id)) return nullptr;
    MediaAudioFormat fmt;
    std::vector<uint8_t> samples;
    const std::string path = clip_path(id);
    bool refused_file = false;
    if (!media_wav_load(path.c_str(), &fmt, &samples, &refused_file) || samples.empty()) {
        if (refused_file) remember_refused(id);
        return nullptr;
    }
    if (media_audio_u8_mono_length(fmt, samples.size()) > k_clip_limit) {
        media_log("sound: %s left out: longer than %zu MiB once converted", path.c_str(),
                  k_clip_limit >> 20);
        remember_refused(id);
        return nullptr;
    }

    int slot;
    if (cache_n < k_slots) {
        slot = cache_n++;
    } else {
        slot = cache_next;
        cache_next = (cache_next + 1) % k_slots;
    }
    Clip& clip = cache[slot];
    clip.id = id;
    clip.data = {};
    clip.len = 0;

    if (fmt.format == spec.format && fmt.channels == spec.channels && fmt.rate == spec.rate) {
        clip.data = std::move(samples);
    } else {
        std::vector<uint8_t> converted;
        if (media_audio_to_u8_mono(fmt, samples, &converted)) clip.data = std::move(converted);
    }
    // The stream takes lengths as int; a clip longer than that is left out.
    if (clip.data.size() > static_cast<size_t>(INT32_MAX)) clip.data = {};
    clip.len = static_cast<int32_t>(clip.data.size());

    if (clip.data.empty()) {
        clip.id = 0;
        clip.len = 0;
        if (slot == cache_n - 1) --cache_n;
        return nullptr;
    }
    return &clip;
}

}  // namespace

void sound_use_backend(const SoundBackend* b) { backend = b ? b : &k_media; }

void sound_open(const char* root) {
    if (!root) return;
    sound_close();  // a second open must not leave the first stream behind
    if (!media_init_audio()) {
        media_log("sound: %s", media_error());
        return;
    }
    MediaStream* s = media_stream_open();
    if (!s) {
        media_log("sound: %s", media_error());
        return;
    }
    if (!media_stream_resume(s)) {
        media_log("sound: %s", media_error());
        media_stream_free(s);
        return;
    }
    std::unique_ptr<char[]> root_copy = copy_of(root);
    if (!root_copy) {
        media_stream_free(s);
        return;
    }
    stream = s;
    res_root = std::move(root_copy);
}

void sound_close() {
    media_stream_free(stream);
    stream = nullptr;
    for (Clip& clip : cache) clip = Clip{};
    res_root.reset();
    refused_n = 0;
    refused_next = 0;
    cache_n = 0;
    cache_next = 0;
    busy = 0;
    done_at = 0;
}

void sound_tick() {
    if (!busy || !stream) return;
    if (!stream_holds_data()) {
        busy = 0;
    } else if (now() >= done_at) {
        backend->clear(stream);
        busy = 0;
    }
}

void sound_volume(int step) { volume_step = step < 0 ? 0 : step > k_steps - 1 ? k_steps - 1 : step; }

void sound_preload(int first, int count) {
    if (k_amp[volume_step] == 0) return;
    for (int i = 0; i < count; ++i) load_clip(first + i);
}

void sound_play(int id, int interrupt) {
    const int32_t factor = k_amp[volume_step];
    if (!stream || factor == 0) return;
    if (busy) {
        if (stream_holds_data()) {
            if (now() < done_at && !interrupt) return;
            backend->clear(stream);  // cut the running clip off
        }
        busy = 0;
    }
    const Clip* clip = load_clip(id);
    if (!clip) return;

    const uint8_t* bytes = clip->data.data();
    std::unique_ptr<uint8_t[]> scaled;
    if (factor != k_full) {
        scaled.reset(new (std::nothrow) uint8_t[static_cast<size_t>(clip->len)]);
        if (!scaled) return;
        for (int32_t i = 0; i < clip->len; ++i) {
            const int32_t s = static_cast<int32_t>(bytes[i]) - 128;
            scaled[static_cast<size_t>(i)] = static_cast<uint8_t>(s * factor / k_full + 128);
        }
        bytes = scaled.get();
    }
    if (!backend->put(stream, bytes, clip->len)) return;
    scaled.reset();
    backend->flush(stream);
    busy = 1;
    done_at = now() + static_cast<int64_t>(clip->len) * 1000 / MEDIA_AUDIO_RATE + k_tail_ms;
}
