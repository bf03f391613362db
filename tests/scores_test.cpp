// High scores: the score-file parser and writer, ranking and qualifying, and
// the file kept in a temporary preference folder, including failed writes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "media.h"
#include "scores.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// ---- helpers ---------------------------------------------------------------------

// A list from "Ann=50;Bob=40;" (entries in the order given).
ScoreList make_list(int all_time, int day, const std::string& entries) {
    ScoreList list;
    list.all_time = all_time;
    list.day = day;
    size_t p = 0;
    while (p < entries.size()) {
        const size_t eq = entries.find('=', p);
        const size_t semi = entries.find(';', eq);
        ScoreEntry& entry = list.entries[list.count++];
        std::snprintf(entry.name, sizeof entry.name, "%s", entries.substr(p, eq - p).c_str());
        entry.score = std::atoi(entries.substr(eq + 1, semi - eq - 1).c_str());
        p = semi + 1;
    }
    return list;
}

std::string entries_text(const ScoreList& list) {
    std::string out;
    for (int i = 0; i < list.count; ++i) {
        out += list.entries[i].name;
        out += "=" + std::to_string(list.entries[i].score) + ";";
    }
    return out;
}

// The lists that hold entries, e.g. "D1:Ann=5; A3:Bob=2;".
std::string book_summary(const ScoreBook& book) {
    std::string out;
    for (int i = 0; i < SCORE_GAMES; ++i) {
        if (book.daily[i].count == 0) continue;
        if (!out.empty()) out += " ";
        out += "D" + std::to_string(i + 1) + ":" + entries_text(book.daily[i]);
    }
    for (int i = 0; i < SCORE_GAMES; ++i) {
        if (book.all_time[i].count == 0) continue;
        if (!out.empty()) out += " ";
        out += "A" + std::to_string(i + 1) + ":" + entries_text(book.all_time[i]);
    }
    return out;
}

// Ten entries P1=100 ... P10=10.
std::string ten_entries() {
    std::string out;
    for (int i = 1; i <= 10; ++i) out += "P" + std::to_string(i) + "=" + std::to_string(110 - 10 * i) + ";";
    return out;
}

