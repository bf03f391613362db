// Art sources: text pixel art, the drawing kit and PNG pictures, turned into
// 16-colour images with the shape of their figure. Header-only so that the
// tests can use it without the tool's main program.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog.h"
#include "lettering.h"
#include "pic.h"
#include "pngio.h"

namespace fs = std::filesystem;

// One picture being made: a palette index per pixel and whether the pixel
// belongs to the figure. Outside pixels are white in the finished picture.
struct ArtImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> index;
    std::vector<uint8_t> inside;
};

// Where a source went wrong: file, 1-based line (0 = the file as a whole).
struct ArtError {
    std::string file;
    int line = 0;
    std::string text;
};

// The catalogue the words of `text` lines are translated with while a
// language's pictures are built (null: the words as written), and how many
// words it changed.
inline const Catalog*& art_words() {
    static const Catalog* catalog = nullptr;
    return catalog;
}
inline int& art_words_changed() {
    static int changed = 0;
    return changed;
}

inline std::string art_error_text(const ArtError& e) {
    if (e.line > 0)
        return e.file + ":" + std::to_string(e.line) + ": " + e.text;
    return e.file + ": " + e.text;
}

// Every file read while making one output, in order, with its contents: the
// stamp of the output hashes exactly these.
struct ArtSources {
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    int depth = 0;
};

// The largest source file read; a device or a pipe is never read at all.
constexpr uintmax_t k_art_max_file = uintmax_t{64} << 20;

inline bool art_read_file(const fs::path& path, std::string& out) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > k_art_max_file || ec)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    out = all.str();
    return true;
}

inline bool art_load(ArtSources& src, const fs::path& path, std::string& out, ArtError& err) {
    std::string name = path.lexically_normal().string();
    if (!art_read_file(path, out)) {
        err = {name, 0, "cannot read the file"};
        return false;
    }
    src.paths.push_back(name);
    src.texts.push_back(out);
    return true;
}

// ---- colours ------------------------------------------------------------

// Pixel-art letters, by palette index; '.' is outside the figure.
inline constexpr char k_art_letters[15] = {'w', 'b', 'v', 'y', 'n', 'g', 'd', 'o',
                                           'p', 'r', 'a', 'm', 'c', 't', 'k'};
inline constexpr const char* k_art_names[15] = {
    "white", "sky", "violet", "yellow", "brown", "green", "darkgreen", "orange",
    "peach", "red", "grey", "magenta", "cyan", "tan", "black"};
constexpr int k_art_outside = -1;

// A palette letter → index 0..14, '.' → k_art_outside, anything else → -2.
inline int art_letter(char c) {
    if (c == '.')
        return k_art_outside;
    for (int i = 0; i < 15; ++i)
        if (k_art_letters[i] == c)
            return i;
    return -2;
}

// A colour word of a script: a letter, a name, or "none" / "." for outside.
inline bool art_colour(const std::string& word, int& out) {
    if (word == "none") {
        out = k_art_outside;
        return true;
    }
    if (word.size() == 1) {
        int v = art_letter(word[0]);
        if (v == -2)
            return false;
        out = v;
        return true;
    }
    for (int i = 0; i < 15; ++i)
        if (word == k_art_names[i]) {
            out = i;
            return true;
        }
    return false;
}

// A colour given as an argument to a stamped script becomes its index.
inline bool art_colour_arg(const std::string& word, int& out) {
    return art_colour(word, out) && out >= 0;
}

// Pictures are 1 to 4096 pixels each way.
constexpr int32_t k_art_max_side = 4096;
inline constexpr const char* k_art_size_text = "sizes must be 1 to 4096 pixels each way";
inline bool art_size_ok(int32_t w, int32_t h) {
    return w >= 1 && h >= 1 && w <= k_art_max_side && h <= k_art_max_side;
}

// ---- images and transforms ----------------------------------------------

inline ArtImage art_blank(int32_t w, int32_t h, int colour) {
    ArtImage img;
    img.width = w;
    img.height = h;
    size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    img.index.assign(n, colour >= 0 ? static_cast<uint8_t>(colour) : 0);
    img.inside.assign(n, colour >= 0 ? 1 : 0);
    return img;
}

inline size_t art_at(const ArtImage& img, int32_t x, int32_t y) {
    return static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x);
}

// Coordinates on the way to the canvas: a source's numbers less its origin,
// far beyond 32 bits after a long repeat, are kept exact in 64 bits.
inline void art_plot(ArtImage& img, int64_t x, int64_t y, int colour) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height)
        return;
    size_t i = art_at(img, x, y);
    img.index[i] = colour >= 0 ? static_cast<uint8_t>(colour) : 0;
    img.inside[i] = colour >= 0 ? 1 : 0;
}

// Quarter turns clockwise, then mirror (left-right) and flip (top-bottom).
struct ArtTurn {
    int quarters = 0;
    bool mirror = false;
    bool flip = false;
};

