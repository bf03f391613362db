/*
 * Moves software-painted pixels into renderer textures, whole or in part, at four bytes a pixel
 * with rows packed at the canvas width. Creation goes through the full update, so a new texture is
 * handed out only once it holds the canvas. A null texture, canvas or pixel buffer is refused
 * before its use.
 */
#include "canvas.h"

#include <cstddef>
#include <cstdint>

#include "media.h"
#include "pic.h"

MediaTexture* canvas_texture_new(MediaRenderer* renderer, const Picture* canvas) {
    if (!renderer || !canvas || !canvas->pixels) return nullptr;
    MediaTexture* texture = media_texture_new_opaque(renderer, canvas->width, canvas->height);
    if (!texture) return nullptr;
    if (!canvas_texture_update(texture, canvas)) {
        media_texture_free(texture);
        return nullptr;
    }
    return texture;
}

bool canvas_texture_update(MediaTexture* texture, const Picture* canvas) {
    if (!texture || !canvas || !canvas->pixels) return false;
    return media_texture_update(texture, canvas->pixels, canvas->width * 4);
}

bool canvas_texture_update_at(MediaTexture* texture, int x, int y, const Picture* canvas) {
    if (!texture || !canvas || !canvas->pixels) return false;
    return media_texture_update_rect(texture, x, y, canvas->width, canvas->height, canvas->pixels,
                                     canvas->width * 4);
}

bool canvas_texture_update_part(MediaTexture* texture, int x, int y, const Picture* canvas,
                                const DamageRect& part) {
    if (!texture || !canvas || !canvas->pixels) return false;
    // x1 and y1 are exclusive, so a part may end exactly at the canvas's width or height.
    if (part.x0 < 0 || part.y0 < 0 || part.x1 > canvas->width || part.y1 > canvas->height ||
        part.empty()) {
        return false;
    }
    // On a canvas 100 wide, a part at (10, 2) starts at byte (2 * 100 + 10) * 4 = 840.
    const uint8_t* first = canvas->pixels + (static_cast<size_t>(part.y0) * canvas->width + part.x0) * 4;
    return media_texture_update_rect(texture, x + part.x0, y + part.y0, part.w(), part.h(), first,
                                     canvas->width * 4);
}
