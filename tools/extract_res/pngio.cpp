/*
 * Turns PNG file bytes into eight-bit RGBA pixels and pixels back into PNG bytes, working wholly
 * in memory through libpng's simplified interface. Each direction keeps one wrapped png_image on
 * the stack, so libpng's state is released on success and failure alike. Reading takes the header
 * first and the pixels second, with the size limit applied in between.
 */
#include "pngio.h"

#include <png.h>

#include <cstring>

namespace {

// The simplified interface keeps its state in a png_image; this frees it on
// every way out.
struct PngImage {
    png_image image;
    PngImage() {
        // The zeroed state lets the destructor call png_image_free even when no libpng call has
        // allocated anything.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

bool pngio_read(const std::string& file_bytes, int32_t max_side, PngPixels& out, std::string& why) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, file_bytes.data(), file_bytes.size())) {
        why = std::string("not a readable PNG file (") + png.image.message + ")";
        return false;
    }
    // max_side must not be negative: the cast would turn -1 into 4294967295 and the limit would
    // vanish.
    if (png.image.width < 1 || png.image.height < 1 || png.image.width > uint32_t(max_side) ||
        png.image.height > uint32_t(max_side)) {
        why = "the picture is " + std::to_string(png.image.width) + " x " +
              std::to_string(png.image.height) + " pixels; sizes must be 1 to " +
              std::to_string(max_side) + " pixels each way";
        return false;
    }
    // Sixteen-bit files from editors are gamma-encoded like eight-bit ones;
    // without this libpng would take them as linear and shift every colour.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    png.image.format = PNG_FORMAT_RGBA;
    PngPixels pixels;
    pixels.width = static_cast<int32_t>(png.image.width);
    pixels.height = static_cast<int32_t>(png.image.height);
    pixels.channels = 4;
    // PNG_IMAGE_SIZE depends on the format set above: 10 x 4 pixels in RGBA take 160 bytes.
    pixels.bytes.assign(PNG_IMAGE_SIZE(png.image), 0);
    if (!png_image_finish_read(&png.image, nullptr, pixels.bytes.data(), 0, nullptr)) {
        why = std::string("not a readable PNG file (") + png.image.message + ")";
        return false;
    }
    // Assigned only after a full read, so a failure leaves the caller's pixels as they were.
    out = std::move(pixels);
    return true;
}

std::vector<uint8_t> pngio_write(const PngPixels& pixels) {
    if (pixels.width < 1 || pixels.height < 1 || (pixels.channels != 3 && pixels.channels != 4) ||
        pixels.bytes.size() != size_t(pixels.width) * size_t(pixels.height) * size_t(pixels.channels))
        return {};
    PngImage png;
    png.image.width = static_cast<png_uint_32>(pixels.width);
    png.image.height = static_cast<png_uint_32>(pixels.height);
    png.image.format = pixels.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // This pass only measures; the next takes size as its capacity and replaces it with the bytes
    // written.
    if (!png_image_write_get_memory_size(png.image, size, 0, pixels.bytes.data(), 0, nullptr))
        return {};
    std::vector<uint8_t> file(size);
    if (!png_image_write_to_memory(&png.image, file.data(), &size, 0, pixels.bytes.data(), 0, nullptr))
        return {};
    file.resize(size);
    return file;
}