inline bool art_turn_word(const std::string& w, ArtTurn& t) {
    if (w == "mirror")
        t.mirror = !t.mirror;
    else if (w == "flip")
        t.flip = !t.flip;
    else if (w == "rot90")
        t.quarters = (t.quarters + 1) % 4;
    else if (w == "rot180")
        t.quarters = (t.quarters + 2) % 4;
    else if (w == "rot270")
        t.quarters = (t.quarters + 3) % 4;
    else
        return false;
    return true;
}

inline ArtImage art_turned(const ArtImage& src, const ArtTurn& t) {
    ArtImage cur = src;
    for (int q = 0; q < t.quarters; ++q) {
        ArtImage out = art_blank(cur.height, cur.width, k_art_outside);
        for (int32_t y = 0; y < cur.height; ++y)
            for (int32_t x = 0; x < cur.width; ++x) {
                size_t from = art_at(cur, x, y);
                size_t to = art_at(out, cur.height - 1 - y, x);
                out.index[to] = cur.index[from];
                out.inside[to] = cur.inside[from];
            }
        cur = std::move(out);
    }
    if (t.mirror || t.flip) {
        ArtImage out = cur;
        for (int32_t y = 0; y < cur.height; ++y)
            for (int32_t x = 0; x < cur.width; ++x) {
                int32_t sx = t.mirror ? cur.width - 1 - x : x;
                int32_t sy = t.flip ? cur.height - 1 - y : y;
                out.index[art_at(out, x, y)] = cur.index[art_at(cur, sx, sy)];
                out.inside[art_at(out, x, y)] = cur.inside[art_at(cur, sx, sy)];
            }
        cur = std::move(out);
    }
    return cur;
}

// Copies the figure of src onto dst at (x, y); outside pixels leave dst as it is.
inline void art_stamp(ArtImage& dst, const ArtImage& src, int64_t x, int64_t y) {
    for (int32_t sy = 0; sy < src.height; ++sy)
        for (int32_t sx = 0; sx < src.width; ++sx) {
            size_t i = art_at(src, sx, sy);
            if (src.inside[i])
                art_plot(dst, x + sx, y + sy, src.index[i]);
        }
}

inline ArtImage art_crop(const ArtImage& src, int64_t x, int64_t y, int32_t w, int32_t h) {
    ArtImage out = art_blank(w, h, k_art_outside);
    for (int32_t oy = 0; oy < h; ++oy)
        for (int32_t ox = 0; ox < w; ++ox) {
            const int64_t sx = x + ox, sy = y + oy;
            if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height)
                continue;
            out.index[art_at(out, ox, oy)] = src.index[art_at(src, sx, sy)];
            out.inside[art_at(out, ox, oy)] = src.inside[art_at(src, sx, sy)];
        }
    return out;
}

// The mask of a figure: black inside, white outside.
inline ArtImage art_mask(const ArtImage& src) {
    ArtImage out = src;
    for (size_t i = 0; i < out.index.size(); ++i) {
        out.index[i] = src.inside[i] ? 14 : 0;
        out.inside[i] = 1;
    }
    return out;
}

// Every outside pixel touching the figure (eight neighbours) becomes `colour`.
inline void art_outline(ArtImage& img, int colour) {
    ArtImage before = img;
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            if (before.inside[art_at(before, x, y)])
                continue;
            bool touches = false;
            for (int dy = -1; dy <= 1 && !touches; ++dy)
                for (int dx = -1; dx <= 1 && !touches; ++dx) {
                    int32_t nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < img.width && ny < img.height &&
                        before.inside[art_at(before, nx, ny)])
                        touches = true;
                }
            if (touches)
                art_plot(img, x, y, colour);
        }
}

// ---- text pixel art -------------------------------------------------------

// Parses pixel art: one line per row, one letter per pixel; '#' lines are
// comments; blank lines before and after the picture are ignored. Rows of
// different lengths, unknown letters and blank lines inside are errors.
inline bool art_parse_pixels(const std::string& text, const std::string& file, int first_line,
                             ArtImage& out, ArtError& err) {
    std::vector<std::string> rows;
    std::vector<int> row_lines;
    std::istringstream in(text);
    std::string line;
    int number = first_line - 1;
    int blank_after = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty() && line[0] == '#')
            continue;
        if (line.empty()) {
            if (!rows.empty())
                blank_after = number;
            continue;
        }
        if (blank_after) {
            err = {file, blank_after, "blank line inside the picture"};
            return false;
        }
        rows.push_back(line);
        row_lines.push_back(number);
    }
    if (rows.empty()) {
        err = {file, first_line, "no pixels"};
        return false;
    }
    int32_t w = static_cast<int32_t>(rows[0].size());
    int32_t h = static_cast<int32_t>(rows.size());
    out = art_blank(w, h, k_art_outside);
    for (int32_t y = 0; y < h; ++y) {
        if (static_cast<int32_t>(rows[y].size()) != w) {
            err = {file, row_lines[y],
                   "row is " + std::to_string(rows[y].size()) + " pixels wide, the first row " +
                       std::to_string(w)};
            return false;
        }
        for (int32_t x = 0; x < w; ++x) {
            int v = art_letter(rows[y][x]);
            if (v == -2) {
                err = {file, row_lines[y],
                       std::string("unknown colour letter '") + rows[y][x] + "' in column " +
                           std::to_string(x + 1)};
                return false;
            }
            art_plot(out, x, y, v);
        }
    }
    return true;
}

