// The virtual pointer: one pointer that the mouse, a finger, the gamepads
// and the steering keys all move, and the events that come of it.
#include "media_pointer.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

enum Mode { MODE_FREE, MODE_UNDER, MODE_MOVEMENT };

// Arrow and d-pad directions as bits.
enum : uint32_t { DIR_LEFT = 1, DIR_RIGHT = 2, DIR_UP = 4, DIR_DOWN = 8 };

struct Pad {
    int32_t id = -1;       // -1: the slot is free
    int32_t axis[2] = {};  // the left stick
    uint32_t dpad = 0;     // DIR_ bits held
    bool a = false;
    bool b = false;
};

struct Pointer {
    Mode mode = MODE_FREE;
    float x = 0, y = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the steering rectangle
    uint32_t keys = 0;          // DIR_ bits of the arrows held while steered
    bool enter_held = false;    // Return or keypad Enter, as the left button
    Pad pads[k_pointer_pads];
    int64_t finger = -1;        // the finger that is the pointer; -1 none
    uint64_t last_tick = 0;     // the previous tick; 0 before the first
    uint64_t push_since = 0;    // when the present push began; 0: no push
    int push_way = 0;           // which way it goes: a turn starts slow again
    bool warp = false;          // the system pointer should follow
    bool moved = false;         // a device has moved it
    std::deque<MediaEvent> queue;
};

Pointer pointer;

bool steered() { return pointer.mode != MODE_FREE; }

void hold_inside() {
    if (!steered()) return;
    pointer.x = std::clamp(pointer.x, pointer.x0, pointer.x1);
    pointer.y = std::clamp(pointer.y, pointer.y0, pointer.y1);
}

void queue_at(MediaEventType type) {
    MediaEvent ev;
    ev.type = type;
    ev.x = pointer.x;
    ev.y = pointer.y;
    pointer.queue.push_back(ev);
}

void queue_key(int32_t key, uint32_t mods) {
    MediaEvent ev;
    ev.type = MEDIA_EVENT_KEY;
    ev.key = key;
    ev.mods = mods;
    pointer.queue.push_back(ev);
}

// Moves the pointer to (x, y), held inside while steered; a motion event
// tells the program when it really moved.
void move_to(float x, float y, bool follow) {
    const float was_x = pointer.x, was_y = pointer.y;
    pointer.moved = true;
    pointer.x = x;
    pointer.y = y;
    hold_inside();
    if (pointer.x == was_x && pointer.y == was_y) return;
    queue_at(MEDIA_EVENT_MOTION);
    // The system pointer follows where it stands for the virtual one.
    if (follow && pointer.mode != MODE_MOVEMENT) pointer.warp = true;
}

uint32_t dir_of_key(int32_t key) {
    switch (key) {
        case MEDIA_KEY_LEFT: return DIR_LEFT;
        case MEDIA_KEY_RIGHT: return DIR_RIGHT;
        case MEDIA_KEY_UP: return DIR_UP;
        case MEDIA_KEY_DOWN: return DIR_DOWN;
        default: return 0;
    }
}

uint32_t dir_of_pad(PadButton button) {
    switch (button) {
        case PAD_LEFT: return DIR_LEFT;
        case PAD_RIGHT: return DIR_RIGHT;
        case PAD_UP: return DIR_UP;
        case PAD_DOWN: return DIR_DOWN;
        default: return 0;
    }
}

int32_t key_of_dir(uint32_t dir) {
    switch (dir) {
        case DIR_LEFT: return MEDIA_KEY_LEFT;
        case DIR_RIGHT: return MEDIA_KEY_RIGHT;
        case DIR_UP: return MEDIA_KEY_UP;
        default: return MEDIA_KEY_DOWN;
    }
}

Pad* pad_of(int32_t id, bool make) {
    for (Pad& pad : pointer.pads) {
        if (pad.id == id) return &pad;
    }
    if (!make) return nullptr;
    for (Pad& pad : pointer.pads) {
        if (pad.id == -1) {
            pad = Pad{};
            pad.id = id;
            return &pad;
        }
    }
    return nullptr;
}

float dir_push(uint32_t dirs, uint32_t minus, uint32_t plus) {
    return static_cast<float>(((dirs & plus) ? 1 : 0) - ((dirs & minus) ? 1 : 0));
}

