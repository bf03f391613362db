// The resource builder: pixel art, masks, drawing scripts, PNG pictures,
// banks that decode to the exact pixels, names of images and the headers that
// carry them, incremental rebuilds, error reports, contact sheets, sound
// recipes, and a check of the real resource tree.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "art.h"
#include "catalog.h"
#include "support/catalog_write.h"
#include "bank.h"
#include "pic.h"
#include "pngio.h"
#include "synth.h"

namespace {

// Renders expected pictures as pixel-art text, so that a failure shows the
// whole picture.
std::string as_text(const ArtImage& img) {
    // The inside flag decides, not the index: a white pixel of the figure prints as 'w' and one
    // outside it as '.', although both carry index 0.
    std::string s;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            size_t i = art_at(img, x, y);
            s += img.inside[i] ? k_art_letters[img.index[i]] : '.';
        }
        s += '\n';
    }
    return s;
}

// getenv returns null for a variable that is not set, and building a std::string from null is
// undefined, so an unset variable becomes "".
std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A scratch folder removed at the end of a test.
struct Scratch {
    fs::path dir;
    // The process id keeps test processes that run side by side apart, and the test name keeps the
    // tests of one process apart. Two Scratch objects in one test therefore name the same folder:
    // constructing the second empties what the first one held.
    Scratch() {
        dir = fs::temp_directory_path() /
              ("zv_res_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "art");
    }
    ~Scratch() { fs::remove_all(dir); }
    // The name may hold subfolders, which are made on the way. The temporary stream closes at the
    // end of the statement, so the file is complete before the tool is started. Binary mode and
    // std::string let PNG data with zero bytes through unchanged. An existing file is replaced.
    void put(const std::string& name, const std::string& text) const {
        fs::create_directories((dir / "art" / name).parent_path());
        std::ofstream(dir / "art" / name, std::ios::binary) << text;
    }
    // The tool is given this folder as its second argument. Its "contact" and "gen" folders turn
    // up beside it, directly under dir, which is where the tests look for them.
    fs::path res() const { return dir / "res"; }
};

struct ToolRun {
    // Stays -1 when the tool could not be started, and is set to -1 again when it ended without a
    // normal exit, so a comparison with 0 fails in both cases.
    int status = -1;
    std::string output;
};

// Runs the built tool on a scratch folder, stdout and stderr together.
ToolRun run_tool(const Scratch& s) {
    // ZV_BUILD_DIR must name the folder that holds the built tool. The single quotes in the
    // command keep paths with spaces in one piece for the shell.
    std::string tool = env_or_empty("ZV_BUILD_DIR") + "/extract_res";
    std::string cmd = "'" + tool + "' '" + (s.dir / "art").string() + "' '" + s.res().string() + "' 2>&1";
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    // The output is read to its end before pclose waits for the tool. The other way round, the
    // read end would close early and a tool that is still writing would be cut off.
    while (std::fgets(buf, sizeof buf, p))
        r.output += buf;
    int st = pclose(p);
    // The exit code has a meaning only after a normal exit; a tool killed by a signal is reported
    // as -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The result of the read is not passed on, so a caller that depends on the file checks what it
// got: load_bank looks at the size, and other tests compare the whole contents.
std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::string s;
    art_read_file(p, s);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Which file a path names now: a rewrite through rename gives a new inode.
ino_t inode(const fs::path& p) {
    // A missing file gives 0. Tests that compare inodes before and after a run first make sure
    // that the earlier one is not 0, or else two missing files would look like one untouched file.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each call starts with its own ArtSources, so nothing loaded for one script reaches the next.
// "test.draw" is the name that errors carry, "." the folder for files the script refers to, and
// args become $1, $2 and so on.
bool parse_script(const std::string& text, ArtImage& out, ArtError& err,
                  const std::vector<int>& args = {}) {
    ArtSources src;
    return art_parse_script(src, text, "test.draw", ".", args, out, err);
}

// Expects a decoded picture to show exactly the given pixel art (outside = white).
void expect_pixels(const Picture* pic, const std::string& art) {
    // An ASSERT in this helper returns from the helper alone. The calling test goes on, and so
    // still reaches its pic_free.
    ArtImage want;
    ArtError err;
    ASSERT_TRUE(art_parse_pixels(art, "want", 1, want, err)) << err.text;
    ASSERT_NE(pic, nullptr);
    ASSERT_EQ(pic->width, want.width);
    ASSERT_EQ(pic->height, want.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            // The inside flag is not consulted: a '.' has index 0, the same as 'w', so both expect
            // the palette's white in the decoded picture.
            const PicColor& c = k_pal[want.index[art_at(want, x, y)]];
            // Four bytes per pixel, row after row; the fourth byte is not compared. The cast makes
            // the whole offset a size_t computation.
            const uint8_t* p = pic->pixels + (size_t(y) * pic->width + x) * 4;
            EXPECT_EQ(p[0], c.r) << x << "," << y;
            EXPECT_EQ(p[1], c.g) << x << "," << y;
            EXPECT_EQ(p[2], c.b) << x << "," << y;
        }
}

// A PNG file of pixel art: palette letters opaque, '.' fully transparent
// with a colour of its own (a transparent pixel's colour must not matter).
std::string png_of(const std::string& art) {
    ArtImage img;
    ArtError err;
    EXPECT_TRUE(art_parse_pixels(art, "png", 1, img, err)) << err.text;
    // Width, height, channels, bytes: four channels here, so that the loop can give each pixel its
    // own alpha.
    PngPixels px{img.width, img.height, 4, {}};
    for (size_t i = 0; i < img.index.size(); ++i) {
        const PicColor& c = k_pal[img.index[i]];
        if (img.inside[i])
            px.bytes.insert(px.bytes.end(), {c.r, c.g, c.b, 255});
        else
            px.bytes.insert(px.bytes.end(), {12, 34, 56, 0});
    }
    std::vector<uint8_t> file = pngio_write(px);
    return std::string(file.begin(), file.end());
}

// The same picture with one pixel's RGBA replaced.
std::string png_with(const std::string& art, int x, int y, std::array<uint8_t, 4> rgba) {
    // The art is parsed again just for its width, which the byte offset below needs.
    ArtImage img;
    ArtError err;
    EXPECT_TRUE(art_parse_pixels(art, "png", 1, img, err)) << err.text;
    std::string file = png_of(art);
    PngPixels px;
    std::string why;
    EXPECT_TRUE(pngio_read(file, 4096, px, why)) << why;
    // Pixel (x, y) starts at byte (y * width + x) * 4. For x 2, y 1 in a picture 3 pixels wide
    // that is (3 + 2) * 4 = 20, the last four of its 24 bytes when it has two rows.
    std::copy(rgba.begin(), rgba.end(), px.bytes.begin() + (y * img.width + x) * 4);
    std::vector<uint8_t> out = pngio_write(px);
    return std::string(out.begin(), out.end());
}

// The value of every name of a parsed bank, as "name=value" lines.
std::string names_of(const BankContents& bank) {
    // The lines keep the order of bank.names, so a comparison with this text checks the order of
    // the names as well as their values.
    std::string s;
    for (const BankName& n : bank.names)
        s += n.name + "=" + std::to_string(n.value) + "\n";
    return s;
}

}  // namespace

TEST(PixelArt, EveryLetterNamesItsPaletteIndexAndDotIsOutside) {
    ArtImage img;
    ArtError err;
    // The first row is a comment and adds no pixels. The 1 passed in is the number of the text's
    // first line, from which errors count.
    ASSERT_TRUE(art_parse_pixels("# all colours\nwbvynpgdoprackmt.\n", "a.px", 1, img, err));
    ASSERT_EQ(img.width, 17);
    // The letter p stands at columns 5 and 9 and gives 8 both times. The 15 different letters
    // cover the indices 0 to 14; the dot at column 16 shares index 0 with 'w'.
    const int want[17] = {0, 1, 2, 3, 4, 8, 5, 6, 7, 8, 9, 10, 12, 14, 11, 13, 0};
    for (int x = 0; x < 17; ++x) {
        EXPECT_EQ(img.index[x], want[x]) << "column " << x;
        EXPECT_EQ(img.inside[x], x < 16 ? 1 : 0) << "column " << x;
    }
    // 'w' is white inside the figure; '.' is white outside it: only the mask tells.
    ArtImage mask = art_mask(img);
    // A mask is black, index 14, wherever the figure is, whatever its colour, and white, index 0,
    // elsewhere.
    EXPECT_EQ(mask.index[0], 14);
    EXPECT_EQ(mask.index[16], 0);
}

TEST(PixelArt, BadRowsAreReportedWithTheirLine) {
    struct Case {
        const char* text;
        int line;
        const char* words;
    };
    const Case cases[] = {
        {"kkk\nkk\n", 2, "2 pixels wide"},
        {"# a comment\n\nkkk\nk.k\nkkkk\n", 5, "4 pixels wide"},
        {"kkk\nkxk\n", 2, "'x'"},
        {"kkk\n\nkkk\n", 2, "blank line"},
        {"# only a comment\n", 1, "no pixels"},
    };
    for (const Case& c : cases) {
        ArtImage img;
        ArtError err;
        EXPECT_FALSE(art_parse_pixels(c.text, "f.px", 1, img, err)) << c.text;
        EXPECT_EQ(err.line, c.line) << c.text;
        EXPECT_NE(err.text.find(c.words), std::string::npos) << err.text;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with "f.px:LINE: ".
        EXPECT_EQ(art_error_text(err).rfind("f.px:" + std::to_string(c.line) + ": ", 0), 0u);
    }
}

TEST(DrawingKit, CommandsDrawTheExpectedPixels) {
    struct Case {
        const char* script;
        const char* want;
    };
    // Some results worth tracing: "origin 10 0" is subtracted, so the repeated dots at x 10, 12
    // and 14 land in columns 0, 2 and 4. "rotate 90" turns clockwise and swaps the sides, 3 x 2
    // becoming 2 x 3. "fold" reflects the left half onto the right. "art ... mirror" flips the
    // block in place, and its dots leave the canvas as it was.
    const Case cases[] = {
        {"canvas 4 3\nrect 1 0 2 2 r\n", ".rr.\n.rr.\n....\n"},
        {"canvas 4 4\nframe 0 0 4 4 black\n", "kkkk\nk..k\nk..k\nkkkk\n"},
        {"canvas 5 5\ndot 2 2 y\noutline\n", ".....\n.kkk.\n.kyk.\n.kkk.\n.....\n"},
        {"canvas 5 5\ndisc 2 2 2 r\n", ".rrr.\nrrrrr\nrrrrr\nrrrrr\n.rrr.\n"},
        {"canvas 3 3\npoly y 0 0 2 0 0 2\n", "yyy\nyy.\ny..\n"},
        {"canvas 5 3\nframe 0 0 5 3 k\nfill 2 1 o\n", "kkkkk\nkoook\nkkkkk\n"},
        {"canvas 3 2 g\nrect 0 0 1 2 none\n", ".gg\n.gg\n"},
        {"canvas 3 1\ndot 0 0 b\nmirror\n", "..b\n"},
        {"canvas 3 2\ndot 0 0 b\nrotate 90\n", ".b\n..\n..\n"},
        {"canvas 4 1\ndot 0 0 v\ndot 1 0 m\nfold\n", "vmmv\n"},
        {"canvas 6 1\norigin 10 0\nrepeat 3 2 0 dot 10 0 g\n", "g.g.g.\n"},
        {"canvas 4 2\nart 1 0 mirror\nkr\n.c\nend\n", ".rk.\n.c..\n"},
        {"canvas 4 1\ndot 0 0 t\ncopy 0 0 1 1 3 0\n", "t..t\n"},
        {"canvas 4 1\nline 0 0 3 0 d\n", "dddd\n"},
    };
    for (const Case& c : cases) {
        ArtImage img;
        ArtError err;
        ASSERT_TRUE(parse_script(c.script, img, err)) << c.script << art_error_text(err);
        EXPECT_EQ(as_text(img), c.want) << c.script;
    }
}

TEST(DrawingKit, ArgumentsAndExpressionsShapeTheScript) {
    ArtImage img;
    ArtError err;
    // With $1 = 2 and $2 = 9 the canvas is 2*2 = 4 wide, the dot stands at 2-1 = 1 in colour 9,
    // which is 'r', and the rect starts at 2+1 = 3 with a width of 2/2 = 1. A colour may thus be
    // given as a palette index.
    ASSERT_TRUE(parse_script("canvas $1*2 1\ndot $1-1 0 $2\nrect ($1+1) 0 $1/2 1 y\n", img, err, {2, 9}))
        << art_error_text(err);
    EXPECT_EQ(as_text(img), ".r.y\n");
}

TEST(DrawingKit, ScriptErrorsNameTheirLine) {
    struct Case {
        const char* script;
        int line;
        const char* words;
    };
    // An "art" block without its "end" is reported on the line that opens it, a bad row inside a
    // block on the row's own line. 99999*99999 is 9999800001, more than 32 bits hold, and is
    // refused like a division by zero. Shapes may reach past the canvas, but a text that does is
    // an error: "right" at x 0 would put all of it left of the canvas.
    const Case cases[] = {
        {"rect 0 0 1 1 k\n", 1, "canvas"},
        {"canvas 4 4\n\nsquiggle 1 2\n", 3, "unknown command"},
        {"canvas 4 4\nrect 0 0 2 2 purple\n", 2, "unknown colour"},
        {"canvas 4 4\nrect 0 0 2 x k\n", 2, "'x'"},
        {"canvas 4 4\ndot $2 0 k\n", 2, "$2"},
        {"canvas 4 4\nart 0 0\nkk\n", 2, "end"},
        {"canvas 4 4\nart 0 0\nkk\nk\nend\n", 4, "pixels wide"},
        {"canvas 4 4\nstamp missing.px 0 0\n", 2, "cannot read"},
        {"canvas 0 4\n", 1, "1 to 4096"},
        {"canvas 4 4\ntile x.px 0 0 5000 2\n", 2, "1 to 4096"},
        {"canvas 4 4\nrect 0 0 99999*99999 1 k\n", 2, "not a number"},
        {"canvas 4 4\nrect 0 0 4/0 1 k\n", 2, "not a number"},
        {"canvas 40 20\n\ntext 0 0 12 k bold Hi\n", 3, "'Hi' is not bold"},
        {"canvas 40 20\ntext 0 0 12 k \"Hi\n", 2, "usage: text"},
        {"canvas 40 20\ntext 0 0 12 k wide \"Hi\"\n", 2, "'wide' is not bold"},
        {"canvas 40 20\ntext 30 0 12 k \"Hello\"\n", 2, "runs off the canvas"},
        {"canvas 40 20\ntext 0 0 12 k right \"Hi\"\n", 2, "runs off the canvas"},
        {"canvas 40 20\ntext 0 0 2 k \"Hi\"\n", 2, "not 4 to 400"},
        // Letters beyond ASCII are set, broken bytes and letters the font lacks are not.
        {"canvas 40 20\ntext 0 0 12 k \"caf\xc3\"\n", 2, "printable UTF-8"},
        {"canvas 40 20\ntext 0 0 12 k \"\t\"\n", 2, "printable UTF-8"},
        {"canvas 40 20\ntext 0 0 12 k \"\xe4\xb8\xad\"\n", 2, "the font has no '\xe4\xb8\xad'"},
    };
    for (const Case& c : cases) {
        ArtImage img;
        ArtError err;
        EXPECT_FALSE(parse_script(c.script, img, err)) << c.script;
        EXPECT_EQ(err.line, c.line) << c.script << art_error_text(err);
        EXPECT_NE(err.text.find(c.words), std::string::npos) << c.script << art_error_text(err);
    }
}

// Bresenham's stepping as the kit has always drawn a line, one step after
// the other, in 64 bits: what the jump to the visible steps must match.
ArtImage stepped_line(int32_t w, int32_t h, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int thick) {
    ArtImage img = art_blank(w, h, k_art_outside);
    // dy is kept negative, so that one error term e = dx + dy serves both axes and lines of every
    // slope take the same loop.
    const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
    const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // The square brush spans exactly thick pixels from lo to hi: thick 3 gives -1 to 1, and thick
    // 4 gives -1 to 2, as -3 / 2 rounds towards zero. An even thickness has its extra pixel to the
    // right and below.
    const int lo = -(thick - 1) / 2, hi = thick / 2;
    for (int64_t e = dx + dy;;) {
        // Much of a line may lie off the canvas, so this relies on art_plot to leave out pixels
        // that are not on it.
        for (int ty = lo; ty <= hi; ++ty)
            for (int tx = lo; tx <= hi; ++tx) art_plot(img, x0 + tx, y0 + ty, 14);
        // The end is tested after drawing, so both end points are drawn and a line from a point to
        // itself still gives one dot.
        if (x0 == x1 && y0 == y1) break;
        // Both tests use the error from before this step, so x and y can move together. From (0,0)
        // to (2,1), dx = 2, dy = -1 and e = 1: e2 = 2 passes both tests and leads to (1,1) with e
        // = 2, then e2 = 4 passes the first one alone and leads to (2,1).
        const int64_t e2 = 2 * e;
        if (e2 >= dy) {
            e += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            e += dx;
            y0 += sy;
        }
    }
    return img;
}

// A line draws the pixels of plain step-by-step stepping, also where most of
// it lies far off the canvas and only its visible steps are worked out.
TEST(DrawingKit, LinesDrawTheSteppedPixelsWhereverTheyStart) {
    // The fixed seed gives the same lines in each run, so a failure can be repeated.
    std::mt19937 rng(23);
    // Gives a value from -span to span. The remainder is made signed before span is taken away;
    // unsigned, the negative half would wrap round to huge values.
    auto coord = [&](int64_t span) { return static_cast<int64_t>(rng() % (2 * span + 1)) - span; };
    for (int round = 0; round < 3000; ++round) {
        // Mostly near the canvas, some from far outside it.
        const int64_t span = round % 10 == 0 ? 200000 : 40;
        // The far end stays within 40 pixels of the canvas corner even when the start is up to
        // 200000 away, so that distant lines still head towards the canvas.
        const int64_t x0 = coord(span), y0 = coord(span), x1 = coord(40), y1 = coord(40);
        const int thick = 1 + static_cast<int>(rng() % 4);
        ArtImage img = art_blank(24, 16, k_art_outside);
        art_line(img, x0, y0, x1, y1, 14, thick);
        // The pictures are compared as text so that a failure prints both. ASSERT stops at the
        // first line that differs instead of reporting thousands.
        ASSERT_EQ(as_text(img), as_text(stepped_line(24, 16, x0, y0, x1, y1, thick)))
            << x0 << "," << y0 << " to " << x1 << "," << y1 << " thick " << thick;
    }
}

// Every value the kit accepts is drawn in bounded time and without overflow,
// however far it reaches: lines and polygons across a billion pixels, origins
// and repeats that move everything past 32 bits, the largest rounded corners
// and rings.
TEST(DrawingKit, FarAwayCoordinatesDrawOnlyTheirVisiblePart) {
    struct Case {
        const char* script;
        const char* want;  // empty: only that it draws
    };
    // "repeat 10000 1000000000 ..." shifts its last copy by 9999 * 1000000000, about 10^13, while
    // 32 bits end at 2147483647. The line of thickness 256 runs along the other diagonal and its
    // brush alone covers the whole 4 x 4 canvas.
    const Case cases[] = {
        {"canvas 16 16\npoly t 1 6 14 6 12 999999999 3 8\n", ""},
        {"canvas 6 3\nline -1000000000 1 1000000000 1 k\n", "......\nkkkkkk\n......\n"},
        {"canvas 5 5\nline -1000000000 -1000000000 1000000000 1000000000 k\n",
         "k....\n.k...\n..k..\n...k.\n....k\n"},
        {"canvas 4 4\nline 1000000000 -1000000000 -1000000000 1000000000 k 256\n", "kkkk\nkkkk\nkkkk\nkkkk\n"},
        {"canvas 4 2\norigin -1000000000 -1000000000\nline 1000000000 1000000000 -1000000000 0 k\n", ""},
        {"canvas 4 2\nrepeat 10000 1000000000 1000000000 line 0 0 1000000000 -1000000000 k 3\n", ""},
        {"canvas 4 2\nrepeat 10000 -1000000000 0 poly k 0 0 1000000000 1 -1000000000 1\n", ""},
        {"canvas 4 2\nrepeat 10000 1000000000 0 rect -1000000000 0 1000000000 1 k\n", ""},
        {"canvas 4 4\nround -1000000000 -1000000000 1000000000 1000000000 1000000000 k\n", ""},
        {"canvas 4 4\nring 1000000000 0 1000000000 -1000000000 k 1000000000\n", ""},
        {"canvas 4 4\nframe -1000000000 0 1000000000 1000000000 k 1000000000\n", ""},
        {"canvas 4 4\nrepeat 10000 1000000000 0 dot -1000000000 0 k\n", ""},
        {"canvas 4 4\nrepeat 10000 1000000000 0 fill 1000000000 0 k\n", ""},
        {"canvas 4 4\nrepeat 10000 1000000000 0 copy 0 0 4 4 1000000000 1000000000\n", ""},
    };
    for (const Case& c : cases) {
        ArtImage img;
        ArtError err;
        ASSERT_TRUE(parse_script(c.script, img, err)) << c.script << art_error_text(err);
        // Cases with an empty picture pass once the script is accepted and returns; a sanitizer or
        // a hang is what would show trouble there.
        if (c.want[0]) {
            EXPECT_EQ(as_text(img), c.want) << c.script;
        }
    }
}

// What would only take longer than anyone waits is refused with its line: a
// line thicker than 256, repeats inside repeats past a million, stamps inside
// repeats past 20000 files; a pipe where a stamped file should be is never
// read.
TEST(DrawingKit, EndlessWorkIsRefused) {
    Scratch s;
    s.put("dot.px", "k\n");
    // Stamped 200 times by the third script below, this makes 200 * 200 = 40000 stamps, although
    // each script on its own stays well below the limit.
    s.put("many.draw", "canvas 2 2\nrepeat 200 0 0 stamp dot.px 0 0\n");
    // Opening a pipe for reading waits until somebody opens it for writing, and nobody does here:
    // without a check of the file's kind the test would hang instead of failing.
    ASSERT_EQ(::mkfifo((s.dir / "art" / "pipe.px").c_str(), 0600), 0);
    struct Case {
        const char* script;
        int line;
        const char* words;
    };
    // The numbers sit just past the limits: 257 against 256, and 1000 * 1001 = 1001000 against a
    // million.
    const Case cases[] = {
        {"canvas 4 4\nline 0 0 3 3 k 257\n", 2, "at most 256 pixels thick"},
        {"canvas 4 4\nrepeat 1000 0 0 repeat 1001 0 0 dot 0 0 k\n", 2, "more than 1000000 times"},
        {"canvas 4 4\n\nrepeat 200 0 0 stamp many.draw 0 0\n", 0, "too often"},  // inside many.draw
        {"canvas 4 4\nstamp pipe.px 0 0\n", 2, "cannot read"},
    };
    for (const Case& c : cases) {
        ArtSources src;
        ArtImage img;
        ArtError err;
        EXPECT_FALSE(art_parse_script(src, c.script, "test.draw", s.dir / "art", {}, img, err)) << c.script;
        if (c.line) {
            EXPECT_EQ(err.line, c.line) << c.script << art_error_text(err);
        } else {
            EXPECT_GT(err.line, 0) << art_error_text(err);
        }
        EXPECT_NE(err.text.find(c.words), std::string::npos) << c.script << art_error_text(err);
    }
    // The limit itself is still allowed: 1000 * 1000 is exactly a million dots and must be drawn.
    ArtSources src;
    ArtImage img;
    ArtError err;
    EXPECT_TRUE(art_parse_script(src, "canvas 4 4\nrepeat 1000 0 0 repeat 1000 0 0 dot 0 0 k\n", "test.draw",
                                 s.dir / "art", {}, img, err))
        << art_error_text(err);
}

// The columns and rows a figure's ink spans.
struct Ink {
    // The start values lie outside every canvas, whose sides end at 4096, so the first ink pixel
    // replaces all four of them. A figure without ink keeps them, which is why callers look at
    // count first.
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, count = 0;
};
Ink ink_of(const ArtImage& img) {
    // Ink is whatever lies inside the figure, of any colour: white letters would count too.
    Ink ink;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.inside[art_at(img, x, y)]) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    return ink;
}

TEST(DrawingKit, TextIsSetInTheTextServicesFacesWhereItIsAligned) {
    // The ink's margin on the side the line is aligned to, give or take the
    // glyphs' own bearings.
    struct Case {
        const char* script;
        int left_margin, right_margin;  // -1: free, -2: the two alike
    };
    // x is the anchor of the line: its left end by default, its right end with "right", its middle
    // with "centre". On a canvas 80 wide the anchors 0, 80 and 40 should leave no margin on the
    // left, none on the right, and two equal ones.
    const Case cases[] = {
        {"canvas 80 24\ntext 0 0 16 r \"Zorvex\"\n", 0, -1},
        {"canvas 80 24\ntext 80 0 16 r right \"Zorvex\"\n", -1, 0},
        {"canvas 80 24\ntext 40 0 16 r centre \"Zorvex\"\n", -2, -2},
    };
    for (const Case& c : cases) {
        ArtImage img;
        ArtError err;
        ASSERT_TRUE(parse_script(c.script, img, err)) << c.script << art_error_text(err);
        const Ink ink = ink_of(img);
        // The margins mean something only when there is ink; a blank picture would otherwise give
        // a left margin of 1 << 20.
        ASSERT_GT(ink.count, 40) << c.script;
        // Counted in empty columns: ink in the last column, 79, gives a right margin of 0.
        const int left = ink.left, right = img.width - 1 - ink.right;
        // A negative value in the table skips the check, so -1 leaves the side free and -2 leaves
        // it to the comparison of both margins below.
        EXPECT_TRUE(c.left_margin < 0 || std::abs(left - c.left_margin) <= 2) << c.script << left;
        EXPECT_TRUE(c.right_margin < 0 || std::abs(right - c.right_margin) <= 2) << c.script << right;
        EXPECT_TRUE(c.left_margin != -2 || std::abs(left - right) <= 2) << c.script;
        // The given row is the top of the line: capitals start a little below it.
        EXPECT_GE(ink.top, 1) << c.script;
        EXPECT_LE(ink.bottom, 17) << c.script;
    }
    // Bold and regular faces differ; the colour and an edge come as for any figure.
    ArtImage bold, regular;
    ArtError err;
    ASSERT_TRUE(parse_script("canvas 80 24\ntext 0 0 16 y bold \"Zorvex\"\noutline\n", bold, err));
    ASSERT_TRUE(parse_script("canvas 80 24\ntext 0 0 16 y \"Zorvex\"\noutline\n", regular, err));
    EXPECT_GT(ink_of(bold).count, ink_of(regular).count);
    // Index 3 is the 'y' of the text and 14 the 'k' that "outline" uses when no colour is given.
    // Both must appear: the edge surrounds the letters and does not replace them.
    int yellow = 0, black = 0;
    for (size_t i = 0; i < bold.index.size(); ++i) {
        if (!bold.inside[i]) continue;
        yellow += bold.index[i] == 3;
        black += bold.index[i] == 14;
    }
    EXPECT_GT(yellow, 0);
    EXPECT_GT(black, 0);
}

TEST(DrawingKit, TextInAnyLanguageIsSetAndTranslatedWithACatalogue) {
    // Letters beyond ASCII are set in the faces: an accent is ink of its own.
    ArtImage plain, accented, cyrillic;
    ArtError err;
    // The plain and the accented text have the same base letters, size and position, so any
    // further ink, and a higher top row, can come from the two dots alone.
    ASSERT_TRUE(parse_script("canvas 80 24\ntext 0 4 16 k \"oe\"\n", plain, err)) << art_error_text(err);
    ASSERT_TRUE(parse_script("canvas 80 24\ntext 0 4 16 k \"o\u00eb\"\n", accented, err)) << art_error_text(err);
    ASSERT_TRUE(parse_script("canvas 80 24\ntext 0 4 16 k \"\u0416\u0443\u043a\"\n", cyrillic, err))
        << art_error_text(err);
    EXPECT_GT(ink_of(accented).count, ink_of(plain).count);
    EXPECT_LT(ink_of(accented).top, ink_of(plain).top) << "the dots stand above the e";
    EXPECT_GT(ink_of(cyrillic).count, 40);

    // With a catalogue, the words are set in its language and counted.
    const std::vector<uint8_t> mo = catalog_bytes({{"Hi", "Salut"}});
    Catalog catalog;
    ASSERT_TRUE(catalog_parse(&catalog, mo.data(), mo.size()));
    ArtImage english, french, untouched;
    ASSERT_TRUE(parse_script("canvas 60 20\ntext 0 0 12 k \"Hi\"\n", english, err));
    // art_words() hands out a reference to a pointer shared by all scripts, so this switches
    // translation on for everything parsed from here on. It must be null again before the test can
    // return, or later tests would use a Catalog that no longer exists. Between here and the reset
    // the results are just stored, with no ASSERT that could leave early.
    art_words() = &catalog;
    art_words_changed() = 0;
    // "Ho" is not in the catalogue, so it is set as written and does not raise the count.
    const bool set = parse_script("canvas 60 20\ntext 0 0 12 k \"Hi\"\n", french, err) &&
                     parse_script("canvas 60 20\ntext 0 0 12 k \"Ho\"\n", untouched, err);
    // Read before the next script, which translates "Hi" as well and could move the counter.
    const int changed = art_words_changed();
    // Too long for its canvas in the language: an error that names the words.
    ArtImage narrow;
    // The width check applies to the translated words: the message quotes "Salut", not the "Hi" in
    // the script.
    const bool narrow_set = parse_script("canvas 20 20\ntext 0 0 12 k \"Hi\"\n", narrow, err);
    art_words() = nullptr;
    // The shared pointer is reset by now, so an ASSERT may end the test.
    ASSERT_TRUE(set);
    EXPECT_EQ(changed, 1) << "only the translated words count";
    EXPECT_GT(ink_of(french).count, ink_of(english).count);
    EXPECT_FALSE(narrow_set);
    EXPECT_NE(err.text.find("runs off the canvas: \"Salut\""), std::string::npos) << err.text;
}

TEST(Builder, BankDecodesToTheExactPixelsAndMasksFollowTheShape) {
    Scratch s;
    s.put("figs/face.px", ".kk.\nkywk\n.kk.\n");
    s.put("figs/arrow.draw", "canvas 3 3\nart 0 0\nr..\nrr.\nrrr\nend\n");
    // The file's name decides where the bank goes: 9.pic.bank becomes ZVCOLOR/PPIC/9.pic. Its
    // entries are numbered from 0 in the order of the lines, masks included, so "mask 0" is itself
    // image 2.
    s.put("figs/9.pic.bank",
          "# a test bank\nimage face.px\nimage arrow.draw mirror\nmask 0\nmask 1\n"
          "image face.px crop 1 1 2 2\nimage arrow.draw rot90\n");
    ToolRun r = run_tool(s);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<uint8_t> file = read_bytes(s.res() / "ZVCOLOR" / "PPIC" / "9.pic");
    ASSERT_GE(file.size(), 2u);
    // A bank starts with its number of images in two bytes, high byte first.
    EXPECT_EQ((file[0] << 8) | file[1], 6);
    // Traced from the sources: the crop takes two columns and two rows from (1,1) of the face,
    // "yw" out of "kywk" and "kk" out of ".kk.". The last image is the arrow turned clockwise, so
    // its full bottom row "rrr" would become the left column and its full left column becomes the
    // top row.
    const char* want[6] = {
        "wkkw\nkywk\nwkkw\n",  // white outside
        "wwr\nwrr\nrrr\n",
        "wkkw\nkkkk\nwkkw\n",  // black inside, white outside
        "wwk\nwkk\nkkk\n",
        "yw\nkk\n",
        "rrr\nrrw\nrww\n",
    };
    for (int i = 0; i < 6; ++i) {
        // Each decoded picture belongs to the caller and is freed at the end of its round.
        Picture* pic = pic_decode_ppic(file.data(), file.size(), i);
        SCOPED_TRACE(i);
        expect_pixels(pic, want[i]);
        pic_free(pic);
    }
    EXPECT_TRUE(fs::exists(s.res() / "ZORVEX.RC"));
    EXPECT_TRUE(fs::exists(s.dir / "contact" / "9.pic.png"));
}

TEST(Builder, RebuildsOnlyWhatChanged) {
    Scratch s;
    s.put("kit/dot.px", "r\n");
    s.put("a/1.pic.bank", "image pic.draw\n");
    s.put("a/pic.draw", "canvas 2 2\nstamp ../kit/dot.px 0 0\n");
    s.put("b/2.pic.bank", "image two.px\n");
    s.put("b/two.px", "gg\n");
    s.put("sounds/7.snd", "square 440 60\n");
    ASSERT_EQ(run_tool(s).status, 0);
    const fs::path one = s.res() / "ZVCOLOR/PPIC/1.pic", two = s.res() / "ZVCOLOR/PPIC/2.pic",
                   wav = s.res() / "ZORVEX/WAVE/7.wav", marker = s.res() / "ZORVEX.RC";
    // Taken after the first build. Later runs are judged against these inodes, since a file that
    // is written again gets a new one even when its bytes are the same.
    ino_t i1 = inode(one), i2 = inode(two), iw = inode(wav), im = inode(marker);
    ASSERT_TRUE(i1 && i2 && iw && im);

    ToolRun again = run_tool(s);
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("0 built"), std::string::npos) << again.output;
    EXPECT_EQ(inode(one), i1);
    EXPECT_EQ(inode(two), i2);
    EXPECT_EQ(inode(wav), iw);
    EXPECT_EQ(inode(marker), im);

