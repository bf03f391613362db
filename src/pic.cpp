// Pictures: the packed 16-colour format (column-wise runs, literals and group
// repeats), its decoder and encoder, and the software canvas operations.
#include "pic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "media.h"

// Declared extern in the header, so this constexpr definition keeps external
// linkage and the decoder's pixel-pair table can be built from it at compile time.
constexpr PicColor k_pal[16] = {
    {255, 255, 255}, {0, 153, 204},   {153, 102, 204}, {255, 255, 102},
    {153, 102, 0},   {102, 204, 51},  {51, 102, 0},    {255, 153, 0},
    {255, 204, 153}, {255, 51, 0},    {136, 136, 136}, {255, 51, 255},
    {153, 255, 255}, {204, 153, 102}, {0, 0, 0},       {0, 0, 0},
};

namespace {

// ---- shared helpers --------------------------------------------------------

// The alpha byte (byte 3 of a pixel) as a mask over a pixel loaded as uint32.
constexpr uint32_t k_alpha =
    std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t pack_rgba(int r, int g, int b) {
    const uint8_t px[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                           static_cast<uint8_t>(b), 255};
    return load32(px);
}

// A record with an uninitialised buffer of width * height * 4 bytes; null,
// with nothing left allocated, when the size is bad or memory runs out.
Picture* new_picture(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    if (bytes > SIZE_MAX) return nullptr;
    auto* pic = new (std::nothrow) Picture;
    if (!pic) return nullptr;
    pic->pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (!pic->pixels) {
        delete pic;
        return nullptr;
    }
    pic->width = width;
    pic->height = height;
    return pic;
}

bool usable(const Picture* pic) {
    return pic && pic->pixels && pic->width > 0 && pic->height > 0;
}

// The right and bottom ends of where drawing may go: the picture and its limit.
int32_t right_of(const Picture* pic) { return std::min(pic->width, pic->limit_x1); }
int32_t bottom_of(const Picture* pic) { return std::min(pic->height, pic->limit_y1); }

inline uint8_t* pixel_at(Picture* pic, int32_t x, int32_t y) {
    return pic->pixels + (static_cast<size_t>(y) * static_cast<size_t>(pic->width) +
                          static_cast<size_t>(x)) * 4u;
}

inline const uint8_t* pixel_at(const Picture* pic, int32_t x, int32_t y) {
    return pixel_at(const_cast<Picture*>(pic), x, y);
}

// The destination rectangle [x0, x1) x [y0, y1) left after clipping an area of
// w x h at (x, y) to the limits. Computed in 64 bits so that far-off positions
// and sizes cannot wrap.
struct Clip {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Clip clip_area(int64_t x, int64_t y, int64_t w, int64_t h, int64_t left, int64_t top,
               int64_t right, int64_t bottom) {
    if (w <= 0 || h <= 0) return {};
    const int64_t x0 = std::max(x, left), x1 = std::min(x + w, right);
    const int64_t y0 = std::max(y, top), y1 = std::min(y + h, bottom);
    if (x1 <= x0 || y1 <= y0) return {};
    return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
            static_cast<int32_t>(y1)};
}

// ---- decoder -----------------------------------------------------------------

inline uint32_t be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
inline uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Each packed byte as its two RGBA pixels, high nibble first.
using PixelPair = std::array<uint8_t, 8>;

constexpr std::array<PixelPair, 256> make_pairs() {
    std::array<PixelPair, 256> t{};
    for (int v = 0; v < 256; ++v) {
        const PicColor& a = k_pal[v >> 4];
        const PicColor& b = k_pal[v & 15];
        t[v] = {a.r, a.g, a.b, 255, b.r, b.g, b.b, 255};
    }
    return t;
}

constexpr std::array<PixelPair, 256> k_pairs = make_pairs();

// Unpacks the columns of one record's packed data into `cols` (column-major:
// byte column c occupies cols[c * h .. c * h + h)). False on data that ends
// early or an operation that overruns its column.
bool unpack_columns(const uint8_t* p, const uint8_t* end, uint32_t row_bytes, uint32_t h,
                    uint8_t* cols) {
    for (uint32_t c = 0; c < row_bytes; ++c) {
        uint8_t* out = cols + static_cast<size_t>(c) * h;
        uint32_t left = h;
        while (left > 0) {
            if (p >= end) return false;
            const int8_t op = static_cast<int8_t>(*p++);
            if (op > 0) {
                const uint32_t n = static_cast<uint32_t>(op);
                if (n > left || static_cast<size_t>(end - p) < n) return false;
                std::memcpy(out, p, n);
                p += n;
                out += n;
                left -= n;
            } else if (op < 0) {
                const uint32_t n = static_cast<uint32_t>(-static_cast<int32_t>(op));
                if (n > left || p >= end) return false;
                std::memset(out, *p++, n);
                out += n;
                left -= n;
            } else {
                if (end - p < 2) return false;
                const uint32_t group = (uint32_t{p[0]} >> 4) + 1;
                const uint32_t times = ((uint32_t{p[0]} & 0x0F) << 8) | p[1];
                p += 2;
                if (times == 0 || static_cast<size_t>(end - p) < group) return false;
                if (static_cast<uint64_t>(group) * times > left) return false;
                for (uint32_t t = 0; t < times; ++t) {
                    std::memcpy(out, p, group);
                    out += group;
                }
                p += group;
                left -= group * times;
            }
        }
    }
    return true;
}

// ---- encoder -----------------------------------------------------------------

constexpr int k_max_literal = 127;
constexpr int k_max_run = 128;
constexpr int k_max_group = 16;
constexpr int k_max_repeats = 4095;

enum class OpKind : uint8_t { literal, run, group };

struct Step {
    OpKind kind = OpKind::literal;
    uint32_t length = 0;  // bytes of the column this operation produces
    uint32_t group = 0;   // group size for OpKind::group
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// Encodes one byte column with the fewest bytes over the choices below: each
// position either starts a literal (any length), a run (any length) or a group
// repeat (each group size, repeated as often as the pattern holds).
void encode_column(const uint8_t* col, uint32_t h, std::vector<uint8_t>& out,
                   std::vector<uint32_t>& cost, std::vector<Step>& step,
                   std::vector<uint32_t>& same) {
    cost.assign(h + 1, 0);
    step.assign(h + 1, Step{});
    // same[g * (h + 1) + i]: how many bytes from i on equal the byte g further on.
    same.assign(static_cast<size_t>(k_max_group + 1) * (h + 1), 0);
    for (uint32_t g = 1; g <= static_cast<uint32_t>(k_max_group); ++g) {
        uint32_t* s = same.data() + static_cast<size_t>(g) * (h + 1);
        for (uint32_t i = h; i-- > 0;) {
            s[i] = (i + g < h && col[i] == col[i + g]) ? s[i + 1] + 1 : 0;
        }
    }
    for (uint32_t i = h; i-- > 0;) {
        const uint32_t rest = h - i;
        uint32_t best = UINT32_MAX;
        Step choice;
        const uint32_t lit_max = std::min<uint32_t>(rest, k_max_literal);
        for (uint32_t n = 1; n <= lit_max; ++n) {
            const uint32_t c = 1 + n + cost[i + n];
            if (c < best) best = c, choice = {OpKind::literal, n, 0};
        }
        const uint32_t* s1 = same.data() + (h + 1);
        const uint32_t run_max = std::min<uint32_t>(s1[i] + 1, k_max_run);
        for (uint32_t n = 2; n <= run_max; ++n) {
            const uint32_t c = 2 + cost[i + n];
            if (c < best) best = c, choice = {OpKind::run, n, 0};
        }
        for (uint32_t g = 1; g <= static_cast<uint32_t>(k_max_group) && g < rest; ++g) {
            const uint32_t span = g + same[static_cast<size_t>(g) * (h + 1) + i];
            const uint32_t times = std::min<uint32_t>(span / g, k_max_repeats);
            if (times < 2) continue;
            const uint32_t n = g * times;
            const uint32_t c = 3 + g + cost[i + n];
            if (c < best) best = c, choice = {OpKind::group, n, g};
        }
        cost[i] = best;
        step[i] = choice;
    }
    for (uint32_t i = 0; i < h;) {
        const Step& st = step[i];
        switch (st.kind) {
            case OpKind::literal:
                out.push_back(static_cast<uint8_t>(st.length));
                out.insert(out.end(), col + i, col + i + st.length);
                break;
            case OpKind::run:
                out.push_back(static_cast<uint8_t>(-static_cast<int32_t>(st.length)));
                out.push_back(col[i]);
                break;
            case OpKind::group: {
                const uint32_t times = st.length / st.group;
                out.push_back(0);
                out.push_back(static_cast<uint8_t>(((st.group - 1) << 4) | (times >> 8)));
                out.push_back(static_cast<uint8_t>(times));
                out.insert(out.end(), col + i, col + i + st.group);
                break;
            }
        }
        i += st.length;
    }
}

// ---- blit rows -----------------------------------------------------------------

// Row combiners: eight pixels at a time as one 32-byte vector, then single
// pixels for the rest of the row. Each is built twice, for AVX2 and for the
// baseline, and the loader picks the one the processor runs.
using Pixels8 = uint32_t __attribute__((vector_size(32)));

// The transfer of one pixel group; by reference, so that no vector crosses a
// call boundary of the baseline build.
template <int Mode, typename T>
inline void transfer(T& d, const T& s) {
    if constexpr (Mode == 1) d = (d & s) | k_alpha;
    else if constexpr (Mode == 2) d = (d | ~s) | k_alpha;
    else if constexpr (Mode == 3) d = (d ^ s) | k_alpha;
    else d = d | k_alpha;
}

template <typename T>
inline void masked(T& d, const T& s, const T& m) {
    d = ((~d & m) ^ s) | k_alpha;
}

template <int Mode>
inline void transfer_row(uint8_t* __restrict d, const uint8_t* __restrict s, size_t pixels) {
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        Pixels8 dv, sv;
        std::memcpy(&dv, d + i * 4, sizeof dv);
        std::memcpy(&sv, s + i * 4, sizeof sv);
        transfer<Mode>(dv, sv);
        std::memcpy(d + i * 4, &dv, sizeof dv);
    }
    for (; i < pixels; ++i) {
        uint32_t dv = load32(d + i * 4);
        const uint32_t sv = load32(s + i * 4);
        transfer<Mode>(dv, sv);
        store32(d + i * 4, dv);
    }
}

// Modes 1, 2, 3 and 4 (4 and above: colour kept, alpha set).
MEDIA_VECTOR_CLONES void mode_row(uint8_t* __restrict d,
                                                                const uint8_t* __restrict s,
                                                                size_t pixels, int mode) {
    switch (mode) {
        case 1: transfer_row<1>(d, s, pixels); break;
        case 2: transfer_row<2>(d, s, pixels); break;
        case 3: transfer_row<3>(d, s, pixels); break;
        default: transfer_row<4>(d, s, pixels); break;
    }
}

MEDIA_VECTOR_CLONES void mask_row(uint8_t* __restrict d,
                                                                const uint8_t* __restrict s,
                                                                const uint8_t* __restrict m,
                                                                size_t pixels) {
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        Pixels8 dv, sv, mv;
        std::memcpy(&dv, d + i * 4, sizeof dv);
        std::memcpy(&sv, s + i * 4, sizeof sv);
        std::memcpy(&mv, m + i * 4, sizeof mv);
        masked(dv, sv, mv);
        std::memcpy(d + i * 4, &dv, sizeof dv);
    }
    for (; i < pixels; ++i) {
        uint32_t dv = load32(d + i * 4);
        masked(dv, load32(s + i * 4), load32(m + i * 4));
        store32(d + i * 4, dv);
    }
}