// Where the pushes held now point, each axis -1 .. 1. The arrows and the
// d-pads move the pointer only while steered; the sticks always.
void push_now(float* px, float* py) {
    float x = 0, y = 0;
    uint32_t dirs = steered() ? pointer.keys : 0;
    for (const Pad& pad : pointer.pads) {
        if (pad.id == -1) continue;
        x += media_pointer_tilt(pad.axis[PAD_AXIS_X]);
        y += media_pointer_tilt(pad.axis[PAD_AXIS_Y]);
        if (steered()) dirs |= pad.dpad;
    }
    x += dir_push(dirs, DIR_LEFT, DIR_RIGHT);
    y += dir_push(dirs, DIR_UP, DIR_DOWN);
    *px = std::clamp(x, -1.0f, 1.0f);
    *py = std::clamp(y, -1.0f, 1.0f);
}

bool any_pad_holds(bool Pad::*button) {
    for (const Pad& pad : pointer.pads) {
        if (pad.id != -1 && pad.*button) return true;
    }
    return false;
}

// Steering lets go of the keys it took: their releases would find a free
// pointer, so the held arrows and Return end here, without events.
void drop_steering_keys() {
    pointer.keys = 0;
    pointer.enter_held = false;
}

}  // namespace

float media_pointer_speed(uint64_t held_ms) {
    const float s = static_cast<float>(std::min<uint64_t>(held_ms, 60000)) / 1000.0f;
    return std::min(k_pointer_speed_top, k_pointer_speed_start + k_pointer_speed_growth * s);
}

float media_pointer_tilt(int32_t axis_value) {
    const float v = static_cast<float>(std::clamp(axis_value, -32767, 32767));
    const float dead = static_cast<float>(k_pointer_dead_zone);
    if (std::fabs(v) <= dead) return 0.0f;
    const float past = (std::fabs(v) - dead) / (32767.0f - dead);
    return v < 0 ? -past : past;
}

bool media_pointer_steered() { return steered(); }

bool media_pointer_pushed() {
    float px = 0, py = 0;
    push_now(&px, &py);
    return px != 0 || py != 0;
}

void media_pointer_where(float* x, float* y) {
    if (x) *x = pointer.x;
    if (y) *y = pointer.y;
}

bool pointer_set_steer(bool by_movement, float x0, float y0, float x1, float y1) {
    const Mode mode = by_movement ? MODE_MOVEMENT : MODE_UNDER;
    const bool changed = pointer.mode != mode;
    if (pointer.mode == MODE_FREE) drop_steering_keys();
    pointer.mode = mode;
    pointer.x0 = std::min(x0, x1);
    pointer.x1 = std::max(x0, x1);
    pointer.y0 = std::min(y0, y1);
    pointer.y1 = std::max(y0, y1);
    move_to(pointer.x, pointer.y, false);
    return changed;
}

bool pointer_set_free() {
    if (pointer.mode == MODE_FREE) return false;
    pointer.mode = MODE_FREE;
    drop_steering_keys();
    pointer.warp = true;  // the system pointer shows where the virtual one was
    return true;
}

bool pointer_by_movement() { return pointer.mode == MODE_MOVEMENT; }

void pointer_mouse_motion(float x, float y, float dx, float dy) {
    if (pointer.mode == MODE_MOVEMENT) {
        move_to(pointer.x + dx, pointer.y + dy, false);
    } else {
        move_to(x, y, false);
    }
}

void pointer_mouse_button(bool down, float x, float y) {
    // Moved by its movement, the real pointer's place means nothing.
    if (pointer.mode != MODE_MOVEMENT) move_to(x, y, false);
    queue_at(down ? MEDIA_EVENT_PRESS : MEDIA_EVENT_RELEASE);
}

bool pointer_key(int32_t key, uint32_t mods, bool down, bool repeat) {
    if (!steered()) return false;
    if (const uint32_t dir = dir_of_key(key)) {
        if (down) {
            pointer.keys |= dir;
        } else {
            pointer.keys &= ~dir;
        }
        return true;
    }
    // Alt+Return switches full screen, as everywhere.
    if ((key == MEDIA_KEY_RETURN || key == MEDIA_KEY_KP_ENTER) && !(mods & MEDIA_MOD_ALT)) {
        if (down && !repeat && !pointer.enter_held) {
            pointer.enter_held = true;
            queue_at(MEDIA_EVENT_PRESS);
        } else if (!down && pointer.enter_held) {
            pointer.enter_held = false;
            queue_at(MEDIA_EVENT_RELEASE);
        }
        return true;
    }
    return false;
}

