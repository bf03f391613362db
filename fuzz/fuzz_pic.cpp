// libFuzzer target for the picture decoder. The first byte picks the image
// index (-1 .. 6); the rest is the picture file. A decoded image is mapped back
// to palette indices, encoded again and must decode to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pic.h"

namespace {

int palette_index(const uint8_t* px) {
    for (int i = 0; i < 16; ++i) {
        if (k_pal[i].r == px[0] && k_pal[i].g == px[1] && k_pal[i].b == px[2]) return i;
    }
    return -1;
}

void check_round_trip(const Picture* pic) {
    const size_t count = static_cast<size_t>(pic->width) * static_cast<size_t>(pic->height);
    if (count > (1u << 16)) return;
    PicImage image;
    image.width = pic->width;
    image.height = pic->height;
    image.index.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const int index = palette_index(pic->pixels + i * 4);
        if (index < 0 || pic->pixels[i * 4 + 3] != 255) std::abort();
        image.index[i] = static_cast<uint8_t>(index);
    }
    const std::vector<uint8_t> file = pic_encode_ppic(&image, 1);
    Picture* again = pic_decode_ppic(file.data(), file.size(), 0);
    if (!again || again->width != pic->width || again->height != pic->height ||
        std::memcmp(again->pixels, pic->pixels, count * 4) != 0) {
        std::abort();
    }
    pic_free(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t index = static_cast<int32_t>(data[0] % 8) - 1;
    Picture* pic = pic_decode_ppic(data + 1, size - 1, index);
    if (pic) {
        if (pic->width <= 0 || pic->height <= 0 || !pic->pixels) std::abort();
        check_round_trip(pic);
    }
    pic_free(pic);
    return 0;
}
