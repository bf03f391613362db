/*
 * Decodes built picture files and paints them on an RGB canvas, which is then encoded as PNG and
 * written to disk. A bank is laid out in two passes: positions are worked out first, because the
 * canvas needs its final height before anything is painted. A frame preview has fixed positions
 * instead and is painted back to front, so the pieces come first, then the board, then the strips
 * over it.
 */
#include "sheet.h"

#include <algorithm>
#include <array>
#include <string>

#include "pngio.h"
#include "stamp.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// A plain RGB canvas for the review pictures.
struct Sheet {
    int w = 0, h = 0;
    // Holds w * h * 3 bytes, row by row from the top without padding, the size pngio_write insists
    // on.
    std::vector<uint8_t> rgb;

    Sheet(int width, int height, Rgb fill) : w(width), h(height), rgb(size_t(width) * height * 3) {
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = fill.r;
            rgb[i + 1] = fill.g;
            rgb[i + 2] = fill.b;
        }
    }
    // Points off the canvas are dropped, which lets the frame pieces start at negative positions.
    void put(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    // Integer division repeats each source pixel: at zoom 3, canvas columns 3 to 5 of the picture
    // all read source column 1. Source pixels are four bytes long, and the fourth is not used.
    void picture(const Picture* pic, int x, int y, int zoom = 1) {
        for (int py = 0; py < pic->height * zoom; ++py)
            for (int px = 0; px < pic->width * zoom; ++px) {
                const uint8_t* s = pic->pixels + (size_t(py / zoom) * pic->width + px / zoom) * 4;
                put(x + px, y + py, {s[0], s[1], s[2]});
            }
    }
    bool save(const fs::path& path) const {
        std::vector<uint8_t> file = pngio_write({w, h, 3, rgb});
        return !file.empty() && stamp_write_file(path, file);
    }
};

constexpr Rgb k_backdrop{104, 112, 124};
constexpr Rgb k_label{255, 255, 255};
constexpr int k_digit_scale = 2;

// Digits 0-9, 3 x 5, one row of three bits per entry.
constexpr std::array<std::array<uint8_t, 5>, 10> k_digits{{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
}};

// Needs a value of zero or more, since a minus sign has no entry in k_digits. Bit 4 is the left
// column, so a row of 4 lights that one alone. Each lit bit becomes a 2 x 2 block, and x moves 8
// pixels per digit: three columns and a blank one, doubled.
void number(Sheet& s, int x, int y, int value) {
    std::string text = std::to_string(value);
    for (char ch : text) {
        const auto& rows = k_digits[size_t(ch - '0')];
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                if (rows[size_t(r)] & (4 >> c))
                    for (int k = 0; k < k_digit_scale * k_digit_scale; ++k)
                        s.put(x + c * k_digit_scale + k % k_digit_scale,
                              y + r * k_digit_scale + k / k_digit_scale, k_label);
        x += 4 * k_digit_scale;
    }
}

// Owns the decoded pictures, so an early return in sheet_bank still frees those decoded before the
// failure.
struct Decoded {
    std::vector<Picture*> pics;
    ~Decoded() {
        for (Picture* p : pics)
            pic_free(p);
    }
};

}  // namespace

