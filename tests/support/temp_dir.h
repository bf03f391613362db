// A fresh folder under the system's temporary folder, removed with all it
// holds when the guard goes; `path` stays empty if none could be made.
#pragma once

#include <filesystem>
#include <string>

struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& prefix = "zv");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string slash() const { return path.string() + "/"; }
};
