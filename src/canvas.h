// Canvas textures: a Picture canvas uploaded as an opaque texture of its size.
// Every screen that paints in software and shows the result uses these.
#pragma once

#include "damage.h"

struct MediaRenderer;
struct MediaTexture;
struct Picture;

// A texture of the canvas's size holding its pixels; null if the texture
// cannot be made or the upload fails (the half-made texture is destroyed).
MediaTexture* canvas_texture_new(MediaRenderer* renderer, const Picture* canvas);
// Uploads the canvas into a texture of the same size; false on any failure.
bool canvas_texture_update(MediaTexture* texture, const Picture* canvas);
// Uploads the canvas into the texture with its top-left corner at (x, y);
// false on any failure, or when it does not fit.
bool canvas_texture_update_at(MediaTexture* texture, int x, int y, const Picture* canvas);
// Uploads the part of the canvas into the texture, the canvas's top-left
// corner at (x, y); false on any failure, or when the part is not inside it.
bool canvas_texture_update_part(MediaTexture* texture, int x, int y, const Picture* canvas,
                                const DamageRect& part);
