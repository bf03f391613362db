// Text: measuring, the face and size choice, the 8 x 8 fallback, glyph drawing
// on the software renderer, and the word wrapping of paragraphs.
#include "text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media.h"
#include "support/headless_screen.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "utf8.h"

namespace {

constexpr const char* k_regular = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr const char* k_bold = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";

// A copy of the renderer's pixels: rows of w pixels, four bytes each, with no padding. Coordinates
// are not checked, so callers must stay inside w and h.
struct Screen {
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;

    // On a screen 640 wide, pixel (3, 2) starts at byte (2 * 640 + 3) * 4 = 5132.
    const uint8_t* at(int x, int y) const {
        return rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4;
    }
    // Alpha is left out: the cleared ground is opaque black, and its alpha would make the whole
    // screen count as lit.
    bool lit(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] || p[1] || p[2];
    }
};

// The lit pixels' bounding box, or found == false for a black screen.
struct Box {
    // Needed because a single lit pixel at (0, 0) gives the same four coordinates as a black
    // screen.
    bool found = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
};

Box lit_box(const Screen& s) {
    Box box;
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            if (!s.lit(x, y)) continue;
            // The first lit pixel sets all four edges; starting from the zero defaults, x0 and y0
            // could never rise above 0. Lit pixels at (5, 2) and (3, 4) give the box 3, 2 to 5, 4.
            if (!box.found) box = {true, x, y, x, y};
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x);
            box.y1 = std::max(box.y1, y);
        }
    }
    return box;
}

// Gives each test a headless renderer and puts the text module back to its default fonts
// afterwards. The open faces and the font choice live in that module, not in the fixture, so a
// test that left them changed would pass them on to the next one. Most checks here either measure
// text directly or compare the pixels of two shots.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen.open("text")) << media_error();
        renderer = screen.renderer;
    }

    void TearDown() override {
        // Text is closed first, while the renderer it was opened with still exists.
        text_close();
        text_use_default_fonts();
        screen.close();
    }

    bool fonts_installed() const {
        return media_path_exists(k_regular) && media_path_exists(k_bold);
    }

    // A null path means no file for that face. The result follows the bold face:
    // AMissingFaceIsReplacedByTheOther expects 0 with only the bold file and non-zero with only
    // the regular one, although text can be measured in both cases.
    int open_with(const char* regular, const char* bold) {
        text_use_fonts(regular, bold);
        return text_open(renderer);
    }

    // What the renderer shows after `paint` on a black screen.
    Screen shot(const std::function<void()>& paint) {
        // Clearing wipes what an earlier shot left behind, so two shots can be compared byte for
        // byte and lit_box finds only what `paint` drew. A `paint` may set its own draw colour,
        // since the ground is already laid.
        media_draw_color(renderer, 0, 0, 0, 255);
        media_clear(renderer);
        paint();
        Screen s;
        EXPECT_TRUE(media_read_pixels(renderer, &s.rgba, &s.w, &s.h)) << media_error();
        return s;
    }

    HeadlessScreen screen;
    // Borrowed from `screen`, which must stay open for as long as this is used.
    MediaRenderer* renderer = nullptr;
};

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would run on. The do-while makes it a single statement that takes
// a semicolon.
#define NEED_FONTS()                                                             \
    do {                                                                         \
        if (!fonts_installed()) GTEST_SKIP() << "Liberation Sans is not installed"; \
    } while (0)

// ---- with both faces -----------------------------------------------------