bool sheet_bank(const std::vector<uint8_t>& file, const fs::path& out) {
    if (file.size() < 2)
        return false;
    // The image count is stored high byte first: bytes 1 and 4 mean 260 images.
    int count = (file[0] << 8) | file[1];
    Decoded d;
    for (int i = 0; i < count; ++i) {
        Picture* p = pic_decode_ppic(file.data(), file.size(), i);
        if (!p)
            return false;
        d.pics.push_back(p);
    }
    // Images flow left to right in rows; each has its index above it.
    constexpr int gap = 10, label = 5 * k_digit_scale + 4;
    int widest = 0;
    for (Picture* p : d.pics)
        widest = std::max(widest, p->width);
    // Small figures are shown larger, so that single pixels can be judged.
    const int zoom = widest <= 80 ? 3 : widest <= 200 ? 2 : 1;
    int sheet_w = std::max(widest * zoom + 2 * gap, 1000);
    std::vector<std::array<int, 2>> at;
    int x = gap, y = gap, row_h = 0;
    for (Picture* p : d.pics) {
        // With pictures 200 pixels wide after zooming on a 1000 pixel sheet, x runs 10, 220, 430,
        // 640; at 850 the next would end at 1060 with its gap, so it wraps. The x > gap test keeps
        // a row from being left empty.
        if (x + p->width * zoom + gap > sheet_w && x > gap) {
            x = gap;
            y += row_h + label + gap;
            row_h = 0;
        }
        at.push_back({x, y});
        // The minimum of 24 leaves room for a three-digit index above a narrow picture.
        x += std::max(p->width * zoom, 24) + gap;
        row_h = std::max(row_h, p->height * zoom);
    }
    // y is still the top of the last row, whose height, label and closing gap are added here.
    Sheet s(sheet_w, y + row_h + label + gap, k_backdrop);
    for (size_t i = 0; i < d.pics.size(); ++i) {
        number(s, at[i][0], at[i][1], int(i));
        s.picture(d.pics[i], at[i][0], at[i][1] + label, zoom);
    }
    return s.save(out);
}

bool sheet_frame(const fs::path& pic_dir, int set, const fs::path& out) {
    // Top-left corners of the four pieces, which must agree with the 514 x 344 board drawn below.
    // In the first layout the board starts at (61, 67), so the third piece sits at x = 61 + 514 =
    // 575 and the fourth at y = 67 + 344 = 411.
    constexpr int k_place[2][4][2] = {
        {{-2, -18}, {-2, 67}, {575, 67}, {-2, 411}},
        {{-2, -18}, {-2, 103}, {622, 103}, {-2, 447}},
    };
    const auto& place = k_place[set == 3 ? 1 : 0];
    Sheet s(640, 480, {0, 0, 0});
    for (int i = 0; i < 4; ++i) {
        std::string body;
        fs::path file = pic_dir / (std::to_string(400 + 10 * set + i) + ".pic");
        if (!art_read_file(file, body))
            return false;
        Picture* p = pic_decode_ppic(reinterpret_cast<const uint8_t*>(body.data()), body.size(), 0);
        if (!p)
            return false;
        s.picture(p, place[i][0], place[i][1]);
        pic_free(p);
    }
    int bx = set == 3 ? 108 : 61, by = set == 3 ? 103 : 67;
    for (int y = by; y < by + 344; ++y)
        for (int x = bx; x < bx + 514; ++x)
            s.put(x, y, {255, 204, 153});
    // The selection screen's strips as they first show: each 514 x 35 area
    // holds its strip one row down, with a black line along the board side.
    std::string strips;
    // The strips are optional: without a readable 5000.pic the preview is still saved, whereas a
    // missing frame piece ends the function.
    if (art_read_file(pic_dir / "5000.pic", strips)) {
        for (int i = 0; i < 2; ++i) {
            Picture* p = pic_decode_ppic(reinterpret_cast<const uint8_t*>(strips.data()), strips.size(), i);
            if (!p)
                continue;
            int top = by + (i == 0 ? 0 : 310);
            for (int y = 0; y < 35; ++y)
                for (int x = 0; x < 514; ++x) {
                    int sy = y - 1;
                    // The first strip has its line on rows 33 and 34, the second on rows 0 and 1,
                    // where it also covers that strip's top picture row. The line stops two pixels
                    // short of the right edge.
                    bool line = x < 512 && (i == 0 ? y >= 33 : y <= 1);
                    if (line)
                        s.put(bx + x, top + y, {0, 0, 0});
                    else if (sy >= 0 && sy < p->height && x < p->width) {
                        const uint8_t* px = p->pixels + (size_t(sy) * p->width + x) * 4;
                        s.put(bx + x, top + y, {px[0], px[1], px[2]});
                    }
                }
            pic_free(p);
        }
    }
    return s.save(out);
}