    // A sprite stamped by a script belongs to that script's outputs only.
    s.put("kit/dot.px", "b\n");
    ToolRun changed = run_tool(s);
    EXPECT_NE(changed.output.find("1 built"), std::string::npos) << changed.output;
    EXPECT_NE(inode(one), i1);
    EXPECT_EQ(inode(two), i2);
    EXPECT_EQ(inode(wav), iw);
    std::vector<uint8_t> file = read_bytes(one);
    Picture* pic = pic_decode_ppic(file.data(), file.size(), 0);
    // The stamp fills just the corner at (0,0); the other three pixels were never drawn and decode
    // to white.
    expect_pixels(pic, "bw\nww\n");
    pic_free(pic);

    // A lost output is made again even though its stamp is there.
    fs::remove(two);
    EXPECT_NE(run_tool(s).output.find("1 built"), std::string::npos);
    EXPECT_TRUE(fs::exists(two));
}

TEST(Builder, BadSourceNamesFileAndLineFailsAndKeepsTheOldOutput) {
    Scratch s;
    s.put("3.pic.bank", "image fig.px\n");
    s.put("fig.px", "kk\nkk\n");
    ASSERT_EQ(run_tool(s).status, 0);
    // Kept from the good build, to show that a failed one leaves the installed bank byte for byte
    // as it was.
    std::vector<uint8_t> good = read_bytes(s.res() / "ZVCOLOR/PPIC/3.pic");

    s.put("fig.px", "kk\nk\n");
    ToolRun r = run_tool(s);
    EXPECT_NE(r.status, 0);
    // The bank lists the figure, but the message must name the figure's own file and its second
    // row, where the mistake is.
    EXPECT_NE(r.output.find((s.dir / "art" / "fig.px").string() + ":2: "), std::string::npos) << r.output;
    EXPECT_EQ(read_bytes(s.res() / "ZVCOLOR/PPIC/3.pic"), good);

    // Still failing the next time: a failed source leaves no stamp behind.
    EXPECT_NE(run_tool(s).status, 0);

    // This names the same folder as s and empties it, so the run below sees nothing but the new
    // sources. Neither the files of s nor its outputs may be used after this.
    Scratch t;
    t.put("4.pic.bank", "image fig.px\nmask 5\n");
    t.put("5.pic.bank", "image loop.draw\n");
    t.put("loop.draw", "canvas 2 2\nstamp loop.draw 0 0\n");
    t.put("fig.px", "k\n");
    t.put("9001.snd", "square 440 60\nvolume 95\n");
    // One run has to report all three mistakes, so the tool carries on after a failed source: a
    // mask of image 5 in a bank that has just image 0, a script that stamps itself, and a volume
    // over 90.
    ToolRun two = run_tool(t);
    EXPECT_NE(two.status, 0);
    EXPECT_NE(two.output.find("4.pic.bank:2: "), std::string::npos) << two.output;
    EXPECT_NE(two.output.find("9001.snd:2: "), std::string::npos) << two.output;
    EXPECT_NE(two.output.find("too deeply"), std::string::npos) << two.output;
}

