// Pictures: the packed-picture decoder against hand-made files, encoder round
// trips, damaged input, the canvas operations and their clipping, and bank
// loading from a resource tree.
#include "pic.h"
#include "support/special_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// unique_ptr calls its deleter for non-null pointers alone, so the null a failed decode returns is
// dropped without reaching pic_free.
struct PicDeleter {
    void operator()(Picture* p) const { pic_free(p); }
};
using PicPtr = std::unique_ptr<Picture, PicDeleter>;

// Takes ownership of the decoder's result, and a null PicPtr stands for a refused file. For an
// empty vector, data() may be null with size 0, so the "empty file" case also hands the decoder a
// possibly null buffer.
PicPtr decode(const Bytes& file, int32_t index = 0) {
    return PicPtr(pic_decode_ppic(file.data(), file.size(), index));
}

// Appends the high byte first, and the casts drop whatever lies above bit 15: 0x12345 becomes
// 0x23, 0x45. The format's fields are big-endian, so swapping these two lines would spoil each
// count, size and length built here.
void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// High half first, which keeps the four bytes big-endian: 15 becomes 00 00 00 0F.
void put32(Bytes& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// One image record: header, row-bytes word (bit 15 is added unless told not
// to), size and packed data; the length is counted unless one is given.
struct Record {
    // Written as it stands. Bit 15 must be set for the decoder to accept the record, and the low
    // 14 bits count the byte columns, each holding two pixels per row. rec() sets bit 15; cases
    // that need it clear assign this field directly.
    uint32_t row_word = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes data;
    // Bit 15 set makes the decoder refuse the record; the value 0x7FFF, with the other bits set,
    // still decodes.
    uint32_t header = 0;
    // A negative value asks file_of for the true length. Any other value is written unchecked,
    // which is how records come to claim more or fewer bytes than they have.
    int64_t length = -1;
};

// Lays out a 16-bit record count followed by the records back to back. Passing a count makes the
// file lie about itself: 0 hides a record that is present, and 2 over a single record promises one
// that is absent.
Bytes file_of(const std::vector<Record>& records, int64_t count = -1) {
    Bytes out;
    put16(out, count < 0 ? static_cast<uint32_t>(records.size()) : static_cast<uint32_t>(count));
    for (const Record& r : records) {
        // The length covers the whole record, its own four bytes included: 4 + 2 + 2 + 2 + 2 = 12
        // bytes of fields before the data. A record with the three data bytes {2, 0x12, 0x34}
        // therefore says 15.
        put32(out, r.length < 0 ? static_cast<uint32_t>(12 + r.data.size())
                                : static_cast<uint32_t>(r.length));
        put16(out, r.header);
        put16(out, r.row_word);
        put16(out, r.width);
        put16(out, r.height);
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

// A well-formed record of R byte columns; row bytes with bit 15 set.
Record rec(uint32_t row_bytes, uint32_t width, uint32_t height, Bytes data) {
    // Header and length keep their defaults, so the record has header 0 and a counted length. One
    // byte column gives the row word 0x8001.
    return {0x8000 | row_bytes, width, height, std::move(data)};
}

// The palette index shown at (x, y), or -1 for a colour outside the palette or
// an alpha other than 255. 14 and 15 both read as 14.
int index_at(const Picture& pic, int x, int y) {
    // Pixels are RGBA, four bytes each, in rows without padding. The cast comes before the
    // multiplication so that the offset is computed in size_t rather than int. Nothing checks x
    // and y, so callers must stay inside the picture.
    const uint8_t* p = pic.pixels + (static_cast<size_t>(y) * pic.width + x) * 4;
    if (p[3] != 255) return -1;
    for (int i = 0; i < 16; ++i) {
        if (k_pal[i].r == p[0] && k_pal[i].g == p[1] && k_pal[i].b == p[2]) return i;
    }
    return -1;
}

// Rows of palette indices, one string per row, one hex digit per pixel.
std::vector<std::string> indices_of(const Picture& pic) {
    // A pixel outside the palette turns into '?', which no expected string contains, so it fails
    // the comparison and the printed row shows where it sits.
    std::vector<std::string> rows;
    for (int y = 0; y < pic.height; ++y) {
        std::string row;
        for (int x = 0; x < pic.width; ++x) {
            const int i = index_at(pic, x, y);
            row += i < 0 ? '?' : "0123456789abcdef"[i];
        }
        rows.push_back(row);
    }
    return rows;
}

// ---- decoding hand-made files ---------------------------------------------------

struct DecodeCase {
    const char* what;
    Bytes file;
    // Passed to the decoder unchanged, including values below 0 or past the record count.
    int32_t index;
    std::vector<std::string> expect;  // empty: the decode fails
};

// Each byte column is packed by itself, top to bottom. A count byte 1 to 127 precedes that many
// literal bytes; 0x80 to 0xFF repeats the next byte 256 - n times, so 0xFE means 2. A 0 starts a
// group: byte A, byte B, then (A >> 4) + 1 bytes repeated ((A & 15) << 8 | B) times. So {0, 0x10,
// 0x02, 0x12, 0x34} is 12 34 12 34, and A = 0x01, B = 0x01 repeats one byte 257 times. The codes
// must fill each column exactly.
std::vector<DecodeCase> decode_cases() {
    // A 2 x 2 image per byte value: literal of two bytes in its one column.
    auto two_rows = [](uint8_t top, uint8_t bottom) { return rec(1, 2, 2, {2, top, bottom}); };
    // Each of these records is 15 bytes long, 12 of fields and 3 of data. The lengths 3, 11, 14
    // and 16 assigned below are chosen around that figure, and each variant differs from a in one
    // field so that a failure has one cause.
    const Record a = two_rows(0x12, 0x34), b = two_rows(0x56, 0x78), c = two_rows(0x9a, 0xbc);
    // A length of 3 does not even cover the four bytes of the length field, so it cannot lead to a
    // following record. Placed behind the chosen record it must do no harm.
    Record short_skip = a;
    short_skip.length = 3;
    // One byte less than the 12 bytes of fixed fields.
    Record short_chosen = a;
    short_chosen.length = 11;
    // One byte more than the record has. Alone in a file it reaches one byte past the end. In
    // front of b it makes the next record start one byte late, where the bytes 00 00 0F 00 read as
    // a length of 3840 in a file of 32 bytes.
    Record past_end = a;
    past_end.length = 16;
    Record header_bit = a;
    header_bit.header = 0x8000;
    Record header_value = a;
    header_value.header = 0x7FFF;
    Record no_row_bit = a;
    no_row_bit.row_word = 1;
    // Bits 15 and 14 set with a column count of 1. It must decode like a, which shows that bit 14
    // is not taken as part of the count.
    Record bit14 = a;
    bit14.row_word = 0xC001;
    // The record claims 15 bytes: the second literal byte lies outside it.
    Record cut = a;
    cut.length = 14;

    // Several cases carry data that a laxer decoder would accept. In "group count 0" the trailing
    // 0xFC, 0x11 is a run of four that would fill the column if the empty group were skipped. In
    // the two "next column" cases the byte total suits the image, but one code crosses a column
    // boundary. With three row bytes and width 8, the stored columns cover six pixels and the last
    // two come out as index 0.
    std::vector<DecodeCase> cases = {
        {"empty file", {}, 0, {}},
        {"one byte", {0}, 0, {}},
        {"count 0", {0, 0}, 0, {}},
        {"count 0 with a record after it", file_of({a}, 0), 0, {}},
        {"first of three", file_of({a, b, c}), 0, {"12", "34"}},
        {"third of three", file_of({a, b, c}), 2, {"9a", "bc"}},
        {"index past the count", file_of({a, b, c}), 3, {}},
        {"negative index means 0", file_of({a, b, c}), -5, {"12", "34"}},
        {"later records are never read", file_of({a, short_skip}), 0, {"12", "34"}},
        {"skipped record of length 3", file_of({short_skip, b}), 1, {}},
        {"chosen record of length 11", [&] {
             // The 17-byte file is padded to 40, so there is room for a full record and the
             // refusal has to come from the length 11 itself, not from running out of file.
             Bytes f = file_of({short_chosen});
             f.resize(40, 0);
             return f;
         }(), 0, {}},
        {"record past the end", file_of({past_end}), 0, {}},
        {"skipped record past the end", file_of({past_end, b}), 1, {}},
        {"count larger than the records", file_of({a}, 2), 1, {}},
        {"file shorter than a record length", {0, 1, 0, 0, 0}, 0, {}},
        {"header bit 15 set", file_of({header_bit}), 0, {}},
        {"header value otherwise unused", file_of({header_value}), 0, {"12", "34"}},
        {"row-bytes bit 15 clear", file_of({no_row_bit}), 0, {}},
        {"row-bytes bit 14 ignored", file_of({bit14}), 0, {"12", "34"}},
        {"width 0", file_of({rec(1, 0, 2, {2, 0x12, 0x34})}), 0, {}},
        {"height 0", file_of({rec(1, 2, 0, {2, 0x12, 0x34})}), 0, {}},
        {"row bytes 0", file_of({rec(0, 2, 2, {2, 0x12, 0x34})}), 0, {}},
        {"three row bytes, width 8: padding column white",
         file_of({rec(3, 8, 1, {1, 0x12, 1, 0x34, 1, 0x56})}), 0, {"12345600"}},
        {"four row bytes, width 9: too wide",
         file_of({rec(4, 9, 1, {1, 0x12, 1, 0x34, 1, 0x56, 1, 0x78})}), 0, {}},
        {"odd width drops the last low nibble", file_of({rec(2, 3, 1, {1, 0x12, 1, 0x3f})}), 0,
         {"123"}},
        {"literal 3 then run of 2", file_of({rec(1, 2, 5, {3, 0x11, 0x22, 0x33, 0xFE, 0x44})}),
         0, {"11", "22", "33", "44", "44"}},
        {"literal 3 then run of 3 overruns", file_of({rec(1, 2, 5, {3, 1, 2, 3, 0xFD, 4})}), 0,
         {}},
        {"run of 128", file_of({rec(1, 2, 128, {0x80, 0x5a})}), 0,
         std::vector<std::string>(128, "5a")},
        {"group of 2 bytes twice", file_of({rec(1, 2, 4, {0, 0x10, 0x02, 0x12, 0x34})}), 0,
         {"12", "34", "12", "34"}},
        {"group count 0", file_of({rec(1, 2, 4, {0, 0x10, 0x00, 0x12, 0x34, 0xFC, 0x11})}), 0,
         {}},
        {"group overruns its column", file_of({rec(1, 2, 3, {0, 0x10, 0x02, 0x12, 0x34})}), 0,
         {}},
        {"group bytes past the record", file_of({rec(1, 2, 4, {0, 0x10, 0x02, 0x12})}), 0, {}},
        {"group count bytes past the record", file_of({rec(1, 2, 4, {0, 0x10})}), 0, {}},
        {"group count uses the low nibble of A",
         file_of({rec(1, 2, 257, {0, 0x01, 0x01, 0x77})}), 0, std::vector<std::string>(257, "77")},
        {"literal may not run into the next column",
         file_of({rec(2, 4, 1, {2, 0x12, 0x34, 1, 0x56})}), 0, {}},
        {"run may not run into the next column",
         file_of({rec(2, 4, 1, {0xFE, 0x12, 1, 0x56})}), 0, {}},
        {"data ends inside a column", file_of({rec(2, 4, 2, {2, 0x12, 0x34, 1, 0x56})}), 0, {}},
        {"run value past the record", file_of({rec(1, 2, 2, {0xFE})}), 0, {}},
        {"literal past the record end, bytes in the file", file_of({cut}), 0, {}},
        {"extra bytes after the last column", file_of({rec(1, 2, 1, {1, 0xe0, 9, 9, 9})}), 0,
         {"e0"}},
        {"nibble 15 is black like 14", file_of({rec(1, 2, 1, {1, 0xfe})}), 0, {"ee"}},
        {"columns in order, top row first",
         file_of({rec(2, 4, 2, {0xFE, 0x12, 2, 0x34, 0x56})}), 0, {"1234", "1256"}},
    };
    return cases;
}

// Runs the table above. A case without expected rows demands a null picture; the others demand the
// exact size and the palette index of each pixel.
TEST(PicDecode, HandMadeFiles) {
    for (const DecodeCase& c : decode_cases()) {
        SCOPED_TRACE(c.what);
        const PicPtr pic = decode(c.file, c.index);
        if (c.expect.empty()) {
            EXPECT_EQ(pic, nullptr);
            // Moves on to the next case, since there is no picture to look at.
            continue;
        }
        // Fatal, because the checks after it dereference the picture.
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->height, static_cast<int32_t>(c.expect.size()));
        // The expected width is the length of the first string, as there is one hex digit per
        // pixel.
        EXPECT_EQ(pic->width, static_cast<int32_t>(c.expect[0].size()));
        EXPECT_EQ(indices_of(*pic), c.expect);
    }
}

TEST(PicDecode, PaletteColours) {
    // All sixteen indices in one row (eight one-byte columns), read back as raw colours.
    const Bytes file = file_of({rec(8, 16, 1, {1, 0x01, 1, 0x23, 1, 0x45, 1, 0x67, 1, 0x89, 1,
                                               0xab, 1, 0xcd, 1, 0xef})});
    // Eight columns of one literal byte each, height 1: the high nibble is the left pixel of a
    // pair and the low nibble the right one, so pixel i has index i.
    const PicPtr pic = decode(file);
    ASSERT_NE(pic, nullptr);
    // The colours are spelled out here because index_at and expect_same compare against k_pal
    // itself and would agree with a palette that had been changed by mistake.
    const uint8_t want[16][3] = {
        {255, 255, 255}, {0, 153, 204},   {153, 102, 204}, {255, 255, 102},
        {153, 102, 0},   {102, 204, 51},  {51, 102, 0},    {255, 153, 0},
        {255, 204, 153}, {255, 51, 0},    {136, 136, 136}, {255, 51, 255},
        {153, 255, 255}, {204, 153, 102}, {0, 0, 0},       {0, 0, 0},
    };
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* p = pic->pixels + i * 4;
        // The bytes are widened to int so that a failure prints them as numbers. The decoded pixel
        // and the k_pal entry are checked separately, which tells a wrong table from a wrong
        // lookup.
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                  (std::vector<int>{want[i][0], want[i][1], want[i][2], 255}));
        EXPECT_EQ((std::vector<int>{k_pal[i].r, k_pal[i].g, k_pal[i].b}),
                  (std::vector<int>{want[i][0], want[i][1], want[i][2]}));
    }
}