void pointer_finger(FingerPhase phase, int64_t finger, float x, float y) {
    if (phase == FINGER_DOWN) {
        if (pointer.finger != -1) return;
        pointer.finger = finger;
        move_to(x, y, false);
        queue_at(MEDIA_EVENT_PRESS);
        return;
    }
    if (finger != pointer.finger) return;
    // The platform moves its pointer for a touch itself.
    move_to(x, y, false);
    if (phase == FINGER_UP) {
        pointer.finger = -1;
        queue_at(MEDIA_EVENT_RELEASE);
    }
}

void pointer_pad_axis(int32_t pad_id, PadAxis axis, int32_t value) {
    Pad* pad = pad_of(pad_id, true);
    if (pad && (axis == PAD_AXIS_X || axis == PAD_AXIS_Y)) pad->axis[axis] = value;
}

void pointer_pad_button(int32_t pad_id, PadButton button, bool down) {
    Pad* pad = pad_of(pad_id, true);
    if (!pad) return;
    if (const uint32_t dir = dir_of_pad(button)) {
        const bool was = (pad->dpad & dir) != 0;
        if (down) {
            pad->dpad |= dir;
        } else {
            pad->dpad &= ~dir;
        }
        // Free, the d-pad jumps: it sends the arrow keys.
        if (down && !was && !steered()) queue_key(key_of_dir(dir), 0);
        return;
    }
    switch (button) {
        case PAD_A:
            if (down == pad->a) return;
            pad->a = down;
            queue_at(down ? MEDIA_EVENT_PRESS : MEDIA_EVENT_RELEASE);
            return;
        case PAD_B: pad->b = down; return;
        case PAD_START:
            if (down) queue_key('p', MEDIA_MOD_CTRL);
            return;
        case PAD_BACK:
            if (down) queue_key(MEDIA_KEY_ESCAPE, 0);
            return;
        default: return;
    }
}

void pointer_pad_gone(int32_t pad_id) {
    Pad* pad = pad_of(pad_id, false);
    if (!pad) return;
    const bool held_a = pad->a;
    *pad = Pad{};
    // A button held on a pad pulled out is let go.
    if (held_a) queue_at(MEDIA_EVENT_RELEASE);
}

void pointer_tick(uint64_t now_ms) {
    const uint64_t dt = pointer.last_tick ? std::min(now_ms - std::min(now_ms, pointer.last_tick),
                                                     k_pointer_tick_cap_ms)
                                          : 0;
    pointer.last_tick = now_ms;
    float px = 0, py = 0;
    push_now(&px, &py);
    const auto sign = [](float v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    const int way = (sign(px) + 1) * 3 + sign(py) + 1;
    if (px == 0 && py == 0) {
        pointer.push_since = 0;
        return;
    }
    if (way != pointer.push_way) pointer.push_since = 0;
    pointer.push_way = way;
    if (pointer.push_since == 0) pointer.push_since = now_ms ? now_ms : 1;
    const float step = media_pointer_speed(now_ms - std::min(now_ms, pointer.push_since)) *
                       static_cast<float>(dt) / 1000.0f;
    move_to(pointer.x + px * step, pointer.y + py * step, true);
}

void pointer_place(float x, float y) { move_to(x, y, true); }

void pointer_home(float x, float y) {
    if (pointer.moved) return;
    pointer.x = x;
    pointer.y = y;
}

bool pointer_next(MediaEvent* ev) {
    if (pointer.queue.empty()) return false;
    *ev = pointer.queue.front();
    pointer.queue.pop_front();
    return true;
}

uint32_t pointer_buttons() {
    uint32_t held = 0;
    if (pointer.enter_held || pointer.finger != -1 || any_pad_holds(&Pad::a)) held |= MEDIA_BUTTON_LEFT;
    if (any_pad_holds(&Pad::b)) held |= MEDIA_BUTTON_RIGHT;
    return held;
}

bool pointer_take_warp(float* x, float* y) {
    if (!pointer.warp) return false;
    pointer.warp = false;
    *x = pointer.x;
    *y = pointer.y;
    return true;
}

void pointer_reset() { pointer = Pointer{}; }
