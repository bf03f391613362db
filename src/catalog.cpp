/*
 * Reads a compiled gettext catalog in either byte order and looks up translations in it. Parsing
 * checks the header and both string tables, keeps one copy of the bytes, and fills a sorted list
 * of pointers into that copy, which lookup then searches by halves. The bytes and the list are
 * replaced or emptied together, since the pointers are good only while the bytes stay put.
 */
#include "catalog.h"

#include <algorithm>
#include <cstring>

#include "media.h"

namespace {

constexpr uint32_t k_magic = 0x950412deu;

uint32_t word(const uint8_t* p, bool swapped) {
    const uint32_t le = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return swapped ? __builtin_bswap32(le) : le;
}

// The string of table entry i: its length and offset, bounds-checked, and
// ending in the zero byte msgfmt writes after it.
bool string_at(const uint8_t* bytes, size_t size, uint32_t table, uint32_t i, bool swapped,
               uint32_t* offset) {
    // Summed in 64 bits, so a table offset near the 32-bit limit cannot wrap round and pass the
    // check.
    const uint64_t at = uint64_t{table} + uint64_t{i} * 8;
    if (at + 8 > size) return false;
    const uint32_t length = word(bytes + at, swapped);
    *offset = word(bytes + at + 4, swapped);
    // Strictly less, to leave room for the zero byte: in 100 bytes, offset 90 with length 9 ends
    // at byte 99, while length 10 is refused.
    return uint64_t{*offset} + length < size && bytes[*offset + length] == 0;
}

}  // namespace

bool catalog_parse(Catalog* catalog, const uint8_t* bytes, size_t size) {
    if (!catalog) return false;
    catalog->data.clear();
    catalog->entries.clear();
    // The header fields read below end at byte 20.
    if (!bytes || size < 20) return false;
    bool swapped = false;
    if (word(bytes, false) != k_magic) {
        if (word(bytes, true) != k_magic) return false;
        swapped = true;
    }
    if (word(bytes + 4, swapped) >> 16 != 0) return false;  // a major revision we do not know
    const uint32_t count = word(bytes + 8, swapped);
    const uint32_t originals = word(bytes + 12, swapped);
    const uint32_t translations = word(bytes + 16, swapped);
    if (uint64_t{count} * 8 > size) return false;
    catalog->data.assign(reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(bytes) + size);
    const char* base = catalog->data.data();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t from = 0, to = 0;
        if (!string_at(bytes, size, originals, i, swapped, &from) ||
            !string_at(bytes, size, translations, i, swapped, &to)) {
            catalog->data.clear();
            catalog->entries.clear();
            return false;
        }
        // Skipped entries are not found by lookup, just like unknown ones.
        if (base[from] == '\0' || base[to] == '\0') continue;  // the header, or untranslated
        catalog->entries.push_back({base + from, base + to});
    }
    // Lookup needs this same strcmp order.
    std::sort(catalog->entries.begin(), catalog->entries.end(),
              [](const CatalogEntry& a, const CatalogEntry& b) { return std::strcmp(a.original, b.original) < 0; });
    return true;
}

bool catalog_load(Catalog* catalog, const char* path) {
    if (!catalog) return false;
    std::vector<uint8_t> bytes;
    if (!path || !media_load_file(path, &bytes)) {
        catalog->data.clear();
        catalog->entries.clear();
        return false;
    }
    return catalog_parse(catalog, bytes.data(), bytes.size());
}

const char* catalog_find(const Catalog& catalog, const char* original) {
    if (!original) return nullptr;
    const auto it = std::lower_bound(
        catalog.entries.begin(), catalog.entries.end(), original,
        [](const CatalogEntry& e, const char* key) { return std::strcmp(e.original, key) < 0; });
    // The search stops at the first entry not below the key, which may be a different string.
    if (it == catalog.entries.end() || std::strcmp(it->original, original) != 0) return nullptr;
    return it->translation;
}