// ---- the drawing kit ------------------------------------------------------

inline std::vector<std::string> art_words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        if (w[0] == '#')
            break;
        words.push_back(w);
    }
    return words;
}

// Integer expressions without spaces: numbers, $1..$9 (the script's
// arguments), + - * / % and parentheses.
struct ArtExpr {
    const std::string& s;
    const std::vector<int>& args;
    size_t at = 0;
    bool ok = true;

    // Values stay within +-k_limit, so no step can overflow.
    static constexpr long long k_limit = 1000000000;

    long long checked(long long v) {
        if (v > k_limit || v < -k_limit) {
            ok = false;
            return 0;
        }
        return v;
    }

    long long primary() {
        if (at < s.size() && s[at] == '(') {
            ++at;
            long long v = sum();
            if (at < s.size() && s[at] == ')')
                ++at;
            else
                ok = false;
            return v;
        }
        if (at < s.size() && s[at] == '-') {
            ++at;
            return -primary();
        }
        if (at < s.size() && s[at] == '$') {
            ++at;
            if (at < s.size() && s[at] >= '1' && s[at] <= '9') {
                size_t n = static_cast<size_t>(s[at++] - '1');
                if (n < args.size())
                    return args[n];
            }
            ok = false;
            return 0;
        }
        if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) {
            ok = false;
            return 0;
        }
        long long v = 0;
        while (ok && at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])))
            v = checked(v * 10 + (s[at++] - '0'));
        return v;
    }
    long long product() {
        long long v = primary();
        while (ok && at < s.size() && (s[at] == '*' || s[at] == '/' || s[at] == '%')) {
            char op = s[at++];
            long long r = primary();
            if (op == '*')
                v = checked(v * r);
            else if (r == 0)
                ok = false;
            else
                v = op == '/' ? v / r : v % r;
        }
        return v;
    }
    long long sum() {
        long long v = product();
        while (ok && at < s.size() && (s[at] == '+' || s[at] == '-')) {
            char op = s[at++];
            long long r = product();
            v = checked(op == '+' ? v + r : v - r);
        }
        return v;
    }
};

inline bool art_number(const std::string& word, const std::vector<int>& args, int& out) {
    ArtExpr e{word, args};
    out = static_cast<int>(e.sum());
    return e.ok && e.at == word.size();
}

// A source that cannot be read is reported at the line that names it.
inline bool art_blame_missing(ArtError& err, const fs::path& wanted, const std::string& file, int line) {
    if (err.line == 0 && err.file == wanted.lexically_normal().string() && err.text == "cannot read the file")
        err = {file, line, "cannot read " + err.file};
    return false;
}

bool art_render_file(ArtSources& src, const fs::path& path, const std::vector<int>& args,
                     ArtImage& out, ArtError& err);

// The most source files one output may read, counting every stamp.
constexpr size_t k_art_max_loads = 20000;

// The most times one command may be drawn through repeats inside repeats.
constexpr int64_t k_art_max_repeats = 1000000;

// The state of one script being drawn.
struct ArtPen {
    ArtImage img;
    int64_t ox = 0;  // subtracted from every coordinate (origin and repeats)
    int64_t oy = 0;
    int64_t repeats = 1;  // how often the command at hand is drawn, through nested repeats
    std::string file;
    fs::path dir;
    std::vector<int> args;
    ArtSources* src = nullptr;
};

inline bool art_inside_ellipse(double dx, double dy, double rx, double ry) {
    double ex = rx + 0.5, ey = ry + 0.5;
    return (dx * dx) / (ex * ex) + (dy * dy) / (ey * ey) <= 1.0;
}

inline void art_fill_ellipse(ArtImage& img, int64_t cx, int64_t cy, int64_t rx, int64_t ry, int colour,
                             int64_t hole) {
    const int64_t top = std::max<int64_t>(cy - ry - 1, 0), bottom = std::min<int64_t>(cy + ry + 1, img.height - 1);
    const int64_t left = std::max<int64_t>(cx - rx - 1, 0), right = std::min<int64_t>(cx + rx + 1, img.width - 1);
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right; ++x) {
            const double dx = static_cast<double>(x - cx), dy = static_cast<double>(y - cy);
            if (!art_inside_ellipse(dx, dy, static_cast<double>(rx), static_cast<double>(ry)))
                continue;
            if (hole > 0 && rx - hole >= 0 && ry - hole >= 0 &&
                art_inside_ellipse(dx, dy, static_cast<double>(rx - hole), static_cast<double>(ry - hole)))
                continue;
            art_plot(img, x, y, colour);
        }
}

