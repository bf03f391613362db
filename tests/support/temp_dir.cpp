/*
 * Lets mkdtemp fill in the name's X's in place, and deletes the resulting folder recursively at
 * destruction.
 */
#include "support/temp_dir.h"

#include <unistd.h>

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}