// The mask rule where the mask's colour bytes are all 0xFF: the mask is not read.
MEDIA_VECTOR_CLONES void mask_white_row(uint8_t* __restrict d,
                                                                      const uint8_t* __restrict s,
                                                                      size_t pixels) {
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        Pixels8 dv, sv;
        std::memcpy(&dv, d + i * 4, sizeof dv);
        std::memcpy(&sv, s + i * 4, sizeof sv);
        dv = (~dv ^ sv) | k_alpha;
        std::memcpy(d + i * 4, &dv, sizeof dv);
    }
    for (; i < pixels; ++i) store32(d + i * 4, (~load32(d + i * 4) ^ load32(s + i * 4)) | k_alpha);
}

// Where they are all 0x00: the source with alpha 255; the destination is not read.
MEDIA_VECTOR_CLONES void mask_black_row(uint8_t* __restrict d,
                                                                      const uint8_t* __restrict s,
                                                                      size_t pixels) {
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        Pixels8 sv;
        std::memcpy(&sv, s + i * 4, sizeof sv);
        sv |= k_alpha;
        std::memcpy(d + i * 4, &sv, sizeof sv);
    }
    for (; i < pixels; ++i) store32(d + i * 4, load32(s + i * 4) | k_alpha);
}

// ---- mask runs ---------------------------------------------------------------------

