// Stamps: each output remembers the sources it was made from and a hash of
// them, so that a run rebuilds only what changed. Outputs are written through
// a temporary file and a rename, so a reader never sees half a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "art.h"

// Bumped whenever the tool would make different bytes from the same sources.
constexpr int k_stamp_format = 2;

uint64_t stamp_hash(const ArtSources& src);
// True when the output exists and its stamp lists sources that still hash to
// the value it holds.
bool stamp_current(const fs::path& output, const fs::path& stamp);
bool stamp_write(const fs::path& stamp, const ArtSources& src);
bool stamp_write_file(const fs::path& path, const std::vector<uint8_t>& bytes);
