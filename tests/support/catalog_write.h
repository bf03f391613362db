// Message catalogues for tests: the bytes of a ".mo" file as msgfmt lays it
// out, and the languages the build made catalogues for.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A catalogue with a header and the given originals and translations, in
// little- or big-endian byte order.
std::vector<uint8_t> catalog_bytes(const std::map<std::string, std::string>& pairs, bool big_endian = false);

// The codes of po/*.po in the source tree (ZV_SOURCE_DIR), sorted; none
// without it.
std::vector<std::string> catalog_languages();
