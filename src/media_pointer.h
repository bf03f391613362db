// The virtual pointer's own rules, apart from the platform: what each device
// does to the one pointer and which pointer and key events come of it. The
// platform layer turns its device events into these calls and hands out the
// events queued here; tests make the calls directly.
#pragma once

#include <cstdint>

#include "media.h"

// A gamepad's buttons, as far as the pointer uses them.
enum PadButton : int {
    PAD_A,       // the left button, held while held
    PAD_B,       // the right button
    PAD_BACK,    // Esc
    PAD_START,   // pause and resume
    PAD_UP,
    PAD_DOWN,
    PAD_LEFT,
    PAD_RIGHT,
    PAD_OTHER,   // any other button: nothing
};
enum PadAxis : int { PAD_AXIS_X, PAD_AXIS_Y };
enum FingerPhase : int { FINGER_DOWN, FINGER_MOVE, FINGER_UP };

// The most gamepads followed at once.
constexpr int k_pointer_pads = 8;
// A stick's reading below this, either way, does not move the pointer.
constexpr int32_t k_pointer_dead_zone = 8000;
// The speed of a push: from slow, for fine aiming, up to quick, growing while
// the push is held (pixels per second, pixels per second per second).
constexpr float k_pointer_speed_start = 60.0f;
constexpr float k_pointer_speed_growth = 300.0f;
constexpr float k_pointer_speed_top = 480.0f;
// A longer gap between two ticks (a stall) moves the pointer as if it were this long.
constexpr uint64_t k_pointer_tick_cap_ms = 100;

// Steering: held to the rectangle, moved by the mouse's movement or standing
// under the mouse. True when the mode changed (the platform then grabs or
// lets go of its pointer).
bool pointer_set_steer(bool by_movement, float x0, float y0, float x1, float y1);
// Free again; true when that is a change.
bool pointer_set_free();
bool pointer_by_movement();  // steered, by the mouse's movement

void pointer_mouse_motion(float x, float y, float dx, float dy);
void pointer_mouse_button(bool down, float x, float y);  // the left button
// A key went down or up. True when the pointer took it (no key event then).
bool pointer_key(int32_t key, uint32_t mods, bool down, bool repeat);
// The first finger down is the pointer; others are let be. (x, y) in the frame.
void pointer_finger(FingerPhase phase, int64_t finger, float x, float y);
void pointer_pad_axis(int32_t pad, PadAxis axis, int32_t value);
void pointer_pad_button(int32_t pad, PadButton button, bool down);
void pointer_pad_gone(int32_t pad);
void pointer_tick(uint64_t now_ms);
void pointer_place(float x, float y);
// Where the pointer starts until a device moves it (the frame's middle, so a
// gamepad's first A lands on the picture); no event.
void pointer_home(float x, float y);

// The next event the devices made; false when none waits.
bool pointer_next(MediaEvent* ev);
// The buttons held through other devices than the mouse (MEDIA_BUTTON_ bits).
uint32_t pointer_buttons();
// Where the system pointer should be put to follow the virtual one, once
// per move that asks for it; false when nothing is asked.
bool pointer_take_warp(float* x, float* y);
// Everything back as at start: free, at (0, 0), no device held, nothing queued.
void pointer_reset();
