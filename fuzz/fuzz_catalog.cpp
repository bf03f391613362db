// libFuzzer target for the message catalogue reader: any bytes. A catalogue
// it accepts must find every one of its own texts again, and every text and
// translation must end inside the copy it keeps.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Catalog catalog;
    if (!catalog_parse(&catalog, data, size)) {
        if (!catalog.entries.empty()) __builtin_trap();
        return 0;
    }
    const char* begin = catalog.data.data();
    const char* end = begin + catalog.data.size();
    for (const CatalogEntry& entry : catalog.entries) {
        for (const char* text : {entry.original, entry.translation}) {
            if (text < begin || text >= end) __builtin_trap();
            if (!std::memchr(text, 0, static_cast<size_t>(end - text))) __builtin_trap();
        }
        // Equal originals may come twice in a broken file; the first is found.
        if (!catalog_find(catalog, entry.original)) __builtin_trap();
    }
    return 0;
}