TEST(BankNames, NamesRangesAndMasksFromRangesLandAtTheirIndices) {
    Scratch s;
    s.put("face.px", "kk\n");
    // The second dot is drawn last: with the arguments 2 and b both fall on column 2 and 'b'
    // covers 'r'.
    s.put("dot.draw", "canvas 3 1\ndot $1 0 r\ndot 2 0 $2\n");  // frame $1, colour $2
    s.put("strip.px", "rg.b\n");                                // two frames of 2 pixels
    s.put("strip.png", png_of("y.\n.y\n"));
    // A range cuts a picture into equal frames or passes a script its frame number before the
    // other arguments. The count goes: face 0, dot 1-2, step 3-4, tick 5-6, odd 7-8, an unnamed
    // image 9, nine masks at 10-18 and the mask of image 9 at 19. "at +10" demands that each mask
    // lies ten places after its image.
    s.put("9.pic.bank",
          "image face = face.px\n"
          "image dot 0..1 = dot.draw g      # dot.draw 0 g, dot.draw 1 g\n"
          "image step 1..2 = strip.px mirror\n"
          "image tick 0..1 = strip.png\n"
          "frames odd 0..1                  # one source each\n"
          "image face.px\n"
          "image dot.draw 2 b\n"
          "image dot.draw 1 k               # unnamed\n"
          "masks of face..odd1 at +10\n"
          "mask 9                           # by number, as before names\n"
          "expect odd0 = 7\n"
          "expect face_mask = 10\n"
          "expect step_count = 2\n"
          "expect image_count = 20\n");
    ArtSources src;
    ArtError err;
    BankContents bank;
    ASSERT_TRUE(bank_parse(src, s.dir / "art" / "9.pic.bank", bank, err)) << art_error_text(err);
    ASSERT_EQ(bank.images.size(), 20u);
    // Names follow the numbers of the range, not its positions, so "step 1..2" gives step1 and
    // step2. The unnamed image 9 and its mask have no line. The counts come last.
    EXPECT_EQ(names_of(bank),
              "face=0\ndot0=1\ndot1=2\nstep1=3\nstep2=4\ntick0=5\ntick1=6\nodd0=7\nodd1=8\n"
              "face_mask=10\ndot0_mask=11\ndot1_mask=12\nstep1_mask=13\nstep2_mask=14\n"
              "tick0_mask=15\ntick1_mask=16\nodd0_mask=17\nodd1_mask=18\n"
              "dot_count=2\nstep_count=2\ntick_count=2\nodd_count=2\nimage_count=20\n");
    // "strip.px mirror" is cut first and flipped after that: the frames "rg" and ".b" become "gr"
    // and "b.". Flipping the whole strip first would have given "b." and "gr".
    const char* want[20] = {"kk\n", "r.g\n", ".rg\n", "gr\n", "b.\n", "y\n.\n", ".\ny\n",
                            "kk\n", "..b\n", ".rk\n",
                            // the masks of images 0 .. 8, then the mask of image 9
                            "kk\n", "k.k\n", ".kk\n", "kk\n", "k.\n", "k\n.\n", ".\nk\n",
                            "kk\n", "..k\n", ".kk\n"};
    for (size_t i = 0; i < 20; ++i) {
        // A copy, because the inside flags of masks are rewritten below.
        ArtImage img = bank.images[i];
        if (i >= 10) {  // a mask: white outside, black inside, all of it opaque
            for (size_t p = 0; p < img.index.size(); ++p)
                img.inside[p] = img.index[p] == 14;
        }
        EXPECT_EQ(as_text(img), want[i]) << "image " << i;
    }
}

