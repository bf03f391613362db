/*
 * Builds media events directly, setting just the fields each kind uses and leaving the rest as a
 * new MediaEvent has them.
 */
#include "support/events.h"

#include <cstdio>

MediaEvent event_key(int32_t code, uint32_t mods, bool repeat) {
    MediaEvent ev;
    ev.type = MEDIA_EVENT_KEY;
    ev.key = code;
    ev.mods = mods;
    ev.repeat = repeat;
    return ev;
}

MediaEvent event_pointer(MediaEventType type, float x, float y) {
    MediaEvent ev;
    ev.type = type;
    ev.x = x;
    ev.y = y;
    return ev;
}

MediaEvent event_text(const char* utf8) {
    MediaEvent ev;
    ev.type = MEDIA_EVENT_TEXT;
    // Text longer than the event's buffer is cut to fit and stays NUL-terminated.
    std::snprintf(ev.text, sizeof ev.text, "%s", utf8);
    return ev;
}

MediaEvent event_quit() {
    MediaEvent ev;
    ev.type = MEDIA_EVENT_QUIT;
    return ev;
}
