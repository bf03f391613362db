// The program with special files where it expects a picture bank, a sound and
// its score file: a pipe, a link to /dev/zero, a folder, a link to nothing and
// a file over the limit. Each is logged, the game still plays and the frame is
// saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A copy of the resource tree made of links to its files, so that one file
// can be replaced without touching the tree itself.
bool mirror_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const auto& item : fs::recursive_directory_iterator(from, ec)) {
        const fs::path target = to / fs::relative(item.path(), from);
        if (item.is_directory()) {
            fs::create_directories(target, ec);
        } else {
            fs::create_symlink(item.path(), target, ec);
        }
        if (ec) return false;
    }
    return !ec;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(SpecialFiles, TheProgramLogsEachAndPlaysOn) {
    const char* res = std::getenv("ZV_RES_DIR");
    const char* build = std::getenv("ZV_BUILD_DIR");
    if (!res || !build || !fs::exists(fs::path(res) / "ZORVEX.RC")) GTEST_SKIP() << "no built tree";
    for (const SpecialFile& special : special_files()) {
        SCOPED_TRACE(special.what);
        const TempDir tmp;
        ASSERT_FALSE(tmp.path.empty());
        const fs::path tree = tmp.path / "build" / "res";
        ASSERT_TRUE(mirror_tree(res, tree));
        const fs::path bank = tree / "ZVCOLOR" / "PPIC" / "6100.pic";
        const fs::path clip = tree / "ZORVEX" / "WAVE" / "6001.wav";
        const fs::path scores = tmp.path / "data" / "zorvex" / "Zorvex" / "ZORVEX.HI";
        const size_t resource_limit = size_t{64} << 20, score_limit = size_t{4} << 20;
        ASSERT_TRUE(special_file_make(special.kind, bank.string(), resource_limit));
        ASSERT_TRUE(special_file_make(special.kind, clip.string(), resource_limit));
        ASSERT_TRUE(special_file_make(special.kind, scores.string(), score_limit));

        const fs::path shot = tmp.path / "shot.ppm";
        const ProgramRun run = program_run(
            fs::path(build) / "zorvex", tmp.path.string(),
            "XDG_DATA_HOME='" + (tmp.path / "data").string() +
                "' PORT_ROUND=1 PORT_TICKS=300 PORT_FIRE=5 PORT_SHOT='" + shot.string() + "'");
        EXPECT_EQ(run.exit_code, 0) << run.log;
        EXPECT_GE(count_of(run.log, special_file_line(special, bank.string())), 1u) << run.log;
        // The clip is asked for at every throw but refused once.
        EXPECT_EQ(count_of(run.log, special_file_line(special, clip.string())), 1u) << run.log;
        EXPECT_EQ(count_of(run.log, special_file_line(special, scores.string())), 1u) << run.log;
        if (special.kind == SPECIAL_OVERSIZED) {
            EXPECT_NE(run.log.find(special_file_line(special, clip.string()) + " 64 MiB"),
                      std::string::npos);
            EXPECT_NE(run.log.find(special_file_line(special, scores.string()) + " 4 MiB"),
                      std::string::npos);
        }

        ProgramPixmap frame;
        ASSERT_TRUE(program_read_pixmap(shot.string(), &frame)) << run.log;
        int field = 0;
        for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) {
            field += frame.rgb[i] == 102 && frame.rgb[i + 1] == 204 && frame.rgb[i + 2] == 51;
        }
        EXPECT_GT(field, 100000) << "game 1's field is shown";
    }
}

}  // namespace
