/*
 * Decides whether an output must be made again by comparing the contents of its sources, not their
 * times. A stamp holds a format number, a hash and the source paths; checking it reads those paths
 * again in the same order and recomputes the hash. Outputs and stamps are both written through a
 * temporary file and a rename.
 */
#include "stamp.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace {

constexpr uint64_t k_fnv_basis = 1469598103934665603ull;
constexpr uint64_t k_fnv_prime = 1099511628211ull;

// Without the length, "ab" then "c" would hash the same as "a" then "bc".
void mix(uint64_t& h, const std::string& bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= k_fnv_prime;
    }
    // The length too, so that moving bytes between two files changes the hash.
    for (int i = 0; i < 8; ++i) {
        h ^= (bytes.size() >> (8 * i)) & 0xff;
        h *= k_fnv_prime;
    }
}

std::string hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

uint64_t stamp_hash(const ArtSources& src) {
    uint64_t h = k_fnv_basis;
    // Seeding with the format number gives every stamp a new hash when the number is raised.
    mix(h, "zorvex resources " + std::to_string(k_stamp_format));
    for (size_t i = 0; i < src.paths.size(); ++i) {
        // paths and texts are parallel: entry i of one belongs to entry i of the other.
        mix(h, src.paths[i]);
        mix(h, src.texts[i]);
    }
    return h;
}

bool stamp_current(const fs::path& output, const fs::path& stamp) {
    std::error_code ec;
    if (!fs::is_regular_file(output, ec))
        return false;
    std::string text;
    if (!art_read_file(stamp, text))
        return false;
    std::istringstream in(text);
    std::string magic, hash;
    int format = 0;
    if (!(in >> magic >> format >> hash) || magic != "zvres" || format != k_stamp_format)
        return false;
    in.ignore(1);
    ArtSources now;
    std::string path;
    // Whole lines are read so that paths may hold spaces; a source that can't be read makes the
    // output out of date.
    while (std::getline(in, path)) {
        if (path.empty())
            continue;
        std::string body;
        if (!art_read_file(path, body))
            return false;
        now.paths.push_back(path);
        now.texts.push_back(body);
    }
    return !now.paths.empty() && hex(stamp_hash(now)) == hash;
}

bool stamp_write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The temporary file lies beside its target so that the rename stays within one file system;
    // the process id keeps parallel runs apart.
    fs::path temp = path;
    temp += ".tmp" + std::to_string(static_cast<long>(getpid()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk may show up only in the check after it.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// Call this after the output is written, as main does: if a run stops in between, the old stamp no
// longer matches the changed sources and the output is made again.
bool stamp_write(const fs::path& stamp, const ArtSources& src) {
    std::string text = "zvres " + std::to_string(k_stamp_format) + " " + hex(stamp_hash(src)) + "\n";
    for (const std::string& p : src.paths)
        text += p + "\n";
    return stamp_write_file(stamp, std::vector<uint8_t>(text.begin(), text.end()));
}
