// Pictures: the packed 16-colour picture format, its decoder and encoder, and
// the canvas operations (fills, copies, transfer modes, masks).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Where a mask is plain white, plain black or mixed, row by row (see
// pic_index_mask).
struct PicMaskRuns;

// A decoded picture or a drawing canvas: R, G, B, A bytes per pixel, rows top
// to bottom, stride width * 4. Owns its pixels (from malloc) and its mask
// runs; release with pic_free. Lowering height afterwards (dropping bottom
// rows) is allowed.
//
// Every pic_ function that draws into a picture drops its mask runs first.
// Code writing `pixels` directly must do so only on a picture without them
// (mask_runs null), such as any canvas from pic_canvas: stale runs would make
// pic_blit_mask follow the old pixels.
//
// A picture may carry a drawing limit (pic_limit): every pic_ function that
// draws into it then stays inside that rectangle as well, so that a painter
// can repaint one changed area with the same calls that paint the whole.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    PicMaskRuns* mask_runs = nullptr;
    int32_t limit_x0 = 0, limit_y0 = 0;                  // the drawing limit,
    int32_t limit_x1 = INT32_MAX, limit_y1 = INT32_MAX;  // [x0, x1) x [y0, y1)
};

// The 16 colours of the format (index -> R, G, B).
struct PicColor {
    uint8_t r, g, b;
};
extern const PicColor k_pal[16];

// The most pixels a decoded image may have: 16 MiB of R, G, B, A, 13 frames'
// worth. Its packed byte columns (row bytes x height) are held to as many bytes.
constexpr uint64_t k_pic_max_pixels = 4194304;

// Decodes image `index` (negative means 0) of a whole picture file. Null on
// any failure, also for an image over k_pic_max_pixels (refused before
// anything is allocated); never reads outside data[0, size) and leaves
// nothing allocated.
Picture* pic_decode_ppic(const uint8_t* data, uint64_t size, int32_t index);

// A 16-colour image for the encoder: one palette index (0..15) per pixel,
// row-major.
struct PicImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> index;
};

// Packs images into a picture file (literals, runs and group repeats).
// Returns an empty vector if an image has a zero or too-large size.
std::vector<uint8_t> pic_encode_ppic(const PicImage* images, int count);

// Drawing never allocates and never blends: colours use their low 8 bits, and
// everything but the plain copy leaves alpha at 255. Every area is clipped to
// the destination; the source is always read from its own top-left corner.

// A canvas of one colour (alpha 255); null for a size <= 0 or without memory.
Picture* pic_canvas(int32_t width, int32_t height, int r, int g, int b);
// Fills x <= X < x + w, y <= Y < y + h with (r, g, b, 255).
void pic_fill(Picture* dst, int32_t x, int32_t y, int32_t w, int32_t h, int r, int g, int b);
// Copies min(w, src width) x min(h, src height) pixels of src, alpha included.
void pic_blit(Picture* dst, int32_t x, int32_t y, const Picture* src, int32_t w, int32_t h);
// As pic_blit, combining each pixel by mode: <= 0 copy, 1 AND, 2 OR NOT source,
// 3 XOR, 4 and above colour kept; alpha 255 for modes above 0.
void pic_blit_mode(Picture* dst, int32_t x, int32_t y, const Picture* src, int32_t w, int32_t h,
                   int32_t mode);
// Draws the area both src and mask cover, also clipped to the clip rectangle:
// d := (NOT d AND m) XOR s per colour byte, alpha 255. A mask black inside the
// shape and white outside, over a source white outside, paints the shape.
void pic_blit_mask(Picture* dst, int32_t x, int32_t y, const Picture* src, const Picture* mask,
                   int32_t clip_x, int32_t clip_y, int32_t clip_w, int32_t clip_h);
void pic_free(Picture* pic);  // null is ignored
// Keeps drawing into pic inside x <= X < x + w, y <= Y < y + h until
// pic_unlimit; code writing `pixels` directly asks pic_inside.
void pic_limit(Picture* pic, int32_t x, int32_t y, int32_t w, int32_t h);
void pic_unlimit(Picture* pic);
// Whether (x, y) lies in the picture and inside its drawing limit.
bool pic_inside(const Picture* pic, int32_t x, int32_t y);

// Records, for each row of pic used as a mask, its spans of white (colour
// bytes all 0xFF), black (all 0x00) and mixed pixels, replacing any earlier
// record, so that pic_blit_mask reads less where the mask is uniform: a white
// span does not read the mask, a black one reads only the source. Uniform runs
// under 16 pixels count as mixed. Allocates; without memory the picture simply
// has no runs and blits through it as before. Drawing never builds them.
// Bank loading records them for pictures at least 192 pixels wide: narrower
// rows are blitted by the plain loop, which is faster there.
void pic_index_mask(Picture* pic);
// Frees a picture's mask runs (done by every pic_ drawing into it).
void pic_drop_mask_runs(Picture* pic);

// Owns a picture and frees it with pic_free.
struct PicFree {
    void operator()(Picture* pic) const { pic_free(pic); }
};
using PicturePtr = std::unique_ptr<Picture, PicFree>;

// Shared bank loading: reads "<root>/ZVCOLOR/PPIC/<file>" and decodes images
// first .. first + count - 1 into out[0 .. count - 1] (null where an image
// fails), each with its mask runs (bank images are the scenes' masks).
// Returns how many decoded. With `log` set, a file that cannot be read logs
// "could not read %s: %s" and images that fail "could not decode %s image %d"
// once for the call, with how many more failed.
int pic_load_bank(const char* root, const char* file, int first, int count, Picture** out,
                  bool log);
// Frees count pictures of an array and clears the slots.
void pic_free_all(Picture** pics, int count);

// Pictures with words in them come in each language: with a language set,
// "<root>/<code>/ZVCOLOR/<type>/<file>" is read instead of the default where
// it exists. "" or null: the default pictures only.
void pic_use_language(const char* code);

// Reads "<root>/ZVCOLOR/<type>/<file>" (type "PPIC" or "PPCT") and decodes
// image `index`; null on any failure, nothing logged but a refused file.
Picture* pic_load_resource(const char* root, const char* type, const char* file, int index);
