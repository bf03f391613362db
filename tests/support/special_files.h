// Files that stand where the program expects data but must never be read as
// data: a pipe, a link to an endless device, a folder, a link to nothing, a
// loop of links and a file larger than its reader allows. Each with the reason the media layer
// logs when it refuses it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum SpecialKind {
    SPECIAL_FIFO,
    SPECIAL_DEV_ZERO,
    SPECIAL_FOLDER,
    SPECIAL_DANGLING,
    SPECIAL_LOOP,
    SPECIAL_OVERSIZED,
};

struct SpecialFile {
    SpecialKind kind;
    const char* what;
    const char* reason;  // the end of "could not read <path>: <reason>"
};

// All six kinds; the oversized one's reason goes on with the limit.
const std::vector<SpecialFile>& special_files();

// Puts a special file of `kind` at `path`, replacing whatever is there (folders
// are made as needed); an oversized file is a sparse one of limit + 1 bytes.
// False when it cannot be made.
bool special_file_make(SpecialKind kind, const std::string& path, size_t limit);

// The log line a refusal of `path` gives (up to the limit, for an oversized file).
std::string special_file_line(const SpecialFile& file, const std::string& path);
