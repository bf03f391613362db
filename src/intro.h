// The opening animation: a scripted story of twenty sprites in the field
// inside the frame. The scripts count and wait on one shared cue counter; an
// invisible controller raises it at fixed times and finishes the whole.
#pragma once

#include "damage.h"

#include <cstdint>

struct MediaRenderer;
struct MediaTexture;
struct Picture;
struct Scene;

constexpr int k_intro_first_count = 38;   // images of "4001.pic"
constexpr int k_intro_second_count = 10;  // images of "4002.pic"

struct Intro {
    Scene* scene = nullptr;
    Picture* first[k_intro_first_count] = {};
    Picture* second[k_intro_second_count] = {};
    Picture* canvas = nullptr;              // 512 x 342, the field
    MediaTexture* frame_texture = nullptr;  // 640 x 480; may be missing
    MediaTexture* field_texture = nullptr;  // the canvas, uploaded every draw
    int32_t cue = 0;
    int32_t* cue_ptr = nullptr;             // every script's hook data
    int32_t finished = 0;
    int32_t clock_started = 0;
    int32_t pressed = 0;                    // the left button went down on the field
    uint32_t last_tick = 0;                 // millisecond clock at the last step
    int32_t field_x = 0;
    int32_t field_y = 0;
    bool field_shown = false;               // the field texture shows the canvas as painted
};

// Null when an image of either bank, the canvas, the scene or the field
// texture cannot be made.
Intro* intro_new(MediaRenderer* renderer, const char* root);
void intro_free(Intro* intro);
// Steps the story by the time passed; 1 once it has finished (and for null).
int intro_tick(Intro* intro);
// Milliseconds from `now_ms` until intro_tick will run a step; 0 when one is
// due now, before the first tick and after the end.
uint32_t intro_due_ms(const Intro* intro, uint32_t now_ms);
void intro_draw(MediaRenderer* renderer, Intro* intro);
// Repaints the field where its scene changed (the whole the first time),
// uploads those areas and adds them, in frame coordinates, to `changed`.
void intro_prepare(Intro* intro, Damage* changed);
// Draws the frame and the field as prepared, changing nothing.
void intro_render(MediaRenderer* renderer, const Intro* intro);
// The next intro_prepare paints the whole field.
void intro_repaint_all(Intro* intro);
// 101 Ctrl or Alt with 'q', 2 Esc, 1 Return or keypad Enter, else 0.
int intro_key(Intro* intro, int32_t key, uint32_t mods);
void intro_press(Intro* intro, int32_t x, int32_t y);
// 1 when a press on the field is released on the field.
int intro_release(Intro* intro, int32_t x, int32_t y);