inline void art_fill_round(ArtImage& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t r, int colour) {
    r = std::max<int64_t>(0, std::min(r, std::min(w, h) / 2));
    const double rr = static_cast<double>(r) * static_cast<double>(r) + 0.25;
    for (int64_t py = std::max<int64_t>(y, 0); py < std::min<int64_t>(y + h, img.height); ++py)
        for (int64_t px = std::max<int64_t>(x, 0); px < std::min<int64_t>(x + w, img.width); ++px) {
            double cx = std::clamp<double>(px + 0.5, static_cast<double>(x + r), static_cast<double>(x + w - r));
            double cy = std::clamp<double>(py + 0.5, static_cast<double>(y + r), static_cast<double>(y + h - r));
            double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
            if (dx * dx + dy * dy <= rr)
                art_plot(img, px, py, colour);
        }
}

// The thickest line a source may draw.
constexpr int k_art_max_thickness = 256;

// A line of `thick` pixels, stepped as Bresenham's: each step moves along the
// longer axis, and along the shorter one where the error term says. Only the
// steps whose square can reach the canvas are drawn, each found directly from
// its number, so a line from far away costs no more than its visible part.
inline void art_line(ArtImage& img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int colour, int thick) {
    thick = std::clamp(thick, 1, k_art_max_thickness);
    const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const int64_t lo = -(thick - 1) / 2, hi = thick / 2;
    const bool x_major = dx >= dy;
    const int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
    const int64_t from = x_major ? x0 : y0, step = x_major ? sx : sy;
    const int64_t size = x_major ? img.width : img.height;
    // Step j puts the longer axis at from + step * j; its square reaches the
    // canvas there when that lies within [-hi, size - 1 - lo].
    int64_t first = step > 0 ? -hi - from : from - (size - 1 - lo);
    int64_t last = step > 0 ? size - 1 - lo - from : from + hi;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, major);
    for (int64_t j = first; j <= last; ++j) {
        // How far the shorter axis has moved after j steps.
        const int64_t m = major == 0 ? 0
                                     : static_cast<int64_t>((static_cast<__int128>(2) * j * minor + major) /
                                                            (static_cast<__int128>(2) * major));
        const int64_t px = x_major ? x0 + sx * j : x0 + sx * m;
        const int64_t py = x_major ? y0 + sy * m : y0 + sy * j;
        const int64_t top = std::max(lo, -py), bottom = std::min<int64_t>(hi, img.height - 1 - py);
        const int64_t left = std::max(lo, -px), right = std::min<int64_t>(hi, img.width - 1 - px);
        for (int64_t ty = top; ty <= bottom; ++ty)
            for (int64_t tx = left; tx <= right; ++tx)
                art_plot(img, px + tx, py + ty, colour);
    }
}

inline void art_fill_polygon(ArtImage& img, const std::vector<int64_t>& pts, int colour) {
    size_t n = pts.size() / 2;
    int64_t top = pts[1], bottom = pts[1];
    for (size_t i = 0; i < n; ++i) {
        top = std::min(top, pts[2 * i + 1]);
        bottom = std::max(bottom, pts[2 * i + 1]);
    }
    const auto at = [&](size_t i) { return static_cast<double>(pts[i]) + 0.5; };
    for (int64_t y = std::max<int64_t>(top, 0); y <= std::min<int64_t>(bottom, img.height - 1); ++y) {
        double sy = static_cast<double>(y) + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < n; ++i) {
            double x0 = at(2 * i), y0 = at(2 * i + 1);
            double x1 = at(2 * ((i + 1) % n)), y1 = at(2 * ((i + 1) % n) + 1);
            if ((y0 <= sy && y1 > sy) || (y1 <= sy && y0 > sy))
                xs.push_back(x0 + (sy - y0) * (x1 - x0) / (y1 - y0));
        }
        std::sort(xs.begin(), xs.end());
        // The span is cut to the canvas before it becomes a whole number.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            const double left = std::max(std::ceil(xs[i] - 0.5), 0.0);
            const double right = std::min(std::floor(xs[i + 1] - 0.5), img.width - 1.0);
            for (int64_t x = static_cast<int64_t>(left); static_cast<double>(x) <= right; ++x)
                art_plot(img, x, y, colour);
        }
    }
    // Edges too, so that thin shapes keep every corner.
    for (size_t i = 0; i < n; ++i)
        art_line(img, pts[2 * i], pts[2 * i + 1], pts[2 * ((i + 1) % n)],
                 pts[2 * ((i + 1) % n) + 1], colour, 1);
}