TEST(BankNames, MistakesNameTheirLine) {
    struct Case {
        const char* bank;
        int line;
        const char* words;
    };
    // The place of a mistake is the line that shows it: a "frames" block interrupted by another
    // entry is reported on that entry, one that meets the end of the file on the "frames" line
    // itself. A named image does not count as one of the frames, so two are still missing. A mask
    // taken by number also claims the image's NAME_mask, hence the clash of "mask a" with "mask
    // 0".
    const Case cases[] = {
        // A source edit that moves an image the game relies on.
        {"image a = f.px\nimage b = f.px\nexpect b = 0\n", 3, "b is image 1, but the game expects 0"},
        {"frames s 0..1\nimage f.px\nimage f.px\nexpect s_count = 3\n", 4, "s_count is 2, but the game expects 3"},
        {"image a = f.px\nexpect image_count = 2\n", 2, "image_count is 1"},
        {"image a = f.px\nexpect c = 0\n", 2, "no image named 'c'"},
        {"image a = f.px\nimage b = f.px\nmasks of a at +1\n", 3, "the mask of a would be image 2, not 0 + 1 = 1"},
        {"image a = f.px\nmasks of a at 1\n", 2, "'at' takes +K"},
        {"image a = f.px\nmasks of b\n", 2, "no image named 'b'"},
        {"image a = f.px\nmask a\nmasks of a_mask\n", 3, "a_mask is a mask"},
        {"mask b\nimage b = f.px\n", 1, "no image named 'b' above this line"},
        {"image a = f.px\nimage b = f.px\nmasks of b..a\n", 3, "a comes before b"},
        {"image a = f.px\nimage a = f.px\n", 2, "a is already given on line 1"},
        {"image a = f.px\nimage a_mask = f.px\nmask a\n", 3, "a_mask is already given on line 2"},
        {"image a = f.px\nimage f.px\nmask a\nmask 0\n", 4, "a_mask is already given on line 3"},
        {"image s_count = f.px\nimage s 0..1 = f.px\n", 2, "s_count is already given"},
        {"image Big = f.px\n", 1, "not a name"},
        {"image new = f.px\n", 1, "means something else in C++"},
        {"image image_count = f.px\n", 1, "the bank's own count"},
        {"image s1 0..1 = f.px\n", 1, "cannot end in a digit"},
        {"image s 3..1 = f.px\n", 1, "not a range"},
        {"image s 0..2 = f.px\n", 1, "f.px is 2 pixels wide: that is not 3 frames"},
        {"image s 0..1 = f.px crop 0 0 3 1\n", 1, "f.px is 3 pixels wide"},
        // The images of a "frames" line come right after it, all of them.
        {"frames s 0..2\nimage f.px\nmask 0\n", 3, "still need 2 more"},
        {"frames s 0..1\nimage f.px\n", 1, "still need 1 more"},
        {"frames s 0..1\nimage t = f.px\n", 2, "still need 2 more"},
        {"frames s 0..1 2\n", 1, "usage: frames NAME A..B"},
        {"image a = missing.px\n", 1, "cannot read"},
        {"expect a 0\n", 1, "usage: expect NAME = N"},
        {"picture a = f.px\n", 1, "unknown entry"},
    };
    Scratch s;
    s.put("f.px", "kk\n");
    for (const Case& c : cases) {
        // The same bank file is written anew for each case and parsed with new sources, so a
        // mistake from one case cannot reach the next.
        s.put("9.pic.bank", c.bank);
        ArtSources src;
        ArtError err;
        BankContents bank;
        EXPECT_FALSE(bank_parse(src, s.dir / "art" / "9.pic.bank", bank, err)) << c.bank;
        std::string text = art_error_text(err);
        // The message must begin with the bank's full path and the line, even where the trouble
        // comes from f.px or a missing picture.
        EXPECT_EQ(text.rfind((s.dir / "art" / "9.pic.bank").string() + ":" + std::to_string(c.line) + ": ", 0), 0u)
            << c.bank << text;
        EXPECT_NE(text.find(c.words), std::string::npos) << c.bank << text;
    }
}