// ---- encoder round trips ----------------------------------------------------------

PicImage random_image(std::mt19937& rng, int kind) {
    // Builds one reproducible image. The standard fixes the output of mt19937, and plain
    // remainders are used on it, so a seed gives the same images on each platform. Adding,
    // removing or reordering a draw changes each image that follows.
    PicImage img;
    // Widths 1 to 45 include odd ones, where the last byte column holds a single visible pixel.
    // Heights 1 to 400 go beyond the longest literal (127) and the longest run (128).
    img.width = 1 + static_cast<int32_t>(rng() % 45);
    img.height = 1 + static_cast<int32_t>(rng() % 400);
    img.index.resize(static_cast<size_t>(img.width) * img.height);
    // Periods 2 to 21 lie on both sides of 16, the longest group the format can repeat. A pattern
    // of 17 rows or more cannot be coded as one repeated group.
    const int period = 2 + static_cast<int>(rng() % 20);
    std::vector<uint8_t> motif(period);
    for (uint8_t& m : motif) m = rng() % 16;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            uint8_t v = 0;
            switch (kind) {
                case 0: v = rng() % 16; break;                                 // noise
                // Pixel column x changes its index every x + 1 rows, so run lengths grow from left
                // to right: at x = 9, rows 0 to 9 hold index 0 and rows 10 to 19 hold index 1.
                case 1: v = static_cast<uint8_t>((y / (1 + x % 150)) % 16); break;  // long runs
                case 2: v = motif[(y + x) % period]; break;                    // repeating rows
                // About one pixel in seven is noise, which breaks up the repeats and makes the
                // encoder switch between its codes. The second draw happens for those pixels
                // alone.
                default: v = rng() % 7 == 0 ? rng() % 16 : motif[y % period];  // pattern + noise
            }
            img.index[static_cast<size_t>(y) * img.width + x] = v;
        }
    }
    return img;
}

// The ASSERT macros need a function returning void and leave this function only, so the calling
// test carries on after a mismatch. A null picture is reported as a failure, which lets callers
// pass a decode result directly.
void expect_same(const PicImage& img, const Picture* pic) {
    ASSERT_NE(pic, nullptr);
    ASSERT_EQ(pic->width, img.width);
    ASSERT_EQ(pic->height, img.height);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // Colours are compared rather than indices because 14 and 15 are both black and cannot
            // be told apart once decoded.
            const PicColor want = k_pal[img.index[static_cast<size_t>(y) * img.width + x]];
            const uint8_t* p = pic->pixels + (static_cast<size_t>(y) * pic->width + x) * 4;
            // Fatal, so that a bad image reports its first wrong pixel instead of thousands.
            ASSERT_TRUE(p[0] == want.r && p[1] == want.g && p[2] == want.b && p[3] == 255)
                << "pixel " << x << ", " << y;
        }
    }
}

TEST(PicEncode, RandomImagesRoundTrip) {
    std::mt19937 rng(12345);
    for (int kind = 0; kind < 4; ++kind) {
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " trial " + std::to_string(trial));
            // The four kinds share one generator, so image contents depend on the order of these
            // loops.
            const PicImage img = random_image(rng, kind);
            const Bytes file = pic_encode_ppic(&img, 1);
            const PicPtr pic = decode(file);
            expect_same(img, pic.get());
            // Never worse than plain literals of up to 127 bytes.
            const size_t rows = static_cast<size_t>(img.height);
            // Two pixels share a byte column, and an odd width rounds up: 45 pixels need 23
            // columns.
            const size_t columns = (static_cast<size_t>(img.width) + 1) / 2;
            // 14 is the 2-byte count plus the 12 bytes of fields. Each column costs its rows plus
            // one count byte per started block of 127: for 400 rows, (400 + 126) / 127 = 4, so at
            // most 404 bytes.
            EXPECT_LE(file.size(), 14 + columns * (rows + (rows + 126) / 127));
        }
    }
}

