/*
 * Opens a window and renderer for drawing tests, reads the drawn frame into memory, and looks up
 * or saves its pixels.
 */
#include "support/headless_screen.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "media.h"

std::ostream& operator<<(std::ostream& os, const ScreenRgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

ScreenRgb ScreenShot::at(int x, int y) const {
    // Four bytes a pixel, row by row: at(2, 1) in a 640-wide frame starts at byte 2568. The point
    // must lie inside the frame.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

void ScreenShot::save(const std::string& name) const {
    const char* build = std::getenv("ZV_BUILD_DIR");
    if (!build) return;
    const std::filesystem::path path = std::filesystem::path(build) / "tests" / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    // P6 has no alpha, so three of each four bytes are written.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
    std::fclose(f);
}

bool HeadlessScreen::open(const char* title) {
    close();
    if (!media_init_video()) return false;
    window = media_window_new(title, 640, 480);
    if (window) renderer = media_renderer_new(window);
    // The renderer is still null if the window failed, so this one test covers both failures and
    // the logical size.
    if (!renderer || !media_set_logical_size(renderer, 640, 480)) {
        close();
        return false;
    }
    return true;
}

void HeadlessScreen::close() {
    // The renderer goes before the window it draws into; clearing both pointers keeps the
    // destructor from freeing them again.
    media_renderer_free(renderer);
    media_window_free(window);
    renderer = nullptr;
    window = nullptr;
}

bool HeadlessScreen::read(ScreenShot* shot) const {
    return media_read_pixels(renderer, &shot->rgba, &shot->w, &shot->h);
}
