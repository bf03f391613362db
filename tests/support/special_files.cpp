/*
 * Builds on disk the things a reader has to refuse, and ties each kind to the text its refusal
 * should log. A test walks the table, has an entry made at a path, lets the program try to read it
 * there, and looks for the composed line in the log.
 */
#include "support/special_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

const std::vector<SpecialFile>& special_files() {
    static const std::vector<SpecialFile> files = {
        {SPECIAL_FIFO, "a named pipe", "not a regular file"},
        {SPECIAL_DEV_ZERO, "a link to /dev/zero", "not a regular file"},
        {SPECIAL_FOLDER, "a folder", "not a regular file"},
        {SPECIAL_DANGLING, "a link to nothing", "a link to nothing"},
        {SPECIAL_LOOP, "a loop of links", "Too many levels of symbolic links"},
        {SPECIAL_OVERSIZED, "a file over the limit", "larger than"},
    };
    return files;
}

bool special_file_make(SpecialKind kind, const std::string& path, size_t limit) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // mkfifo and symlink fail on a name already taken. A link left by an earlier kind is removed
    // itself, not followed.
    fs::remove_all(path, ec);
    switch (kind) {
        case SPECIAL_FIFO:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case SPECIAL_DEV_ZERO:
            return ::symlink("/dev/zero", path.c_str()) == 0;
        case SPECIAL_FOLDER:
            return fs::create_directory(path, ec);
        case SPECIAL_DANGLING:
            return ::symlink((path + ".nowhere").c_str(), path.c_str()) == 0;
        case SPECIAL_LOOP:
            // The partner link stands beside the path, where the clearing above does not reach;
            // left over, it would make the second symlink fail.
            fs::remove(path + ".loop", ec);
            return ::symlink((path + ".loop").c_str(), path.c_str()) == 0 &&
                   ::symlink(path.c_str(), (path + ".loop").c_str()) == 0;
        case SPECIAL_OVERSIZED: {
            { std::ofstream create(path, std::ios::binary); }
            return ::truncate(path.c_str(), static_cast<off_t>(limit) + 1) == 0;
        }
    }
    return false;
}

std::string special_file_line(const SpecialFile& file, const std::string& path) {
    return "could not read " + path + ": " + file.reason;
}