TEST(BankNames, HeaderHoldsTheIndicesAndChangesOnlyWhenTheyDo) {
    Scratch s;
    s.put("game/f.px", "kk\n");
    s.put("game/g.px", "rr\n");
    // hero is 0 and the two frames of run are 1 and 2, so the masks at 3, 4 and 5 satisfy "at +3".
    // A family's name without numbers stands for its whole range. The string is used again below
    // with lines put before and after it.
    const std::string bank = "image hero = f.px\nframes run 0..1\nimage f.px\nimage g.px\nmasks of hero run at +3\n";
    s.put("game/9.pic.bank", bank);
    ToolRun r = run_tool(s);
    ASSERT_EQ(r.status, 0) << r.output;
    const fs::path header = s.dir / "gen" / "bank9.h";
    std::string text;
    ASSERT_TRUE(art_read_file(header, text));
    EXPECT_EQ(text,
              "// Image indices of the bank 9.pic, made by extract_res from\n"
              "// game/9.pic.bank: edit that file, not this one.\n"
              "#pragma once\n\nnamespace bank9 {\n\n"
              "constexpr int hero = 0;\nconstexpr int run0 = 1;\nconstexpr int run1 = 2;\n"
              "constexpr int hero_mask = 3;\nconstexpr int run0_mask = 4;\nconstexpr int run1_mask = 5;\n\n"
              "constexpr int run_count = 2;\nconstexpr int image_count = 6;\n\n"
              "}  // namespace bank9\n");
    const ino_t first = inode(header);

    // A figure changes but no index moves: the bank is made again, the header
    // is left alone, so nothing that includes it compiles again.
    s.put("game/g.px", "bb\n");
    r = run_tool(s);
    EXPECT_NE(r.output.find("1 built"), std::string::npos) << r.output;
    EXPECT_EQ(inode(header), first);

    // An image moves: the header follows.
    s.put("game/9.pic.bank", "image g.px\n" + bank);
    ASSERT_EQ(run_tool(s).status, 0);
    ASSERT_TRUE(art_read_file(header, text));
    EXPECT_NE(text.find("constexpr int hero = 1;\n"), std::string::npos) << text;
    EXPECT_NE(inode(header), first);

    // A lost header is made again.
    fs::remove(header);
    ASSERT_EQ(run_tool(s).status, 0);
    EXPECT_TRUE(fs::exists(header));

    // The game's expectation no longer holds: file and line, and the old
    // bank and header stay.
    const std::vector<uint8_t> old_bank = read_bytes(s.res() / "ZVCOLOR/PPIC/9.pic");
    const ino_t kept = inode(header);
    s.put("game/9.pic.bank", "image g.px\n" + bank + "expect hero = 0\n");
    r = run_tool(s);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find((s.dir / "art/game/9.pic.bank").string() + ":7: hero is image 1, but the game expects 0"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(read_bytes(s.res() / "ZVCOLOR/PPIC/9.pic"), old_bank);
    EXPECT_EQ(inode(header), kept);

    // A bank that is gone takes its header with it; other banks keep theirs.
    s.put("game/9.pic.bank", "image g.px\n");
    // The namespace of a .pct bank carries its kind, bank270_pct, while a .pic bank has the bare
    // number, so the two kinds can share a number.
    s.put("270.pct.bank", "image sign = game/f.px\n");
    ASSERT_EQ(run_tool(s).status, 0);
    fs::remove(s.dir / "art/game/9.pic.bank");
    ASSERT_EQ(run_tool(s).status, 0);
    EXPECT_FALSE(fs::exists(header));
    ASSERT_TRUE(art_read_file(s.dir / "gen" / "bank270_pct.h", text));
    EXPECT_NE(text.find("namespace bank270_pct {\n\nconstexpr int sign = 0;\n"), std::string::npos) << text;
}

TEST(PngPictures, OpaquePaletteColoursAreTheFigureAndTransparentPixelsAreOutside) {
    Scratch s;
    // Every letter once, white both inside and outside.
    s.put("all.png", png_of("wbvyngdoprmackt.\n"));
    // Without an alpha channel every pixel is inside.
    s.put("flat.png", [] {
        // Three channels: a white and a black pixel without alpha. White has to read as 'w' here
        // and not as outside.
        std::vector<uint8_t> f = pngio_write({2, 1, 3, {255, 255, 255, 0, 0, 0}});
        return std::string(f.begin(), f.end());
    }());
    ArtSources src;
    ArtError err;
    ArtImage img;
    ASSERT_TRUE(art_render_file(src, s.dir / "art" / "all.png", {}, img, err)) << art_error_text(err);
    EXPECT_EQ(as_text(img), "wbvyngdoprmackt.\n");
    ASSERT_TRUE(art_render_file(src, s.dir / "art" / "flat.png", {}, img, err)) << art_error_text(err);
    EXPECT_EQ(as_text(img), "wk\n");

    // A bank lists one, a script stamps one, and both decode to its pixels.
    s.put("fig.png", png_of("r.\nrg\n"));
    s.put("two.draw", "canvas 3 2\nstamp fig.png 1 0\noutline b\n");
    s.put("9.pic.bank", "image fig.png\nimage two.draw\nmask 0\n");
    ToolRun r = run_tool(s);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<uint8_t> file = read_bytes(s.res() / "ZVCOLOR/PPIC/9.pic");
    // The second picture is the figure one column to the right, with 'b' in the outside pixels
    // that touch it: both of column 0 and the corner above the 'g'. The mask leaves the
    // transparent corner of the first picture white.
    const char* want[3] = {"rw\nrg\n", "brb\nbrg\n", "kw\nkk\n"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Picture* pic = pic_decode_ppic(file.data(), file.size(), i);
        expect_pixels(pic, want[i]);
        pic_free(pic);
    }
}

TEST(PngPictures, AnyOtherPixelOrABrokenFileIsAnErrorNamingIt) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* words;
    };
    const std::string good = png_of("kk\n");
    // Colours have to match the palette exactly; nothing is rounded to the nearest one. A pixel is
    // either opaque or fully transparent, so alpha 128 is refused even on a valid black. The last
    // picture is one pixel wider than the limit of 4096.
    const Case cases[] = {
        {"stray.png", png_with(".kk\nkkk\n", 2, 1, {1, 2, 3, 255}), "x 2, y 1: colour #010203 is not one of the 16 colours"},
        // One step off the palette's red, as a smoothing brush leaves it.
        {"near.png", png_with("rrr\n", 1, 0, {255, 51, 1, 255}), "x 1, y 0: colour #ff3301"},
        {"soft.png", png_with("kk\nkk\n", 0, 1, {0, 0, 0, 128}), "x 0, y 1: pixel is partly transparent (alpha 128)"},
        {"cut.png", good.substr(0, good.size() / 2), "not a readable PNG file"},
        {"text.png", "kk\n", "not a readable PNG file"},
        {"wide.png", [] {
             std::vector<uint8_t> f = pngio_write({4097, 1, 3, std::vector<uint8_t>(4097 * 3, 0)});
             return std::string(f.begin(), f.end());
         }(),
         "4097 x 1 pixels; sizes must be 1 to 4096"},
    };
    Scratch s;
    for (const Case& c : cases) {
        s.put(c.name, c.bytes);
        ArtSources src;
        ArtError err;
        ArtImage img;
        const fs::path path = s.dir / "art" / c.name;
        EXPECT_FALSE(art_render_file(src, path, {}, img, err)) << c.name;
        const std::string text = art_error_text(err);
        // A PNG has no lines, so the path is followed directly by ": " and the place is given as x
        // and y in the text.
        EXPECT_EQ(text.rfind(path.string() + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
    }
    // Through the builder: the build stops and says which file.
    s.put("9.pic.bank", "image ok = ok.png\nimage stray.png\n");
    s.put("ok.png", good);
    ToolRun r = run_tool(s);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find((s.dir / "art" / "stray.png").string() + ": x 2, y 1: "), std::string::npos) << r.output;
}