enum class SpanKind : uint8_t { mixed, white, black };

// Columns [x0, x1) of one mask row.
struct MaskSpan {
    int32_t x0 = 0;
    int32_t x1 = 0;
    SpanKind kind = SpanKind::mixed;
};

// Uniform runs shorter than this are not worth a span of their own.
constexpr int32_t k_min_uniform_run = 16;
// Rows drawn narrower than this go through the plain widened loop: finding
// and switching spans costs more than the bytes they save (bench/pic_bench,
// BM_figure_mask, on a quiet machine: runs 1.5 to 2.4 times slower at 16 to
// 64 pixels, 10 % slower at 128, 8 % faster at 192, 15 % at 256).
constexpr size_t k_runs_pay_pixels = 192;

SpanKind kind_of(uint32_t pixel) {
    const uint32_t colour = pixel & ~k_alpha;
    if (colour == ~k_alpha) return SpanKind::white;
    if (colour == 0) return SpanKind::black;
    return SpanKind::mixed;
}

// The spans of one row, short uniform runs folded into mixed ones and
// neighbouring mixed spans merged. Writes them to `out` unless it is null;
// returns how many there are.
uint32_t row_spans(const uint8_t* row, int32_t width, MaskSpan* out) {
    uint32_t count = 0;
    MaskSpan pending;
    bool have_pending = false;
    auto emit = [&](MaskSpan span) {
        if (have_pending && pending.kind == SpanKind::mixed && span.kind == SpanKind::mixed) {
            pending.x1 = span.x1;
            return;
        }
        if (have_pending) {
            if (out) out[count] = pending;
            ++count;
        }
        pending = span;
        have_pending = true;
    };
    for (int32_t x = 0; x < width;) {
        const SpanKind kind = kind_of(load32(row + static_cast<size_t>(x) * 4));
        int32_t end = x + 1;
        while (end < width && kind_of(load32(row + static_cast<size_t>(end) * 4)) == kind) ++end;
        const bool own_span = kind != SpanKind::mixed && end - x >= k_min_uniform_run;
        emit({x, end, own_span ? kind : SpanKind::mixed});
        x = end;
    }
    if (have_pending) {
        if (out) out[count] = pending;
        ++count;
    }
    return count;
}

}  // namespace