// A pipe, a device, a folder, a link to nothing, a loop or a huge file where a
// font should be: one line, no wait, and the next candidate opens; where there
// is none, the other face serves.
TEST_F(TextTest, AFontPathThatIsNoFontFileIsPassedOverWithOneLine) {
    NEED_FONTS();
    open_with(k_regular, nullptr);  // gives the bold face's result: no file
    const int regular_width = text_width("Yes", 9, 0);
    ASSERT_NE(regular_width, 3 * 8) << "not the 8 x 8 fallback";
    text_close();
    ::alarm(60);  // a pipe opened for reading would wait for a writer forever
    const TempDir tmp;
    for (const SpecialFile& special : special_files()) {
        SCOPED_TRACE(special.what);
        const std::string path = (tmp.path / "font.ttf").string();
        // One path serves for all kinds, as each call replaces the file of the round before. The
        // limit matters only to the oversized kind, which becomes one byte larger than it.
        ASSERT_TRUE(special_file_make(special.kind, path, MEDIA_FILE_LIMIT));
        // The regular face has a good candidate after the bad path, the bold face has nothing
        // else. One opening thus tests both going on to the next candidate and falling back on the
        // other face.
        text_use_font_candidates({path, k_regular}, {path});
        testing::internal::CaptureStderr();
        text_open(renderer);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string line = special_file_line(special, path);
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << log;
        // Both faces name the bad path, but the refusal must be logged once. Searching from one
        // past the start of the line found skips that line's own "could not" and catches a later
        // one. If the line was missing, at + 1 wraps to 0 and the whole log is searched.
        EXPECT_EQ(log.find("could not", at + 1), std::string::npos) << "once for both faces: " << log;
        EXPECT_EQ(text_width("Yes", 9, 0), regular_width) << "the next candidate";
        EXPECT_EQ(text_width("Yes", 9, 1), regular_width) << "the regular face stands in for bold";
        text_close();
    }
    ::alarm(0);
}

TEST_F(TextTest, WidthIsTheSumOfTheCharacterAdvances) {
    NEED_FONTS();
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    struct Case {
        const char* str;
        int size;
        int bold;
    };
    constexpr Case k_cases[] = {
        {"Yes", 9, 1}, {"No", 9, 1}, {"Score: 1234  Wave: 3", 9, 0}, {"High Scores", 12, 1},
        {"AVAVAV To", 12, 0},  // pairs a kerning table would pull together
    };
    for (const Case& c : k_cases) {
        int sum = 0;
        for (const char* p = c.str; *p; ++p) {
            // Cutting byte by byte is right only because the samples are plain ASCII;
            // sum_of_characters does the same for UTF-8.
            const char one[2] = {*p, 0};
            sum += text_width(one, c.size, c.bold);
        }
        EXPECT_EQ(text_width(c.str, c.size, c.bold), sum) << c.str;
        EXPECT_GT(sum, 0) << c.str;
    }
    EXPECT_EQ(text_width(nullptr, 9, 1), 0);
    EXPECT_EQ(text_width("", 12, 0), 0);
    // The faces are really two: bold is wider.
    EXPECT_GT(text_width("Mississippi wombats", 12, 1), text_width("Mississippi wombats", 12, 0));
}

TEST_F(TextTest, SizeArgumentsPickNineOrTwelvePixels) {
    NEED_FONTS();
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    const char* sample = "Game Paused...";
    for (int bold = 0; bold < 2; ++bold) {
        struct Pair {
            int size;
            int same_as;
        };
        // 10 goes down to 9 and 11 goes up to 12, so the switch lies between them. 1 and 40 show
        // that sizes far outside the pair are accepted and end at the nearer one.
        for (const Pair& p : {Pair{10, 9}, Pair{1, 9}, Pair{11, 12}, Pair{40, 12}}) {
            EXPECT_EQ(text_line(p.size, bold), text_line(p.same_as, bold)) << p.size;
            EXPECT_EQ(text_ascent(p.size, bold), text_ascent(p.same_as, bold)) << p.size;
            EXPECT_EQ(text_width(sample, p.size, bold), text_width(sample, p.same_as, bold))
                << p.size;
        }
        EXPECT_GE(text_line(9, bold), 9);
        EXPECT_GE(text_line(12, bold), 12);
        EXPECT_GT(text_line(12, bold), text_line(9, bold));
        EXPECT_GT(text_width(sample, 12, bold), text_width(sample, 9, bold));
        EXPECT_GT(text_ascent(9, bold), 0);
        // The baseline may not lie below the line's own height, or letters would stand in the line
        // that follows.
        EXPECT_LE(text_ascent(12, bold), text_line(12, bold));
    }
}

