// Writes small PCM WAV files for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PCM WAV file at `path` (folders made as needed): `bits` is 8 (unsigned) or
// 16 (signed, little-endian), `data` the sample bytes as they are stored,
// channels interleaved. False when the file cannot be written.
bool wav_write(const std::string& path, int channels, int rate, int bits,
               const std::vector<uint8_t>& data);