// One block: this header, then rows + 1 offsets into the spans (row r has
// spans first[r] .. first[r + 1] - 1), then the spans.
struct PicMaskRuns {
    int32_t width;
    int32_t rows;
};

namespace {

uint32_t* runs_first(PicMaskRuns* runs) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(runs) + sizeof(PicMaskRuns));
}

size_t spans_offset(int32_t rows) {
    const size_t end = sizeof(PicMaskRuns) + (static_cast<size_t>(rows) + 1) * sizeof(uint32_t);
    return (end + alignof(MaskSpan) - 1) / alignof(MaskSpan) * alignof(MaskSpan);
}

MaskSpan* runs_spans(PicMaskRuns* runs) {
    return reinterpret_cast<MaskSpan*>(reinterpret_cast<uint8_t*>(runs) + spans_offset(runs->rows));
}

// Mask row sy's spans, or null when the runs cannot describe it (none made,
// made for another width, or a row they do not hold).
const MaskSpan* mask_row_spans(const Picture* mask, int32_t sy, const MaskSpan** end) {
    PicMaskRuns* runs = mask->mask_runs;
    if (!runs || runs->width != mask->width || sy < 0 || sy >= runs->rows) return nullptr;
    const uint32_t* first = runs_first(runs);
    const MaskSpan* spans = runs_spans(runs);
    *end = spans + first[sy + 1];
    return spans + first[sy];
}