inline void art_flood(ArtImage& img, int64_t x, int64_t y, int colour) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height)
        return;
    size_t start = art_at(img, x, y);
    uint8_t was_inside = img.inside[start], was_index = img.index[start];
    if (colour >= 0 && was_inside && was_index == colour)
        return;
    if (colour < 0 && !was_inside)
        return;
    std::vector<std::pair<int, int>> todo{{x, y}};
    while (!todo.empty()) {
        auto [px, py] = todo.back();
        todo.pop_back();
        if (px < 0 || py < 0 || px >= img.width || py >= img.height)
            continue;
        size_t i = art_at(img, px, py);
        if (img.inside[i] != was_inside || (was_inside && img.index[i] != was_index))
            continue;
        art_plot(img, px, py, colour);
        todo.push_back({px + 1, py});
        todo.push_back({px - 1, py});
        todo.push_back({px, py + 1});
        todo.push_back({px, py - 1});
    }
}

// Runs one command of a script (already split into words). Block commands
// ("art") consume further lines through `lines`/`at`.
inline bool art_command(ArtPen& pen, const std::vector<std::string>& w, int line,
                        const std::vector<std::string>& lines, size_t& at, ArtError& err) {
    auto fail = [&](const std::string& why) {
        err = {pen.file, line, why};
        return false;
    };
    const std::string& cmd = w[0];
    std::vector<int> n;  // the numbers, parsed on demand by `nums`
    auto nums = [&](size_t from, size_t count) {
        n.clear();
        if (w.size() < from + count)
            return false;
        for (size_t i = from; i < from + count; ++i) {
            int v = 0;
            if (!art_number(w[i], pen.args, v)) {
                err = {pen.file, line, "'" + w[i] + "' is not a number"};
                return false;
            }
            n.push_back(v);
        }
        return true;
    };
    auto colour_at = [&](size_t i, int& c) {
        if (i >= w.size())
            return fail(cmd + ": a colour is missing");
        if (art_colour(w[i], c))
            return true;
        // A palette index 0..14 also names a colour, so that a script's
        // arguments can choose colours ($1).
        if (art_number(w[i], pen.args, c) && c >= 0 && c <= 14)
            return true;
        return fail("unknown colour '" + w[i] + "'");
    };
    auto usage = [&](const char* form) {
        if (err.text.empty())
            err = {pen.file, line, std::string("usage: ") + form};
        return false;
    };
    int c = 0;
    ArtImage& img = pen.img;
    const int64_t ox = pen.ox, oy = pen.oy;

    if (cmd == "canvas")
        return fail("canvas may only be the first command");
    if (cmd == "origin") {
        if (!nums(1, 2) || w.size() != 3)
            return usage("origin X Y");
        pen.ox = n[0];
        pen.oy = n[1];
        return true;
    }
    if (cmd == "rect" || cmd == "frame") {
        if (!nums(1, 4) || !colour_at(5, c))
            return usage(cmd == "rect" ? "rect X Y W H COLOUR" : "frame X Y W H COLOUR [THICKNESS]");
        int t = 1;
        if (cmd == "frame" && w.size() > 6 && !art_number(w[6], pen.args, t))
            return usage("frame X Y W H COLOUR [THICKNESS]");
        const int64_t x = n[0] - ox, y = n[1] - oy;
        for (int64_t py = std::max<int64_t>(y, 0); py < std::min<int64_t>(y + n[3], img.height); ++py)
            for (int64_t px = std::max<int64_t>(x, 0); px < std::min<int64_t>(x + n[2], img.width); ++px) {
                bool edge = px < x + t || py < y + t || px >= x + n[2] - t || py >= y + n[3] - t;
                if (cmd == "rect" || edge)
                    art_plot(img, px, py, c);
            }
        return true;
    }
    if (cmd == "round") {
        if (!nums(1, 5) || !colour_at(6, c))
            return usage("round X Y W H RADIUS COLOUR");
        art_fill_round(img, n[0] - ox, n[1] - oy, n[2], n[3], n[4], c);
        return true;
    }
    if (cmd == "disc" || cmd == "oval" || cmd == "ring") {
        // disc CX CY R COLOUR | oval CX CY RX RY COLOUR | ring CX CY RX RY COLOUR [T]
        size_t count = cmd == "disc" ? 3 : 4;
        if (!nums(1, count) || !colour_at(1 + count, c))
            return usage(cmd == "disc"   ? "disc CX CY R COLOUR"
                         : cmd == "oval" ? "oval CX CY RX RY COLOUR"
                                         : "ring CX CY RX RY COLOUR [THICKNESS]");
        int rx = n[2], ry = count == 4 ? n[3] : n[2];
        int hole = 0;
        if (cmd == "ring") {
            hole = 1;
            if (w.size() > 6 && !art_number(w[6], pen.args, hole))
                return usage("ring CX CY RX RY COLOUR [THICKNESS]");
        }
        art_fill_ellipse(img, n[0] - ox, n[1] - oy, rx, ry, c, hole);
        return true;
    }
    if (cmd == "poly") {
        if (!colour_at(1, c))
            return usage("poly COLOUR X1 Y1 X2 Y2 X3 Y3 ...");
        if (w.size() < 8 || (w.size() - 2) % 2 != 0)
            return fail("poly needs three or more points (X Y pairs)");
        if (!nums(2, w.size() - 2))
            return usage("poly COLOUR X1 Y1 X2 Y2 X3 Y3 ...");
        std::vector<int64_t> points(n.begin(), n.end());
        for (size_t i = 0; i < points.size(); ++i)
            points[i] -= (i % 2 == 0) ? ox : oy;
        art_fill_polygon(img, points, c);
        return true;
    }
    if (cmd == "line") {
        if (!nums(1, 4) || !colour_at(5, c))
            return usage("line X1 Y1 X2 Y2 COLOUR [THICKNESS]");
        int t = 1;
        if (w.size() > 6 && !art_number(w[6], pen.args, t))
            return usage("line X1 Y1 X2 Y2 COLOUR [THICKNESS]");
        if (t > k_art_max_thickness)
            return fail("a line is at most " + std::to_string(k_art_max_thickness) + " pixels thick");
        art_line(img, n[0] - ox, n[1] - oy, n[2] - ox, n[3] - oy, c, std::max(t, 1));
        return true;
    }
    if (cmd == "dot") {
        if (!nums(1, 2) || !colour_at(3, c))
            return usage("dot X Y COLOUR");
        art_plot(img, n[0] - ox, n[1] - oy, c);
        return true;
    }
    if (cmd == "fill") {
        if (!nums(1, 2) || !colour_at(3, c))
            return usage("fill X Y COLOUR");
        art_flood(img, n[0] - ox, n[1] - oy, c);
        return true;
    }
    if (cmd == "outline") {
        c = 14;
        if (w.size() > 1 && !colour_at(1, c))
            return usage("outline [COLOUR]");
        art_outline(img, c);
        return true;
    }
    if (cmd == "mirror" || cmd == "flip" || cmd == "rotate") {
        ArtTurn t;
        if (cmd == "rotate") {
            if (w.size() != 2 || !art_turn_word("rot" + w[1], t))
                return usage("rotate 90|180|270");
        } else {
            art_turn_word(cmd, t);
        }
        img = art_turned(img, t);
        return true;
    }
    if (cmd == "fold") {
        // The left half, mirrored, replaces the right half.
        for (int32_t y = 0; y < img.height; ++y)
            for (int32_t x = 0; x < img.width / 2; ++x) {
                size_t from = art_at(img, x, y), to = art_at(img, img.width - 1 - x, y);
                img.index[to] = img.index[from];
                img.inside[to] = img.inside[from];
            }
        return true;
    }
    if (cmd == "copy") {
        if (!nums(1, 6))
            return usage("copy X Y W H TO_X TO_Y");
        if (!art_size_ok(n[2], n[3]))
            return fail(k_art_size_text);
        ArtImage part = art_crop(img, n[0] - ox, n[1] - oy, n[2], n[3]);
        art_stamp(img, part, n[4] - ox, n[5] - oy);
        return true;
    }
    if (cmd == "stamp" || cmd == "tile") {
        // stamp FILE X Y [mirror|flip|rot90|rot180|rot270 ...] [ARG ...]
        // tile FILE X Y W H [STEP_X STEP_Y] [turns] [ARG ...]
        size_t count = cmd == "stamp" ? 2 : 4;
        if (w.size() < 2 + count || !nums(2, count))
            return usage(cmd == "stamp" ? "stamp FILE X Y [TURNS] [ARGS]"
                                        : "tile FILE X Y W H [STEP_X STEP_Y] [TURNS] [ARGS]");
        std::vector<int> place = n;
        if (cmd == "tile" && !art_size_ok(place[2], place[3]))
            return fail(k_art_size_text);
        ArtTurn turn;
        std::vector<int> numbers;
        for (size_t i = 2 + count; i < w.size(); ++i) {
            if (art_turn_word(w[i], turn))
                continue;
            int v = 0;
            if (!art_number(w[i], pen.args, v) && !art_colour_arg(w[i], v))
                return fail("'" + w[i] + "' is neither a turn, a number nor a colour");
            numbers.push_back(v);
        }
        // A tile's first two numbers are its steps; the rest are the arguments
        // of the stamped script.
        size_t steps = cmd == "tile" ? std::min<size_t>(2, numbers.size()) : 0;
        std::vector<int> args(numbers.begin() + static_cast<long>(steps), numbers.end());
        if (pen.src->paths.size() >= k_art_max_loads)
            return fail("sources stamp each other too often");
        ArtImage piece;
        if (!art_render_file(*pen.src, pen.dir / w[1], args, piece, err))
            return art_blame_missing(err, pen.dir / w[1], pen.file, line);
        piece = art_turned(piece, turn);
        if (cmd == "stamp") {
            art_stamp(img, piece, place[0] - ox, place[1] - oy);
            return true;
        }
        int step_x = steps > 0 ? numbers[0] : piece.width;
        int step_y = steps > 1 ? numbers[1] : piece.height;
        if (step_x <= 0 || step_y <= 0)
            return fail("tile steps must be positive");
        ArtImage area = art_blank(place[2], place[3], k_art_outside);
        for (int y = 0; y < place[3]; y += step_y)
            for (int x = 0; x < place[2]; x += step_x)
                art_stamp(area, piece, x, y);
        art_stamp(img, area, place[0] - ox, place[1] - oy);
        return true;
    }
    if (cmd == "art") {
        // art X Y [TURNS] then pixel-art rows up to a line "end".
        if (!nums(1, 2))
            return usage("art X Y [TURNS], pixel rows, end");
        ArtTurn turn;
        for (size_t i = 3; i < w.size(); ++i)
            if (!art_turn_word(w[i], turn))
                return fail("'" + w[i] + "' is not a turn");
        std::string rows;
        size_t first = at + 1;
        bool ended = false;
        while (++at < lines.size()) {
            std::string l = lines[at];
            size_t s = l.find_first_not_of(" \t");
            if (s != std::string::npos && l.compare(s, 3, "end") == 0 &&
                l.find_first_not_of(" \t\r", s + 3) == std::string::npos) {
                ended = true;
                break;
            }
            rows += (s == std::string::npos ? std::string() : l.substr(s)) + "\n";
        }
        if (!ended)
            return fail("art block without its closing 'end'");
        ArtImage piece;
        if (!art_parse_pixels(rows, pen.file, static_cast<int>(first) + 1, piece, err))
            return false;
        art_stamp(img, art_turned(piece, turn), n[0] - ox, n[1] - oy);
        return true;
    }
    if (cmd == "text") {
        // text X Y SIZE COLOUR [bold] [centre|right] "WORDS": one line set in
        // the text service's faces at SIZE pixels, its top at Y; X is its left
        // edge, its middle or its right edge. All of it must fall on the canvas.
        const char* form = "text X Y SIZE COLOUR [bold] [centre|right] \"WORDS\"";
        if (!nums(1, 3) || !colour_at(4, c))
            return usage(form);
        bool bold = false;
        int align = 0;  // 0 left, 1 centre, 2 right
        size_t i = 5;
        for (; i < w.size() && w[i][0] != '"'; ++i) {
            if (w[i] == "bold")
                bold = true;
            else if (w[i] == "centre")
                align = 1;
            else if (w[i] == "right")
                align = 2;
            else
                return fail("'" + w[i] + "' is not bold, centre or right");
        }
        const std::string& raw = lines[at];
        const size_t open = raw.find('"');
        const size_t close = raw.rfind('"');
        if (i >= w.size() || open == std::string::npos || close == open)
            return usage(form);
        ArtSetLine set;
        std::string why;
        std::string words = raw.substr(open + 1, close - open - 1);
        if (const Catalog* catalog = art_words()) {
            const char* translated = catalog_find(*catalog, words.c_str());
            if (translated && words != translated) {
                words = translated;
                ++art_words_changed();
            }
        }
        if (!art_set_line(words, n[2], bold, set, why))
            return fail(why);
        const int64_t left = n[0] - ox - (align == 1 ? set.advance / 2 : align == 2 ? set.advance : 0);
        const int64_t top = n[1] - oy;
        for (const auto& [x, y] : set.ink) {
            if (left + x < 0 || top + y < 0 || left + x >= img.width || top + y >= img.height)
                return fail("the text runs off the canvas: \"" + words + "\"");
        }
        for (const auto& [x, y] : set.ink)
            art_plot(img, left + x, top + y, c);
        return true;
    }
    if (cmd == "repeat") {
        // repeat COUNT STEP_X STEP_Y COMMAND ...: the command drawn COUNT times,
        // moved by the step each time.
        if (!nums(1, 3) || w.size() < 5)
            return usage("repeat COUNT STEP_X STEP_Y COMMAND ...");
        std::vector<std::string> inner(w.begin() + 4, w.end());
        if (inner[0] == "art" || inner[0] == "origin")
            return fail("repeat cannot hold '" + inner[0] + "'");
        int count = n[0], sx = n[1], sy = n[2];
        if (count < 0 || count > 10000)
            return fail("repeat count out of range");
        if (pen.repeats * count > k_art_max_repeats)
            return fail("repeats inside repeats draw more than " + std::to_string(k_art_max_repeats) +
                        " times");
        const int64_t outer = pen.repeats;
        pen.repeats = outer * std::max(count, 1);
        const int64_t keep_x = pen.ox, keep_y = pen.oy;
        for (int i = 0; i < count; ++i) {
            pen.ox = keep_x - int64_t{i} * sx;
            pen.oy = keep_y - int64_t{i} * sy;
            size_t dummy = at;
            if (!art_command(pen, inner, line, lines, dummy, err)) {
                pen.ox = keep_x;
                pen.oy = keep_y;
                pen.repeats = outer;
                return false;
            }
        }
        pen.ox = keep_x;
        pen.oy = keep_y;
        pen.repeats = outer;
        return true;
    }
    return fail("unknown command '" + cmd + "'");
}

