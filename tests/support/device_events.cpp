/*
 * Fills in SDL events by hand and puts them in SDL's own queue, so code that polls SDL meets them
 * like real input. Each function starts from a zeroed event, sets the fields for its kind and
 * pushes it. Mouse, key, finger and text events also name a window, chosen at the time of the
 * push.
 */
#include "support/device_events.h"

#include <SDL.h>

namespace {

// The window the events are for; 0 (none named) when no window has the
// focus, as under the headless driver: the platform layer then takes its own.
uint32_t window_id() {
    // Mouse focus wins over keyboard focus when both exist.
    SDL_Window* win = SDL_GetMouseFocus() ? SDL_GetMouseFocus() : SDL_GetKeyboardFocus();
    return win ? SDL_GetWindowID(win) : 0;
}

// SDL copies the event into its queue, so callers can pass a local one.
void push(SDL_Event& e) { SDL_PushEvent(&e); }

}  // namespace

void push_mouse_motion(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id();
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    push(e);
}

namespace {

void push_button(bool down, int x, int y, uint32_t which) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_id();
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

}  // namespace

void push_mouse_button(bool down, int x, int y) { push_button(down, x, y, 0); }
// SDL_TOUCH_MOUSEID in the which field is how a receiver tells this copy from a real mouse click.
void push_touch_mouse_button(bool down, int x, int y) { push_button(down, x, y, SDL_TOUCH_MOUSEID); }

void push_key(int32_t key, bool down, uint32_t mods, bool repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    // The scancode is looked up from the key through the current keyboard layout.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    // Bit 1 is shift, 2 control and 4 alt, each sent as the left-hand key; mods 5 gives left shift
    // and left alt.
    uint16_t mod = 0;
    if (mods & 1) mod |= KMOD_LSHIFT;
    if (mods & 2) mod |= KMOD_LCTRL;
    if (mods & 4) mod |= KMOD_LALT;
    e.key.keysym.mod = mod;
    push(e);
}

void push_pad_stick(int32_t pad, bool vertical, int32_t value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = vertical ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_LEFTX;
    // The axis field has 16 bits, so only values from -32768 to 32767 arrive unchanged.
    e.caxis.value = static_cast<Sint16>(value);
    push(e);
}

void push_pad_button(int32_t pad, TestPadButton button, bool down) {
    // Indexed by TestPadButton, so both lists must keep the same order: TEST_PAD_UP is 4 and picks
    // the fifth entry.
    static constexpr SDL_GameControllerButton k_buttons[] = {
        SDL_CONTROLLER_BUTTON_A,       SDL_CONTROLLER_BUTTON_B,         SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_START,   SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    };
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(k_buttons[button]);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(e);
}

void push_pad_added(int32_t device) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEADDED;
    // For this event SDL reads which as a device index, while for removal it is the instance id of
    // an opened pad.
    e.cdevice.which = device;
    push(e);
}

void push_pad_removed(int32_t pad) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = pad;
    push(e);
}

void push_finger(TestFinger phase, int64_t finger, float x, float y) {
    SDL_Event e{};
    e.type = phase == TEST_FINGER_DOWN ? SDL_FINGERDOWN
             : phase == TEST_FINGER_UP ? SDL_FINGERUP
                                       : SDL_FINGERMOTION;
    // The touch device is the same for each finger, so only fingerId tells fingers apart.
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1;
    e.tfinger.windowID = window_id();
    push(e);
}

void push_text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_id();
    // Text too long for the event's fixed buffer is cut, and still ends in a NUL.
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    push(e);
}