// Draws one mask row [sx, sx + pixels) span by span.
void mask_row_by_spans(uint8_t* d, const uint8_t* s_row, const uint8_t* m_row, int32_t sx,
                       size_t pixels, const MaskSpan* span, const MaskSpan* end) {
    const int64_t stop = static_cast<int64_t>(sx) + static_cast<int64_t>(pixels);
    // The first span reaching past sx.
    span = std::partition_point(span, end, [sx](const MaskSpan& sp) { return sp.x1 <= sx; });
    for (; span != end && span->x0 < stop; ++span) {
        const int32_t a = std::max(span->x0, sx);
        const int32_t b = static_cast<int32_t>(std::min<int64_t>(span->x1, stop));
        uint8_t* dp = d + static_cast<size_t>(a - sx) * 4;
        const uint8_t* sp = s_row + static_cast<size_t>(a) * 4;
        const size_t n = static_cast<size_t>(b - a);
        switch (span->kind) {
            case SpanKind::white: mask_white_row(dp, sp, n); break;
            case SpanKind::black: mask_black_row(dp, sp, n); break;
            case SpanKind::mixed: mask_row(dp, sp, m_row + static_cast<size_t>(a) * 4, n); break;
        }
    }
}

std::string language;  // the pictures' language, "" for the default ones

std::string bank_path(const char* root, const char* type, const char* file) {
    if (!language.empty()) {
        std::string own = std::string(root) + "/" + language + "/ZVCOLOR/" + type + "/" + file;
        if (media_path_exists(own.c_str())) return own;
    }
    std::string path = root;
    path += "/ZVCOLOR/";
    path += type;
    path += '/';
    path += file;
    return path;
}

}  // namespace

void pic_use_language(const char* code) { language = code ? code : ""; }

// ---- decoding ------------------------------------------------------------------

Picture* pic_decode_ppic(const uint8_t* data, uint64_t size, int32_t index) {
    if (!data || size <= 1) return nullptr;
    if (index < 0) index = 0;
    const uint32_t count = be16(data);
    uint64_t at = 2;
    const uint32_t skip = std::min<uint32_t>(static_cast<uint32_t>(index), count);
    for (uint32_t i = 0; i < skip; ++i) {
        if (size - at < 4) return nullptr;
        const uint32_t len = be32(data + at);
        if (len < 4 || len > size - at) return nullptr;
        at += len;
    }
    if (static_cast<uint32_t>(index) >= count) return nullptr;

    if (size - at < 12) return nullptr;
    const uint8_t* rec = data + at;
    const uint32_t len = be32(rec);
    if (len < 12 || len > size - at) return nullptr;
    const uint32_t header = be16(rec + 4);
    const uint32_t row_word = be16(rec + 6);
    const uint32_t w = be16(rec + 8);
    const uint32_t h = be16(rec + 10);
    const uint32_t row_bytes = row_word & 0x3FFF;
    const uint32_t padded = (row_bytes + 3) & ~3u;
    if ((header & 0x8000) || !(row_word & 0x8000)) return nullptr;
    if (w == 0 || h == 0 || row_bytes == 0 || w > 2 * padded) return nullptr;
    // A few bytes of runs can describe gigabytes, of pixels or of byte columns
    // far wider than the image; nothing the program shows is near these sizes.
    if (uint64_t{w} * h > k_pic_max_pixels || uint64_t{row_bytes} * h > k_pic_max_pixels) {
        return nullptr;
    }

    // Byte columns past row_bytes stay zero, so they are never stored: a byte
    // column beyond the data reads as index 0 (white).
    std::unique_ptr<uint8_t[]> cols(new (std::nothrow) uint8_t[static_cast<size_t>(row_bytes) * h]);
    if (!cols) return nullptr;
    if (!unpack_columns(rec + 12, rec + len, row_bytes, h, cols.get())) return nullptr;

    Picture* pic = new_picture(static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (!pic) return nullptr;
    const uint32_t full = std::min(w / 2, row_bytes);  // byte columns with both pixels drawn
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* out = pixel_at(pic, 0, static_cast<int32_t>(y));
        const uint8_t* src = cols.get() + y;
        uint32_t b = 0;
        for (; b < full; ++b, out += 8) std::memcpy(out, k_pairs[src[static_cast<size_t>(b) * h]].data(), 8);
        for (uint32_t x = 2 * b; x < w; ++x, out += 4) {
            const uint32_t byte = (x >> 1) < row_bytes ? src[static_cast<size_t>(x >> 1) * h] : 0;
            std::memcpy(out, k_pairs[byte].data() + (x & 1) * 4, 4);
        }
    }
    return pic;
}