// Draws a script. The first command must be "canvas W H [COLOUR]": without a
// colour the canvas starts outside the figure.
inline bool art_parse_script(ArtSources& src, const std::string& text, const std::string& file,
                             const fs::path& dir, const std::vector<int>& args, ArtImage& out,
                             ArtError& err) {
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l)) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            lines.push_back(l);
        }
    }
    ArtPen pen;
    pen.file = file;
    pen.dir = dir;
    pen.args = args;
    pen.src = &src;
    bool have_canvas = false;
    for (size_t at = 0; at < lines.size(); ++at) {
        std::vector<std::string> w = art_words(lines[at]);
        if (w.empty())
            continue;
        int line = static_cast<int>(at) + 1;
        if (!have_canvas) {
            if (w[0] != "canvas") {
                err = {file, line, "a script starts with 'canvas W H [COLOUR]'"};
                return false;
            }
            int cw = 0, ch = 0, c = k_art_outside;
            if (w.size() < 3 || w.size() > 4 || !art_number(w[1], args, cw) ||
                !art_number(w[2], args, ch) || (w.size() == 4 && !art_colour(w[3], c))) {
                err = {file, line, "usage: canvas W H [COLOUR]"};
                return false;
            }
            if (!art_size_ok(cw, ch)) {
                err = {file, line, k_art_size_text};
                return false;
            }
            pen.img = art_blank(cw, ch, c);
            have_canvas = true;
            continue;
        }
        err = {};
        if (!art_command(pen, w, line, lines, at, err))
            return false;
    }
    if (!have_canvas) {
        err = {file, 0, "empty script: it needs 'canvas W H [COLOUR]'"};
        return false;
    }
    out = std::move(pen.img);
    return true;
}