TEST(ContactSheets, AreReadablePngsOfEveryImageAndEveryFrameSet) {
    Scratch s;
    s.put("f.px", "rr\nr.\n");
    s.put("9.pic.bank", "image f.px\nimage f.px mirror\n");
    // Banks 400 to 403 are the four pieces of frame set 0, which the tool puts together as
    // frame0.png.
    for (int piece = 0; piece < 4; ++piece)
        s.put(std::to_string(400 + piece) + ".pic.bank", "image f.px\n");
    ToolRun r = run_tool(s);
    ASSERT_EQ(r.status, 0) << r.output;

    PngPixels sheet;
    std::string why;
    std::string bytes;
    ASSERT_TRUE(art_read_file(s.dir / "contact" / "9.pic.png", bytes));
    ASSERT_TRUE(pngio_read(bytes, 4096, sheet, why)) << why;
    // Both sheets are read as four bytes per pixel; the fourth is left out. The values become int
    // so that they can be compared with, and printed as, plain numbers.
    auto rgb_at = [](const PngPixels& p, int x, int y) {
        const uint8_t* q = &p.bytes[(size_t(y) * p.width + x) * 4];
        return std::array<int, 3>{q[0], q[1], q[2]};
    };
    EXPECT_EQ(rgb_at(sheet, 0, 0), (std::array<int, 3>{104, 112, 124}));  // the backdrop
    // Small figures are shown three times larger: two images of three red
    // pixels make 2 x 3 x 9 red pixels.
    int red = 0;
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x)
            red += rgb_at(sheet, x, y) == std::array<int, 3>{k_pal[9].r, k_pal[9].g, k_pal[9].b};
    EXPECT_EQ(red, 2 * 3 * 9);

    PngPixels frame;
    ASSERT_TRUE(art_read_file(s.dir / "contact" / "frame0.png", bytes));
    ASSERT_TRUE(pngio_read(bytes, 4096, frame, why)) << why;
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    // The point (300,200) lies well inside the board of this set, which spans x 61 to 574 and y 67
    // to 410.
    EXPECT_EQ(rgb_at(frame, 300, 200), (std::array<int, 3>{255, 204, 153}));  // the peach board
}