// ---- encoding ------------------------------------------------------------------

std::vector<uint8_t> pic_encode_ppic(const PicImage* images, int count) {
    if (count < 0 || count > 0xFFFF || (count > 0 && !images)) return {};
    std::vector<uint8_t> out;
    put16(out, static_cast<uint32_t>(count));
    std::vector<uint8_t> col;
    std::vector<uint32_t> cost, same;
    std::vector<Step> step;
    for (int n = 0; n < count; ++n) {
        const PicImage& img = images[n];
        // The row-bytes field has 14 bits: at most 16383 bytes, 32766 pixels.
        if (img.width <= 0 || img.height <= 0 || img.width > 2 * 0x3FFF || img.height > 0xFFFF)
            return {};
        const uint32_t w = static_cast<uint32_t>(img.width);
        const uint32_t h = static_cast<uint32_t>(img.height);
        if (img.index.size() != static_cast<size_t>(w) * h) return {};
        const uint32_t row_bytes = (w + 1) / 2;
        const size_t start = out.size();
        put32(out, 0);  // record length, filled in below
        put16(out, 0);
        put16(out, 0x8000 | row_bytes);
        put16(out, w);
        put16(out, h);
        col.resize(h);
        for (uint32_t c = 0; c < row_bytes; ++c) {
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* row = img.index.data() + static_cast<size_t>(y) * w;
                const uint8_t hi = row[2 * c] & 15;
                const uint8_t lo = 2 * c + 1 < w ? (row[2 * c + 1] & 15) : 0;
                col[y] = static_cast<uint8_t>((hi << 4) | lo);
            }
            encode_column(col.data(), h, out, cost, step, same);
        }
        const uint64_t len = out.size() - start;
        if (len > UINT32_MAX) return {};
        const uint32_t len32 = static_cast<uint32_t>(len);
        out[start] = static_cast<uint8_t>(len32 >> 24);
        out[start + 1] = static_cast<uint8_t>(len32 >> 16);
        out[start + 2] = static_cast<uint8_t>(len32 >> 8);
        out[start + 3] = static_cast<uint8_t>(len32);
    }
    return out;
}

// ---- canvas and drawing ----------------------------------------------------------

Picture* pic_canvas(int32_t width, int32_t height, int r, int g, int b) {
    Picture* pic = new_picture(width, height);
    if (!pic) return nullptr;
    pic_fill(pic, 0, 0, width, height, r, g, b);
    return pic;
}

void pic_fill(Picture* dst, int32_t x, int32_t y, int32_t w, int32_t h, int r, int g, int b) {
    if (!usable(dst)) return;
    const Clip c = clip_area(x, y, w, h, dst->limit_x0, dst->limit_y0, right_of(dst), bottom_of(dst));
    if (c.empty()) return;
    pic_drop_mask_runs(dst);
    const uint32_t colour = pack_rgba(r, g, b);
    const size_t pixels = static_cast<size_t>(c.x1 - c.x0);
    uint8_t* first = pixel_at(dst, c.x0, c.y0);
    for (size_t i = 0; i < pixels; ++i) store32(first + i * 4, colour);
    for (int32_t row = c.y0 + 1; row < c.y1; ++row) {
        std::memcpy(pixel_at(dst, c.x0, row), first, pixels * 4);
    }
}

