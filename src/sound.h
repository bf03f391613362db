// Sound: numbered WAV clips, a small cache, one mono 8-bit output stream, the
// interrupt rule and ten volume steps.
#pragma once

#include <cstdint>

struct MediaStream;

void sound_open(const char* root);
void sound_close();
void sound_tick();
void sound_volume(int step);
void sound_preload(int first, int count);
void sound_play(int id, int interrupt);

// ---- for tests -------------------------------------------------------------
// The stream operations the sound service uses once it is open. Tests put a
// fake stream here, and a fake clock into clock_use, so the busy and cut-off
// rules can be checked without waiting in real time; the stream handle passed
// in is the one sound_open opened.
struct SoundBackend {
    bool (*put)(MediaStream* s, const void* data, int len);
    void (*flush)(MediaStream* s);
    void (*clear)(MediaStream* s);
    int (*queued)(MediaStream* s);
    int (*available)(MediaStream* s);
};

// Null goes back to the media layer. The record must outlive its use.
void sound_use_backend(const SoundBackend* backend);
