#include "sound.h"

void sound_open(const char*) {}
void sound_close() {}
void sound_tick() {}
void sound_volume(int) {}
void sound_preload(int, int) {}
void sound_play(int, int) {}
