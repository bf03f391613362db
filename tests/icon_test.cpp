// The program's icon: every desktop size made from one drawing, transparent
// around the tile, and a drawing that cannot be read named in the problem.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "art.h"
#include "icon.h"
#include "pngio.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(Icon, EverySizeComesFromTheOneDrawing) {
    const char* source_dir = std::getenv("ZV_SOURCE_DIR");
    if (!source_dir) GTEST_SKIP() << "ZV_SOURCE_DIR is not set";
    TempDir dir("icon");
    std::string problem;
    ASSERT_TRUE(icon_make(fs::path(source_dir) / "art/icon/zorvex.draw", dir.path, problem))
        << problem;
    for (int size : k_icon_sizes) {
        SCOPED_TRACE(size);
        std::string bytes, why;
        ASSERT_TRUE(art_read_file(dir.path / (std::to_string(size) + ".png"), bytes));
        PngPixels png;
        ASSERT_TRUE(pngio_read(bytes, 4096, png, why)) << why;
        EXPECT_EQ(png.width, size);
        EXPECT_EQ(png.height, size);
        // The tile's rounded corner is see-through; its middle is opaque.
        EXPECT_EQ(png.bytes[3], 0);
        const size_t middle = (static_cast<size_t>(size / 2) * size + size / 2) * 4;
        EXPECT_EQ(png.bytes[middle + 3], 255);
    }
}

TEST(Icon, ADrawingWithAnErrorIsNamed) {
    TempDir dir("icon_bad");
    const fs::path bad = dir.path / "bad.draw";
    std::ofstream(bad) << "canvas 8 8\nsplodge 1 2 3\n";
    std::string problem;
    EXPECT_FALSE(icon_make(bad, dir.path, problem));
    EXPECT_NE(problem.find("bad.draw:2"), std::string::npos) << problem;
    EXPECT_FALSE(icon_make(dir.path / "missing.draw", dir.path, problem));
    EXPECT_NE(problem.find("missing.draw"), std::string::npos) << problem;
}

}  // namespace