TEST(PicEncode, SeveralImagesInOneFile) {
    std::mt19937 rng(99);
    std::vector<PicImage> images;
    // The kinds run 0, 1, 2, 3, 0, so records of different sizes stand in front of one another and
    // reaching image i depends on each earlier length being right.
    for (int i = 0; i < 5; ++i) images.push_back(random_image(rng, i % 4));
    const Bytes file = pic_encode_ppic(images.data(), static_cast<int>(images.size()));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const PicPtr pic = decode(file, i);
        expect_same(images[i], pic.get());
    }
    // Five images end at index 4, so 5 is the first index to be refused.
    EXPECT_EQ(decode(file, 5), nullptr);
    // Zero images is a valid request even with a null pointer. It gives the two count bytes,
    // unlike a refusal, which gives an empty vector.
    const Bytes none = pic_encode_ppic(nullptr, 0);
    EXPECT_EQ(none, (Bytes{0, 0}));
}

TEST(PicEncode, LongColumnsUseGroupRepeats) {
    // One byte column (width 2); the column's bytes come from `byte(y)`. The
    // byte counts are the cheapest codings, so a choice that breaks a limit of
    // the format (a run of 129, a count of 4096) would show as a failed decode.
    struct Case {
        const char* what;
        int32_t height;
        // Gives the byte for row y, with the left pixel in the high nibble. A plain function
        // pointer is enough because the lambdas below capture nothing.
        uint8_t (*byte)(int32_t y);
        size_t most_bytes;  // for the column
    };
    // The limits follow from the codes. 342 equal rows are one group of one byte: 0, 0x01, 0x56,
    // value. 4096 exceeds the largest count, 4095, so two bytes are repeated 2048 times, taking 3
    // + 2. 20000 is five bytes 4000 times, 3 + 5. 129 alike and one other take a run of 128 and a
    // literal of two, 2 + 3. Sixteen rows repeated take 3 + 16. The last case is a 5-byte group
    // for 60 rows and a 2-byte run for 40.
    const Case cases[] = {
        {"one colour, 342 rows", 342, [](int32_t) -> uint8_t { return 0x90; }, 4},
        {"one colour, 4096 rows", 4096, [](int32_t) -> uint8_t { return 0x90; }, 5},
        {"one colour, 20000 rows: five-byte groups", 20000,
         [](int32_t) -> uint8_t { return 0x90; }, 8},
        {"129 alike then another", 130,
         [](int32_t y) -> uint8_t { return y < 129 ? 0x31 : 0x13; }, 5},
        {"three-row pattern", 300, [](int32_t y) -> uint8_t { return 0x10 * (y % 3) + 1; }, 6},
        {"sixteen-row pattern", 64, [](int32_t y) -> uint8_t { return 0x11 * (y % 16); }, 19},
        {"pattern, then a run", 100,
         [](int32_t y) -> uint8_t { return y < 60 ? 0x10 * (y % 2) : 0xee; }, 5 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicImage img;
        img.width = 2;
        img.height = c.height;
        for (int32_t y = 0; y < c.height; ++y) {
            // One byte becomes two neighbouring pixels, the high nibble on the left, which is the
            // order the decoder gives back.
            img.index.push_back(c.byte(y) >> 4);
            img.index.push_back(c.byte(y) & 15);
        }
        const Bytes file = pic_encode_ppic(&img, 1);
        // 14 bytes are the file's count and the record's fields; the rest is the column. The bound
        // is an upper one, so a shorter coding would pass as well.
        EXPECT_LE(file.size(), 14 + c.most_bytes);
        // The temporary PicPtr lives until the end of the whole expression, so the raw pointer
        // stays valid during the call.
        expect_same(img, decode(file).get());
    }
}

TEST(PicEncode, RefusesBadImages) {
    // Fills the index just for positive sizes. A negative size converted to size_t would ask for
    // an enormous vector.
    auto image = [](int32_t w, int32_t h) {
        PicImage img;
        img.width = w;
        img.height = h;
        if (w > 0 && h > 0) img.index.assign(static_cast<size_t>(w) * h, 1);
        return img;
    };
    // 15 indices for a 4 x 4 image, so the size fields are fine and the pixel count is what has to
    // be noticed.
    PicImage wrong_size = image(4, 4);
    wrong_size.index.pop_back();
    // A width of 32767 needs 16384 byte columns, one more than the 14-bit maximum of 16383, and a
    // height of 65536 does not fit the 16-bit field. The width 32766 used further down needs
    // exactly 16383 columns.
    const PicImage bad[] = {image(0, 5), image(5, 0), image(-1, 3), image(32767, 1),
                            image(1, 65536), wrong_size};
    for (const PicImage& img : bad) {
        SCOPED_TRACE(std::to_string(img.width) + " x " + std::to_string(img.height));
        // The bad image comes second, after a good one, so the test also shows that no partial
        // file is returned.
        const PicImage pair[] = {image(2, 2), img};
        EXPECT_TRUE(pic_encode_ppic(pair, 2).empty());
    }
    EXPECT_TRUE(pic_encode_ppic(nullptr, 1).empty());
    EXPECT_TRUE(pic_encode_ppic(nullptr, -1).empty());
    // The widest image that fits the 14-bit row-bytes field still goes through.
    const PicImage widest = image(32766, 1);
    expect_same(widest, decode(pic_encode_ppic(&widest, 1)).get());
}

// ---- size limits ---------------------------------------------------------------------

// A record of `row_bytes` byte columns of `height` rows, each made of group
// repeats and one run: a few bytes per column however tall it is.
Record tall(uint32_t row_bytes, uint32_t width, uint32_t height) {
    // One packed column is built and then repeated for each byte column, which is allowed because
    // no code crosses a column boundary.
    Bytes column;
    for (uint32_t left = height; left > 0;) {
        if (left >= 16) {
            // A group repeats 16 bytes at most 4095 times and so covers up to 65520 rows. A height
            // of 65535 becomes 4095 groups plus a remainder of 15 rows, 19 + 2 = 21 bytes for the
            // column.
            const uint32_t times = std::min<uint32_t>(left / 16, 4095);
            // The high nibble 15 stands for a group of 16 bytes; the low nibble holds the top four
            // bits of the 12-bit count.
            column.insert(column.end(), {0, static_cast<uint8_t>(0xF0 | (times >> 8)),
                                         static_cast<uint8_t>(times & 0xFF)});
            column.insert(column.end(), 16, 0x5a);
            left -= times * 16;
        } else {
            // A run of n is written as 256 - n, which the cast of -n yields: 15 becomes 0xF1 and 1
            // becomes 0xFF. Here n is 1 to 15.
            column.insert(column.end(), {static_cast<uint8_t>(-static_cast<int>(left)), 0x5a});
            left = 0;
        }
    }
    Bytes data;
    for (uint32_t c = 0; c < row_bytes; ++c) data.insert(data.end(), column.begin(), column.end());
    return rec(row_bytes, width, height, std::move(data));
}

TEST(PicDecode, ImagesOverThePixelLimitAreRefused) {
    struct Case {
        uint32_t row_bytes, width, height;
        bool decodes;
    };
    // The pixel limit is 2048 x 2048 = 4194304. 32766 x 128 = 4194048 just fits, while one row
    // more than the square gives 4196352. The last case has only 131070 pixels but 16383 x 65535
    // bytes to unpack, so testing the pixel count alone would let it through.
    const Case cases[] = {
        {1024, 2048, 2048, true},     // exactly the limit
        {1024, 2048, 2049, false},    // one row more
        {1024, 2048, 65535, false},   // a 22 KB file describing 134 M pixels
        {16383, 32766, 128, true},    // the widest row at 4 M pixels
        {1, 2, 65535, true},
        {16383, 2, 65535, false},     // few pixels, but a gigabyte of byte columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                     std::to_string(c.row_bytes) + " row bytes");
        const Bytes file = file_of({tall(c.row_bytes, c.width, c.height)});
        const PicPtr pic = decode(file);
        // Fatal in both directions; after it, a null picture means a refusal that was expected.
        ASSERT_EQ(pic != nullptr, c.decodes);
        if (!pic) continue;
        EXPECT_EQ(pic->width, static_cast<int32_t>(c.width));
        EXPECT_EQ(pic->height, static_cast<int32_t>(c.height));
        // Each stored byte is 0x5a and the widths are even, so the top left pixel reads 5 and the
        // bottom right one reads 10. Checking the far corner shows that the last column was filled
        // down to its last row.
        EXPECT_EQ(index_at(*pic, 0, 0), 5);
        EXPECT_EQ(index_at(*pic, static_cast<int>(c.width) - 1, static_cast<int>(c.height) - 1), 10);
    }
}

// ---- damaged input ------------------------------------------------------------------

TEST(PicDecode, EveryPrefixFailsOrDecodes) {
    // Two images, one after the other, so that a cut can fall inside either record or exactly
    // between them.
    std::mt19937 rng(7);
    const PicImage images[] = {random_image(rng, 3), random_image(rng, 1)};
    const Bytes file = pic_encode_ppic(images, 2);
    // Bytes 2 to 5 are the big-endian length of the first record, so this is the offset just after
    // it. The braces widen each byte to size_t before the shift; as an int, a byte of 128 or more
    // shifted by 24 would overflow.
    const size_t first_end = 2 + ((size_t{file[2]} << 24) | (size_t{file[3]} << 16) |
                                  (size_t{file[4]} << 8) | file[5]);
    // Stops one byte short of the whole file, so the second image must fail for each prefix, while
    // the first must decode as soon as its record is complete.
    for (size_t n = 0; n < file.size(); ++n) {
        // An exact-size copy, so that ASan sees any read past the prefix.
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        const PicPtr first = decode(prefix, 0);
        EXPECT_EQ(first != nullptr, n >= first_end) << n;
        EXPECT_EQ(decode(prefix, 1), nullptr) << n;
    }
    // The full file does give the second image, so the failures above come from the cut and not
    // from the data.
    expect_same(images[1], decode(file, 1).get());
}

// Even trials use up to 63 random bytes, and odd ones overwrite bytes of a good file, which gets
// further into the unpacking. Whether a trial decodes does not matter; it must end normally, and a
// picture that comes back must have a positive size.
TEST(PicDecode, RandomAndMutatedBytesNeverCrash) {
    std::mt19937 rng(2024);
    const PicImage img = random_image(rng, 2);
    const Bytes good = pic_encode_ppic(&img, 1);
    for (int trial = 0; trial < 4000; ++trial) {
        Bytes bytes;
        if (trial % 2 == 0) {
            bytes.resize(rng() % 64);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
            if (bytes.size() >= 2) bytes[0] = 0;  // a small count, so records get parsed
        } else {
            bytes = good;
            // One to four bytes are replaced. A position may be hit twice or receive the value it
            // already had, so some trials leave the file intact.
            for (int flips = 1 + rng() % 4; flips > 0; --flips) {
                bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            }
        }
        // The index is -1, 0 or 1, which covers the negative case that means 0 and one past a
        // single-image file.
        const PicPtr pic = decode(bytes, static_cast<int32_t>(rng() % 3) - 1);
        if (pic) {
            EXPECT_GT(pic->width, 0);
            EXPECT_GT(pic->height, 0);
        }
    }
}

// ---- canvas, fill and blits ---------------------------------------------------------

struct Rgba {
    uint8_t r, g, b, a;
    // Alpha takes part in the comparison, so the tests can tell a writer that sets 255 from one
    // that copies or keeps the old value.
    bool operator==(const Rgba&) const = default;
};

// Lets the test macros print a colour. The casts are needed because a uint8_t would be streamed as
// a character.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << '(' << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a}
              << ')';
}