TEST_F(TextTest, BytesOutsidePrintableAsciiAreQuestionMarks) {
    NEED_FONTS();
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    const int question = text_width("?", 9, 0);
    // If the question mark were as wide as other characters, the equal widths below would prove
    // nothing.
    ASSERT_NE(question, text_width("m", 9, 0));
    for (const char* odd : {"\xE9", "\t", "\x01", "\x1F", "\x7F", "\xFF"}) {
        EXPECT_EQ(text_width(odd, 9, 0), question) << static_cast<int>(
            static_cast<unsigned char>(odd[0]));
    }
    // \xE9 could begin a three-byte sequence, but the tab after it is no continuation byte. Each
    // of the two therefore becomes a mark of its own, and neither swallows the "ok" that follows.
    EXPECT_EQ(text_width("caf\xE9\tok", 12, 1), text_width("caf??ok", 12, 1));

    // Equal widths could hide a different picture, so the drawn pixels are compared too.
    const Screen odd = shot([&] { text_draw(renderer, 40, 40, "a\xE9\tb", 12, 0, 255, 255, 255); });
    const Screen plain = shot([&] { text_draw(renderer, 40, 40, "a??b", 12, 0, 255, 255, 255); });
    ASSERT_TRUE(lit_box(plain).found);
    EXPECT_EQ(odd.rgba, plain.rgba);
}

// The width of each character of a UTF-8 string, drawn one by one.
int sum_of_characters(const std::string& str, int size, int bold) {
    int sum = 0;
    for (size_t pos = 0; pos < str.size();) {
        const size_t start = pos;
        // utf8_next moves `pos` past one character, and the loop ends only because it moves on
        // each call. Cutting by bytes instead would split a two-byte letter into two broken
        // halves, each measured as a question mark.
        utf8_next(str.data(), str.size(), &pos);
        sum += text_width(str.substr(start, pos - start).c_str(), size, bold);
    }
    return sum;
}

TEST_F(TextTest, Utf8IsMeasuredAndDrawnByCharacter) {
    NEED_FONTS();
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    // `marks` is the string drawn with "?" where the text shows one.
    struct Case {
        const char* what;
        std::string str;
        std::string marks;
    };
    const Case k_cases[] = {
        {"accented words", "Zo\u00eb Jos\u00e9 \u0141ukasz Gr\u00f6\u00dfe", ""},
        {"a Cyrillic word", "\u041f\u0440\u0438\u0432\u0435\u0442", ""},
        {"a Greek word", "\u03b3\u03ac\u03c4\u03b1", ""},
        {"a lone lead byte", "a\xC3", "a?"},
        {"a sequence cut short", "\xE2\x82x", "??x"},
        {"an overlong form", "\xC0\xAF", "??"},
        {"a surrogate", "\xED\xA0\x80", "???"},
        {"past the last code point", "\xF4\x90\x80\x80", "????"},
        {"a stray continuation byte", "\x80\xBF", "??"},
        {"a C1 control", "\u0085", "?"},
        {"a character no face has", "\u4e2d\U0001F600", "??"},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.what);
        for (int bold = 0; bold < 2; ++bold) {
            for (int size : {9, 12}) {
                const int width = text_width(c.str.c_str(), size, bold);
                if (c.marks.empty()) {
                    EXPECT_EQ(width, sum_of_characters(c.str, size, bold));  // each its own advance
                } else {
                    EXPECT_EQ(width, text_width(c.marks.c_str(), size, bold));
                }
            }
        }
        const Screen drawn = shot([&] { text_draw(renderer, 20, 20, c.str.c_str(), 12, 1, 255, 255, 0); });
        // Without this, two black screens would pass as equal pictures.
        ASSERT_TRUE(lit_box(drawn).found);
        // Real letters are their own pictures, not question marks.
        const std::string marks =
            c.marks.empty() ? std::string(utf8_count(c.str.data(), c.str.size()), '?') : c.marks;
        const Screen drawn_marks =
            shot([&] { text_draw(renderer, 20, 20, marks.c_str(), 12, 1, 255, 255, 0); });
        EXPECT_EQ(drawn.rgba == drawn_marks.rgba, !c.marks.empty());
    }
}

TEST_F(TextTest, TheOtherFaceStandsInForACharacterOneLacks) {
    NEED_FONTS();
    constexpr const char* k_wide = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!media_path_exists(k_wide)) GTEST_SKIP() << "DejaVu Sans is not installed";
    const char* snowman = "\u2603";
    // The regular file fills both slots, so no other face can help out. A width other than the
    // question mark's then means that the file has the snowman itself, and the test would have
    // nothing to show.
    ASSERT_EQ(open_with(k_regular, k_regular), 0);
    const int question = text_width("?", 9, 0);
    if (text_width(snowman, 9, 0) != question) GTEST_SKIP() << "Liberation Sans has a snowman now";
    text_close();
    ASSERT_EQ(open_with(k_regular, k_wide), 0);
    EXPECT_NE(text_width(snowman, 9, 0), question);
    // Only the face in the bold slot has the character, so asking for regular or bold leads to the
    // same glyph and the same advance.
    EXPECT_EQ(text_width(snowman, 9, 0), text_width(snowman, 9, 1));
}