TEST(SoundRecipe, MakesAValidWavOfTheRightLengthWithinNinetyPercent) {
    std::vector<uint8_t> samples;
    ArtError err;
    ASSERT_TRUE(synth_parse("volume 90\nenv 0 0 100 0\nsquare 440 100\nrest 20\n"
                            "arp triangle 30 523 659\nnoise 3000 40\nsine 300>600 50\n",
                            "t.snd", samples, err))
        << art_error_text(err);
    // 100 + 20 + 2 x 30 + 40 + 50 ms at 11025 samples a second.
    EXPECT_EQ(samples.size(), 1103u + 220u + 2 * 331u + 441u + 551u);
    int lo = 255, hi = 0;
    for (uint8_t v : samples) {
        lo = std::min<int>(lo, v);
        hi = std::max<int>(hi, v);
    }
    // Samples are unsigned bytes with silence at 128. 127 * 90 / 100 is 114 in whole numbers, so
    // the permitted range is 14 to 242.
    EXPECT_GE(lo, 128 - 127 * 90 / 100);
    EXPECT_LE(hi, 128 + 127 * 90 / 100);
    EXPECT_GT(hi, 128 + 100);  // a full-volume square really reaches the peak
    // The rest covers the samples 1103 to 1322; this one lies near its middle.
    EXPECT_EQ(samples[1103 + 100], 128);  // the rest is silent

    std::vector<uint8_t> wav = synth_wav(samples);
    // The header takes 44 bytes, and an odd number of samples gets one padding byte: 2977 samples
    // make a file of 44 + 2977 + 1 = 3022 bytes.
    ASSERT_EQ(wav.size(), 44 + samples.size() + (samples.size() & 1));
    // Put together byte by byte, lowest first, so that the check does not depend on the byte order
    // of the machine.
    auto u32 = [&](size_t at) {
        return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 |
               uint32_t(wav[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes but includes the padding byte. The data size
    // at offset 40 counts the samples without the padding.
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);      // PCM
    EXPECT_EQ(u16(22), 1u);      // mono
    EXPECT_EQ(u32(24), 11025u);  // rate
    EXPECT_EQ(u16(34), 8u);      // bits
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(u32(40), samples.size());
}

TEST(SoundRecipe, RejectsLoudOrBadRecipesWithTheirLine) {
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"volume 91\nsquare 440 100\n", 1},
        {"square 440 100\nwhistle 3\n", 2},
        {"square 10 100\n", 1},
        {"env 1 2 3\n", 1},
        {"square 440 5\n", 0},     // too short to hear
        {"rest 900\nrest 900\n", 0},  // too long
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> samples;
        ArtError err;
        EXPECT_FALSE(synth_parse(c.text, "t.snd", samples, err)) << c.text;
        EXPECT_EQ(err.line, c.line) << c.text << art_error_text(err);
    }
}

// ---- the real resource tree ----------------------------------------------

