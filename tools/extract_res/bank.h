// Bank lists: the images of one picture file in order, the names a game
// knows them by, the indices the game expects (checked here, so that moving
// an image is an error in the bank list, not a wrong picture in the game),
// and the header that gives game code those names.
#pragma once

#include <string>
#include <vector>

#include "art.h"

// A number the bank names: an image's index, or a count.
struct BankName {
    std::string name;
    int value = 0;
    bool count = false;  // a count of frames or images rather than an index
    int line = 0;        // where the bank list gives it; 0 for the image count
};

struct BankContents {
    std::vector<ArtImage> images;
    std::vector<BankName> names;  // indices by value, then the counts
};

// Reads a bank list (its syntax is in art/README.md) and draws its images.
bool bank_parse(ArtSources& src, const fs::path& path, BankContents& out, ArtError& err);

// The namespace of a bank's names: "6000.pic" is bank6000, "270.pct" bank270_pct.
std::string bank_namespace(const std::string& output_name);

// The generated header: one constexpr int per name inside the namespace.
// `source` is the bank list as the header's first comment names it.
std::string bank_header(const BankContents& bank, const std::string& output_name,
                        const std::string& source);
