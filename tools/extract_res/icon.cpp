/*
 * Draws one picture source and writes it as a set of square PNG icons, one for each entry of
 * k_icon_sizes, named after its size. The palette image first becomes RGBA, and each icon is then
 * averaged down from that full-size copy. The first failure ends the run with a message, and icons
 * written before it stay on disk.
 */
#include "icon.h"

#include <cstdint>
#include <vector>

#include "art.h"
#include "pngio.h"
#include "stamp.h"

namespace {

// The figure as R, G, B, A; outside is transparent.
PngPixels rgba_of(const ArtImage& img) {
    PngPixels out;
    out.width = img.width;
    out.height = img.height;
    out.channels = 4;
    // Starting from zero leaves the pixels skipped below fully transparent.
    out.bytes.assign(static_cast<size_t>(img.width) * img.height * 4, 0);
    for (size_t i = 0; i < img.index.size(); ++i) {
        if (!img.inside[i]) continue;
        const PicColor& c = k_pal[img.index[i]];
        out.bytes[i * 4 + 0] = c.r;
        out.bytes[i * 4 + 1] = c.g;
        out.bytes[i * 4 + 2] = c.b;
        out.bytes[i * 4 + 3] = 255;
    }
    return out;
}

// Each target pixel takes the source pixels it covers, weighted by their
// cover and by their alpha, so the edges stay clean.
PngPixels scaled(const PngPixels& src, int size) {
    PngPixels out;
    out.width = out.height = size;
    out.channels = 4;
    out.bytes.assign(static_cast<size_t>(size) * size * 4, 0);
    // Source pixels per target pixel, separately for each axis, so a source that isn't square is
    // stretched. From 48 to 32 the step is 1.5: target pixel 1 covers 1.5 to 3, half of source
    // pixel 1 and all of pixel 2.
    const double sx = static_cast<double>(src.width) / size;
    const double sy = static_cast<double>(src.height) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double sum[4] = {0, 0, 0, 0}, area = 0;
            const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            for (int py = static_cast<int>(y0); py < src.height && py < y1; ++py) {
                const double h = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
                for (int px = static_cast<int>(x0); px < src.width && px < x1; ++px) {
                    const double w = (std::min<double>(px + 1, x1) - std::max<double>(px, x0)) * h;
                    const uint8_t* p = &src.bytes[(static_cast<size_t>(py) * src.width + px) * 4];
                    const double a = p[3] / 255.0 * w;
                    for (int k = 0; k < 3; ++k) sum[k] += p[k] * a;
                    sum[3] += a;
                    area += w;
                }
            }
            uint8_t* q = &out.bytes[(static_cast<size_t>(y) * size + x) * 4];
            // Dividing by the summed alpha keeps transparent pixels from darkening the colour:
            // half opaque 200 and half transparent gives colour 200 with alpha 128. With no alpha
            // at all the colour stays 0 and the division is avoided.
            if (sum[3] > 0) {
                for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(sum[k] / sum[3] + 0.5);
            }
            q[3] = area > 0 ? static_cast<uint8_t>(255.0 * sum[3] / area + 0.5) : 0;
        }
    }
    return out;
}

}  // namespace

bool icon_make(const std::filesystem::path& source, const std::filesystem::path& dir,
               std::string& problem) {
    ArtSources src;
    ArtImage img;
    ArtError err;
    if (!art_render_file(src, source, {}, img, err)) {
        problem = art_error_text(err);
        return false;
    }
    const PngPixels full = rgba_of(img);
    for (int size : k_icon_sizes) {
        const PngPixels pixels = scaled(full, size);
        const std::vector<uint8_t> png = pngio_write(pixels);
        const std::filesystem::path file = dir / (std::to_string(size) + ".png");
        // An empty result from pngio_write counts as a failure too, so no empty file is written.
        if (png.empty() || !stamp_write_file(file, png)) {
            problem = file.string() + ": could not write";
            return false;
        }
    }
    return true;
}
