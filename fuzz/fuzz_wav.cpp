// libFuzzer target for the WAV reader and the clip converter: any bytes as a
// WAV file. Whatever reads must convert to about the length foretold before
// converting, the length the sound service uses to leave long clips out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media.h"

namespace {

// The sound service leaves out clips longer than this once converted.
constexpr size_t k_clip_limit = size_t{16} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MediaAudioFormat fmt;
    std::vector<uint8_t> samples;
    bool overrun = false;
    if (!media_wav_decode(data, size, &fmt, &samples, &overrun)) return 0;
    if (overrun) __builtin_trap();  // an overrun is never read
    const size_t foretold = media_audio_u8_mono_length(fmt, samples.size());
    if (foretold > k_clip_limit) return 0;
    std::vector<uint8_t> out;
    if (!media_audio_to_u8_mono(fmt, samples, &out)) return 0;
    // Resampling may round a few samples either way, never more.
    const size_t slack = 16 + foretold / 1000;
    if (out.size() > foretold + slack || out.size() + slack < foretold) __builtin_trap();
    return 0;
}
