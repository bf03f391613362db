// Text: two faces at two sizes drawn on the renderer, a glyph cache, measuring
// and word wrapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Strings are UTF-8. A character neither face has, a control character and
// each byte of a broken sequence are measured and drawn as "?".

// One line of a wrapped paragraph: the bytes [start, start + length) of the
// text; an empty line has length 0.
struct TextSpan {
    int start = 0;
    int length = 0;
};

// The width in pixels of one character of the text (a code point, or
// k_utf8_bad for a broken byte), as the paragraph is measured.
using TextCharWidth = int (*)(uint32_t c, const void* context);

// The lines text_block draws for `str` at max_width, measured with width_of.
std::vector<TextSpan> text_wrap(const char* str, float max_width, TextCharWidth width_of,
                                const void* context);

// Replaces the font files the next text_open tries: only `regular` and only
// `bold` (null: that face has no file). text_use_default_fonts puts the usual
// system places back.
void text_use_fonts(const char* regular, const char* bold);
// As text_use_fonts, with candidates tried in order for each face.
void text_use_font_candidates(const std::vector<std::string>& regular,
                              const std::vector<std::string>& bold);
void text_use_default_fonts();

// What one text_draw or text_block call drew, for the checks that every
// text keeps to its box: each line's box (pen start, top, advance width,
// line height) in the renderer's coordinates.
struct TextBox {
    int x = 0, y = 0, w = 0, h = 0;
};
struct TextDrawn {
    std::string text;
    std::vector<TextBox> lines;
};
// While set, every text_draw and text_block call is added to *out; null stops it.
void text_watch(std::vector<TextDrawn>* out);

// Whole lines are kept as textures and drawn in one copy (the default); off,
// every letter is drawn by itself. The two give the same picture.
void text_cache_lines(bool on);