void parse_text(ScoreBook* book, const std::string& text, int today) {
    scores_parse(book, reinterpret_cast<const uint8_t*>(text.data()), text.size(), today);
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

void expect_same_lists(const ScoreList& a, const ScoreList& b, const std::string& what) {
    EXPECT_EQ(a.all_time, b.all_time) << what;
    EXPECT_EQ(a.day, b.day) << what;
    ASSERT_EQ(a.count, b.count) << what;
    for (int i = 0; i < a.count; ++i) {
        EXPECT_EQ(a.entries[i].score, b.entries[i].score) << what << " entry " << i;
        EXPECT_STREQ(a.entries[i].name, b.entries[i].name) << what << " entry " << i;
    }
}

// ---- the file text ---------------------------------------------------------------

TEST(ScoreParse, ReadsLinesItemsAndDates) {
    struct Case {
        const char* what;
        int today;
        std::string text;
        const char* lists;  // book_summary afterwards
    };
    const Case cases[] = {
        {"current date", 45,
         "[Daily High Scores]\nList1001=DATE=45;Ann=120;Bob=80;\n[All Time High Scores]\n"
         "List2001=Ann=120;\n",
         "D1:Ann=120;Bob=80; A1:Ann=120;"},
        {"stale date empties the daily list only", 45,
         "List1001=DATE=44;Ann=120;\nList2001=Cy=7;\n", "A1:Cy=7;"},
        {"a day 0 list read on a later day", 45, "List1001=DATE=0;Ann=1;\n", ""},
        {"a day 0 list read on day 0", 0, "List1001=DATE=0;Ann=1;\n", "D1:Ann=1;"},
        {"DATE as a later item is an entry", 45, "List1002=Ann=50;DATE=45;", "D2:Ann=50;DATE=45;"},
        {"DATE in an all-time line is an entry", 45, "List2003=DATE=45;Bo=3;", "A3:DATE=45;Bo=3;"},
        {"daily line without a date", 45, "List1004=Ann=9;", "D4:Ann=9;"},
        {"items without '=' do not count as the first", 45,
         "List1001=junk;DATE=44;Ann=5;\nList1002=junk;DATE=45;Ann=5;Bob;Cy=2", "D2:Ann=5;Cy=2;"},
        {"zero scores are dropped, negatives kept", 45, "List2001=A=0;B=5;C=x;D=-3;", "A1:B=5;D=-3;"},
        {"only the first ten entries", 45,
         "List2001=" + ten_entries() + "Q=5;R=1;", "A1:P1=100;P2=90;P3=80;P4=70;P5=60;P6=50;P7=40;P8=30;P9=20;P10=10;"},
        {"entries keep file order", 45, "List2002=Low=1;High=900;", "A2:Low=1;High=900;"},
        {"long names cut to 20", 45, "List2001=ABCDEFGHIJKLMNOPQRSTUVWXY=10;",
         "A1:ABCDEFGHIJKLMNOPQRST=10;"},
        {"CR LF line ends", 45,
         "[Daily High Scores]\r\nList1001=DATE=45;Ann=1;\r\n[All Time High Scores]\r\nList2001=Bob=2;\r\n",
         "D1:Ann=1; A1:Bob=2;"},
        {"CR line ends", 45, "List1001=DATE=45;Ann=1;\rList2001=Bob=2;", "D1:Ann=1; A1:Bob=2;"},
        {"unknown list numbers", 45,
         "List1000=A=1;\nList1007=B=2;\nList2000=C=3;\nList2007=D=4;\nList3001=E=5;\nList=F=6;\n"
         "List99999999999=G=7;\nList-1001=H=8;\n",
         ""},
        {"list numbers read as the runtime reads them", 45, "List 2003=E=5;\nList+2004=F=6;",
         "A3:E=5; A4:F=6;"},
        {"no '=' right after the number", 45, "List1001;A=1;\nList2001 =B=2;\nList2002\nList2003x=C=3;", ""},
        {"List is case-sensitive and must start the line", 45,
         "list2001=A=1;\nLIST2001=B=2;\n List2001=C=3;", ""},
        {"a later line replaces the list", 45, "List2001=A=1;\nList2001=B=2;", "A1:B=2;"},
        {"an empty line body empties the list", 45, "List2001=A=1;\nList2001=", ""},
        {"numbers read as the runtime reads them", 45, "List2001=A=12abc;B= 7;C=+4;D=-;E==3;",
         "A1:A=12;B=7;C=4;"},
        {"values beyond 32 bits saturate", 45, "List2001=A=99999999999;B=-99999999999;",
         "A1:A=2147483647;B=-2147483648;"},
        {"empty names are kept", 45, "List2001==5;", "A1:=5;"},
        {"garbage around a good line", 45,
         "\x01\x02garbage\n==;;\n\xff\xfe;List\n=;=;\0\0\nList2006=Zed=66;\nList20"s, "A6:Zed=66;"},
        {"empty data", 45, "", ""},
    };
    for (const Case& c : cases) {
        ScoreBook book;
        scores_init_lists(&book, c.today);
        parse_text(&book, c.text, c.today);
        EXPECT_EQ(book_summary(book), c.lists) << c.what;
        for (const ScoreList& list : book.daily) EXPECT_EQ(list.day, c.today) << c.what;
    }
}

TEST(ScoreParse, ReadsOnlyTheGivenBytes) {
    // The byte after the end would make the line "List2001=Ann=59;".
    const std::string text = "List2001=Ann=5;9";
    ScoreBook book;
    scores_init_lists(&book, 45);
    scores_parse(&book, reinterpret_cast<const uint8_t*>(text.data()), text.size() - 2, 45);
    EXPECT_EQ(book_summary(book), "A1:Ann=5;");
}

TEST(ScoreFormat, WritesTheFileLayout) {
    ScoreBook book;
    scores_init_lists(&book, 45);
    book.daily[0] = make_list(0, 45, "Ann=120;Bob=80;");
    book.daily[5] = make_list(0, 0, "Zed=-4;");
    book.all_time[2] = make_list(1, 0, "DATE=9;");
    EXPECT_EQ(scores_format(&book),
              "[Daily High Scores]\n"
              "List1001=DATE=45;Ann=120;Bob=80;\n"
              "List1002=DATE=45;\n"
              "List1003=DATE=45;\n"
              "List1004=DATE=45;\n"
              "List1005=DATE=45;\n"
              "List1006=DATE=0;Zed=-4;\n"
              "[All Time High Scores]\n"
              "List2001=\n"
              "List2002=\n"
              "List2003=DATE=9;\n"
              "List2004=\n"
              "List2005=\n"
              "List2006=\n");
}

// ---- ranking -----------------------------------------------------------------------

TEST(ScoreInsert, RanksNewestFirstWithinTenPlaces) {
    struct Case {
        const char* what;
        std::string before;
        int32_t score;
        const char* name;
        int place;
        std::string after;
    };
    const std::string full = ten_entries();
    const std::string full_but_last = "P1=100;P2=90;P3=80;P4=70;P5=60;P6=50;P7=40;P8=30;P9=20;";
    const Case cases[] = {
        {"empty list", "", 50, "Ann", 1, "Ann=50;"},
        {"a tie ranks above the older score", "Ann=50;", 50, "Bob", 1, "Bob=50;Ann=50;"},
        {"into the middle", "A=100;B=50;C=10;", 60, "N", 2, "A=100;N=60;B=50;C=10;"},
        {"tie in the middle", "A=100;B=50;C=10;", 50, "N", 2, "A=100;N=50;B=50;C=10;"},
        {"below all, room left", "A=100;B=50;", 5, "N", 3, "A=100;B=50;N=5;"},
        {"full list, equal to the tenth", full, 10, "N", 10, full_but_last + "N=10;"},
        {"full list, one below the tenth", full, 9, "N", 0, full},
        {"full list, new top", full, 500, "N", 1,
         "N=500;P1=100;P2=90;P3=80;P4=70;P5=60;P6=50;P7=40;P8=30;P9=20;"},
        {"zero is never entered", "A=100;", 0, "N", 0, "A=100;"},
        {"negative score below the others", "A=100;", -5, "N", 2, "A=100;N=-5;"},
        {"long name cut to 20", "", 7, "ABCDEFGHIJKLMNOPQRSTUVWXY", 1, "ABCDEFGHIJKLMNOPQRST=7;"},
        {"no name", "", 7, nullptr, 1, "=7;"},
    };
    for (const Case& c : cases) {
        ScoreList list = make_list(1, 0, c.before);
        EXPECT_EQ(insert_score(&list, c.score, c.name, 45), c.place) << c.what;
        EXPECT_EQ(entries_text(list), c.after) << c.what;
    }
}

TEST(ScoreInsert, StartsADailyListAfreshOnANewDay) {
    struct Case {
        const char* what;
        int all_time;
        int day;
        int today;
        int32_t score;
        int place;
        std::string after;
        int day_after;
    };
    const std::string full = ten_entries();
    const Case cases[] = {
        {"yesterday's list is emptied", 0, 44, 45, 5, 1, "N=5;", 45},
        {"today's list is kept", 0, 45, 45, 5, 0, full, 45},
        {"a day 0 list is kept on a later day", 0, 0, 45, 5, 0, full, 0},
        {"a list from another day is emptied on day 0", 0, 44, 0, 5, 1, "N=5;", 0},
        {"an all-time list is never emptied", 1, 0, 45, 5, 0, full, 0},
        {"a zero score leaves an old list alone", 0, 44, 45, 0, 0, full, 44},
    };
    for (const Case& c : cases) {
        ScoreList list = make_list(c.all_time, c.day, full);
        EXPECT_EQ(insert_score(&list, c.score, "N", c.today), c.place) << c.what;
        EXPECT_EQ(entries_text(list), c.after) << c.what;
        EXPECT_EQ(list.day, c.day_after) << c.what;
    }
}

TEST(ScoreQualify, NeedsRoomOrAScoreAtLeastAnEntry) {
    struct Case {
        const char* what;
        int game;
        int32_t score;
        int daily_day;
        std::string daily;
        std::string all_time;
        int result;
        int daily_count_after;
    };
    const std::string full = ten_entries();
    const Case cases[] = {
        {"empty lists", 1, 5, 45, "", "", 1, 0},
        {"zero never qualifies", 1, 0, 45, "", "", 0, 0},
        {"game 0", 0, 5, 45, "", "", 0, 0},
        {"game 7", 7, 5, 45, "", "", 0, 0},
        {"both full and higher", 6, 9, 45, full, full, 0, 10},
        {"equal to the daily tenth", 6, 10, 45, full, full, 1, 10},
        {"room in the all-time list", 6, 9, 45, full, "A=500;", 1, 10},
        {"room in the daily list", 6, 9, 45, "A=500;", full, 1, 1},
        {"a stale daily list is emptied and qualifies", 2, 1, 44, full, full, 1, 0},
        {"a day 0 daily list stays full", 2, 1, 0, full, full, 0, 10},
    };
    for (const Case& c : cases) {
        ScoreBook book;
        scores_init_lists(&book, 45);
        const int index = c.game >= 1 && c.game <= SCORE_GAMES ? c.game - 1 : 0;
        book.daily[index] = make_list(0, c.daily_day, c.daily);
        book.all_time[index] = make_list(1, 0, c.all_time);
        EXPECT_EQ(scores_qualifies(&book, c.game, c.score, 45), c.result) << c.what;
        EXPECT_EQ(book.daily[index].count, c.daily_count_after) << c.what;
    }
}

TEST(ScoreBookNull, EveryOperationAcceptsAnEmptyBook) {
    scores_close(nullptr);
    scores_init_lists(nullptr, 3);
    scores_parse(nullptr, reinterpret_cast<const uint8_t*>("List2001=A=1;"), 13, 3);
    EXPECT_EQ(scores_format(nullptr), "");
    EXPECT_EQ(insert_score(nullptr, 5, "A"), 0);
    EXPECT_EQ(scores_qualifies(nullptr, 1, 5), 0);
    EXPECT_FALSE(save_file(nullptr));
    scores_commit(nullptr);
    EXPECT_EQ(scores_daily_place(nullptr), 0);
    scores_clear_ranks(nullptr);
    scores_reset_round(nullptr);
    scores_erase_all(nullptr);
}

// ---- the file in the preference folder ------------------------------------------

// Ignores SIGXFSZ and caps the size of files this process writes, for as long
// as it lives: a write past the cap fails as on a full disk.
struct FileSizeCap {
    rlimit old_limit{};
    void (*old_handler)(int) = nullptr;
    explicit FileSizeCap(rlim_t bytes) {
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit cap = old_limit;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
    }
};

class ScoreFile : public ::testing::Test {
protected:
    static inline fs::path temp_root;
    static inline fs::path folder;  // the preference folder the book uses

    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "zv_scores_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp_root = pattern;
        ::setenv("XDG_DATA_HOME", temp_root.c_str(), 1);
        const std::string pref = media_pref_dir("zorvex", "Zorvex");
        ASSERT_EQ(pref.rfind(temp_root.string(), 0), 0u) << pref;
        folder = pref;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(temp_root, ec);
    }
    void SetUp() override {
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(folder, ec)) fs::remove_all(item.path(), ec);
        today = scores_today();
    }
    void TearDown() override { scores_close(book); }

    static fs::path file() { return folder / "ZORVEX.HI"; }
    // The names in the preference folder, to catch left-over temporary files.
    static std::vector<std::string> folder_names() {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
        return names;
    }
    void open() {
        scores_close(book);
        book = scores_open(nullptr, nullptr);
        ASSERT_NE(book, nullptr);
    }
    void commit(int game, int32_t score, const char* name) {
        book->game = game;
        book->score = score;
        std::snprintf(book->name, sizeof book->name, "%s", name);
        scores_commit(book);
    }

    ScoreBook* book = nullptr;
    int today = 0;
};

