/*
 * Makes one solid image per palette index, encodes them together as a single bank and writes its
 * bytes out.
 */
#include "support/bank_write.h"

#include <filesystem>
#include <fstream>

#include "pic.h"

bool bank_write(const std::string& path, int w, int h, const std::vector<uint8_t>& colours) {
    std::vector<PicImage> images;
    for (uint8_t c : colours) {
        PicImage img;
        img.width = w;
        img.height = h;
        img.index.assign(static_cast<size_t>(w) * static_cast<size_t>(h), c);
        images.push_back(img);
    }
    const std::vector<uint8_t> bytes =
        pic_encode_ppic(images.data(), static_cast<int>(images.size()));
    if (bytes.empty()) return false;
    std::error_code ec;
    // An error here is only kept in ec; if the folder is really missing, the stream cannot open
    // and good() gives false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out.good();
}
