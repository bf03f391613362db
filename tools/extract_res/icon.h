// The program's icon: one drawing, made into a PNG at every size a desktop
// asks for.
#pragma once

#include <filesystem>
#include <string>

// The sizes of the icon, in pixels a side.
inline constexpr int k_icon_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Draws `source` (a .draw, .px or .png figure) and writes DIR/<size>.png for
// every size: larger sizes scale by whole pixels, smaller ones average the
// pixels they cover; outside the figure is transparent. False with `problem`
// set on any failure.
bool icon_make(const std::filesystem::path& source, const std::filesystem::path& dir,
               std::string& problem);
