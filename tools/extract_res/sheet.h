// Review pictures: a contact sheet of every bank (each image on a neutral
// background with its index beside it) and the four frame sets assembled
// around the board. Written as PNG files, so that any viewer opens them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "pic.h"

namespace fs = std::filesystem;

// The contact sheet of a built bank, decoded back from its file bytes.
bool sheet_bank(const std::vector<uint8_t>& file, const fs::path& out);
// The frame pictures of one set placed around a peach board with the
// selection screen's strips on it, read from the picture folder of the
// resource tree.
bool sheet_frame(const fs::path& pic_dir, int set, const fs::path& out);
