#include "program_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

ProgramRun program_run(const std::string& program, const std::string& dir,
                       const std::string& settings) {
    const std::string log = dir + "/run.log";
    const std::string command = "cd '" + dir +
                                "' && env -u PORT_SHOT -u PORT_ROUND -u PORT_TICKS -u PORT_FIRE "
                                "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                                settings + " '" + program + "' > '" + log + "' 2>&1";
    ProgramRun run;
    const int status = std::system(command.c_str());
    if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    std::ifstream in(log, std::ios::binary);
    run.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

bool program_read_pixmap(const std::string& path, ProgramPixmap* out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> out->width >> out->height >> max) || magic != "P6" || max != 255 ||
        out->width <= 0 || out->height <= 0) {
        return false;
    }
    in.get();  // the single blank after the header
    out->rgb.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height) * 3);
    in.read(reinterpret_cast<char*>(out->rgb.data()), static_cast<std::streamsize>(out->rgb.size()));
    return static_cast<size_t>(in.gcount()) == out->rgb.size();
}