TEST_F(TextTest, ManyCharactersKeepDrawingTheSame) {
    NEED_FONTS();
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    // With whole lines cached, the second drawing of the word could come from a stored line and
    // would not show whether its letters were rendered anew.
    text_cache_lines(false);
    const char* word = "\u0451\u0436\u0438\u043a \u00e9t\u00e9";
    const Screen first = shot([&] { text_draw(renderer, 30, 30, word, 12, 0, 255, 255, 255); });
    ASSERT_TRUE(lit_box(first).found);
    // More different characters than the cache keeps: it starts again and
    // renders the word's letters anew.
    std::string all;
    // Takes U+0100 to U+05AF, each two bytes long in UTF-8, so the four-byte buffer is large
    // enough. The buffer has no terminating zero, hence the append by count.
    for (uint32_t c = 0x100; c < 0x100 + 1200; ++c) {
        char bytes[4];
        all.append(bytes, static_cast<size_t>(utf8_put(c, bytes)));
    }
    EXPECT_GT(text_width(all.c_str(), 12, 0), 0);
    // Drawn only for its effect on the cache; the picture is not looked at.
    shot([&] { text_draw(renderer, 0, 0, all.c_str(), 12, 0, 255, 255, 255); });
    const Screen again = shot([&] { text_draw(renderer, 30, 30, word, 12, 0, 255, 255, 255); });
    text_cache_lines(true);
    EXPECT_EQ(again.rgba, first.rgba);
}

TEST_F(TextTest, GlyphsAreDrawnInTheColourAboveTheBaseline) {
    NEED_FONTS();
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    struct Case {
        int r, g, b;
        int size, bold;
    };
    constexpr Case k_cases[] = {
        {255, 0, 0, 12, 0}, {0, 255, 0, 9, 1}, {200, 100, 50, 12, 1}};
    const float x = 100.7f, y = 50.4f;  // positions are truncated
    for (const Case& c : k_cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b << " size " << c.size);
        const Screen s = shot([&] { text_draw(renderer, x, y, "HEH", c.size, c.bold, c.r, c.g, c.b); });
        const Box box = lit_box(s);
        ASSERT_TRUE(box.found);
        // Built from 50, not 50.4, because the pen position is truncated before the ascent is
        // added.
        const int baseline = 50 + text_ascent(c.size, c.bold);
        // Capitals stand on the baseline and start at the pen.
        EXPECT_GE(box.x0, 100);
        // Leaves up to three pixels for the blank space at the left of the H.
        EXPECT_LE(box.x0, 103);
        EXPECT_LT(box.x1, 100 + text_width("HEH", c.size, c.bold));
        EXPECT_GE(box.y0, 50);
        EXPECT_LT(box.y1, baseline);
        // y1 is inclusive, so a letter standing on the baseline ends one row above it. With an
        // ascent of 11 the baseline is 61, and the last lit row may be 60 or 59.
        EXPECT_GE(box.y1, baseline - 2);
        // Integer division: at least 5 rows for size 9 and 7 for size 12.
        EXPECT_GE(box.y1 - box.y0 + 1, c.size * 6 / 10);  // a real capital's height
        // Full coverage shows the colour itself, edges a darker share of it.
        bool full = false;
        for (int py = box.y0; py <= box.y1; ++py) {
            for (int px = box.x0; px <= box.x1; ++px) {
                const uint8_t* p = s.at(px, py);
                if (p[0] == c.r && p[1] == c.g && p[2] == c.b) full = true;
                // On a black ground, blending can only scale the text colour down, so a channel
                // above it would mean a wrong colour or a wrong blend.
                EXPECT_LE(p[0], c.r);
                EXPECT_LE(p[1], c.g);
                EXPECT_LE(p[2], c.b);
            }
        }
        EXPECT_TRUE(full);
        // Descenders reach below the baseline while the capital keeps its place.
        const Box low = lit_box(
            shot([&] { text_draw(renderer, x, y, "Hpq", c.size, c.bold, c.r, c.g, c.b); }));
        ASSERT_TRUE(low.found);
        EXPECT_EQ(low.y0, box.y0);
        // The baseline row itself is the first one below the capitals, so this asks for descenders
        // at least two rows deep.
        EXPECT_GT(low.y1, baseline);
    }
}

