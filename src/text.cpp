#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "font_files.h"
#include "media.h"
#include "utf8.h"

namespace {

constexpr int k_faces = k_font_faces;  // 0 regular, 1 bold
constexpr int k_sizes = 2;
constexpr int k_first_char = 32;  // a table holds the printable ASCII 32 .. 126
constexpr int k_chars = 95;
// Every other character is kept once seen, up to this many per face and size;
// a full table starts again empty, so no text can make it grow without end.
constexpr size_t k_other_chars = 512;
constexpr int k_px[k_sizes] = {9, 12};
constexpr int k_fallback_px = 8;  // the built-in 8 x 8 text
constexpr int k_max_line_chars = 150;

struct Glyph {
    MediaTexture* texture = nullptr;
    std::vector<uint8_t> coverage;  // width x rows, for composing whole lines
    int32_t width = 0;
    int32_t rows = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t advance = 0;
    int32_t loaded = 0;
    int32_t missing = 0;  // neither face has the character: it shows as "?"
};

FT_Library library = nullptr;
FT_Face faces[k_faces] = {};
MediaRenderer* draw_renderer = nullptr;
int32_t line_px[k_faces][k_sizes] = {};
int32_t ascent_px[k_faces][k_sizes] = {};
int32_t sized[k_faces][k_sizes] = {};
Glyph cache[k_faces][k_sizes][k_chars] = {};
std::unordered_map<uint32_t, Glyph> other_chars[k_faces][k_sizes];

// Set by text_use_fonts: the files tried per face instead (none: no file).
bool fonts_replaced = false;
std::vector<std::string> replaced_paths[k_faces];
// The bytes of each open face: FreeType reads them for as long as it lives.
std::vector<uint8_t> face_bytes[k_faces];

int size_index(int size) { return size <= 10 ? 0 : 1; }

// The face a request uses, the other one when it is missing, -1 for none.
int face_index(int bold) {
    const int wanted = bold ? 1 : 0;
    if (faces[wanted]) return wanted;
    if (faces[1 - wanted]) return 1 - wanted;
    return -1;
}

void measure(int face, int size) {
    if (sized[face][size]) return;
    const int px = k_px[size];
    int ascent = px;
    int line = px;
    if (FT_Set_Pixel_Sizes(faces[face], 0, px) == 0) {
        const FT_Size_Metrics& metrics = faces[face]->size->metrics;
        const int ascender = static_cast<int>(metrics.ascender >> 6);
        if (ascender > 0) ascent = ascender;
        line = std::max(px, static_cast<int>(metrics.height >> 6));
    }
    ascent_px[face][size] = ascent;
    line_px[face][size] = line;
    sized[face][size] = 1;
}

// A white texture whose alpha is the bitmap's coverage; null if it cannot be made.
MediaTexture* upload(const FT_Bitmap& bitmap) {
    const int w = static_cast<int>(bitmap.width);
    const int h = static_cast<int>(bitmap.rows);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
    // The pitch is the step down one row; an upward bitmap starts at its last row.
    const unsigned char* row = bitmap.buffer;
    if (bitmap.pitch < 0) row -= static_cast<ptrdiff_t>(bitmap.pitch) * (h - 1);
    for (int y = 0; y < h; ++y, row += bitmap.pitch) {
        uint8_t* out = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        for (int x = 0; x < w; ++x) out[x * 4 + 3] = row[x];
    }
    MediaTexture* texture = media_texture_new(draw_renderer, w, h);
    if (!texture) return nullptr;
    if (!media_texture_update(texture, rgba.data(), w * 4)) {
        media_texture_free(texture);
        return nullptr;
    }
    media_texture_blend(texture, true);
    return texture;
}

// The bitmap's coverage, row by row from the top.
std::vector<uint8_t> coverage_of(const FT_Bitmap& bitmap) {
    const int w = static_cast<int>(bitmap.width);
    const int h = static_cast<int>(bitmap.rows);
    std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    const unsigned char* row = bitmap.buffer;
    if (bitmap.pitch < 0) row -= static_cast<ptrdiff_t>(bitmap.pitch) * (h - 1);
    for (int y = 0; y < h; ++y, row += bitmap.pitch) {
        std::copy(row, row + w, out.begin() + static_cast<ptrdiff_t>(y) * w);
    }
    return out;
}

// Renders `code` of the face `ft` at the pixel size into the entry.
void render(Glyph& entry, FT_Face ft, int px, uint32_t code) {
    if (FT_Set_Pixel_Sizes(ft, 0, px) != 0 || FT_Load_Char(ft, code, FT_LOAD_RENDER) != 0) {
        entry.advance = px / 2;
    } else {
        const FT_GlyphSlot slot = ft->glyph;
        entry.advance = static_cast<int32_t>(slot->advance.x >> 6);
        entry.width = static_cast<int32_t>(slot->bitmap.width);
        entry.rows = static_cast<int32_t>(slot->bitmap.rows);
        entry.left = slot->bitmap_left;
        entry.top = slot->bitmap_top;
        if (entry.width > 0 && entry.rows > 0 && draw_renderer &&
            slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            entry.texture = upload(slot->bitmap);
            entry.coverage = coverage_of(slot->bitmap);
        }
    }
    entry.loaded = 1;
}

void forget_other_chars() {
    for (auto& face_chars : other_chars) {
        for (auto& table : face_chars) {
            for (auto& [code, entry] : table) media_texture_free(entry.texture);
            table.clear();
        }
    }
}

const Glyph& glyph(int face, int size, uint32_t c) {
    if (!utf8_printable(c)) c = '?';  // control characters and broken bytes
    if (c < k_first_char + k_chars) {
        Glyph& entry = cache[face][size][c - k_first_char];
        if (!entry.loaded) {
            measure(face, size);
            render(entry, faces[face], k_px[size], c);
        }
        return entry;
    }
    auto& table = other_chars[face][size];
    auto it = table.find(c);
    if (it == table.end()) {
        if (table.size() >= k_other_chars) {
            for (auto& [code, entry] : table) media_texture_free(entry.texture);
            table.clear();
        }
        if (table.empty()) table.reserve(k_other_chars);
        measure(face, size);
        // The other face stands in for a character this one lacks.
        FT_Face ft = faces[face];
        if (FT_Get_Char_Index(ft, c) == 0) {
            FT_Face other = faces[1 - face];
            ft = other && FT_Get_Char_Index(other, c) != 0 ? other : nullptr;
        }
        Glyph entry;
        if (ft) {
            render(entry, ft, k_px[size], c);
        } else {
            entry.missing = 1;
            entry.loaded = 1;
        }
        it = table.emplace(c, std::move(entry)).first;
    }
    if (it->second.missing) return glyph(face, size, '?');
    return it->second;
}

int char_width(uint32_t c, int face, int size) {
    return face < 0 ? k_fallback_px : glyph(face, size, c).advance;
}

struct WidthContext {
    int face;
    int size;
};

int block_char_width(uint32_t c, const void* context) {
    const auto* wc = static_cast<const WidthContext*>(context);
    return char_width(c, wc->face, wc->size);
}

// Draws the first `len` bytes of `str` as one line.
// Whole lines drawn before, kept as one texture each: a line that does not
// change is one copy instead of one per letter.
struct Line {
    int face = 0;
    int size = 0;
    std::string text;
    MediaTexture* texture = nullptr;  // null: nothing visible in the line
    int x = 0, y = 0;                 // its top-left from the pen and the line's top
    int w = 0, h = 0;
    uint64_t used = 0;
};
constexpr size_t k_cached_lines = 96;
std::vector<Line> lines;
uint64_t line_clock = 0;
bool lines_cached = true;
std::vector<TextDrawn>* watch = nullptr;

void forget_lines() {
    for (Line& line : lines) media_texture_free(line.texture);
    lines.clear();
}

// The line's picture: the letters' coverage laid over each other as they
// would be drawn one by one.
Line compose(int face, int s, const char* str, size_t len) {
    Line line;
    line.face = face;
    line.size = s;
    line.text.assign(str, len);
    const int ascent = ascent_px[face][s];
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    int pen = 0;
    for (size_t i = 0; i < len;) {
        const Glyph& e = glyph(face, s, utf8_next(str, len, &i));
        if (!e.coverage.empty()) {
            left = std::min(left, pen + e.left);
            top = std::min(top, ascent - e.top);
            right = std::max(right, pen + e.left + e.width);
            bottom = std::max(bottom, ascent - e.top + e.rows);
        }
        pen += e.advance;
    }
    if (left >= right || top >= bottom) return line;
    line.x = left;
    line.y = top;
    line.w = right - left;
    line.h = bottom - top;
    std::vector<uint8_t> rgba(static_cast<size_t>(line.w) * static_cast<size_t>(line.h) * 4, 255);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0;
    pen = 0;
    for (size_t i = 0; i < len;) {
        const Glyph& e = glyph(face, s, utf8_next(str, len, &i));
        for (int gy = 0; gy < e.rows && !e.coverage.empty(); ++gy) {
            for (int gx = 0; gx < e.width; ++gx) {
                const int a = e.coverage[static_cast<size_t>(gy) * e.width + gx];
                const int px = pen + e.left + gx - line.x, py = ascent - e.top + gy - line.y;
                uint8_t& dst = rgba[(static_cast<size_t>(py) * line.w + px) * 4 + 3];
                dst = static_cast<uint8_t>(a + dst - (a * dst + 127) / 255);
            }
        }
        pen += e.advance;
    }
    line.texture = media_texture_new(draw_renderer, line.w, line.h);
    if (line.texture && !media_texture_update(line.texture, rgba.data(), line.w * 4)) {
        media_texture_free(line.texture);
        line.texture = nullptr;
    }
    if (line.texture) media_texture_blend(line.texture, true);
    return line;
}

// The cached line, made when first asked for; the longest unused goes.
const Line* cached_line(int face, int s, const char* str, size_t len) {
    for (Line& line : lines) {
        if (line.face == face && line.size == s && line.text.size() == len &&
            std::memcmp(line.text.data(), str, len) == 0) {
            line.used = ++line_clock;
            return &line;
        }
    }
    if (!draw_renderer) return nullptr;
    if (lines.size() >= k_cached_lines) {
        auto oldest = std::min_element(lines.begin(), lines.end(),
                                       [](const Line& a, const Line& b) { return a.used < b.used; });
        media_texture_free(oldest->texture);
        lines.erase(oldest);
    }
    lines.push_back(compose(face, s, str, len));
    lines.back().used = ++line_clock;
    return &lines.back();
}

void draw_chars(MediaRenderer* renderer, float x, float y, const char* str, size_t len, int size,
                int bold, int r, int g, int b) {
    if (!str || len == 0) return;
    const int face = face_index(bold);
    if (face < 0) {
        // The built-in face has ASCII only: one "?" for any other character.
        std::string line;
        for (size_t i = 0; i < len;) {
            const uint32_t c = utf8_next(str, len, &i);
            line += c < 0x80 ? static_cast<char>(c) : '?';
        }
        media_draw_color(renderer, static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                         static_cast<uint8_t>(b), 255);
        media_debug_text(renderer, x, y, line.c_str());
        return;
    }
    const int s = size_index(size);
    measure(face, s);
    if (renderer == draw_renderer && lines_cached) {
        if (const Line* line = cached_line(face, s, str, len)) {
            if (line->texture) {
                media_texture_color(line->texture, static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                    static_cast<uint8_t>(b));
                media_texture_draw(renderer, line->texture,
                                   static_cast<float>(static_cast<int>(x) + line->x),
                                   static_cast<float>(static_cast<int>(y) + line->y),
                                   static_cast<float>(line->w), static_cast<float>(line->h));
            }
            return;
        }
    }
    int pen = static_cast<int>(x);
    const int baseline = static_cast<int>(y) + ascent_px[face][s];
    for (size_t i = 0; i < len;) {
        const Glyph& entry = glyph(face, s, utf8_next(str, len, &i));
        if (entry.texture) {
            media_texture_color(entry.texture, static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                static_cast<uint8_t>(b));
            media_texture_draw(renderer, entry.texture, static_cast<float>(pen + entry.left),
                               static_cast<float>(baseline - entry.top),
                               static_cast<float>(entry.width), static_cast<float>(entry.rows));
        }
        pen += entry.advance;
    }
}

const char* font_path(int face, int candidate) {
    if (fonts_replaced) {
        const std::vector<std::string>& paths = replaced_paths[face];
        return static_cast<size_t>(candidate) < paths.size() ? paths[static_cast<size_t>(candidate)].c_str()
                                                             : nullptr;
    }
    return candidate < k_font_candidates ? k_font_files[face][candidate] : nullptr;
}

// Opens a face from a font file read whole by the media layer, which takes
// only a regular file of sensible size (a pipe or a device at a font's place
// gives its one line and is passed over, never waited on).
FT_Error open_face(int face, const char* path) {
    std::vector<uint8_t> bytes;
    if (!media_load_file(path, &bytes)) return FT_Err_Cannot_Open_Resource;
    FT_Error error = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                                        &faces[face]);
    if (error != 0) {
        faces[face] = nullptr;
        return error;
    }
    face_bytes[face].swap(bytes);  // the face points into them: moved, never copied
    return 0;
}

