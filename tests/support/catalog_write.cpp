/*
 * Builds a message catalogue in memory, and separately lists the languages found in the source
 * tree. The catalogue is a header, two tables of length and offset pairs, then the strings they
 * point to. The two lambdas share the growing buffer, and the running text position advances with
 * each string added.
 */
#include "support/catalog_write.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

std::vector<uint8_t> catalog_bytes(const std::map<std::string, std::string>& pairs, bool big_endian) {
    std::vector<uint8_t> out;
    auto put = [&](size_t at, uint32_t v) {
        if (out.size() < at + 4) out.resize(at + 4);
        for (int i = 0; i < 4; ++i) {
            const int shift = big_endian ? 24 - 8 * i : 8 * i;
            out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> shift);
        }
    };
    const uint32_t n = static_cast<uint32_t>(pairs.size()) + 1;  // the header first
    // Seven header words take 28 bytes and each table entry 8: two pairs give n = 3, translations
    // at 52 and text from 76.
    const uint32_t originals = 28, translations = originals + 8 * n;
    put(0, 0x950412deu);
    put(4, 0);
    put(8, n);
    put(12, originals);
    put(16, translations);
    put(20, 0);
    put(24, 0);
    size_t text = translations + 8 * n;
    auto add = [&](uint32_t table, uint32_t i, const std::string& s) {
        put(table + 8 * i, static_cast<uint32_t>(s.size()));
        put(table + 8 * i + 4, static_cast<uint32_t>(text));
        // The extra byte is the ending NUL, which the stored length leaves out.
        out.resize(text + s.size() + 1, 0);
        std::memcpy(out.data() + text, s.data(), s.size());
        text += s.size() + 1;
    };
    // The empty original sorts first and the map keeps the rest in order, as lookup by binary
    // search needs.
    add(originals, 0, "");
    add(translations, 0, "Content-Type: text/plain; charset=UTF-8\n");
    uint32_t i = 1;
    for (const auto& [from, to] : pairs) {
        add(originals, i, from);
        add(translations, i, to);
        ++i;
    }
    return out;
}

std::vector<std::string> catalog_languages() {
    std::vector<std::string> codes;
    const char* source = std::getenv("ZV_SOURCE_DIR");
    if (!source) return codes;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty list instead of throwing.
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(source) / "po", ec)) {
        if (item.path().extension() == ".po") codes.push_back(item.path().stem().string());
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}
