// Device events as the platform would send them, pushed into its queue, for
// tests of the virtual pointer: the mouse (window coordinates, with its
// movement), keys going down and up, a gamepad's stick and buttons, and a
// finger (its place as parts of the window). Gamepad numbers need no device.
#pragma once

#include <cstdint>

void push_mouse_motion(int x, int y, int dx, int dy);
void push_mouse_button(bool down, int x, int y);
// The copy of a touch the platform also sends as a mouse event.
void push_touch_mouse_button(bool down, int x, int y);
void push_key(int32_t key, bool down, uint32_t mods = 0, bool repeat = false);
enum TestPadButton : int {
    TEST_PAD_A, TEST_PAD_B, TEST_PAD_BACK, TEST_PAD_START,
    TEST_PAD_UP, TEST_PAD_DOWN, TEST_PAD_LEFT, TEST_PAD_RIGHT,
};
void push_pad_stick(int32_t pad, bool vertical, int32_t value);
void push_pad_button(int32_t pad, TestPadButton button, bool down);
void push_pad_removed(int32_t pad);
// A gamepad plugged in, by its device number.
void push_pad_added(int32_t device);
enum TestFinger : int { TEST_FINGER_DOWN, TEST_FINGER_MOVE, TEST_FINGER_UP };
void push_finger(TestFinger phase, int64_t finger, float x, float y);
// Typed text, as the platform sends it while text input is on.
void push_text(const char* utf8);
