/*
 * Builds the whole file in memory, a 44-byte header followed by the samples, and writes it in one
 * go. The helpers append integers low byte first, as RIFF wants, whatever the byte order of the
 * machine.
 */
#include "wav_write.h"

#include <filesystem>
#include <fstream>

namespace {

void put_u32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_u16(std::string* out, uint32_t v) {
    for (int i = 0; i < 2; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool wav_write(const std::string& path, int channels, int rate, int bits,
               const std::vector<uint8_t>& data) {
    // Bytes in one sample of all channels: 2 channels of 16 bits give 4.
    const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
    std::string file = "RIFF";
    // Counts what follows this field, so 100 sample bytes give 136.
    put_u32(&file, static_cast<uint32_t>(36 + data.size()));
    file += "WAVEfmt ";
    put_u32(&file, 16);
    put_u16(&file, 1);  // PCM
    put_u16(&file, static_cast<uint32_t>(channels));
    put_u32(&file, static_cast<uint32_t>(rate));
    put_u32(&file, static_cast<uint32_t>(rate) * block);
    put_u16(&file, block);
    put_u16(&file, static_cast<uint32_t>(bits));
    file += "data";
    put_u32(&file, static_cast<uint32_t>(data.size()));
    file.append(data.begin(), data.end());

    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}