TEST_F(ScoreFile, OpensWithoutARendererOrRootAndReadsTheFile) {
    const int other_day = (today + 1) % 366;
    write_all(file(), "[Daily High Scores]\nList1001=DATE=" + std::to_string(today) +
                          ";Ann=120;Bob=80;\nList1002=DATE=" + std::to_string(other_day) +
                          ";Old=999;\n[All Time High Scores]\nList2002=Old=999;\n");
    open();
    EXPECT_EQ(book->path, file().string());
    EXPECT_EQ(book->renderer, nullptr);
    EXPECT_EQ(book_summary(*book), "D1:Ann=120;Bob=80; A2:Old=999;");
    for (const ScoreList& list : book->daily) EXPECT_EQ(list.day, today);
    for (const ScoreList& list : book->all_time) EXPECT_EQ(list.all_time, 1);
}

TEST_F(ScoreFile, CommitRanksAndWritesOnlyWhenAScorePlaces) {
    struct Case {
        const char* what;
        int game;
        int32_t score;
        const char* name;
        bool fill_daily;  // today's list of the game is full of higher scores
        int daily_place;
        int all_time_place;
        bool written;
    };
    const Case cases[] = {
        {"a first score", 3, 120, "Ann", false, 1, 1, true},
        {"a place in the all-time list only", 3, 5, "Ann", true, 0, 1, true},
        {"a blank name stores nothing", 3, 120, "", false, 0, 0, false},
        {"game 0", 0, 120, "Ann", false, 0, 0, false},
        {"game 7", 7, 120, "Ann", false, 0, 0, false},
        {"a zero score", 3, 0, "Ann", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        open();
        if (c.fill_daily) book->daily[2] = make_list(0, today, ten_entries());
        book->daily_place = book->all_time_place = 7;  // left from an earlier commit
        commit(c.game, c.score, c.name);
        EXPECT_EQ(book->daily_place, c.daily_place) << c.what;
        EXPECT_EQ(book->all_time_place, c.all_time_place) << c.what;
        EXPECT_EQ(scores_daily_place(book), c.daily_place ? 1 : 0) << c.what;
        ASSERT_EQ(fs::exists(file()), c.written) << c.what;
        if (c.written) {
            EXPECT_EQ(read_all(file()), scores_format(book)) << c.what;
        }
    }
}

TEST_F(ScoreFile, CommittedScoresReadBackAfterARestart) {
    open();
    commit(3, 120, "Ann");
    commit(3, 120, "Bob");
    commit(5, 7, "Cy");
    const std::string t = std::to_string(today);
    EXPECT_EQ(read_all(file()),
              "[Daily High Scores]\nList1001=DATE=" + t + ";\nList1002=DATE=" + t +
                  ";\nList1003=DATE=" + t + ";Bob=120;Ann=120;\nList1004=DATE=" + t +
                  ";\nList1005=DATE=" + t + ";Cy=7;\nList1006=DATE=" + t +
                  ";\n[All Time High Scores]\nList2001=\nList2002=\nList2003=Bob=120;Ann=120;\n"
                  "List2004=\nList2005=Cy=7;\nList2006=\n");
    open();
    EXPECT_EQ(book_summary(*book), "D3:Bob=120;Ann=120; D5:Cy=7; A3:Bob=120;Ann=120; A5:Cy=7;");
}

TEST_F(ScoreFile, ResetRewritesWithoutThatGame) {
    open();
    commit(1, 100, "Ann");
    commit(2, 200, "Bob");
    book->game = 1;
    scores_reset_round(book);
    EXPECT_EQ(book->daily_place, 0);
    EXPECT_EQ(book->all_time_place, 0);
    EXPECT_EQ(book->daily[0].day, today);
    EXPECT_EQ(book_summary(*book), "D2:Bob=200; A2:Bob=200;");
    open();
    EXPECT_EQ(book_summary(*book), "D2:Bob=200; A2:Bob=200;");
}

TEST_F(ScoreFile, EraseRemovesTheFile) {
    open();
    commit(4, 100, "Ann");
    ASSERT_TRUE(fs::exists(file()));
    book->daily[1].day = 0;
    scores_erase_all(book);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(book_summary(*book), "");
    EXPECT_EQ(book->daily_place, 0);
    EXPECT_EQ(book->all_time_place, 0);
    for (const ScoreList& list : book->daily) EXPECT_EQ(list.day, today);
    scores_erase_all(book);  // no file any more
    open();
    EXPECT_EQ(book_summary(*book), "");
}

TEST_F(ScoreFile, WithoutAPathNothingIsReadWrittenOrDeleted) {
    const std::string stored = "List2001=Keep=1;\n";
    write_all(file(), stored);
    open();
    book->path[0] = '\0';
    scores_init_lists(book, today);
    commit(1, 50, "Ann");
    EXPECT_EQ(book->daily_place, 1);
    EXPECT_FALSE(save_file(book));
    book->game = 1;
    scores_reset_round(book);
    scores_erase_all(book);
    EXPECT_EQ(read_all(file()), stored);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"ZORVEX.HI"});
}

