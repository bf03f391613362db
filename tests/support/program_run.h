// Runs the built program headless for tests and reads back its screenshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProgramRun {
    int exit_code = -1;
    std::string log;  // standard output and error together
};

// Runs `program` in `dir` with the dummy video and audio drivers and none of
// the PORT_ variables but those in `settings` ("NAME='value' ...").
ProgramRun program_run(const std::string& program, const std::string& dir,
                       const std::string& settings);

// A binary P6 pixmap: its size and its R, G, B bytes; false when the file is
// missing or not such a picture.
struct ProgramPixmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
bool program_read_pixmap(const std::string& path, ProgramPixmap* out);

// Runs the program on game `game` with the test hooks (PORT_ROUND, PORT_TICKS
// = ticks, PORT_FIRE = fire) in a fresh folder whose build/res is the tree
// at ZV_RES_DIR, and reads back the frame it saved; false when no frame came.
bool program_run_game(const std::string& program, int game, int ticks, int fire, ProgramRun* run,
                      ProgramPixmap* shot);
