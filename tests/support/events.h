// Input events as the media layer delivers them, made up by tests.
#pragma once

#include <cstdint>

#include "media.h"

MediaEvent event_key(int32_t code, uint32_t mods = 0, bool repeat = false);
MediaEvent event_pointer(MediaEventType type, float x, float y);
MediaEvent event_text(const char* utf8);
MediaEvent event_quit();
