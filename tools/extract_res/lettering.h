// Lettering for the drawing kit: a line of text set in the faces the text
// service reads, one bit per pixel, since pictures have no shades between
// their sixteen colours. Header-only, like the rest of the kit.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "font_files.h"
#include "utf8.h"

// The two faces (regular, bold), opened on first use and kept for the run.
struct ArtFonts {
    FT_Library library = nullptr;
    FT_Face faces[2] = {};
    bool tried[2] = {};

    ArtFonts() = default;
    ArtFonts(const ArtFonts&) = delete;
    ArtFonts& operator=(const ArtFonts&) = delete;
    ~ArtFonts() {
        for (FT_Face face : faces)
            if (face)
                FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

inline FT_Face art_face(bool bold) {
    static ArtFonts fonts;
    const int which = bold ? 1 : 0;
    if (fonts.tried[which])
        return fonts.faces[which];
    fonts.tried[which] = true;
    if (!fonts.library && FT_Init_FreeType(&fonts.library) != 0) {
        fonts.library = nullptr;
        return nullptr;
    }
    for (const char* path : k_font_files[which]) {
        // A pipe or a device at a font's place is never opened (it could wait forever).
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec) ||
            std::filesystem::file_size(path, ec) > (uintmax_t{64} << 20) || ec)
            continue;
        if (FT_New_Face(fonts.library, path, 0, &fonts.faces[which]) == 0)
            return fonts.faces[which];
        fonts.faces[which] = nullptr;
    }
    return nullptr;
}

// A set line: its ink as (x, y) from the pen's start and the top of the line
// box (the baseline lies one ascent below the top, as the text service draws
// it), and the advance of the whole line.
struct ArtSetLine {
    int advance = 0;
    std::vector<std::pair<int, int>> ink;
};

// Sets printable UTF-8 text at a pixel size; false with the reason otherwise.
inline bool art_set_line(const std::string& text, int px, bool bold, ArtSetLine& out,
                         std::string& why) {
    out = {};
    FT_Face face = art_face(bold);
    if (!face) {
        why = std::string("no font file for ") + (bold ? "bold" : "regular") + " text";
        return false;
    }
    if (px < 4 || px > 400 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) != 0) {
        why = "text size " + std::to_string(px) + " is not 4 to 400 pixels";
        return false;
    }
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        const uint32_t c = utf8_next(text.data(), text.size(), &pos);
        if (!utf8_printable(c)) {
            why = "text may hold only printable UTF-8 characters";
            return false;
        }
        if (FT_Get_Char_Index(face, c) == 0 || FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
            why = "the font has no '" + text.substr(start, pos - start) + "'";
            return false;
        }
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int rows = static_cast<int>(bitmap.rows);
        const int cols = static_cast<int>(bitmap.width);
        // The pitch is the step down one row; an upward bitmap starts at its last row.
        const unsigned char* row = bitmap.buffer;
        if (bitmap.pitch < 0)
            row -= static_cast<ptrdiff_t>(bitmap.pitch) * (rows - 1);
        for (int y = 0; y < rows; ++y, row += bitmap.pitch)
            for (int x = 0; x < cols; ++x) {
                const bool set = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                     ? (row[x / 8] & (0x80 >> (x % 8))) != 0
                                     : row[x] >= 128;
                if (set)
                    out.ink.push_back({out.advance + glyph->bitmap_left + x, ascent - glyph->bitmap_top + y});
            }
        out.advance += static_cast<int>(glyph->advance.x >> 6);
    }
    return true;
}