TEST_F(TextTest, ParagraphLinesAreDrawnOneLineHeightApart) {
    NEED_FONTS();
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    const int h = text_line(9, 0);
    // The space after "faces" still fits; "a" overflows.
    const float max_width = static_cast<float>(text_width("Catch the faces ", 9, 0));
    const Screen block = shot([&] {
        text_block(renderer, 30, 60, max_width, "Catch the faces and\n\nthrow pies", 9, 0, 255,
                   255, 0);
    });
    // The expected picture, line by line: "and" is one line height down, the empty line made by
    // the two newlines takes the next, and "throw pies" therefore starts at 60 + 3 * h. The space
    // at the first break is not drawn.
    const Screen lines = shot([&] {
        text_draw(renderer, 30, 60, "Catch the faces", 9, 0, 255, 255, 0);
        text_draw(renderer, 30, static_cast<float>(60 + h), "and", 9, 0, 255, 255, 0);
        text_draw(renderer, 30, static_cast<float>(60 + 3 * h), "throw pies", 9, 0, 255, 255, 0);
    });
    ASSERT_TRUE(lit_box(lines).found);
    EXPECT_EQ(block.rgba, lines.rgba);
}

TEST_F(TextTest, DefaultPlacesFindTheInstalledFonts) {
    NEED_FONTS();
    text_use_default_fonts();
    EXPECT_EQ(text_open(renderer), 0);
    // 24 is three cells of the 8 x 8 fallback and 8 is its line height, so either value would mean
    // that no font was opened.
    EXPECT_NE(text_width("abc", 9, 0), 24);
    EXPECT_NE(text_line(12, 1), 8);
}

TEST_F(TextTest, CloseForgetsTheFacesAndReopenDrawsAgain) {
    NEED_FONTS();
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    const Screen first = shot([&] { text_draw(renderer, 10, 10, "Yes No", 9, 1, 255, 255, 255); });
    ASSERT_TRUE(lit_box(first).found);
    text_close();
    // Measuring goes on working after the close, with the fallback's cells: six characters of 8
    // pixels make 48.
    EXPECT_EQ(text_width("Yes No", 9, 1), 48);
    EXPECT_EQ(text_line(9, 1), 8);
    // The paths chosen in open_with outlast text_close, so they need not be given again.
    ASSERT_EQ(text_open(renderer), 0);
    const Screen again = shot([&] { text_draw(renderer, 10, 10, "Yes No", 9, 1, 255, 255, 255); });
    EXPECT_EQ(again.rgba, first.rgba);
}

// ---- with one face or none -------------------------------------------------

TEST_F(TextTest, AMissingFaceIsReplacedByTheOther) {
    NEED_FONTS();
    struct Metrics {
        int width, line, ascent;
    };
    const char* sample = "Mississippi wombats";
    auto metrics = [&](int size, int bold) {
        return Metrics{text_width(sample, size, bold), text_line(size, bold), text_ascent(size, bold)};
    };
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    // Reference values taken while both faces are open; index 0 is size 9 and index 1 is size 12,
    // the order the loop over `s` relies on.
    const Metrics regular[2] = {metrics(9, 0), metrics(12, 0)};
    const Metrics bold[2] = {metrics(9, 1), metrics(12, 1)};
    text_close();

    struct Case {
        const char* regular_file;
        const char* bold_file;
        // What asking for regular should give, and below it the same for bold. With one file
        // missing, both point to the metrics of the face that is there.
        const Metrics* expected_regular;
        const Metrics* expected_bold;
    };
    const Case k_cases[] = {
        {k_regular, nullptr, regular, regular},
        {nullptr, k_bold, bold, bold},
        {k_regular, "/nonexistent/Bold.ttf", regular, regular},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.bold_file ? c.bold_file : "no bold file");
        const int opened = open_with(c.regular_file, c.bold_file);
        // Compares pointers, not text, which works because the table holds k_bold itself. A result
        // other than 0 does not stop the checks below: the regular face still has to serve for
        // both.
        EXPECT_EQ(opened == 0, c.bold_file == k_bold);
        for (int s = 0; s < 2; ++s) {
            const int size = s ? 12 : 9;
            for (int want_bold = 0; want_bold < 2; ++want_bold) {
                const Metrics got = metrics(size, want_bold);
                const Metrics& expected = want_bold ? c.expected_bold[s] : c.expected_regular[s];
                EXPECT_EQ(got.width, expected.width) << size << " bold " << want_bold;
                EXPECT_EQ(got.line, expected.line) << size << " bold " << want_bold;
                EXPECT_EQ(got.ascent, expected.ascent) << size << " bold " << want_bold;
            }
        }
        text_close();
    }
}

