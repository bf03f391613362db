/*
 * Runs a program through the shell with its output sent to a log, and parses the picture it saves.
 * program_run_game joins the two: it prepares a folder, passes the game settings as environment
 * variables, then reads the screenshot from the path it gave.
 */
#include "program_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"

ProgramRun program_run(const std::string& program, const std::string& dir,
                       const std::string& settings) {
    const std::string log = dir + "/run.log";
    // The redirect opens after the cd, so dir has to be absolute. Paths sit in single quotes and
    // must not contain one. The settings come last, so they can override the dummy drivers.
    const std::string command = "cd '" + dir +
                                "' && env -u PORT_SHOT -u PORT_ROUND -u PORT_TICKS -u PORT_FIRE "
                                "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                                settings + " '" + program + "' > '" + log + "' 2>&1";
    ProgramRun run;
    const int status = std::system(command.c_str());
    // The code stays -1 when the shell could not be started or did not exit normally.
    if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    std::ifstream in(log, std::ios::binary);
    run.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

bool program_read_pixmap(const std::string& path, ProgramPixmap* out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    // On failure the size in out may already have been overwritten.
    if (!(in >> magic >> out->width >> out->height >> max) || magic != "P6" || max != 255 ||
        out->width <= 0 || out->height <= 0) {
        return false;
    }
    in.get();  // the single blank after the header
    out->rgb.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height) * 3);
    in.read(reinterpret_cast<char*>(out->rgb.data()), static_cast<std::streamsize>(out->rgb.size()));
    // A file with too few pixel bytes fails, while bytes after the last pixel are ignored; a 2 x 2
    // picture needs 12.
    return static_cast<size_t>(in.gcount()) == out->rgb.size();
}

bool program_run_game(const std::string& program, int game, int ticks, int fire, ProgramRun* run,
                      ProgramPixmap* shot) {
    const char* res = std::getenv("ZV_RES_DIR");
    const TempDir tmp;
    if (!res || tmp.path.empty()) return false;
    const std::filesystem::path& dir = tmp.path;
    std::filesystem::create_directories(dir / "build");
    // A relative link target would be resolved from the link's own folder, hence the absolute
    // path.
    std::filesystem::create_directory_symlink(std::filesystem::absolute(res), dir / "build/res");
    const std::filesystem::path ppm = dir / "shot.ppm";
    *run = program_run(program, dir.string(),
                       "PORT_ROUND=" + std::to_string(game) + " PORT_TICKS=" + std::to_string(ticks) +
                           " PORT_FIRE=" + std::to_string(fire) + " PORT_SHOT='" + ppm.string() + "'");
    // Success depends on the picture alone; the exit code is left in run for the caller to check.
    return program_read_pixmap(ppm.string(), shot);
}
