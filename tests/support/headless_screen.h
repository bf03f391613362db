// A headless window and renderer showing the 640 x 480 frame letterboxed, for
// tests that draw, and the frame they drew read back.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct MediaWindow;
struct MediaRenderer;

struct ScreenRgb {
    int r, g, b;
    bool operator==(const ScreenRgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ScreenRgb& c);

// The frame as read back: R, G, B, A bytes, rows top to bottom.
struct ScreenShot {
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;

    ScreenRgb at(int x, int y) const;
    // Writes a binary pixmap <ZV_BUILD_DIR>/tests/<name> for looking at by hand.
    void save(const std::string& name) const;
};

class HeadlessScreen {
public:
    HeadlessScreen() = default;
    ~HeadlessScreen() { close(); }
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;

    // Starts video and opens the window and renderer with the logical frame;
    // false on any failure, with the reason in media_error().
    bool open(const char* title);
    void close();
    // What has been drawn so far (read before presenting); false on failure.
    bool read(ScreenShot* shot) const;

    MediaWindow* window = nullptr;
    MediaRenderer* renderer = nullptr;
};