// ---- pictures from an editor ---------------------------------------------

// A PNG picture: every opaque pixel must be one of the 16 colours (either
// black is index 14) and every fully transparent pixel is outside; anything
// else is an error naming the pixel.
inline bool art_parse_png(const std::string& bytes, const std::string& file, ArtImage& out,
                          ArtError& err) {
    PngPixels png;
    std::string why;
    if (!pngio_read(bytes, k_art_max_side, png, why)) {
        err = {file, 0, why};
        return false;
    }
    out = art_blank(png.width, png.height, k_art_outside);
    for (int32_t y = 0; y < png.height; ++y)
        for (int32_t x = 0; x < png.width; ++x) {
            const uint8_t* p = &png.bytes[(size_t(y) * size_t(png.width) + size_t(x)) * 4];
            if (p[3] == 0)
                continue;
            int colour = -1;
            for (int i = 0; i < 15 && colour < 0 && p[3] == 255; ++i)
                if (k_pal[i].r == p[0] && k_pal[i].g == p[1] && k_pal[i].b == p[2])
                    colour = i;
            if (colour < 0) {
                char rgb[8];
                std::snprintf(rgb, sizeof rgb, "#%02x%02x%02x", p[0], p[1], p[2]);
                std::string what = p[3] == 255 ? std::string("colour ") + rgb + " is not one of the 16 colours"
                                               : "pixel is partly transparent (alpha " +
                                                     std::to_string(p[3]) + ")";
                err = {file, 0,
                       "x " + std::to_string(x) + ", y " + std::to_string(y) + ": " + what +
                           "; a pixel is a palette colour or fully transparent (outside)"};
                return false;
            }
            art_plot(out, x, y, colour);
        }
    return true;
}

// Reads a picture source: ".px" pixel art, ".draw" script or ".png" picture.
inline bool art_render_file(ArtSources& src, const fs::path& path, const std::vector<int>& args,
                            ArtImage& out, ArtError& err) {
    if (src.depth > 16) {
        err = {path.lexically_normal().string(), 0, "sources stamp each other too deeply"};
        return false;
    }
    // Stamps inside repeats inside stamps multiply; past this many files the
    // output would take longer than anyone waits.
    if (src.paths.size() >= k_art_max_loads) {
        err = {path.lexically_normal().string(), 0, "sources stamp each other too often"};
        return false;
    }
    std::string text;
    if (!art_load(src, path, text, err))
        return false;
    std::string name = path.lexically_normal().string();
    std::string ext = path.extension().string();
    ++src.depth;
    bool ok = false;
    if (ext == ".px")
        ok = art_parse_pixels(text, name, 1, out, err);
    else if (ext == ".draw")
        ok = art_parse_script(src, text, name, path.parent_path(), args, out, err);
    else if (ext == ".png")
        ok = art_parse_png(text, name, out, err);
    else
        err = {name, 0, "a picture source is a .px, .draw or .png file"};
    --src.depth;
    return ok;
}
