// Sound: numbered WAV clips, a small cache, one mono 8-bit output stream, the
// interrupt rule and ten volume steps.
#pragma once

#include <cstdint>

void sound_open(const char* root);
void sound_close();
void sound_tick();
void sound_volume(int step);
void sound_preload(int first, int count);
void sound_play(int id, int interrupt);