TEST_F(TextTest, WithoutFontsTheEightPixelTextIsUsed) {
    // A failed opening is no obstacle: everything below must work on the built-in cells.
    // NEED_FONTS is left out because no font file is wanted here.
    EXPECT_NE(open_with(nullptr, "/nonexistent/font.ttf"), 0);
    for (int bold = 0; bold < 2; ++bold) {
        EXPECT_EQ(text_width("abc", 9, bold), 24);
        EXPECT_EQ(text_width("\xE9\t", 12, bold), 16);
        // One cell a character: letters beyond ASCII and broken bytes alike.
        EXPECT_EQ(text_width("Zo\u00eb", 9, bold), 24);
        EXPECT_EQ(text_width("\u041f\u0440\u0438\u0432\u0435\u0442", 12, bold), 48);
        // A sequence cut off by the end of the string counts a cell for each of its two bytes.
        EXPECT_EQ(text_width("\xE2\x82", 9, bold), 16);
        EXPECT_EQ(text_width("", 9, bold), 0);
        EXPECT_EQ(text_width(nullptr, 9, bold), 0);
        for (int size : {9, 12}) {
            EXPECT_EQ(text_line(size, bold), 8);
            EXPECT_EQ(text_ascent(size, bold), 8);
        }
    }

    const Screen s = shot([&] { text_draw(renderer, 20.6f, 30, "abc", 9, 0, 0, 200, 0); });
    const Box box = lit_box(s);
    ASSERT_TRUE(box.found);
    EXPECT_GE(box.x0, 20);
    // Three cells from the truncated pen at 20 end at 44, whatever the fraction in 20.6f.
    EXPECT_LE(box.x1, 20 + 24);
    EXPECT_GE(box.y0, 30);
    EXPECT_LT(box.y1, 30 + 8);
    // The fallback has no soft edges: within the box a pixel is either black or exactly the text
    // colour, unlike the outline fonts, whose edges may be darker.
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            if (!s.lit(x, y)) continue;
            const uint8_t* p = s.at(x, y);
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], 200);
            EXPECT_EQ(p[2], 0);
        }
    }

    // The 8 x 8 face has ASCII only: anything else is a "?".
    const Screen zoe = shot([&] { text_draw(renderer, 20, 30, "Zo\u00eb \u0416", 9, 0, 0, 200, 0); });
    const Screen marks = shot([&] { text_draw(renderer, 20, 30, "Zo? ?", 9, 0, 0, 200, 0); });
    ASSERT_TRUE(lit_box(marks).found);
    EXPECT_EQ(zoe.rgba, marks.rgba);

    // Both a null and an empty string must be accepted and leave the ground black.
    const Screen nothing = shot([&] {
        text_draw(renderer, 20, 30, nullptr, 9, 0, 255, 255, 255);
        text_draw(renderer, 20, 30, "", 9, 0, 255, 255, 255);
    });
    EXPECT_FALSE(lit_box(nothing).found);
}

TEST_F(TextTest, WithoutFontsParagraphsUseEightPixelCells) {
    open_with(nullptr, nullptr);
    // "abc " would be 32 pixels, over 30: the words go on lines of their own.
    const Screen block = shot([&] { text_block(renderer, 16, 16, 30, "abc def", 9, 0, 255, 0, 255); });
    // The second line stands one cell lower, at 16 + 8 = 24.
    const Screen lines = shot([&] {
        text_draw(renderer, 16, 16, "abc", 9, 0, 255, 0, 255);
        text_draw(renderer, 16, 24, "def", 9, 0, 255, 0, 255);
    });
    ASSERT_TRUE(lit_box(lines).found);
    EXPECT_EQ(block.rgba, lines.rgba);
}

// ---- wrapping ------------------------------------------------------------------

int five_pixels(uint32_t, const void*) { return 5; }