// A measured size of the face, or the fallback's without fonts.
int metric(const int32_t (&table)[k_faces][k_sizes], int size, int bold) {
    const int face = face_index(bold);
    if (face < 0) return k_fallback_px;
    const int s = size_index(size);
    measure(face, s);
    return table[face][s];
}

}  // namespace

int text_open(MediaRenderer* renderer) {
    if (library) text_close();
    draw_renderer = renderer;
    const FT_Error init = FT_Init_FreeType(&library);
    if (init != 0) {
        library = nullptr;
        return init;
    }
    FT_Error result = 0;
    for (int face = 0; face < k_faces; ++face) {
        result = FT_Err_Cannot_Open_Resource;  // what a face without candidates gives
        for (int candidate = 0; const char* path = font_path(face, candidate); ++candidate) {
            result = open_face(face, path);
            if (result == 0) break;
        }
    }
    return result;
}

void text_close() {
    forget_lines();
    forget_other_chars();
    for (auto& face_cache : cache) {
        for (auto& size_cache : face_cache) {
            for (Glyph& entry : size_cache) {
                media_texture_free(entry.texture);
                entry = Glyph{};
            }
        }
    }
    for (int face = 0; face < k_faces; ++face) {
        for (int size = 0; size < k_sizes; ++size) sized[face][size] = 0;
        if (faces[face]) FT_Done_Face(faces[face]);
        faces[face] = nullptr;
        face_bytes[face] = {};
    }
    if (library) FT_Done_FreeType(library);
    library = nullptr;
    draw_renderer = nullptr;
    media_debug_text_close();
}