TEST_F(ScoreFile, AFolderThatCannotBeMadeLeavesPlayGoingOn) {
    const fs::path plain = folder / "plain";
    write_all(plain, "not a folder");
    open();
    std::snprintf(book->path, sizeof book->path, "%s", (plain / "ZORVEX.HI").c_str());
    commit(2, 300, "Ann");
    EXPECT_EQ(book->daily_place, 1);
    EXPECT_EQ(book->all_time_place, 1);
    EXPECT_FALSE(save_file(book));
    EXPECT_EQ(book_summary(*book), "D2:Ann=300; A2:Ann=300;");
    EXPECT_EQ(read_all(plain), "not a folder");
    EXPECT_EQ(folder_names(), std::vector<std::string>{"plain"});
}

TEST_F(ScoreFile, AFailedRenameLeavesWhatIsThereAndNoTemporaryFile) {
    // A folder stands where the file should go, so putting the file in place fails.
    fs::create_directories(file());
    write_all(file() / "inside", "kept");
    open();
    commit(1, 10, "Ann");
    EXPECT_EQ(book->daily_place, 1);
    EXPECT_FALSE(save_file(book));
    EXPECT_EQ(read_all(file() / "inside"), "kept");
    EXPECT_EQ(folder_names(), std::vector<std::string>{"ZORVEX.HI"});
}

