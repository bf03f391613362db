// The font files of the two faces, regular and bold, tried in order. The text
// service reads them at run time and the resource builder sets its lettering
// in them, so the pictures' words match the program's own.
#pragma once

inline constexpr int k_font_faces = 2;        // 0 regular, 1 bold
inline constexpr int k_font_candidates = 5;

// The Debian and Ubuntu places come after the others so that those systems
// find their Liberation fonts too.
inline constexpr const char* k_font_files[k_font_faces][k_font_candidates] = {
    {"/usr/share/fonts/liberation-sans-fonts/LiberationSans-Regular.ttf",
     "/usr/share/fonts/liberation/LiberationSans-Regular.ttf", "C:/Windows/Fonts/arial.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
     "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
    {"/usr/share/fonts/liberation-sans-fonts/LiberationSans-Bold.ttf",
     "/usr/share/fonts/liberation/LiberationSans-Bold.ttf", "C:/Windows/Fonts/arialbd.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
     "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
};