// Turns the spans into strings that can be compared. A span's start and length are used here as
// byte positions, even though widths are counted by character, so a line of three two-byte letters
// has a length of 6.
std::vector<std::string> wrap_lines(const std::string& str, float max_width) {
    std::vector<std::string> lines;
    for (const TextSpan& span : text_wrap(str.c_str(), max_width, five_pixels, nullptr)) {
        lines.push_back(str.substr(static_cast<size_t>(span.start), static_cast<size_t>(span.length)));
    }
    return lines;
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The cases pin down the wrapping rules. A line breaks at the last space that still fits, and that
// space is dropped; without one, the word is cut where it overflows. Spaces at the start of the
// next line are skipped after a break, but spaces that fitted before the break space stay. A
// newline ends the line at once.
TEST(TextWrap, BreaksLikeTheGameTexts) {
    struct Case {
        const char* what;
        std::string str;
        // Each character is five pixels wide, so 25 holds five of them. 1e9f is wide enough to
        // leave only the limit of 150 characters in force.
        float max_width;
        std::vector<std::string> lines;
    };
    // "ab   cd  ef" at 25: the first five characters fit and "c" overflows, so the break is the
    // third space and the line keeps two, "ab  ". From "cd  ef" the "f" overflows, the second
    // space is the break, and "cd " remains. With "abcd " repeated 40 times, the 150th character
    // is the space after the 30th word, so the first line has 149 characters, and the last line
    // keeps its trailing space.
    const Case k_cases[] = {
        {"3-letter words at 30", "abc def ghi", 30, {"abc", "def", "ghi"}},
        // The space after "cd" overflows, so the break goes to the space before
        // it; "cd ef" is then exactly 25 wide and fits.
        {"a space that overflows is not the break", "ab cd ef", 25, {"ab", "cd ef"}},
        {"two-letter words one per line", "ab cd ef", 24, {"ab", "cd", "ef"}},
        {"fits exactly", "ab cd", 25, {"ab cd"}},
        {"a long word is cut", "abcdefghij", 22, {"abcd", "efgh", "ij"}},
        {"a space overflowing with no earlier space", "abcd efgh", 20, {"abcd", "efgh"}},
        {"a leading space is no break point", " abcdef", 20, {" abc", "def"}},
        {"leading spaces of the text remain", "  ab cd", 1000, {"  ab cd"}},
        {"each line gets at least one character", "abc", 3, {"a", "b", "c"}},
        {"extra spaces at a break are skipped", "ab   cd  ef", 25, {"ab  ", "cd ", "ef"}},
        {"the last space wins", "a b c d e f", 32, {"a b c", "d e f"}},
        {"a blank line", "abc\n\ndef", 1000, {"abc", "", "def"}},
        {"spaces after a newline are skipped", "abc\n   def", 1000, {"abc", "def"}},
        {"spaces after a blank line stay", "ab\n\n  cd", 1000, {"ab", "", "  cd"}},
        {"newlines at the start", "\n\nab", 1000, {"", "", "ab"}},
        {"a lone newline", "\n", 1000, {""}},
        {"a trailing newline adds nothing", "abc\n", 1000, {"abc"}},
        {"empty text", "", 1000, {}},
        {"150 characters at most", repeat("x", 200), 1e9f, {repeat("x", 150), repeat("x", 50)}},
        {"the 150 limit breaks at a space",
         repeat("abcd ", 40),
         1e9f,
         {repeat("abcd ", 29) + "abcd", repeat("abcd ", 10)}},
        {"150 characters then a newline", repeat("x", 150) + "\nab", 1e9f, {repeat("x", 150), "ab"}},
        {"150 characters then the end", repeat("x", 150), 1e9f, {repeat("x", 150)}},
        // Widths and the 150 limit count characters, not bytes.
        {"two-byte letters", "\u0436\u0436\u0436 \u00e9\u00e9\u00e9 \u0456\u0456\u0456", 30,
         {"\u0436\u0436\u0436", "\u00e9\u00e9\u00e9", "\u0456\u0456\u0456"}},
        {"two-byte letters that fit", "\u0436\u0436 \u00e9\u00e9", 25, {"\u0436\u0436 \u00e9\u00e9"}},
        {"a long word is cut between characters", "\u0436\u0436\u0436\u0436\u0436\u0436", 10,
         {"\u0436\u0436", "\u0436\u0436", "\u0436\u0436"}},
        {"150 Cyrillic characters at most", repeat("\u044f", 200), 1e9f,
         {repeat("\u044f", 150), repeat("\u044f", 50)}},
        {"a broken byte is one character", "ab\xFF" "cd", 15, {"ab\xFF", "cd"}},
    };
    for (const Case& c : k_cases) {
        EXPECT_EQ(wrap_lines(c.str, c.max_width), c.lines) << c.what;
    }
}

TEST(TextWrap, UsesTheGivenWidthsAndAcceptsNothing) {
    // It captures nothing, so it can be passed as a plain function; the width of "W" reaches it
    // through the context pointer, which text_wrap hands on.
    auto width_of = [](uint32_t c, const void* context) {
        return c == 'W' ? *static_cast<const int*>(context) : 2;
    };
    const std::string str = "iiii WW iiii";
    auto lines_with = [&](int wide) {
        std::vector<std::string> lines;
        for (const TextSpan& span : text_wrap(str.c_str(), 30, width_of, &wide)) {
            lines.push_back(
                str.substr(static_cast<size_t>(span.start), static_cast<size_t>(span.length)));
        }
        return lines;
    };
    // Twelve characters of 2 pixels make 24, which fits in 30.
    EXPECT_EQ(lines_with(2), (std::vector<std::string>{"iiii WW iiii"}));
    // "iiii " takes 10 and the first W brings it to 22, but the second would make 34, so the line
    // breaks before "WW". Then "WW " takes 26, two more letters reach exactly 30, and the third
    // overflows, which sends "iiii" to its own line.
    EXPECT_EQ(lines_with(12), (std::vector<std::string>{"iiii", "WW", "iiii"}));
    // A null text and a null width function both give no lines.
    EXPECT_TRUE(text_wrap(nullptr, 30, five_pixels, nullptr).empty());
    EXPECT_TRUE(text_wrap("abc", 30, nullptr, nullptr).empty());
}

}  // namespace