namespace {

// Owns its decoded pictures and frees them at the end of its life. It must be passed by reference:
// a copy would hold the same pointers and free them a second time.
struct Bank {
    std::vector<uint8_t> bytes;
    std::vector<Picture*> pics;
    ~Bank() {
        for (Picture* p : pics)
            pic_free(p);
    }
};

// Fills an empty Bank and succeeds only if it has at least one image and every image decodes.
// After a failure the pictures decoded so far stay in the bank, whose destructor frees them.
bool load_bank(const fs::path& path, Bank& bank) {
    bank.bytes = read_bytes(path);
    if (bank.bytes.size() < 2)
        return false;
    int count = (bank.bytes[0] << 8) | bank.bytes[1];
    for (int i = 0; i < count; ++i) {
        Picture* p = pic_decode_ppic(bank.bytes.data(), bank.bytes.size(), i);
        if (!p)
            return false;
        bank.pics.push_back(p);
    }
    return count > 0;
}

}  // namespace

TEST(ResourceTree, EveryBankDecodes) {
    fs::path res = env_or_empty("ZV_RES_DIR");
    ASSERT_TRUE(fs::exists(res / "ZORVEX.RC")) << res;
    int banks = 0;
    for (const char* folder : {"PPIC", "PPCT"}) {
        // A tree may lack one of the two folders, and directory_iterator throws on a folder that
        // is not there.
        if (!fs::exists(res / "ZVCOLOR" / folder))
            continue;
        for (const auto& e : fs::directory_iterator(res / "ZVCOLOR" / folder)) {
            // Declared inside the loop, so the pictures of one bank are freed before the next bank
            // is loaded.
            Bank b;
            EXPECT_TRUE(load_bank(e.path(), b)) << e.path();
            ++banks;
        }
    }
    // Without this an empty tree would pass, as there would be nothing to fail on.
    EXPECT_GT(banks, 0);
}

TEST(ResourceTree, EveryBankHasAReadableContactSheetAndAHeader) {
    fs::path build = env_or_empty("ZV_BUILD_DIR");
    fs::path pics = fs::path(env_or_empty("ZV_RES_DIR")) / "ZVCOLOR" / "PPIC";
    std::vector<std::string> sheets = {"frame0.png", "frame1.png", "frame2.png", "frame3.png"};
    for (const auto& e : fs::directory_iterator(pics)) {
        sheets.push_back(e.path().filename().string() + ".png");
        // bank_namespace turns the bank's file name into the name of its header, so 9.pic leads to
        // gen/bank9.h.
        EXPECT_TRUE(fs::exists(build / "gen" / (bank_namespace(e.path().filename().string()) + ".h")))
            << e.path();
    }
    for (const std::string& name : sheets) {
        std::string bytes, why;
        PngPixels sheet;
        // The sheet is decoded only if the file could be read, so an empty reason in the message
        // points to a missing or unreadable file.
        EXPECT_TRUE(art_read_file(build / "contact" / name, bytes) && pngio_read(bytes, 4096, sheet, why))
            << name << " " << why;
    }
}

TEST(ResourceTree, FramePiecesCoverTheFrameAroundTheBoard) {
    fs::path pics = fs::path(env_or_empty("ZV_RES_DIR")) / "ZVCOLOR" / "PPIC";
    struct Place {
        int x, y;
    };
    // The top left corner of each piece in frame coordinates, first for sets 0 to 2, then for set
    // 3. Pieces may start outside the frame, at -2 and -18; what sticks out is not counted.
    const Place places[2][4] = {{{-2, -18}, {-2, 67}, {575, 67}, {-2, 411}},
                                {{-2, -18}, {-2, 103}, {622, 103}, {-2, 447}}};
    for (int set = 0; set < 4; ++set) {
        SCOPED_TRACE(set);
        // The board is 514 x 344, and the pieces must meet its edges: 61 + 514 = 575 is where the
        // right piece starts and 67 + 344 = 411 where the bottom one does. For set 3 the sums are
        // 622 and 447. A changed corner or size here needs the same change in the table above.
        const int bx = set == 3 ? 108 : 61, by = set == 3 ? 103 : 67;
        // How often each pixel of the 640 x 480 frame is covered.
        std::vector<int> cover(640 * 480, 0);
        for (int i = 0; i < 4; ++i) {
            // Piece i of set s is bank 400 + 10 * s + i, so set 3 uses 430 to 433. Just the first
            // image of each bank is looked at.
            Bank b;
            ASSERT_TRUE(load_bank(pics / (std::to_string(400 + 10 * set + i) + ".pic"), b)) << i;
            const Picture* p = b.pics[0];
            const Place at = places[set == 3][i];
            for (int y = 0; y < p->height; ++y)
                for (int x = 0; x < p->width; ++x) {
                    int fx = at.x + x, fy = at.y + y;
                    if (fx >= 0 && fy >= 0 && fx < 640 && fy < 480)
                        ++cover[fy * 640 + fx];
                }
        }
        int holes = 0, overlaps = 0, on_board = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // The right and bottom edges are excluded, so column 575 belongs to the right
                // piece and no longer to the board.
                bool board = x >= bx && x < bx + 514 && y >= by && y < by + 344;
                int c = cover[y * 640 + x];
                if (board)
                    on_board += c;
                else if (c == 0)
                    ++holes;
                else if (c > 1)
                    ++overlaps;
            }
        // Outside the board each pixel must be covered exactly once, so neither a gap nor the
        // order in which the pieces are drawn can show. On the board nothing may be covered at
        // all.
        EXPECT_EQ(holes, 0);
        EXPECT_EQ(overlaps, 0);
        EXPECT_EQ(on_board, 0);
    }
}

TEST(ResourceTree, SelectionStripsSlideSeamlessly) {
    Bank b;
    ASSERT_TRUE(load_bank(fs::path(env_or_empty("ZV_RES_DIR")) / "ZVCOLOR/PPIC/5000.pic", b));
    ASSERT_GE(b.pics.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const Picture* p = b.pics[size_t(i)];
        SCOPED_TRACE(i);
        // 770 is 514 visible columns plus the jump of 256: the last comparison below is column 513
        // with column 769.
        EXPECT_GE(p->width, 770);
        EXPECT_GE(p->height, 34);
        // The strip jumps back by 256 pixels: what shows must look the same.
        int differ = 0;
        // All four bytes of each pixel are compared with those 256 columns further right. One
        // differing byte would be seen as a jerk at the moment the strip jumps back.
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < 514; ++x)
                for (int k = 0; k < 4; ++k)
                    if (p->pixels[(size_t(y) * p->width + x) * 4 + k] !=
                        p->pixels[(size_t(y) * p->width + x + 256) * 4 + k])
                        ++differ;
        EXPECT_EQ(differ, 0);
    }
}

TEST(ResourceTree, InterfaceSoundsAreValidDistinctAndWithinNinetyPercent) {
    fs::path wave = fs::path(env_or_empty("ZV_RES_DIR")) / "ZORVEX" / "WAVE";
    std::vector<std::vector<uint8_t>> seen;
    for (int id : {9003, 9004, 9007, 9008, 9009}) {
        SCOPED_TRACE(id);
        std::vector<uint8_t> f = read_bytes(wave / (std::to_string(id) + ".wav"));
        ASSERT_GE(f.size(), 44u);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
        EXPECT_EQ(f[22], 1);   // mono
        EXPECT_EQ(f[24] | f[25] << 8, 11025);
        EXPECT_EQ(f[34], 8);
        // The data length is little-endian. Three of its bytes are plenty here, as even the
        // longest permitted sound, 600 ms, has 6615 samples.
        size_t n = size_t(f[40]) | size_t(f[41]) << 8 | size_t(f[42]) << 16;
        // Checked before the loop below, which then stays inside the file. The file may be longer
        // than this, because an odd length is followed by a padding byte.
        ASSERT_LE(44 + n, f.size());
        double ms = n * 1000.0 / 11025;
        // These two sounds have to be much shorter than the others, 30 to 60 ms against 50 to 600
        // ms.
        if (id == 9007 || id == 9008) {
            EXPECT_GE(ms, 30);
            EXPECT_LE(ms, 60);
        } else {
            EXPECT_GE(ms, 50);
            EXPECT_LE(ms, 600);
        }
        // No sample may lie more than 114 from the silent value 128, the same limit of 90 percent
        // that the recipes have to keep.
        for (size_t i = 44; i < 44 + n; ++i)
            ASSERT_LE(std::abs(int(f[i]) - 128), 127 * 90 / 100) << i;
        // Each file is compared with all those before it, so by the end every pair has been
        // checked. Whole files are compared, header included.
        for (const auto& other : seen)
            EXPECT_NE(other, f);
        seen.push_back(f);
    }
}