// No bounds check: x and y must lie inside the picture, and pic must have pixels.
Rgba at(const Picture* pic, int x, int y) {
    const uint8_t* p = pic->pixels + (static_cast<size_t>(y) * pic->width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Writes the bytes directly, without the drawing functions, so tests can set alpha freely. Mask
// runs made earlier would not learn of the change; masks are therefore filled this way before they
// are indexed.
void set(Picture* pic, int x, int y, Rgba c) {
    uint8_t* p = pic->pixels + (static_cast<size_t>(y) * pic->width + x) * 4;
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

// A picture whose every pixel differs, alpha included, so misplaced reads show.
PicPtr patterned(int w, int h, int seed) {
    // The values wrap at 256, and seed shifts the colours so that source, mask and destination
    // differ. Alpha follows the position instead of being 255, which shows up a writer that leaves
    // alpha alone. Sizes must be positive, since pic_canvas returns null otherwise.
    PicPtr pic(pic_canvas(w, h, 0, 0, 0));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            set(pic.get(), x, y,
                {static_cast<uint8_t>(x + seed), static_cast<uint8_t>(y * 3 + seed),
                 static_cast<uint8_t>((x * 7) ^ (y * 13) ^ seed), static_cast<uint8_t>(x + y * 5)});
        }
    }
    return pic;
}

// Copies the pixels row by row, so pixel (x, y) is at y * width + x. Tests take it before drawing
// and use it as the expected value for untouched pixels.
std::vector<Rgba> snapshot(const Picture* pic) {
    std::vector<Rgba> all;
    for (int y = 0; y < pic->height; ++y)
        for (int x = 0; x < pic->width; ++x) all.push_back(at(pic, x, y));
    return all;
}

TEST(PicCanvas, SizesAndColour) {
    // Besides zero and negative sizes there is one whose pixel count is far beyond 32 bits, and it
    // must be refused rather than wrap round to a small allocation.
    const int32_t bad[][2] = {{0, 5}, {5, -1}, {-3, -3}, {0, 0}, {INT32_MAX, INT32_MAX}};
    for (const auto& size : bad) {
        EXPECT_EQ(pic_canvas(size[0], size[1], 1, 2, 3), nullptr) << size[0] << " x " << size[1];
    }
    // Each component keeps its low eight bits instead of being clamped: 266 becomes 10, -1 becomes
    // 255 and 300 becomes 44. Alpha starts at 255.
    const PicPtr pic(pic_canvas(3, 2, 256 + 10, -1, 300));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->width, 3);
    EXPECT_EQ(pic->height, 2);
    for (const Rgba& c : snapshot(pic.get())) EXPECT_EQ(c, (Rgba{10, 255, 44, 255}));
    pic_free(nullptr);
}

TEST(PicFill, Clipping) {
    struct Case {
        int32_t x, y, w, h;
        int x0, y0, x1, y1;  // the filled columns and rows [x0, x1) x [y0, y1)
    };
    // The picture is 5 x 4. The first case covers columns -3 to 6 and keeps 0 to 4. With x =
    // INT32_MAX - 1 and w = INT32_MAX, the right edge does not fit 32 bits and must not wrap back
    // into view. In the last case INT32_MIN + 5 + INT32_MAX = 4, so all four rows are filled from
    // a start far above the picture.
    const Case cases[] = {
        {-3, 0, 10, 1, 0, 0, 5, 1},
        {6, 0, 3, 4, 0, 0, 0, 0},
        {1, 2, 3, 1, 1, 2, 4, 3},
        {4, 3, 9, 9, 4, 3, 5, 4},
        {0, -2, 2, 2, 0, 0, 0, 0},
        {0, -2, 2, 3, 0, 0, 2, 1},
        {2, 1, -2, 3, 0, 0, 0, 0},
        {2, 1, 2, 0, 0, 0, 0, 0},
        {INT32_MAX - 1, 0, INT32_MAX, 4, 0, 0, 0, 0},
        {INT32_MIN, 0, INT32_MAX, 4, 0, 0, 0, 0},
        {-10, INT32_MIN + 5, INT32_MAX, INT32_MAX, 0, 0, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        // A fresh picture for each case, with alpha values that the fill has to replace by 255
        // inside the box and leave alone outside it.
        const PicPtr pic = patterned(5, 4, 1);
        const std::vector<Rgba> before = snapshot(pic.get());
        pic_fill(pic.get(), c.x, c.y, c.w, c.h, 9, 8, 7);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const Rgba want = inside ? Rgba{9, 8, 7, 255} : before[y * 5 + x];
                EXPECT_EQ(at(pic.get(), x, y), want)
                    << x << ", " << y;
            }
        }
    }
    pic_fill(nullptr, 0, 0, 5, 5, 1, 1, 1);
}

// What a transfer mode makes of one destination and source pixel.
Rgba by_mode(Rgba d, Rgba s, int32_t mode) {
    // Applies op to red, green and blue as ints and keeps the low byte. Mode 2 depends on that
    // cast, because ~b is negative as an int: 0x80 | ~0x00 is -1 and becomes 0xFF. Alpha is 255
    // whatever the inputs had.
    auto each = [&](auto op) {
        return Rgba{static_cast<uint8_t>(op(d.r, s.r)), static_cast<uint8_t>(op(d.g, s.g)),
                    static_cast<uint8_t>(op(d.b, s.b)), 255};
    };
    // Zero and negative modes copy the source pixel whole, alpha included; the modes above zero
    // set alpha to 255.
    if (mode <= 0) return s;
    if (mode == 1) return each([](int a, int b) { return a & b; });
    if (mode == 2) return each([](int a, int b) { return a | ~b; });
    if (mode == 3) return each([](int a, int b) { return a ^ b; });
    // Modes from 4 up leave the colour alone but still make the pixel opaque.
    return {d.r, d.g, d.b, 255};
}

Rgba by_mask(Rgba d, Rgba s, Rgba m) {
    // With a mask byte of 0 the result is the source byte. With 255 the source decides: 255
    // restores the destination, 0 inverts it. For a destination of 10, mask 255 and source 255:
    // ~10 & 255 = 245, and 245 ^ 255 = 10.
    auto one = [](int dv, int sv, int mv) { return static_cast<uint8_t>((~dv & mv) ^ sv); };
    return {one(d.r, s.r, m.r), one(d.g, s.g, m.g), one(d.b, s.b, m.b), 255};
}