void pic_blit(Picture* dst, int32_t x, int32_t y, const Picture* src, int32_t w, int32_t h) {
    pic_blit_mode(dst, x, y, src, w, h, 0);
}

void pic_blit_mode(Picture* dst, int32_t x, int32_t y, const Picture* src, int32_t w, int32_t h,
                   int32_t mode) {
    if (!usable(dst) || !usable(src) || dst == src) return;
    const Clip c = clip_area(x, y, std::min(w, src->width), std::min(h, src->height),
                             dst->limit_x0, dst->limit_y0, right_of(dst), bottom_of(dst));
    if (c.empty()) return;
    pic_drop_mask_runs(dst);
    const size_t pixels = static_cast<size_t>(c.x1 - c.x0);
    const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(c.x0) - x);
    const int64_t sy0 = static_cast<int64_t>(c.y0) - y;
    if (mode <= 0 && pixels == static_cast<size_t>(dst->width) &&
        pixels == static_cast<size_t>(src->width)) {
        // Full-width rows lie back to back in both pictures: one block.
        std::memcpy(pixel_at(dst, 0, c.y0), pixel_at(src, 0, static_cast<int32_t>(sy0)),
                    pixels * 4 * static_cast<size_t>(c.y1 - c.y0));
        return;
    }
    for (int32_t row = c.y0; row < c.y1; ++row) {
        uint8_t* d = pixel_at(dst, c.x0, row);
        const uint8_t* s = pixel_at(src, sx, static_cast<int32_t>(sy0 + (row - c.y0)));
        if (mode <= 0) {
            std::memcpy(d, s, pixels * 4);
        } else {
            mode_row(d, s, pixels, mode);
        }
    }
}

void pic_blit_mask(Picture* dst, int32_t x, int32_t y, const Picture* src, const Picture* mask,
                   int32_t clip_x, int32_t clip_y, int32_t clip_w, int32_t clip_h) {
    if (!usable(dst) || !usable(src) || !usable(mask) || dst == src || dst == mask) return;
    if (clip_w <= 0 || clip_h <= 0) return;
    const int64_t left = std::max<int64_t>(dst->limit_x0, clip_x);
    const int64_t top = std::max<int64_t>(dst->limit_y0, clip_y);
    const int64_t right = std::min<int64_t>(right_of(dst), static_cast<int64_t>(clip_x) + clip_w);
    const int64_t bottom = std::min<int64_t>(bottom_of(dst), static_cast<int64_t>(clip_y) + clip_h);
    const Clip c = clip_area(x, y, std::min(src->width, mask->width),
                             std::min(src->height, mask->height), left, top, right, bottom);
    if (c.empty()) return;
    pic_drop_mask_runs(dst);
    const size_t pixels = static_cast<size_t>(c.x1 - c.x0);
    const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(c.x0) - x);
    const int64_t sy0 = static_cast<int64_t>(c.y0) - y;
    for (int32_t row = c.y0; row < c.y1; ++row) {
        const int32_t sy = static_cast<int32_t>(sy0 + (row - c.y0));
        uint8_t* d = pixel_at(dst, c.x0, row);
        const MaskSpan* end = nullptr;
        const MaskSpan* spans =
            pixels >= k_runs_pay_pixels ? mask_row_spans(mask, sy, &end) : nullptr;
        if (spans) {
            mask_row_by_spans(d, pixel_at(src, 0, sy), pixel_at(mask, 0, sy), sx, pixels, spans,
                              end);
        } else {
            mask_row(d, pixel_at(src, sx, sy), pixel_at(mask, sx, sy), pixels);
        }
    }
}

void pic_free(Picture* pic) {
    if (!pic) return;
    pic_drop_mask_runs(pic);
    std::free(pic->pixels);
    delete pic;
}

