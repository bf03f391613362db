// Text: two faces at two sizes drawn on the renderer, a glyph cache, measuring
// and word wrapping.
#pragma once

struct MediaRenderer;

int text_open(MediaRenderer* renderer);
void text_close();
int text_width(const char* str, int size, int bold);
int text_ascent(int size, int bold);
int text_line(int size, int bold);
void text_draw(MediaRenderer* renderer, float x, float y, const char* str, int size, int bold,
               int r, int g, int b);
void text_block(MediaRenderer* renderer, float x, float y, float max_width, const char* str,
                int size, int bold, int r, int g, int b);