// Checks every destination pixel: inside [x0, x1) x [y0, y1) it must be
// `drawn(before, source x, source y)`, elsewhere unchanged.
template <typename Drawn>
void expect_drawn(const Picture* dst, const std::vector<Rgba>& before, int32_t x, int32_t y,
                  int64_t x0, int64_t y0, int64_t x1, int64_t y1, Drawn drawn) {
    // Walks the whole destination, so a stray write outside the box is caught as well as a wrong
    // pixel within it. An empty box, with x1 <= x0 or y1 <= y0, demands that nothing changed.
    for (int Y = 0; Y < dst->height; ++Y) {
        for (int X = 0; X < dst->width; ++X) {
            const Rgba old = before[static_cast<size_t>(Y) * dst->width + X];
            const bool inside = X >= x0 && X < x1 && Y >= y0 && Y < y1;
            // X - x is evaluated inside the box alone. That matters for x = INT32_MIN, where the
            // subtraction would overflow but the box is empty.
            const Rgba want = inside ? drawn(old, X - x, Y - y) : old;
            ASSERT_EQ(at(dst, X, Y), want) << "at " << X << ", " << Y;
        }
    }
}

TEST(PicBlit, ClippingOnEverySideInEveryMode) {
    // Source 6 x 5 onto a destination 9 or 6 wide (the latter also the case of
    // rows back to back in both), at positions that cut each side.
    const int32_t positions[][2] = {{0, 0},  {2, 1},  {-2, 0}, {0, -3}, {5, 0},  {0, 4},
                                    {-4, -2}, {6, 5},  {-6, 0}, {9, 0},  {0, 7},  {0, -5},
                                    {3, -4}, {-5, 6}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}};
    // Mode 0 is sent to pic_blit below and the rest to pic_blit_mode. The extreme values check
    // that each mode below 0 and above 4 tried here behaves like -1 or 4.
    const int32_t modes[] = {0, -1, INT32_MIN, 1, 2, 3, 4, 5, INT32_MAX};
    // In turn the exact source size, more than the source has, a part of it, and two empty areas.
    const int32_t areas[][2] = {{6, 5}, {100, 100}, {3, 2}, {0, 5}, {4, -1}};
    const PicPtr src = patterned(6, 5, 40);
    for (const int dst_w : {9, 6}) {
        for (const int32_t mode : modes) {
            for (const auto& pos : positions) {
                for (const auto& area : areas) {
                    SCOPED_TRACE(testing::Message()
                                 << "width " << dst_w << " mode " << mode << " at " << pos[0]
                                 << ", " << pos[1] << " area " << area[0] << " x " << area[1]);
                    // Redrawn for each combination, since the blit changes it and the next one
                    // needs a known start.
                    const PicPtr dst = patterned(dst_w, 7, 3);
                    const std::vector<Rgba> before = snapshot(dst.get());
                    // A blit takes no more than the source holds, so 100 x 100 counts as 6 x 5.
                    // The 64-bit type keeps pos + w from overflowing at INT32_MAX in the bounds
                    // below.
                    const int64_t w = std::min(area[0], 6), h = std::min(area[1], 5);
                    if (mode == 0) {
                        pic_blit(dst.get(), pos[0], pos[1], src.get(), area[0], area[1]);
                    } else {
                        pic_blit_mode(dst.get(), pos[0], pos[1], src.get(), area[0], area[1],
                                      mode);
                    }
                    expect_drawn(dst.get(), before, pos[0], pos[1], std::max<int64_t>(pos[0], 0),
                                 std::max<int64_t>(pos[1], 0),
                                 std::min<int64_t>(pos[0] + w, dst_w),
                                 std::min<int64_t>(pos[1] + h, 7), [&](Rgba old, int sx, int sy) {
                                     return by_mode(old, at(src.get(), sx, sy), mode);
                                 });
                }
            }
        }
    }
}

