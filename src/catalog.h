// Message catalogues: the compiled ".mo" files that msgfmt makes from a
// translation, read whole and looked up by their original (English) text.
// Used by the program's language and by the resource builder's lettering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CatalogEntry {
    const char* original = nullptr;
    const char* translation = nullptr;
};

// One read catalogue; its entries point into `data`, sorted by original.
struct Catalog {
    std::vector<char> data;
    std::vector<CatalogEntry> entries;
};

// Reads a catalogue from its bytes; false (and an empty catalogue) for
// anything that is not a well-formed ".mo" file. Entries without a
// translation and the header are left out.
bool catalog_parse(Catalog* catalog, const uint8_t* bytes, size_t size);

// Reads the file at path; false when it cannot be read or parsed.
bool catalog_load(Catalog* catalog, const char* path);

// The translation of `original`, or null when the catalogue has none.
const char* catalog_find(const Catalog& catalog, const char* original);
