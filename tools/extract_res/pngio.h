// PNG files through libpng: pictures drawn in any editor come in as RGBA, the
// review pictures go out as RGB or RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Eight-bit pixels, rows top to bottom, `channels` bytes each (3 or 4).
struct PngPixels {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 4;
    std::vector<uint8_t> bytes;
};

// Reads a whole PNG file into RGBA, whatever its colour type and depth.
// Pictures wider or taller than max_side are refused before anything is
// unpacked. On failure `why` says what was wrong.
bool pngio_read(const std::string& file_bytes, int32_t max_side, PngPixels& out, std::string& why);

// The PNG file of the pixels; empty if they cannot be written.
std::vector<uint8_t> pngio_write(const PngPixels& pixels);