TEST(PicBlit, ModeExamples) {
    // The alpha of red is 17, so a result of 255 proves that the mode wrote it.
    const Rgba red{255, 0, 0, 17}, white{255, 255, 255, 255}, black{0, 0, 0, 255};
    struct Case {
        const char* what;
        int32_t mode;
        Rgba dst, src, want;
    };
    // The results are spelled out so that they do not depend on by_mode. For mode 2, 0x0F | ~0xF0
    // = 0x0F, 0 | ~0xFF = 0 and 0x80 | ~0x00 = 0xFF. For mode 3, 0x0F ^ 0xFF = 0xF0, 0xFF ^ 0x0F =
    // 0xF0 and equal bytes give 0.
    const Case cases[] = {
        {"ink: white source leaves red", 1, red, white, {255, 0, 0, 255}},
        {"ink: black source paints black", 1, red, black, black},
        {"mode 5 changes no colour", 5, red, black, {255, 0, 0, 255}},
        {"mode -1 copies alpha too", -1, red, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"mode 2 ORs the inverse", 2, {0x0F, 0, 0x80, 0}, {0xF0, 0xFF, 0x00, 9}, {0x0F, 0, 0xFF, 255}},
        {"mode 3 XORs", 3, {0x0F, 0xFF, 0x80, 0}, {0xFF, 0x0F, 0x80, 9}, {0xF0, 0xF0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PicPtr dst(pic_canvas(1, 1, 0, 0, 0));
        const PicPtr src(pic_canvas(1, 1, 0, 0, 0));
        set(dst.get(), 0, 0, c.dst);
        set(src.get(), 0, 0, c.src);
        pic_blit_mode(dst.get(), 0, 0, src.get(), 1, 1, c.mode);
        EXPECT_EQ(at(dst.get(), 0, 0), c.want);
    }
}

TEST(PicBlit, WideRowsMatchThePixelRule) {
    // Rows long enough for the widened loops, at odd offsets, so that their
    // remainders and starts are exercised as well.
    const PicPtr src = patterned(77, 3, 11);
    // Seven columns narrower than the source, so in the masked blit it is the mask that ends the
    // drawing.
    const PicPtr mask = patterned(70, 3, 200);
    for (const int32_t mode : {1, 2, 3, 4}) {
        const PicPtr dst = patterned(101, 4, 5);
        const std::vector<Rgba> before = snapshot(dst.get());
        pic_blit_mode(dst.get(), 13, 1, src.get(), 1000, 1000, mode);
        SCOPED_TRACE(mode);
        // The requested 1000 x 1000 shrinks to the source's 77 x 3, so columns 13 to 89 and rows 1
        // to 3 change.
        expect_drawn(dst.get(), before, 13, 1, 13, 1, 90, 4, [&](Rgba old, int sx, int sy) {
            return by_mode(old, at(src.get(), sx, sy), mode);
        });
    }
    const PicPtr dst = patterned(101, 4, 5);
    const std::vector<Rgba> before = snapshot(dst.get());
    pic_blit_mask(dst.get(), 7, 0, src.get(), mask.get(), 0, 0, 1000, 1000);
    // The width drawn is the mask's 70, not the source's 77, giving columns 7 to 76.
    expect_drawn(dst.get(), before, 7, 0, 7, 0, 77, 3, [&](Rgba old, int sx, int sy) {
        return by_mask(old, at(src.get(), sx, sy), at(mask.get(), sx, sy));
    });
}

TEST(PicBlitMask, MaskRule) {
    const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
    const Rgba dst_colour{10, 200, 77, 3};
    struct Case {
        const char* what;
        Rgba mask, src, want;
    };
    // The inverted colour is 255 - 10, 255 - 200 and 255 - 77. The last case comes to 4, 50 and
    // 51: for instance ~10 & 0x0F = 5, and 5 ^ 1 = 4. Alpha ends at 255, although the destination
    // had 3 and the source and mask alphas vary.
    const Case cases[] = {
        {"black mask writes the source", black, {1, 153, 204, 9}, {1, 153, 204, 255}},
        {"white mask, white source: unchanged", white, white, {10, 200, 77, 255}},
        {"white mask, black source: inverted", white, black, {245, 55, 178, 255}},
        {"other bytes follow the formula", {0x0F, 0xF0, 0x3C, 0}, {0x01, 0x02, 0x03, 0},
         {(~10 & 0x0F) ^ 0x01, (~200 & 0xF0) ^ 0x02, (~77 & 0x3C) ^ 0x03, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PicPtr dst(pic_canvas(1, 1, 0, 0, 0));
        const PicPtr src(pic_canvas(1, 1, 0, 0, 0));
        const PicPtr mask(pic_canvas(1, 1, 0, 0, 0));
        set(dst.get(), 0, 0, dst_colour);
        set(src.get(), 0, 0, c.src);
        set(mask.get(), 0, 0, c.mask);
        pic_blit_mask(dst.get(), 0, 0, src.get(), mask.get(), 0, 0, 1, 1);
        EXPECT_EQ(at(dst.get(), 0, 0), c.want);
    }
}

TEST(PicBlitMask, ClipRectangleAndMaskSize) {
    struct Case {
        const char* what;
        int32_t x, y;
        int src_w, src_h, mask_w, mask_h;
        // The clip is given in destination coordinates and does not move the sprite: source and
        // mask are still read from their own corner at (x, y).
        int32_t clip_x, clip_y, clip_w, clip_h;
    };
    // Destination 520 x 340; a field clip of 512 x 326 as the games give it.
    const Case cases[] = {
        {"sprite at y 320 keeps 6 rows", 100, 320, 20, 16, 20, 16, 0, 0, 512, 326},
        {"sprite at x 510 keeps 2 columns", 510, 10, 20, 16, 20, 16, 0, 0, 512, 326},
        {"mask smaller than the picture", 30, 40, 20, 16, 7, 5, 0, 0, 512, 326},
        {"picture smaller than the mask", 30, 40, 4, 3, 20, 16, 0, 0, 512, 326},
        {"clip with its own origin", 0, 0, 20, 16, 20, 16, 5, 3, 10, 6},
        {"clip beyond the destination", 505, 330, 20, 16, 20, 16, 0, 0, 4000, 4000},
        {"negative clip origin", -4, -6, 20, 16, 20, 16, -100, -100, 104, 108},
        {"empty clip", 0, 0, 20, 16, 20, 16, 0, 0, 0, 326},
        {"negative clip size", 0, 0, 20, 16, 20, 16, 10, 10, -5, 9},
        {"far-off clip", 0, 0, 20, 16, 20, 16, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {"sprite far off", INT32_MAX - 3, INT32_MIN, 20, 16, 20, 16, 0, 0, 512, 326},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PicPtr dst = patterned(520, 340, 1);
        const PicPtr src = patterned(c.src_w, c.src_h, 50);
        const PicPtr mask = patterned(c.mask_w, c.mask_h, 99);
        const std::vector<Rgba> before = snapshot(dst.get());
        pic_blit_mask(dst.get(), c.x, c.y, src.get(), mask.get(), c.clip_x, c.clip_y, c.clip_w,
                      c.clip_h);
        // Pixels are drawn where both the picture and the mask have them, so the smaller size
        // counts in each direction.
        const int64_t w = std::min(c.src_w, c.mask_w), h = std::min(c.src_h, c.mask_h);
        // The drawn box is the overlap of the sprite, the destination and the clip. A sprite of 16
        // rows at y 320 ends at min(336, 340, 326) = 326 and keeps 6 rows. The clip's far edge is
        // added in 64 bits because INT32_MAX + INT32_MAX does not fit 32.
        const int64_t x0 = std::max<int64_t>({c.x, 0, c.clip_x});
        const int64_t y0 = std::max<int64_t>({c.y, 0, c.clip_y});
        const int64_t x1 = std::min<int64_t>({c.x + w, 520, int64_t{c.clip_x} + c.clip_w});
        const int64_t y1 = std::min<int64_t>({c.y + h, 340, int64_t{c.clip_y} + c.clip_h});
        expect_drawn(dst.get(), before, c.x, c.y, x0, y0, x1, y1, [&](Rgba old, int sx, int sy) {
            return by_mask(old, at(src.get(), sx, sy), at(mask.get(), sx, sy));
        });
    }
}

// A copy without mask runs, pixels and alpha alike.
PicPtr unindexed_copy(const Picture* pic) {
    PicPtr copy(pic_canvas(pic->width, pic->height, 0, 0, 0));
    // pic_blit copies alpha along with the colour, which modes 1 and up do not, so the copy equals
    // the original pixel for pixel.
    pic_blit(copy.get(), 0, 0, pic, pic->width, pic->height);
    return copy;
}

// Mask rows made of pieces chosen to sit on either side of every span rule:
// long and short (15, 16 and fewer) white and black runs, near-white and
// near-black pixels, and noise; the mask's alpha is anything.
PicPtr piecewise_mask(std::mt19937& rng, int w, int h) {
    PicPtr mask(pic_canvas(w, h, 0, 0, 0));
    const int lengths[] = {1, 3, 8, 15, 16, 17, 31, 40, 90};
    for (int y = 0; y < h; ++y) {
        // No step in the loop header: the inner loop advances x, and n is at least 1, so the row
        // gets finished. Pieces are cut to what is left of the row, which keeps set() in bounds.
        for (int x = 0; x < w;) {
            const int n = std::min(w - x, lengths[rng() % std::size(lengths)]);
            // Kind 0 has no line of its own below and stays plain white. Neighbouring pieces may
            // be of the same kind and then form a longer run than the list of lengths suggests.
            const int piece = static_cast<int>(rng() % 6);
            for (int i = 0; i < n; ++i, ++x) {
                Rgba c{255, 255, 255, static_cast<uint8_t>(rng())};
                if (piece == 1) c.r = c.g = c.b = 0;
                if (piece == 2) (&c.r)[rng() % 3] = 0xFE;  // near-white
                if (piece == 3) c.r = c.g = c.b = 0, (&c.r)[rng() % 3] = 0x01;  // near-black
                if (piece == 4) {
                    c.r = static_cast<uint8_t>(rng());
                    c.g = static_cast<uint8_t>(rng());
                    c.b = static_cast<uint8_t>(rng());
                }
                if (piece == 5) c = i % 2 ? Rgba{0, 0, 0, c.a} : c;  // white and black by turns
                set(mask.get(), x, y, c);
            }
        }
    }
    return mask;
}

TEST(PicBlitMask, MaskRunsGiveThePlainRule) {
    // Random masks, sources, positions and clips: every byte follows the rule,
    // and the indexed mask draws exactly what the same pixels unindexed draw.
    // Narrow rows take the plain loop and wide ones the runs, so both sizes.
    struct Size {
        const char* what;
        // Widths are drawn from mask_min up to mask_min + mask_spread - 1, for the source and the
        // mask alike.
        int trials, mask_min, mask_spread, dst_w, x_spread, clip_spread;
    };
    const Size sizes[] = {{"narrow", 150, 1, 200, 220, 260, 240},
                          {"wide", 60, 200, 600, 720, 800, 760}};
    std::mt19937 rng(2024);
    for (const Size& size : sizes) {
    for (int trial = 0; trial < size.trials; ++trial) {
        SCOPED_TRACE(testing::Message() << size.what << " trial " << trial);
        // Returns 0 to n - 1, and n must be positive. The remainder is taken unsigned, so it
        // cannot be negative.
        auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // Picture and mask sizes are drawn separately, so either can be the one that limits the
        // blit.
        const int mask_w = size.mask_min + below(size.mask_spread), mask_h = 1 + below(12);
        const int src_w = size.mask_min + below(size.mask_spread), src_h = 1 + below(12);
        const PicPtr src = patterned(src_w, src_h, below(256));
        const PicPtr mask = piecewise_mask(rng, mask_w, mask_h);
        // Taken before indexing, so both masks hold the same pixels and differ in having runs.
        const PicPtr plain = unindexed_copy(mask.get());
        pic_index_mask(mask.get());
        // pic_index_mask makes runs at any width tried here, including the narrow ones. Without
        // this check the comparison below could pair two unindexed masks and prove nothing.
        ASSERT_NE(mask->mask_runs, nullptr);
        if (rng() % 4 == 0 && mask_h > 1) {  // bottom rows dropped after indexing
            // Rows are stored top first, so lowering the height drops the bottom row without
            // moving the others. The plain copy must shrink too, or the two blits would cover
            // different areas.
            mask->height -= 1;
            plain->height -= 1;
        }
        const int dst_w = size.dst_w;
        // From 40 columns left of the picture and 4 rows above it to positions at or near its far
        // edges; the clip below may start outside the picture or be empty.
        const int32_t x = below(size.x_spread) - 40, y = below(16) - 4;
        const int32_t clip_x = below(60) - 10, clip_y = below(4);
        const int32_t clip_w = below(size.clip_spread), clip_h = below(14);
        const PicPtr dst = patterned(dst_w, 12, below(256));
        const PicPtr dst_plain = unindexed_copy(dst.get());
        const std::vector<Rgba> before = snapshot(dst.get());
        pic_blit_mask(dst.get(), x, y, src.get(), mask.get(), clip_x, clip_y, clip_w, clip_h);
        pic_blit_mask(dst_plain.get(), x, y, src.get(), plain.get(), clip_x, clip_y, clip_w,
                      clip_h);
        // The two results are compared with each other first, so a fault in the runs shows up
        // apart from a fault in the rule, which expect_drawn checks next.
        ASSERT_EQ(snapshot(dst.get()), snapshot(dst_plain.get()));
        // Read after the possible loss of a row, so the expected box follows the mask's present
        // height.
        const int64_t w = std::min(src_w, mask->width), h = std::min(src_h, mask->height);
        const int64_t x0 = std::max<int64_t>({x, 0, clip_x});
        const int64_t y0 = std::max<int64_t>({y, 0, clip_y});
        const int64_t x1 = std::min<int64_t>({x + w, dst_w, int64_t{clip_x} + clip_w});
        const int64_t y1 = std::min<int64_t>({y + h, 12, int64_t{clip_y} + clip_h});
        expect_drawn(dst.get(), before, x, y, x0, y0, x1, y1, [&](Rgba old, int sx, int sy) {
            return by_mask(old, at(src.get(), sx, sy), at(mask.get(), sx, sy));
        });
    }
    }
}

TEST(PicBlitMask, DrawingIntoAMaskDropsItsRuns) {
    // The mask starts white on the left and black on the right; each writer
    // then changes part of it across the middle, and blitting through it must
    // follow the new pixels, not the runs made of the old ones. The mask is
    // wide enough for its rows to be drawn by their runs.
    const PicPtr other = patterned(64, 6, 77);
    const PicPtr other_mask = patterned(64, 6, 5);
    using Draw = void (*)(Picture* mask, const Picture* other, const Picture* other_mask);
    struct Case {
        const char* what;
        Draw draw;
    };
    // Each writer's area crosses column 200, where white meets black: the fill covers columns 170
    // to 229, the copy 180 to 243, the transfer mode 163 to 226 and the masked blit 190 to 253.
    // Runs left over from before would therefore be wrong on both sides.
    const Case cases[] = {
        {"fill",
         [](Picture* m, const Picture*, const Picture*) { pic_fill(m, 170, 1, 60, 3, 1, 254, 0); }},
        {"copy",
         [](Picture* m, const Picture* o, const Picture*) { pic_blit(m, 180, 0, o, 64, 6); }},
        {"transfer mode",
         [](Picture* m, const Picture* o, const Picture*) { pic_blit_mode(m, 163, 2, o, 64, 6, 3); }},
        {"masked blit",
         [](Picture* m, const Picture* o, const Picture* om) {
             pic_blit_mask(m, 190, 0, o, om, 0, 0, 400, 100);
         }},
    };
    const PicPtr src = patterned(400, 6, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicPtr mask(pic_canvas(400, 6, 255, 255, 255));
        pic_fill(mask.get(), 200, 0, 200, 6, 0, 0, 0);
        // The runs must exist before the writer runs; indexing afterwards would describe the new
        // pixels and hide stale runs.
        pic_index_mask(mask.get());
        ASSERT_NE(mask->mask_runs, nullptr);
        c.draw(mask.get(), other.get(), other_mask.get());
        const PicPtr dst = patterned(400, 6, 9);
        const std::vector<Rgba> before = snapshot(dst.get());
        pic_blit_mask(dst.get(), 0, 0, src.get(), mask.get(), 0, 0, 400, 6);
        // The expected values read the mask's pixels as they are after the writer.
        expect_drawn(dst.get(), before, 0, 0, 0, 0, 400, 6, [&](Rgba old, int sx, int sy) {
            return by_mask(old, at(src.get(), sx, sy), at(mask.get(), sx, sy));
        });
    }
}

TEST(PicBlit, ReadsFromTheSourceCorner) {
    // w beyond the source copies only the source's width; x = -2 puts source
    // column 2 at destination column 0.
    const PicPtr src = patterned(4, 2, 60);
    const PicPtr dst = patterned(8, 2, 0);
    // The source is 4 wide and starts at -2, so it ends before destination column 2, the first one
    // that has to stay as it was.
    const Rgba beyond = at(dst.get(), 2, 0);
    pic_blit(dst.get(), -2, 0, src.get(), 50, 2);
    EXPECT_EQ(at(dst.get(), 0, 0), at(src.get(), 2, 0));
    EXPECT_EQ(at(dst.get(), 1, 1), at(src.get(), 3, 1));
    EXPECT_EQ(at(dst.get(), 2, 0), beyond);
}

TEST(PicBlit, EmptyArgumentsDoNothing) {
    const PicPtr dst = patterned(4, 4, 0);
    const PicPtr src = patterned(4, 4, 9);
    const std::vector<Rgba> before = snapshot(dst.get());
    // Its size is positive, so the drawing functions have to notice the missing pixels themselves.
    // It lives on the stack and must not be passed to pic_free.
    Picture hollow;  // no pixels
    hollow.width = 4;
    hollow.height = 4;
    pic_blit(dst.get(), 0, 0, nullptr, 4, 4);
    pic_blit(nullptr, 0, 0, src.get(), 4, 4);
    pic_blit(dst.get(), 0, 0, &hollow, 4, 4);
    pic_blit(&hollow, 0, 0, src.get(), 4, 4);
    pic_blit_mode(dst.get(), 0, 0, nullptr, 4, 4, 1);
    pic_blit_mask(dst.get(), 0, 0, src.get(), nullptr, 0, 0, 4, 4);
    pic_blit_mask(dst.get(), 0, 0, nullptr, src.get(), 0, 0, 4, 4);
    pic_blit_mask(nullptr, 0, 0, src.get(), src.get(), 0, 0, 4, 4);
    pic_fill(&hollow, 0, 0, 4, 4, 1, 2, 3);
    // One comparison after all the calls is enough, because none of them may change dst.
    EXPECT_EQ(snapshot(dst.get()), before);
}

// ---- bank loading -----------------------------------------------------------------------

class PicLoad : public ::testing::Test {
protected:
    // Builds a small resource tree for each test: ZVCOLOR holds one folder per resource type, with
    // the files inside. The process id and test name in the path keep tests that run at the same
    // time apart, and remove_all clears what an interrupted run may have left.
    void SetUp() override {
        root = fs::path(testing::TempDir()) /
               ("pic_load_" + std::to_string(::getpid()) +
                "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "ZVCOLOR" / "PPIC");
        fs::create_directories(root / "ZVCOLOR" / "PPCT");
        std::mt19937 rng(5);
        for (int i = 0; i < 3; ++i) images.push_back(random_image(rng, i));
        write("PPIC/bank.pic", pic_encode_ppic(images.data(), 3));
        write("PPCT/board.pct", pic_encode_ppic(&images[2], 1));
        // The second image is damaged: its row-bytes word loses bit 15.
        Bytes broken = pic_encode_ppic(images.data(), 2);
        // Offset of the second record: the 2-byte count plus the first record's length. The row
        // word is 6 bytes into a record, after the length and the header, so clearing the top bit
        // of that byte clears bit 15. The first image stays decodable.
        const size_t second = 2 + ((size_t{broken[2]} << 24) | (size_t{broken[3]} << 16) |
                                   (size_t{broken[4]} << 8) | broken[5]);
        broken[second + 6] &= 0x7F;
        write("PPIC/broken.pic", broken);
    }
    void TearDown() override { fs::remove_all(root); }

    // The name includes the type folder, as in "PPIC/bank.pic". The stream is flushed and closed
    // when the function returns, so the loader sees the complete file.
    void write(const std::string& name, const Bytes& bytes) {
        std::ofstream out(root / "ZVCOLOR" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    fs::path root;
    // The originals, against which loaded pictures are compared.
    std::vector<PicImage> images;
};

// How often `part` stands in `text`.
size_t occurrences(const std::string& text, const std::string& part) {
    // Each search resumes one character after the last hit, so overlapping matches count too. Used
    // to show that a message or path was logged exactly once.
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(PicLoad, BankDecodesTheRangeAndLeavesGapsEmpty) {
    Picture stale;  // slots start with something in them; loading must overwrite
    Picture* out[4] = {&stale, &stale, &stale, &stale};
    testing::internal::CaptureStderr();
    // Asks for images 1 to 4 of a bank that holds 0 to 2. Slot i receives image 1 + i, so two
    // slots are filled and the other two must become null. The return value counts the pictures
    // decoded.
    EXPECT_EQ(pic_load_bank(root.c_str(), "bank.pic", 1, 4, out, true), 2);
    const std::string log = testing::internal::GetCapturedStderr();
    expect_same(images[1], out[0]);
    expect_same(images[2], out[1]);
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(out[3], nullptr);
    // One line for both gaps.
    EXPECT_NE(log.find("could not decode bank.pic image 3 (and 1 more)"), std::string::npos) << log;
    EXPECT_EQ(occurrences(log, "could not"), 1u) << log;
    // Frees the pictures and clears the slots. This is sound because the load has replaced each
    // pointer to stale, a stack object that must not be freed. A null array is accepted as well.
    pic_free_all(out, 4);
    for (Picture* p : out) EXPECT_EQ(p, nullptr);
    pic_free_all(nullptr, 3);
}

TEST_F(PicLoad, LogsOnlyWhenAsked) {
    struct Case {
        const char* file;
        bool log;
        int decoded;
        std::string expect_log;  // empty: nothing logged
    };
    const std::string missing = (root / "ZVCOLOR" / "PPIC" / "none.pic").string();
    const Case cases[] = {
        {"none.pic", true, 0, "could not read " + missing + ": "},
        {"none.pic", false, 0, ""},
        {"broken.pic", true, 1, "could not decode broken.pic image 1"},
        {"broken.pic", false, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.log ? " logged" : " quiet"));
        Picture stale;
        Picture* out[2] = {&stale, &stale};
        testing::internal::CaptureStderr();
        EXPECT_EQ(pic_load_bank(root.c_str(), c.file, 0, 2, out, c.log), c.decoded);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.expect_log.empty()) {
            // Looks for the words "could not" rather than demanding an empty log, so unrelated
            // output on stderr does not fail the test.
            EXPECT_EQ(log.find("could not"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(c.expect_log), std::string::npos) << log;
        }
        // Slot 1 ends empty in each case: the bank is missing, or its second image is the damaged
        // one. It must be null before pic_free_all sees it.
        EXPECT_EQ(out[1], nullptr);
        pic_free_all(out, 2);
    }
    Picture* out[1] = {};
    // A null root or a count of 0 loads nothing and leaves the slot as it was.
    EXPECT_EQ(pic_load_bank(nullptr, "bank.pic", 0, 1, out, true), 0);
    EXPECT_EQ(pic_load_bank(root.c_str(), "bank.pic", 0, 0, out, true), 0);
    EXPECT_EQ(out[0], nullptr);
}

// However often a bank is asked for and however many of its pictures fail,
// each trouble gives one line: a missing bank names its path once, an empty
// one says so once for all its pictures, a refused one once for the run.
TEST_F(PicLoad, EachTroubleGivesOneLine) {
    write("PPIC/empty.pic", {});
    // Opening a pipe for reading normally waits for a writer, and there is none here. The loader
    // must refuse it as not being a regular file instead of hanging.
    ASSERT_TRUE(special_file_make(SPECIAL_FIFO, (root / "ZVCOLOR" / "PPIC" / "pipe.pic").string(), 0));
    const std::string missing = (root / "ZVCOLOR" / "PPIC" / "none.pic").string();
    const std::string pipe = (root / "ZVCOLOR" / "PPIC" / "pipe.pic").string();
    Picture* out[97] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(pic_load_bank(root.c_str(), "none.pic", 0, 1, out, true), 0);
    const std::string absent = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(absent, missing), 1u) << absent;
    EXPECT_NE(absent.find("could not read " + missing + ": No such file or directory"), std::string::npos)
        << absent;

    testing::internal::CaptureStderr();
    EXPECT_EQ(pic_load_bank(root.c_str(), "empty.pic", 0, 97, out, true), 0);
    const std::string empty = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(empty, "could not"), 1u) << empty;
    EXPECT_NE(empty.find("could not decode empty.pic image 0 (and 96 more)"), std::string::npos) << empty;

    testing::internal::CaptureStderr();
    // The calls ask for images 0, 1, 0, 1, the first two with logging on. The log is captured
    // across all four, so the second logged call must add no line of its own.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pic_load_bank(root.c_str(), "pipe.pic", i % 2, 1, out, i < 2), 0);
    }
    const std::string refused = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(refused, "could not"), 1u) << refused;
    EXPECT_NE(refused.find("could not read " + pipe + ": not a regular file"), std::string::npos) << refused;
}

// A sprite mask from a bank: white around a black shape, with a dithered
// edge. Wide enough for a blit to read runs, it carries them; narrower it
// carries none. Either way the blit follows the mask's rule.
TEST_F(PicLoad, BankImagesCarryMaskRunsWhereBlitsReadThem) {
    // 191 and 192 sit on either side of the width from which a bank image gets runs; 90 and 260
    // are well clear of it.
    for (const int width : {90, 191, 192, 260}) {
        SCOPED_TRACE(width);
        PicImage shape;
        shape.width = width;
        shape.height = 20;
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) {
                // The shape narrows by one column on each side per row. For width 90 it spans
                // columns 20 to 69 in row 0 and 39 to 50 in row 19, so it is still open at the
                // bottom.
                const bool inside = x >= 20 + y && x < width - 20 - y;
                const bool edge = x == 19 + y || x == width - 20 - y;
                // The edge pixels are grey (index 10) in odd columns and black in even ones, so
                // some rows have a pixel that is neither white nor black beside the runs.
                shape.index.push_back(edge ? static_cast<uint8_t>(x % 2 ? 10 : 14) : inside ? 14 : 0);
            }
        }
        write("PPIC/mask.pic", pic_encode_ppic(&shape, 1));
        Picture* out[1] = {};
        ASSERT_EQ(pic_load_bank(root.c_str(), "mask.pic", 0, 1, out, false), 1);
        // Takes the loaded picture over from the slot, so pic_free_all must not be called on it as
        // well.
        const PicPtr mask(out[0]);
        EXPECT_EQ(mask->mask_runs != nullptr, width >= 192);
        const PicPtr src = patterned(width, 20, 3);
        const PicPtr dst = patterned(width + 10, 24, 8);
        const std::vector<Rgba> before = snapshot(dst.get());
        pic_blit_mask(dst.get(), 4, 2, src.get(), mask.get(), 0, 0, width + 10, 24);
        // The clip is the whole destination and the sprite fits inside it, so the full width and
        // all 20 rows are drawn.
        expect_drawn(dst.get(), before, 4, 2, 4, 2, width + 4, 22, [&](Rgba old, int sx, int sy) {
            return by_mask(old, at(src.get(), sx, sy), at(mask.get(), sx, sy));
        });
    }
}

TEST_F(PicLoad, SingleResources) {
    const PicPtr board(pic_load_resource(root.c_str(), "PPCT", "board.pct", 0));
    expect_same(images[2], board.get());
    const PicPtr second(pic_load_resource(root.c_str(), "PPIC", "bank.pic", 1));
    expect_same(images[1], second.get());
    // A missing file, an index past the last image, a null root and a null type each give null.
    // Unlike a bank load asked to log, they must write no "could not" line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(pic_load_resource(root.c_str(), "PPCT", "none.pct", 0), nullptr);
    EXPECT_EQ(pic_load_resource(root.c_str(), "PPIC", "bank.pic", 3), nullptr);
    EXPECT_EQ(pic_load_resource(nullptr, "PPIC", "bank.pic", 0), nullptr);
    EXPECT_EQ(pic_load_resource(root.c_str(), nullptr, "bank.pic", 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("could not"), std::string::npos);
}

}  // namespace

// A drawing limit keeps every writer inside it, and inside it each draws
// exactly what it draws without one: what repainting a changed area relies on.
TEST(PicLimit, EveryWriterStaysInsideAndDrawsTheSameThere) {
    const PicPtr src = patterned(40, 30, 17);
    const PicPtr mask = patterned(40, 30, 91);
    pic_index_mask(mask.get());
    using Draw = void (*)(Picture* dst, const Picture* src, const Picture* mask);
    struct Case {
        const char* what;
        Draw draw;
    };
    // The fill reaches past the destination on the left, right and bottom, the copy starts above
    // it and the transfer mode starts left of it, so the limit is combined with ordinary clipping.
    const Case cases[] = {
        {"fill", [](Picture* d, const Picture*, const Picture*) { pic_fill(d, -5, 3, 60, 40, 9, 8, 7); }},
        {"copy", [](Picture* d, const Picture* s, const Picture*) { pic_blit(d, 4, -6, s, 40, 30); }},
        {"transfer mode",
         [](Picture* d, const Picture* s, const Picture*) { pic_blit_mode(d, -3, 5, s, 40, 30, 1); }},
        {"masked blit",
         [](Picture* d, const Picture* s, const Picture* m) {
             pic_blit_mask(d, 6, 2, s, m, 0, 0, 44, 33);
         }},
    };
    struct Limit {
        int32_t x, y, w, h;
    };
    // A limit inside the picture, one starting outside it and reaching below the bottom, one
    // running off the lower right corner, and one of width 0, inside which nothing may be drawn.
    const Limit limits[] = {{10, 8, 12, 9}, {-4, -4, 9, 50}, {30, 20, 100, 100}, {15, 15, 0, 5}};
    for (const Case& c : cases) {
        for (const Limit& l : limits) {
            SCOPED_TRACE(testing::Message() << c.what << " limited to " << l.x << "," << l.y << " "
                                            << l.w << "x" << l.h);
            // Both pictures start from the same pattern, so the unlimited drawing serves as the
            // expected result inside the limit.
            const PicPtr free_dst = patterned(48, 36, 3);
            const PicPtr dst = patterned(48, 36, 3);
            const std::vector<Rgba> before = snapshot(dst.get());
            c.draw(free_dst.get(), src.get(), mask.get());
            pic_limit(dst.get(), l.x, l.y, l.w, l.h);
            c.draw(dst.get(), src.get(), mask.get());
            // Goes two pixels beyond each side of the 48 x 36 picture: pic_inside must be false
            // there even where the limit itself extends further.
            for (int y = -2; y < 38; ++y) {
                for (int x = -2; x < 50; ++x) {
                    const bool inside = x >= l.x && x < l.x + l.w && y >= l.y && y < l.y + l.h &&
                                        x >= 0 && y >= 0 && x < 48 && y < 36;
                    ASSERT_EQ(pic_inside(dst.get(), x, y), inside) << "at " << x << "," << y;
                }
            }
            pic_unlimit(dst.get());
            for (int y = 0; y < 36; ++y) {
                for (int x = 0; x < 48; ++x) {
                    const bool inside = x >= l.x && x < l.x + l.w && y >= l.y && y < l.y + l.h;
                    // Inside the limit the pixel equals the unlimited result, which also catches a
                    // writer that shifts its source when its start is cut off. Outside it the
                    // original pattern must remain.
                    ASSERT_EQ(at(dst.get(), x, y), inside ? at(free_dst.get(), x, y) : before[y * 48 + x])
                        << "at " << x << "," << y;
                }
            }
            EXPECT_TRUE(pic_inside(dst.get(), 47, 35)) << "unlimited again: the whole picture";
        }
    }
}