TEST_F(ScoreFile, AWriteThatRunsOutOfSpaceKeepsTheOldFile) {
    open();
    commit(6, 500, "Ann");
    const std::string before = read_all(file());
    ASSERT_FALSE(before.empty());
    {
        FileSizeCap cap(16);
        commit(6, 900, "Bob");
        EXPECT_EQ(book->daily_place, 1);
        EXPECT_FALSE(save_file(book));
    }
    EXPECT_EQ(read_all(file()), before);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"ZORVEX.HI"});
    open();
    EXPECT_EQ(book_summary(*book), "D6:Ann=500; A6:Ann=500;");
}

TEST_F(ScoreFile, RandomListsReadBackExactly) {
    std::mt19937 rng(20261218);
    const std::string alphabet = [] {
        std::string chars;
        for (char c = 32; c < 127; ++c) {
            if (c != ';' && c != '=') chars += c;
        }
        return chars;
    }();
    auto random_list = [&](int all_time) {
        ScoreList list;
        list.all_time = all_time;
        list.day = all_time ? 0 : today;
        list.count = static_cast<int32_t>(rng() % (SCORE_PLACES + 1));
        for (int i = 0; i < list.count; ++i) {
            ScoreEntry& entry = list.entries[i];
            const uint32_t pick = rng() % 8;
            entry.score = pick == 0 ? INT32_MAX : pick == 1 ? INT32_MIN : static_cast<int32_t>(rng());
            if (entry.score == 0) entry.score = 1;
            const size_t length = rng() % (SCORE_NAME_MAX + 1);
            for (size_t k = 0; k < length; ++k) entry.name[k] = alphabet[rng() % alphabet.size()];
        }
        return list;
    };
    for (int round = 0; round < 25; ++round) {
        open();
        for (int i = 0; i < SCORE_GAMES; ++i) {
            book->daily[i] = random_list(0);
            book->all_time[i] = random_list(1);
        }
        ASSERT_TRUE(save_file(book));
        ScoreBook* written = book;
        book = scores_open(nullptr, nullptr);
        ASSERT_NE(book, nullptr);
        for (int i = 0; i < SCORE_GAMES; ++i) {
            const std::string game = "round " + std::to_string(round) + " game " + std::to_string(i + 1);
            expect_same_lists(book->daily[i], written->daily[i], game + " daily");
            expect_same_lists(book->all_time[i], written->all_time[i], game + " all-time");
        }
        scores_close(written);
    }
}

}  // namespace