void pic_limit(Picture* pic, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!pic) return;
    pic->limit_x0 = std::max(x, 0);
    pic->limit_y0 = std::max(y, 0);
    pic->limit_x1 = w > 0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{x} + w, INT32_MAX)) : 0;
    pic->limit_y1 = h > 0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h, INT32_MAX)) : 0;
}

void pic_unlimit(Picture* pic) {
    if (!pic) return;
    pic->limit_x0 = pic->limit_y0 = 0;
    pic->limit_x1 = pic->limit_y1 = INT32_MAX;
}

bool pic_inside(const Picture* pic, int32_t x, int32_t y) {
    return usable(pic) && x >= pic->limit_x0 && y >= pic->limit_y0 && x < right_of(pic) &&
           y < bottom_of(pic);
}

void pic_drop_mask_runs(Picture* pic) {
    if (!pic) return;
    std::free(pic->mask_runs);
    pic->mask_runs = nullptr;
}

void pic_index_mask(Picture* pic) {
    if (!pic) return;
    pic_drop_mask_runs(pic);
    if (!usable(pic)) return;
    uint64_t total = 0;
    for (int32_t y = 0; y < pic->height; ++y) {
        total += row_spans(pixel_at(pic, 0, y), pic->width, nullptr);
    }
    if (total > UINT32_MAX) return;
    const uint64_t bytes = spans_offset(pic->height) + total * sizeof(MaskSpan);
    if (bytes > SIZE_MAX) return;
    auto* runs = static_cast<PicMaskRuns*>(std::malloc(static_cast<size_t>(bytes)));
    if (!runs) return;  // no runs: blits read the whole mask
    runs->width = pic->width;
    runs->rows = pic->height;
    uint32_t* first = runs_first(runs);
    MaskSpan* spans = runs_spans(runs);
    uint32_t at = 0;
    for (int32_t y = 0; y < pic->height; ++y) {
        first[y] = at;
        at += row_spans(pixel_at(pic, 0, y), pic->width, spans + at);
    }
    first[pic->height] = at;
    pic->mask_runs = runs;
}

// ---- loading -----------------------------------------------------------------------

int pic_load_bank(const char* root, const char* file, int first, int count, Picture** out,
                  bool log) {
    if (!out || count <= 0) return 0;
    std::fill(out, out + count, nullptr);
    if (!root || !file) return 0;
    const std::string path = bank_path(root, "PPIC", file);
    std::vector<uint8_t> bytes;
    bool refused = false;  // already logged by the media layer
    if (!media_load_file(path.c_str(), &bytes, MEDIA_FILE_LIMIT, &refused)) {
        if (log && !refused) media_log("could not read %s: %s", path.c_str(), media_error());
        return 0;
    }
    int decoded = 0, failed = 0;
    int64_t first_failed = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t index = static_cast<int64_t>(first) + i;
        if (index <= INT32_MAX) {
            out[i] = pic_decode_ppic(bytes.data(), bytes.size(), static_cast<int32_t>(index));
        }
        if (out[i]) {
            // A blit reads the runs only for rows this wide, so a narrower
            // picture keeps none.
            if (static_cast<size_t>(out[i]->width) >= k_runs_pay_pixels) pic_index_mask(out[i]);
            ++decoded;
        } else if (failed++ == 0) {
            first_failed = index;
        }
    }
    // One line for the bank, however many of its pictures fail.
    if (log && failed == 1) {
        media_log("could not decode %s image %d", file, static_cast<int>(first_failed));
    } else if (log && failed > 1) {
        media_log("could not decode %s image %d (and %d more)", file, static_cast<int>(first_failed),
                  failed - 1);
    }
    return decoded;
}

void pic_free_all(Picture** pics, int count) {
    if (!pics) return;
    for (int i = 0; i < count; ++i) {
        pic_free(pics[i]);
        pics[i] = nullptr;
    }
}

Picture* pic_load_resource(const char* root, const char* type, const char* file, int index) {
    if (!root || !type || !file) return nullptr;
    std::vector<uint8_t> bytes;
    if (!media_load_file(bank_path(root, type, file).c_str(), &bytes)) return nullptr;
    return pic_decode_ppic(bytes.data(), bytes.size(), index);
}