TEST_F(TextTest, AWholeLineFromTheCacheLooksAsLetterByLetter) {
    NEED_FONTS();
    ASSERT_EQ(open_with(k_regular, k_bold), 0);
    // Lines with touching letters, both faces and sizes, over a coloured
    // ground, drawn twice (the second time from the cache) and then letter
    // by letter.
    auto paint = [&] {
        media_draw_color(renderer, 153, 255, 255, 255);
        media_fill_rect(renderer, 0, 0, 640, 120);
        text_draw(renderer, 10.6f, 5, "Score: 012345  Wave: 07", 9, 0, 0, 0, 0);
        text_draw(renderer, 10, 30, "Avoid WAVY fjord type, Ty!", 12, 1, 255, 51, 0);
        text_draw(renderer, 300, 60, "ffi ,.;:'\"", 9, 1, 255, 255, 102);
        text_block(renderer, 20, 80, 120, "Catch unused pies and throw them again.", 9, 1, 0, 0, 0);
        text_draw(renderer, 200, 100, "Zo\u00eb Jos\u00e9 \u0141ukasz \u0416\u0443\u043a", 9, 1, 0, 0, 0);
    };
    text_cache_lines(true);
    // Fills the cache; the picture that counts is the second one.
    shot(paint);
    const Screen cached = shot(paint);
    text_cache_lines(false);
    const Screen direct = shot(paint);
    text_cache_lines(true);
    // Stops the test on a mismatch, because the loop reads both pictures with one index.
    ASSERT_EQ(cached.rgba.size(), direct.rgba.size());
    // `differ` counts the bytes that are not equal, `far` those more than one step apart. A byte
    // of 100 against 101 adds to the first only; 100 against 102 adds to both.
    size_t differ = 0, far = 0;
    for (size_t i = 0; i < cached.rgba.size(); ++i) {
        const int d = std::abs(int{cached.rgba[i]} - int{direct.rgba[i]});
        differ += d != 0;
        far += d > 1;
    }
    // Where two letters' edges overlap, one blend of their joint coverage
    // may round one step away from two blends in turn; nowhere more.
    EXPECT_EQ(far, 0u) << differ << " bytes differ";
    // Even single steps must stay rare, at most 63 bytes in the whole picture; more would mean a
    // difference beyond a few overlapping edges.
    EXPECT_LT(differ, 64u);
}