int text_width(const char* str, int size, int bold) {
    if (!str) return 0;
    const int face = face_index(bold);
    const int s = size_index(size);
    const size_t len = std::strlen(str);
    int width = 0;
    for (size_t i = 0; i < len;) width += char_width(utf8_next(str, len, &i), face, s);
    return width;
}

int text_ascent(int size, int bold) { return metric(ascent_px, size, bold); }

int text_line(int size, int bold) { return metric(line_px, size, bold); }

void text_draw(MediaRenderer* renderer, float x, float y, const char* str, int size, int bold,
               int r, int g, int b) {
    if (!str) return;
    if (watch && *str) {
        watch->push_back({str, {{static_cast<int>(x), static_cast<int>(y), text_width(str, size, bold),
                                 text_line(size, bold)}}});
    }
    draw_chars(renderer, x, y, str, std::strlen(str), size, bold, r, g, b);
}

std::vector<TextSpan> text_wrap(const char* str, float max_width, TextCharWidth width_of,
                                const void* context) {
    std::vector<TextSpan> lines;
    if (!str || !width_of) return lines;
    const size_t n = std::strlen(str);
    size_t pos = 0;
    while (pos < n) {
        if (str[pos] == '\n') {  // an empty line
            lines.push_back({static_cast<int>(pos), 0});
            ++pos;
            continue;
        }
        // Positions are bytes; the rules count characters.
        const size_t start = pos;
        size_t last_space = 0;
        bool spaced = false;  // a space after the line's first character was seen
        int width = 0;
        int chars = 0;
        size_t end = start;
        for (;;) {
            size_t next = end;
            const uint32_t c = utf8_next(str, n, &next);
            width += width_of(c, context);
            if (end > start && static_cast<float>(width) > max_width) {
                if (spaced) end = last_space;
                break;
            }
            if (c == ' ' && end > start) {
                last_space = end;
                spaced = true;
            }
            end = next;
            ++chars;
            if (end == n || str[end] == '\n') break;
            if (chars == k_max_line_chars) {
                if (spaced) end = last_space;
                break;
            }
        }
        lines.push_back({static_cast<int>(start), static_cast<int>(end - start)});
        // The next line starts after a newline that ended this one and
        // after the spaces that follow the break.
        pos = end;
        if (pos < n && str[pos] == '\n') ++pos;
        while (pos < n && str[pos] == ' ') ++pos;
    }
    return lines;
}

void text_block(MediaRenderer* renderer, float x, float y, float max_width, const char* str,
                int size, int bold, int r, int g, int b) {
    if (!str) return;
    const WidthContext context{face_index(bold), size_index(size)};
    const int h = context.face < 0 ? k_fallback_px : std::max(1, text_line(size, bold));
    TextDrawn* seen = nullptr;
    if (watch) {
        watch->push_back({str, {}});
        seen = &watch->back();
    }
    for (const TextSpan& line : text_wrap(str, max_width, block_char_width, &context)) {
        draw_chars(renderer, x, y, str + line.start, static_cast<size_t>(line.length), size, bold,
                   r, g, b);
        if (seen && line.length > 0) {
            int w = 0;
            const size_t end = static_cast<size_t>(line.start + line.length);
            for (size_t i = static_cast<size_t>(line.start); i < end;) {
                w += block_char_width(utf8_next(str, end, &i), &context);
            }
            seen->lines.push_back({static_cast<int>(x), static_cast<int>(y), w, h});
        }
        y += static_cast<float>(h);
    }
}

void text_use_fonts(const char* regular, const char* bold) {
    text_use_font_candidates(regular ? std::vector<std::string>{regular} : std::vector<std::string>{},
                             bold ? std::vector<std::string>{bold} : std::vector<std::string>{});
}

void text_use_font_candidates(const std::vector<std::string>& regular,
                              const std::vector<std::string>& bold) {
    fonts_replaced = true;
    replaced_paths[0] = regular;
    replaced_paths[1] = bold;
}

void text_use_default_fonts() {
    fonts_replaced = false;
    replaced_paths[0].clear();
    replaced_paths[1].clear();
}

void text_watch(std::vector<TextDrawn>* out) { watch = out; }

void text_cache_lines(bool on) {
    lines_cached = on;
    if (!on) forget_lines();
}
