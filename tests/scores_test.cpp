// High scores: the score-file parser and writer, ranking and qualifying, and
// the file kept in a temporary preference folder, including failed writes;
// presenting, typing, the hit areas and the overlays drawn on the renderer.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "media.h"
#include "scores.h"
#include "select.h"
#include "support/bank_write.h"
#include "support/headless_screen.h"
#include "support/sound_spy.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "text.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// ---- helpers ---------------------------------------------------------------------

// A list from "Ann=50;Bob=40;" (entries in the order given).
ScoreList make_list(int all_time, int day, const std::string& entries) {
    // Cuts the text at each '=' and ';'. For "Ann=50;Bob=40;" the first round finds them at 3 and
    // 6 and goes on at 7. Each entry needs both marks, and the entries must fit into one list,
    // because the loop relies on that without checking.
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

// The reverse of make_list, with entries in their stored order, so lists can be compared as
// readable strings.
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
    // Shows today's lists first as D1 to D6, then the all-time lists as A1 to A6. Empty lists are
    // left out, so an empty string means that the book holds no score at all.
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
    // The scores are 110 - 10 * i, so a newcomer needs at least 10 to enter this full list, and 9
    // fails.
    std::string out;
    for (int i = 1; i <= 10; ++i) out += "P" + std::to_string(i) + "=" + std::to_string(110 - 10 * i) + ";";
    return out;
}

// Hands over the length along with the bytes, so texts with zero bytes inside are parsed to their
// end.
void parse_text(ScoreBook* book, const std::string& text, int today) {
    scores_parse(book, reinterpret_cast<const uint8_t*>(text.data()), text.size(), today);
}

// Returns an empty string if the file cannot be opened, so tests for which that matters also check
// that the file exists.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The unnamed stream closes at the end of the statement, so the text
// is on disk before the next line runs.
void write_all(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The count is asserted before the entries are compared, because a shorter list would otherwise be
// read beyond its filled part. The assertion leaves this helper, not the calling test.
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
    // A date counts only as the first item with an '=' in a daily line. In "junk;DATE=44;Ann=5;"
    // the junk has no '=', so DATE is still first, does not match 45 and empties the list. After
    // "Ann=50;", or in an all-time line, DATE is an ordinary name. Values that read as 0, such as
    // "x", "-" or "=3", drop their entry.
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
        // Whatever date the text held, today's lists must carry the current day afterwards,
        // including those that were emptied.
        for (const ScoreList& list : book.daily) EXPECT_EQ(list.day, c.today) << c.what;
    }
}

TEST(ScoreParse, ReadsOnlyTheGivenBytes) {
    // The byte after the end would make the line "List2001=Ann=59;".
    const std::string text = "List2001=Ann=5;9";
    ScoreBook book;
    scores_init_lists(&book, 45);
    // The text has 16 bytes and two are held back, leaving "List2001=Ann=5". The last entry thus
    // ends with the data, without a ';' or a line end.
    scores_parse(&book, reinterpret_cast<const uint8_t*>(text.data()), text.size() - 2, 45);
    EXPECT_EQ(book_summary(book), "A1:Ann=5;");
}

// All twelve lines are written even when their lists are empty, and daily lines carry their own
// stored day, here 45 or 0. All-time lines have no date, so an entry named DATE goes out like any
// other name.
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
    // A new score goes in front of the first entry that is not greater, so equal scores put the
    // newcomer on top. In a full list the tenth entry falls out: a 10 replaces P10=10, while a 9
    // finds no place and returns 0. Zero is refused, but a negative score may enter where there is
    // room.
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
    // The result is the place counted from 1, or 0 if nothing was entered. These are all-time
    // lists, so the day passed as 45 plays no part.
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
    // A daily list is emptied when its day is neither today nor 0; day 0 passes for a list without
    // a known date. A score of 0 is turned away before that check, so the old list and its day
    // stay as they were.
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

TEST(ScoreInsert, TodayIsTheWallClocksDay) {
    // Noon of the 41st day of 1970: day 40 in every time zone within twelve hours.
    TestClock clock(0, 40 * 86400 + 12 * 3600);
    // The wall clock is set to 40 * 86400 + 43200 seconds. Days count from 0, so the 41st day is
    // number 40.
    EXPECT_EQ(scores_today(), 40);
    ScoreList list = make_list(0, 39, ten_entries());
    // Without a day argument insert_score takes the day from the clock, which makes the list of
    // day 39 yesterday's.
    EXPECT_EQ(insert_score(&list, 5, "N"), 1) << "yesterday's list is emptied";
    EXPECT_EQ(list.day, 40);
    TestClock::wall += 86400;
    EXPECT_EQ(scores_today(), 41);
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
    // One list with room or with a score no greater than the new one is enough. At 9 both full
    // lists refuse, since their tenth entry is 10. Asking may also change the book: a stale daily
    // list is emptied by the question itself and therefore has room.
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
        // Games 0 and 7 have no list, so the case's lists go into slot 0 to keep the index valid.
        const int index = c.game >= 1 && c.game <= SCORE_GAMES ? c.game - 1 : 0;
        book.daily[index] = make_list(0, c.daily_day, c.daily);
        book.all_time[index] = make_list(1, 0, c.all_time);
        EXPECT_EQ(scores_qualifies(&book, c.game, c.score, 45), c.result) << c.what;
        // Qualifying adds no entry. The count differs from before only where a stale list was
        // emptied.
        EXPECT_EQ(book.daily[index].count, c.daily_count_after) << c.what;
    }
}

// A null book must be harmless everywhere, with 0, false or an empty string as the answer. The
// length 13 is that of the text "List2001=A=1;", so only the missing book stops the parser.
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
    // The signal is ignored before the cap is set, because by default a write past the limit ends
    // the process. Only the soft limit is lowered; the hard limit stays, so the destructor may
    // raise the soft one again.
    explicit FileSizeCap(rlim_t bytes) {
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit cap = old_limit;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    // Undone in reverse order: the limit goes first, so the old signal handling does not come back
    // while the cap still applies.
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
    }
};

// Sends the preference folder to a temporary directory shared by the suite and empties it before
// each test. Tests drive the book through open() and commit() and then look at the file itself.
class ScoreFile : public ::testing::Test {
protected:
    static inline fs::path temp_root;
    static inline fs::path folder;  // the preference folder the book uses

    // mkdtemp writes the final name into the pattern, so temp_root is taken from it afterwards.
    // The data directory has to be set before media_pref_dir is asked.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "zv_scores_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp_root = pattern;
        ::setenv("XDG_DATA_HOME", temp_root.c_str(), 1);
        const std::string pref = media_pref_dir("zorvex", "Zorvex");
        // The folder must lie below the temporary root. If it did not, SetUp would delete files
        // from the user's real preference folder.
        ASSERT_EQ(pref.rfind(temp_root.string(), 0), 0u) << pref;
        folder = pref;
    }
    // Uses the overload with an error code, so a file that cannot be removed does not raise an
    // exception after the tests.
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(temp_root, ec);
    }
    // Also called by hand inside tests that loop over cases, to start each case with an empty
    // folder. It leaves the open book alone; open() takes care of that.
    void SetUp() override {
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(folder, ec)) fs::remove_all(item.path(), ec);
        today = scores_today();
    }
    void TearDown() override { scores_close(book); }

    static fs::path file() { return folder / "ZORVEX.HI"; }
    // The names in the preference folder, to catch left-over temporary files;
    // the lock file the copies of the program share stays there by design.
    static std::vector<std::string> folder_names() {
        // The order is the one the directory yields, so lists of several names have to be sorted
        // before they are compared with a written-out one.
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder)) {
            if (item.path().filename() != "ZORVEX.HI.lock") names.push_back(item.path().filename());
        }
        return names;
    }
    // Closing and opening again stands for a restart of the program: what the book holds
    // afterwards came from the file. Neither a renderer nor a resource root is needed for that.
    void open() {
        scores_close(book);
        book = scores_open(nullptr, nullptr);
        ASSERT_NE(book, nullptr);
    }
    // Fills in the three fields that play would have set and commits them. The places reached are
    // then found in the book.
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
    // The day after today, wrapped so that it stays between 0 and 365. It differs from today, so
    // the list dated with it counts as old.
    const int other_day = (today + 1) % 366;
    write_all(file(), "[Daily High Scores]\nList1001=DATE=" + std::to_string(today) +
                          ";Ann=120;Bob=80;\nList1002=DATE=" + std::to_string(other_day) +
                          ";Old=999;\n[All Time High Scores]\nList2002=Old=999;\n");
    open();
    EXPECT_EQ(book->path, file().string());
    EXPECT_EQ(book->renderer, nullptr);
    // The daily list of game 2 is gone because of its date, while the all-time list with the same
    // entry stays.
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
    // The file appears as soon as one of the two lists takes the score. In the second case today's
    // list is full of scores from 10 up, so 5 places in the all-time list alone and is still
    // written.
    const Case cases[] = {
        {"a first score", 3, 120, "Ann", false, 1, 1, true},
        {"a place in the all-time list only", 3, 5, "Ann", true, 0, 1, true},
        {"a blank name stores nothing", 3, 120, "", false, 0, 0, false},
        {"game 0", 0, 120, "Ann", false, 0, 0, false},
        {"game 7", 7, 120, "Ann", false, 0, 0, false},
        {"a zero score", 3, 0, "Ann", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Empties the folder, so that a file left by the previous case cannot pass for one written
        // by this case.
        SetUp();
        open();
        if (c.fill_daily) book->daily[2] = make_list(0, today, ten_entries());
        // Commits that store nothing must still reset the places, or the boards would highlight a
        // row from an earlier game.
        book->daily_place = book->all_time_place = 7;  // left from an earlier commit
        commit(c.game, c.score, c.name);
        EXPECT_EQ(book->daily_place, c.daily_place) << c.what;
        EXPECT_EQ(book->all_time_place, c.all_time_place) << c.what;
        // Despite its name this answers yes or no, 1 for any place today and 0 for none; the place
        // itself is in the book's field.
        EXPECT_EQ(scores_daily_place(book), c.daily_place ? 1 : 0) << c.what;
        ASSERT_EQ(fs::exists(file()), c.written) << c.what;
        if (c.written) {
            EXPECT_EQ(read_all(file()), scores_format(book)) << c.what;
        }
    }
}

// Equal scores must keep their order across the file: Bob was entered after Ann, stands above her
// and is read back there, because the parser keeps file order and does not rank again.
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

// Names children really have, the last one of twenty Cyrillic letters.
const std::vector<std::string> k_names = {
    "Zo\u00eb", "Jos\u00e9", "\u0141ukasz",
    "\u0410\u043b\u0435\u043a\u0441\u0430\u043d\u0434\u0440\u0430 \u0412\u0430\u0441\u0438\u043b\u044c\u0435\u0432\u043d"};

TEST_F(ScoreFile, NamesInAnyLettersAreStoredAsUtf8AndReadBack) {
    open();
    int32_t score = 400;
    // The score drops by 50 before each call, giving 350, 300, 250 and 200, so the entries stay in
    // the order of the names.
    for (const std::string& name : k_names) commit(2, score -= 50, name.c_str());
    const std::string t = std::to_string(today);
    const std::string entries = k_names[0] + "=350;" + k_names[1] + "=300;" + k_names[2] + "=250;" +
                                k_names[3] + "=200;";
    const std::string text = read_all(file());
    // Searching for the exact bytes shows that the letters go into the file as plain UTF-8,
    // without escapes, in both lists.
    EXPECT_NE(text.find("List1002=DATE=" + t + ";" + entries + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("List2002=" + entries + "\n"), std::string::npos) << text;
    open();
    ASSERT_EQ(book->daily[1].count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(book->daily[1].entries[i].name, k_names[static_cast<size_t>(i)]);
        EXPECT_EQ(book->all_time[1].entries[i].name, k_names[static_cast<size_t>(i)]);
    }
}

// The limit counts characters, not bytes. Nineteen ASCII letters and one two-byte letter make 21
// bytes and are kept whole, and twenty four-byte characters take 80 bytes. A byte that is not
// valid UTF-8 counts as one character and is kept as it is.
TEST_F(ScoreFile, LongNamesAreCutAfterTwentyCharactersNeverInsideOne) {
    struct Case {
        const char* what;
        std::string name;
        std::string kept;
    };
    const std::string ascii19 = "ABCDEFGHIJKLMNOPQRS";
    const Case cases[] = {
        {"25 ASCII letters", "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
        {"a two-byte letter at the cut", ascii19 + "\u00e9\u00e9", ascii19 + "\u00e9"},
        {"25 Cyrillic letters", k_names[3] + "\u0430\u0431\u0432\u0433\u0434", k_names[3]},
        {"twenty four-byte characters", [] {
             std::string out;
             for (int i = 0; i < 21; ++i) out += "\U0001F600";
             return out;
         }(), [] {
             std::string out;
             for (int i = 0; i < 20; ++i) out += "\U0001F600";
             return out;
         }()},
        {"an old file's byte beyond ASCII counts as one", ascii19 + "\xE9" "XY", ascii19 + "\xE9"},
    };
    for (const Case& c : cases) {
        // Read from a file ...
        write_all(file(), "List2004=" + c.name + "=77;\n");
        // The same cut is checked on both ways in, parsing a file and inserting a score, since a
        // difference would change a name at the next start.
        open();
        ASSERT_EQ(book->all_time[3].count, 1) << c.what;
        EXPECT_EQ(book->all_time[3].entries[0].name, c.kept) << c.what << " read";
        // ... and entered in play.
        ScoreList list;
        list.all_time = 1;
        ASSERT_EQ(insert_score(&list, 5, c.name.c_str()), 1);
        EXPECT_EQ(list.entries[0].name, c.kept) << c.what << " inserted";
    }
}

// Clearing covers the daily and the all-time list of the current game, resets the places and
// rewrites the file at once. The second open() shows that game 1 is gone from the file and not
// just from memory.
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
    // Day 0 is planted so that the check below can tell whether erasing dates the empty lists
    // anew.
    book->daily[1].day = 0;
    scores_erase_all(book);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(book_summary(*book), "");
    EXPECT_EQ(book->daily_place, 0);
    EXPECT_EQ(book->all_time_place, 0);
    for (const ScoreList& list : book->daily) EXPECT_EQ(list.day, today);
    // A second erase finds no file and must pass quietly, leaving an empty book behind.
    scores_erase_all(book);  // no file any more
    open();
    EXPECT_EQ(book_summary(*book), "");
}

TEST_F(ScoreFile, WithoutAPathNothingIsReadWrittenOrDeleted) {
    const std::string stored = "List2001=Keep=1;\n";
    write_all(file(), stored);
    open();
    // An empty path means memory only. Ranking goes on as usual, but save, clear and erase have to
    // leave the stored file alone.
    book->path[0] = '\0';
    scores_init_lists(book, today);
    commit(1, 50, "Ann");
    // The place is reached although nothing can be saved, so play does not depend on the file.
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
    // The path runs through an ordinary file as if it were a folder, so neither the folder nor the
    // score file can be created there.
    std::snprintf(book->path, sizeof book->path, "%s", (plain / "ZORVEX.HI").c_str());
    commit(2, 300, "Ann");
    EXPECT_EQ(book->daily_place, 1);
    EXPECT_EQ(book->all_time_place, 1);
    EXPECT_FALSE(save_file(book));
    EXPECT_EQ(book_summary(*book), "D2:Ann=300; A2:Ann=300;");
    // The file in the way must be neither replaced nor removed to make room.
    EXPECT_EQ(read_all(plain), "not a folder");
    EXPECT_EQ(folder_names(), std::vector<std::string>{"plain"});
}

TEST_F(ScoreFile, AFailedRenameLeavesWhatIsThereAndNoTemporaryFile) {
    // A folder stands where the file should go, so putting the file in place fails.
    fs::create_directories(file());
    // The folder has something in it, so it cannot be replaced by a rename, and the content shows
    // afterwards whether anything was touched.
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
        // Sixteen bytes are fewer than the first header line, which takes 20, so no complete score
        // file can be written under this cap. The block ends the cap before the file is read and
        // opened again.
        FileSizeCap cap(16);
        commit(6, 900, "Bob");
        // The new score counts in memory for the rest of the run, while the disk keeps the earlier
        // file in full.
        EXPECT_EQ(book->daily_place, 1);
        EXPECT_FALSE(save_file(book));
    }
    EXPECT_EQ(read_all(file()), before);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"ZORVEX.HI"});
    // After the restart the 900 is gone and the 500 is still there: an interrupted write costs the
    // newest score, not the older ones.
    open();
    EXPECT_EQ(book_summary(*book), "D6:Ann=500; A6:Ann=500;");
}

// Twelve full lists dated today: 120 entries.
std::string full_file_text(int today) {
    ScoreBook lists;
    scores_init_lists(&lists, today);
    // Built through make_list and scores_format, so the text is exactly what a save would produce
    // for these lists.
    for (int i = 0; i < SCORE_GAMES; ++i) {
        lists.daily[i] = make_list(0, today, ten_entries());
        lists.all_time[i] = make_list(1, 0, ten_entries());
    }
    return scores_format(&lists);
}

// What stands at a path, not followed through links: its kind, its number,
// its size and its time.
struct PathIdentity {
    mode_t mode = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t changed_ns = 0;
    // Compares all four values. A file that was rewritten in place, replaced by a new one or
    // changed in mode differs in at least one of them.
    bool operator==(const PathIdentity&) const = default;
};
// Uses lstat, so a link is described as the link itself. A path with nothing there gives the zero
// values, which compare equal to another missing path.
PathIdentity identity_of(const fs::path& path) {
    struct stat st {};
    PathIdentity id;
    if (::lstat(path.c_str(), &st) != 0) return id;
    id.mode = st.st_mode;
    id.inode = st.st_ino;
    id.size = st.st_size;
    // Joins seconds and nanoseconds, so that a rewrite within the same second can still be
    // noticed.
    id.changed_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// How often `part` occurs in `text`.
size_t count_of(const std::string& text, const std::string& part) {
    // Goes on one character after each find, so overlapping places count too: "aa" occurs twice in
    // "aaa".
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Runs `child` in a forked process and returns its exit status as waitpid
// gives it; the child's own checks end it with a code of their own.
int run_child(const std::function<int()>& child) {
    // Buffered output is flushed before the fork, since parent and child would otherwise both
    // print the same bytes.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child flushes for itself and leaves through _exit, which skips the exit handlers and
        // the rest of the test run that it inherited from the parent.
        const int code = child();
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A score file that is there but refused (not a file, a loop of links, far too
// large) is kept exactly as it is for a person to mend: the lists start empty,
// one line gives the reason and the path, and no commit, clear or erase
// touches it for the rest of the run.
TEST_F(ScoreFile, ARefusedFileIsKeptAndNothingIsSaved) {
    ::alarm(60);  // a pipe opened for reading would wait for a writer forever
    // Each kind of special file goes through the same calls in one run: commit, clear, commit,
    // erase, commit and a direct save. All of these would write or delete in an ordinary run, so
    // they all have to respect the refusal.
    for (const SpecialFile& special : special_files()) {
        SCOPED_TRACE(special.what);
        SetUp();
        std::string content;
        if (special.kind == SPECIAL_OVERSIZED) {
            // Valid lists padded past the limit.
            content = full_file_text(today) + std::string((size_t{4} << 20) + 1, '\n');
            write_all(file(), content);
        } else {
            ASSERT_TRUE(special_file_make(special.kind, file().string(), size_t{4} << 20));
        }
        // Taken before the book is opened, so that a change made by opening would count as well.
        const PathIdentity before = identity_of(file());
        const std::vector<std::string> names_before = folder_names();

        // Capturing starts before open(), so the log covers the opening as well as every later
        // call in this round.
        testing::internal::CaptureStderr();
        open();
        commit(2, 70, "Ann");
        EXPECT_EQ(book->daily_place, 1) << "play goes on in memory";
        book->game = 2;
        scores_reset_round(book);
        commit(3, 80, "Bob");
        scores_erase_all(book);
        commit(4, 90, "Cy");
        EXPECT_FALSE(save_file(book));
        const std::string log = testing::internal::GetCapturedStderr();

        std::string line = special_file_line(special, file().string());
        if (special.kind == SPECIAL_OVERSIZED) line += " 4 MiB";
        EXPECT_NE(log.find(line + "; high scores are not being saved"), std::string::npos) << log;
        // One line for the whole run: the commits that follow must not repeat the message.
        EXPECT_EQ(count_of(log, "could not"), 1u) << log;
        EXPECT_EQ(book->saves_off, 1);
        EXPECT_EQ(identity_of(file()), before);
        EXPECT_EQ(folder_names(), names_before);
        if (!content.empty()) {
            // Compared inside EXPECT_TRUE, so that a failure does not print two texts of more than
            // 4 MiB.
            EXPECT_TRUE(read_all(file()) == content) << "the padded lists are kept";
        }
    }
    ::alarm(0);

    // A file that reads, however damaged its lines, is read as ever and saved.
    SetUp();
    // Damaged lines are a different matter from a refused file. What can be read is kept, here
    // Keep=5, saving stays on, and the next commit writes a clean file without the garbage.
    write_all(file(), "\xff\x01garbage\nList2001=Keep=5;;=;x\nList9=Lost=1;\n");
    open();
    EXPECT_EQ(book->saves_off, 0);
    EXPECT_EQ(book_summary(*book), "A1:Keep=5;");
    commit(1, 3, "Ann");
    EXPECT_EQ(read_all(file()), scores_format(book));
}

// Mode 000 as a user who cannot read past it (the test drops root's rights in
// a child process): 120 entries stay on the disk.
TEST_F(ScoreFile, AnUnreadableFileIsKept) {
    // Kept for the comparison at the end, because the file cannot be read back normally once its
    // mode is 000.
    const std::string content = full_file_text(today);
    write_all(file(), content);
    ASSERT_EQ(::chmod(file().c_str(), 0), 0);
    const fs::path log_file = temp_root / "child.log";
    // The unprivileged child must reach the folder and write its log.
    for (fs::path p = folder; p != temp_root.parent_path(); p = p.parent_path()) {
        ::chmod(p.c_str(), 0777);
    }
    // Codes 10 to 12 tell a setup that did not work from a book that behaved wrongly, as the child
    // cannot report through the test framework.
    const int status = run_child([&] {
        // Root can read a file whatever its mode, so a root run has to give up its rights first.
        // The group is changed before the user, because after setuid the process may no longer
        // change its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        // Sends the child's messages to a file, which the parent reads after the child has ended.
        if (!std::freopen(log_file.c_str(), "w", stderr)) return 11;
        ScoreBook* child = scores_open(nullptr, nullptr);
        // The book must open in spite of the refusal, with empty lists and with saving switched
        // off.
        if (!child || !child->saves_off || book_summary(*child) != "") return 12;
        child->game = 1;
        child->score = 500;
        std::snprintf(child->name, sizeof child->name, "Ann");
        scores_commit(child);
        scores_erase_all(child);
        scores_close(child);
        return 0;
    });
    // An exit code means something only if the child ended normally, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = read_all(log_file);
    EXPECT_EQ(count_of(log, "could not read " + file().string() +
                                ": Permission denied; high scores are not being saved"),
              1u)
        << log;
    EXPECT_EQ(count_of(log, "could not"), 1u) << log;
    EXPECT_TRUE(read_all(file()) == content);
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::none);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"ZORVEX.HI"});
}

// A save gives the new file the old one's permission bits and owner; a new
// file is the user's own, 0600.
TEST_F(ScoreFile, ASaveKeepsTheFilesModeAndOwner) {
    // Each mode starts with an existing file holding one old score, so the commit replaces a file
    // that already has permission bits to hand on.
    for (const mode_t mode : {0644, 0640, 0444, 0604}) {
        SCOPED_TRACE(mode);
        SetUp();
        write_all(file(), "List2001=Old=5;\n");
        ASSERT_EQ(::chmod(file().c_str(), mode), 0);
        open();
        commit(1, 10, "Ann");
        struct stat st {};
        ASSERT_EQ(::stat(file().c_str(), &st), 0);
        // The mask removes the file type from st_mode and leaves the permission bits to compare.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(book_summary(*book), "D1:Ann=10; A1:Ann=10;Old=5;");
    }
    SetUp();
    open();
    commit(1, 10, "Ann");
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // Here no old file gives a mode to copy, so the new file gets the private default.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A save made by root keeps a user's file that user's.
    if (::geteuid() != 0) return;
    // Giving a file to another user takes root's rights, which is why other users return above.
    // The next save, made as root, must hand the owner and group on.
    ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
    commit(1, 20, "Bob");
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Two books over one file, as two copies of the program hold them: each
// save starts from what the other wrote, and a clear made by one is not
// undone by the other's next save.
TEST_F(ScoreFile, TwoCopiesMergeTheirScoresAndKeepEachOthersClears) {
    // Both books read these two lists when they open, so each starts with Old and Keep in memory.
    write_all(file(), "List2001=Old=5;\nList2002=Keep=7;\n");
    open();
    ScoreBook* other = scores_open(nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // Does for the second book what the fixture's commit() does for the first.
    auto commit_other = [&](int game, int32_t score, const char* name) {
        other->game = game;
        other->score = score;
        std::snprintf(other->name, sizeof other->name, "%s", name);
        scores_commit(other);
    };
    commit(1, 30, "Ann");
    commit_other(1, 20, "Bob");
    // The second book had not seen Ann when it opened. She is here because its commit took in the
    // file before ranking Bob, and the same file had to survive the first book's save.
    EXPECT_EQ(book_summary(*other), "D1:Ann=30;Bob=20; A1:Ann=30;Bob=20;Old=5; A2:Keep=7;");
    EXPECT_EQ(other->daily_place, 2) << "the place in the merged list";
    EXPECT_EQ(other->all_time_place, 2);
    EXPECT_EQ(read_all(file()), scores_format(other));

    // Equal scores: the one committed last stays on top.
    commit(1, 20, "Cy");
    // Bob's 20 reached the first book through the file, and Cy's 20 came later, so Cy stands above
    // him although the two were entered in different books.
    EXPECT_EQ(book_summary(*book), "D1:Ann=30;Cy=20;Bob=20; A1:Ann=30;Cy=20;Bob=20;Old=5; A2:Keep=7;");

    book->game = 1;
    scores_reset_round(book);
    commit_other(2, 9, "Dee");
    // The second book still held the cleared entries of game 1 in memory. Its save must take the
    // clearing from the file and not write them back.
    EXPECT_EQ(book_summary(*other), "D2:Dee=9; A2:Dee=9;Keep=7;") << "Ann, Bob, Cy and Old stay cleared";
    EXPECT_EQ(read_all(file()), scores_format(other));

    scores_erase_all(other);
    commit(3, 4, "Eve");
    // Now the other way round: the second book erased everything, and the first one's older lists
    // must not return with Eve's score.
    EXPECT_EQ(book_summary(*book), "D3:Eve=4; A3:Eve=4;") << "nothing erased comes back";
    open();
    EXPECT_EQ(book_summary(*book), "D3:Eve=4; A3:Eve=4;");
    scores_close(other);
}

// Two processes enter a score at the same moment, fifty times over: both
// scores reach the file every time.
TEST_F(ScoreFile, TwoProgramsSavingAtOnceKeepBothScores) {
    // One parent starts both children anew in every round through pipes, so the two commits fall
    // as close together as the system allows, and then looks at the file while both wait.
    constexpr int k_rounds = 50;
    // Each child has its own start pipe, so that one cannot take the other's signal. The done pipe
    // is shared, since it does not matter which child finishes first.
    int go[2][2], done[2];
    ASSERT_EQ(::pipe(go[0]), 0);
    ASSERT_EQ(::pipe(go[1]), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::fflush(nullptr);
    pid_t pids[2];
    for (int copy = 0; copy < 2; ++copy) {
        pids[copy] = ::fork();
        ASSERT_GE(pids[copy], 0);
        // The parent goes on to the next child. What follows in the loop body runs in the child,
        // which leaves through _exit and does not return to the test.
        if (pids[copy] != 0) continue;
        ScoreBook* mine = scores_open(nullptr, nullptr);
        for (int round = 0; round < k_rounds && mine; ++round) {
            char byte = 0;
            // Blocks until the parent starts the round, so no child runs ahead.
            if (::read(go[copy][0], &byte, 1) != 1) break;
            mine->game = 1;
            // Scores grow from round to round, 100 and 101 first, then 200 and 201. The newest
            // pair therefore ranks on top and is not pushed out of the ten places.
            mine->score = 100 * (round + 1) + copy;
            std::snprintf(mine->name, sizeof mine->name, "%c%d", 'A' + copy, round);
            scores_commit(mine);
            if (::write(done[1], &byte, 1) != 1) break;
        }
        scores_close(mine);
        ::_exit(0);
    }
    int lost = 0;
    for (int round = 0; round < k_rounds; ++round) {
        const char byte = 1;
        ASSERT_EQ(::write(go[0][1], &byte, 1), 1);
        ASSERT_EQ(::write(go[1][1], &byte, 1), 1);
        char back[2];
        // Waits for one byte from each child, so the file is read only when both commits have
        // returned.
        ASSERT_EQ(::read(done[0], back, 1), 1);
        ASSERT_EQ(::read(done[0], back + 1, 1), 1);
        const std::string text = read_all(file());
        for (int copy = 0; copy < 2; ++copy) {
            const std::string entry = std::string(1, static_cast<char>('A' + copy)) +
                                      std::to_string(round) + "=" +
                                      std::to_string(100 * (round + 1) + copy) + ";";
            // Round 0 of the second child is "B0=101;", and it must occur exactly twice. A save
            // that had started from an older state of the file would be missing the other child's
            // entry.
            if (count_of(text, entry) != 2) {  // today's and the all-time list
                ++lost;
                ADD_FAILURE() << "round " << round << " lost " << entry << "\n" << text;
            }
        }
    }
    for (const pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(lost, 0);
    for (int* p : {go[0], go[1], done}) {
        ::close(p[0]);
        ::close(p[1]);
    }
}

// A temporary file may be another copy's save between writing and renaming:
// opening removes leftovers only while it holds the lock.
TEST_F(ScoreFile, LeftoversWaitForTheLock) {
    // The name is that of the score file followed by a dot and six letters or digits, the form of
    // a save's temporary file.
    write_all(folder / "ZORVEX.HI.a1B2c3", "List1001=Saving=1;\n");
    // The test holds the lock itself, playing the other copy that is still in the middle of
    // saving.
    const int held = media_lock_file(file().c_str());
    ASSERT_GE(held, 0);
    open();
    EXPECT_TRUE(fs::exists(folder / "ZORVEX.HI.a1B2c3")) << "a save in progress is left alone";
    media_unlock_file(held);
    // With the lock free, the same file is a leftover and goes away on opening.
    open();
    EXPECT_FALSE(fs::exists(folder / "ZORVEX.HI.a1B2c3"));

    // Where no lock can be had, saves go on as ever.
    fs::remove(folder / "ZORVEX.HI.lock");
    fs::create_directory(folder / "ZORVEX.HI.lock");
    // A folder at the lock's path means that no lock file can be opened there, and -1 reports it.
    // The commit below has to write the scores all the same.
    EXPECT_EQ(media_lock_file(file().c_str()), -1);
    commit(5, 50, "Ann");
    EXPECT_EQ(read_all(file()), scores_format(book));
}

// Past a file-size limit the save fails with its line and the old file stays;
// the program is not ended by SIGXFSZ.
TEST_F(ScoreFile, AFileSizeLimitFailsTheSaveWithoutEndingTheProgram) {
    open();
    commit(6, 500, "Ann");
    const std::string before = read_all(file());
    const fs::path log_file = temp_root / "child.log";
    const int status = run_child([&] {
        // Signal settings pass on to a forked child, so the default is restored here. Surviving
        // the limit is then owed to the score code and not to the way the tests were started.
        std::signal(SIGXFSZ, SIG_DFL);  // as a fresh program has it
        rlimit cap{};
        getrlimit(RLIMIT_FSIZE, &cap);
        // A score file is longer than this: the first header takes 20 bytes and each of the six
        // daily lines at least 17, which makes 122 before the all-time part.
        cap.rlim_cur = 100;
        if (setrlimit(RLIMIT_FSIZE, &cap) != 0) return 10;
        if (!std::freopen(log_file.c_str(), "w", stderr)) return 11;
        ScoreBook* child = scores_open(nullptr, nullptr);
        if (!child) return 12;
        child->game = 6;
        child->score = 900;
        std::snprintf(child->name, sizeof child->name, "Bob");
        scores_commit(child);
        const bool saved = save_file(child);
        scores_close(child);
        // Code 13 stands for a save that claimed to succeed under the limit; 0 means that the
        // failure was reported.
        return saved ? 13 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(read_all(log_file).find("could not write " + file().string()), std::string::npos);
    // The parent has no limit and reads the file as it was before the child tried to replace it.
    EXPECT_EQ(read_all(file()), before);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"ZORVEX.HI"});
}

// Opening removes what interrupted saves left, and only that.
TEST_F(ScoreFile, LeftoversOfInterruptedSavesAreRemovedAndNothingElse) {
    // Three names that fit the pattern of a dot and six letters or digits after the file's name,
    // including the unreplaced X's.
    const std::vector<std::string> leftovers = {"ZORVEX.HI.a1B2c3", "ZORVEX.HI.XXXXXX",
                                                "ZORVEX.HI.000000"};
    // Each of these misses the pattern in one way: five or seven characters, a dash, three
    // letters, no dot, other case, another name, or something extra at either end. The score file
    // itself is among them and must be read.
    const std::vector<std::string> kept = {
        "ZORVEX.HI",          "ZORVEX.HI.a1B2c",   "ZORVEX.HI.a1B2c3d", "ZORVEX.HI.a1-2c3",
        "ZORVEX.HI.bak",      "ZORVEX.HIa1B2c3",   "zorvex.hi.a1B2c3",  "OTHER.HI.a1B2c3",
        "ZORVEX.HI.a1B2c3~",  "xZORVEX.HI.a1B2c3",
    };
    for (const std::string& name : leftovers) write_all(folder / name, "List1001=Old=1;\n");
    for (const std::string& name : kept) write_all(folder / name, "List2001=Keep=5;\n");
    // Its name fits with six characters, so only the check for an ordinary file keeps this folder.
    fs::create_directory(folder / "ZORVEX.HI.dir123");  // not a file
    write_all(folder / "ZORVEX.HI.dir123" / "inside", "kept");
    fs::create_directory(folder / "sub");
    write_all(folder / "sub" / "ZORVEX.HI.abcdef", "kept");  // another folder
    write_all(temp_root / "outside", "kept");
    // The link's name fits as well. Neither the link nor the file it points to may be removed.
    fs::create_symlink(temp_root / "outside", folder / "ZORVEX.HI.lnk456");  // a link, not a leftover

    open();
    EXPECT_EQ(book_summary(*book), "A1:Keep=5;") << "the file itself is read";
    std::vector<std::string> expect = kept;
    expect.insert(expect.end(), {"ZORVEX.HI.dir123", "sub", "ZORVEX.HI.lnk456"});
    std::vector<std::string> names = folder_names();
    // Both lists are sorted, since a directory yields its names in no fixed order.
    std::sort(expect.begin(), expect.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expect);
    for (const std::string& name : kept) EXPECT_EQ(read_all(folder / name), "List2001=Keep=5;\n") << name;
    EXPECT_EQ(read_all(folder / "ZORVEX.HI.dir123" / "inside"), "kept");
    EXPECT_EQ(read_all(folder / "sub" / "ZORVEX.HI.abcdef"), "kept");
    EXPECT_EQ(read_all(folder / "ZORVEX.HI.lnk456"), "kept");
}

TEST_F(ScoreFile, RandomListsReadBackExactly) {
    std::mt19937 rng(20261218);
    // The printable ASCII characters without ';' and '=', which separate entries in the file and
    // so could not be read back as part of a name.
    const std::string alphabet = [] {
        std::string chars;
        for (char c = 32; c < 127; ++c) {
            if (c != ';' && c != '=') chars += c;
        }
        return chars;
    }();
    // Entries are left unsorted on purpose of the comparison: the file keeps their order, so they
    // must come back exactly as filled in. The count runs from 0 to 10, which includes empty and
    // full lists.
    auto random_list = [&](int all_time) {
        ScoreList list;
        list.all_time = all_time;
        list.day = all_time ? 0 : today;
        list.count = static_cast<int32_t>(rng() % (SCORE_PLACES + 1));
        for (int i = 0; i < list.count; ++i) {
            ScoreEntry& entry = list.entries[i];
            const uint32_t pick = rng() % 8;
            // Two of eight picks give the largest and the smallest 32-bit value, which random
            // numbers would hardly hit.
            entry.score = pick == 0 ? INT32_MAX : pick == 1 ? INT32_MIN : static_cast<int32_t>(rng());
            // The parser drops entries with a score of 0, so a zero would make the counts differ
            // on reading back.
            if (entry.score == 0) entry.score = 1;
            const size_t length = rng() % (SCORE_NAME_MAX + 1);
            // Lengths run from 0 to the limit, so nameless entries and names of full length both
            // occur. The rest of the name field is still zero and ends the text.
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
        // The saved book stays open beside the newly opened one, so that the two can be compared
        // list by list, and is closed at the end of the round.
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

// ---- presenting, showing and typing ------------------------------------------------

// A resource tree in a temporary folder: the interface sounds, and whatever
// pictures a test writes into it.
struct OverlayTree {
    // Declared before root, because members are set up in this order and root is copied from it.
    // The folder lasts as long as this object.
    TempDir dir{"zv_boards"};
    fs::path root = dir.path;
    // Writes just the two sounds the overlays play. Pictures are left to each test, so that
    // missing ones can be tried as well.
    OverlayTree() {
        sound_spy_write(root.string(), SCORE_GAME_OVER_SOUND);
        sound_spy_write(root.string(), SCORE_PLACED_SOUND);
    }
    // A picture file of solid images, one palette index each.
    void bank(const char* folder, const char* name, int w, int h,
              const std::vector<uint8_t>& colours) const {
        bank_write((root / "ZVCOLOR" / folder / name).string(), w, h, colours);
    }
};

// Tests presenting and showing without a screen. The book is a plain member with an empty path,
// and sounds are recorded by the spy instead of being heard.
class ScoreOverlay : public ::testing::Test {
protected:
    OverlayTree tree;
    ScoreBook book;
    int today = scores_today();

    void SetUp() override {
        sound_spy_open(tree.root.string());
        scores_init_lists(&book, today);  // no path: nothing is written
    }
    void TearDown() override { sound_spy_close(); }
};

TEST_F(ScoreOverlay, PresentDecidesWhetherANameIsWanted) {
    const int other_day = (today + 1) % 366;
    struct Case {
        const char* what;
        int game;
        int32_t score;
        bool daily_full, all_time_full;  // ten entries of 100 .. 10 each
        int daily_day;                   // the day today's list carries
        int needs_name;
    };
    // A name is wanted when the score would enter one of the two lists. With both full, 5 fails
    // and 10 ties with the tenth entry and gets in; a list dated another day is emptied first and
    // has room.
    const Case cases[] = {
        {"a first score", 1, 50, false, false, today, 1},
        {"a score of 0", 1, 0, false, false, today, 0},
        {"game 0", 0, 50, false, false, today, 0},
        {"game 7", 7, 50, false, false, today, 0},
        {"below both full lists", 2, 5, true, true, today, 0},
        {"equal to the tenth of the all-time list", 2, 10, true, true, today, 1},
        {"room in the all-time list only", 3, 5, true, false, today, 1},
        {"today's list is from another day", 4, 5, true, true, other_day, 1},
    };
    for (const Case& c : cases) {
        scores_init_lists(&book, today);
        if (c.game >= 1 && c.game <= SCORE_GAMES) {
            if (c.daily_full) book.daily[c.game - 1] = make_list(0, c.daily_day, ten_entries());
            if (c.all_time_full) book.all_time[c.game - 1] = make_list(1, 0, ten_entries());
        }
        // Old places and an old strip clock are planted, so the checks below prove that presenting
        // resets them for refused games too.
        book.daily_place = book.all_time_place = 4;  // from an earlier commit
        book.strip_clock = 1234;
        sound_spy_forget();
        scores_present(&book, c.game, c.score);
        EXPECT_EQ(scores_needs_name(&book), c.needs_name) << c.what;
        EXPECT_EQ(book.game, c.game) << c.what;
        EXPECT_EQ(book.score, c.score) << c.what;
        EXPECT_EQ(book.daily_place, 0) << c.what;
        EXPECT_EQ(book.all_time_place, 0) << c.what;
        EXPECT_EQ(book.strip_clock, 0u) << c.what;
        // The game-over sound is played once per call, whether or not the score is good enough for
        // a name.
        EXPECT_EQ(sound_spy_played(), std::vector<int>{SCORE_GAME_OVER_SOUND}) << c.what;
    }
    // Index 3 belongs to game 4, the last case. Presenting was enough to empty and re-date its
    // list, before any name was given.
    EXPECT_EQ(book.daily[3].count, 0) << "the stale list was emptied";
    EXPECT_EQ(book.daily[3].day, today);
}

TEST_F(ScoreOverlay, PresentOffersTheLastNameAgain) {
    scores_present(&book, 1, 50);
    EXPECT_EQ(book.name_preset, 0) << "no name yet";
    scores_type(&book, "Ann");
    scores_commit(&book);
    // The name from the last commit stays in the book and is marked as preset, so that the player
    // can accept it or replace it with the first keystroke.
    scores_present(&book, 1, 60);
    EXPECT_STREQ(book.name, "Ann");
    EXPECT_EQ(book.name_preset, 1);
}

TEST_F(ScoreOverlay, ShowSetsTheGameAndSoundsOnlyForAPlaceToday) {
    struct Case {
        int game;
        int daily_place;
        int game_after;
        std::vector<int> sounds;
    };
    // The sound needs both a valid game and a place in today's list. For games 0 and 7 the call
    // leaves the book as it was, so the planted game 5 is still there.
    const Case cases[] = {
        {3, 0, 3, {}},
        {6, 2, 6, {SCORE_PLACED_SOUND}},
        {0, 2, 5, {}},  // not a game: nothing changes
        {7, 2, 5, {}},
    };
    for (const Case& c : cases) {
        book.game = 5;
        book.needs_name = 1;
        book.strip_clock = 99;
        book.daily_place = c.daily_place;
        sound_spy_forget();
        scores_show(&book, c.game);
        EXPECT_EQ(book.game, c.game_after) << c.game;
        // True when the requested game was accepted, in which case the name prompt is over and the
        // strips start afresh.
        const bool shown = c.game_after == c.game;
        EXPECT_EQ(book.needs_name, shown ? 0 : 1) << c.game;
        EXPECT_EQ(book.strip_clock, shown ? 0u : 99u) << c.game;
        EXPECT_EQ(sound_spy_played(), c.sounds) << c.game;
    }
}

TEST(ScoreTyping, NamesTakePrintableCharactersUpToTwenty) {
    // These markers are compared by address in the loop below, not by content, so they serve as
    // commands and are not passed to scores_type.
    constexpr const char* k_back = "\b";  // stands for a Backspace press
    // The letter picker of hands without keys: up, down, a further letter.
    constexpr const char* k_up = "^";
    constexpr const char* k_down = "v";
    constexpr const char* k_more = ">";
    struct Case {
        const char* what;
        const char* start;
        int preset;
        std::vector<const char*> input;
        const char* name;
    };
    // A preset name is replaced by the first action, even one that types nothing printable, while
    // adding a letter keeps it. Picking turns the last letter within its own case: "Bo" goes down
    // twice to "Bm". A last character outside A to Z is not turned; it gets a new A behind it. In
    // a full name the added letter is dropped and up then turns T into U.
    const Case cases[] = {
        {"separators are skipped", "", 0, {"A", ";", "B", "=", "C"}, "ABC"},
        {"a whole text at once", "", 0, {"Jo Bo"}, "Jo Bo"},
        {"the first keystroke replaces a preset name", "Zed", 1, {"Q", "u"}, "Qu"},
        {"typing nothing printable still replaces it", "Zed", 1, {"\x01"}, ""},
        {"Backspace clears a preset name whole", "Zed", 1, {k_back}, ""},
        {"and then deletes as usual", "Zed", 1, {k_back, "Ab", k_back}, "A"},
        {"Backspace removes the last character", "Zed", 0, {k_back}, "Ze"},
        {"Backspace on nothing", "", 0, {k_back, k_back}, ""},
        {"typing goes on after a kept name", "Zed", 0, {"s"}, "Zeds"},
        {"the 21st character is dropped", "", 0, {"ABCDEFGHIJKLMNOPQRST", "U"}, "ABCDEFGHIJKLMNOPQRST"},
        {"a long text is cut at 20", "", 0, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, "ABCDEFGHIJKLMNOPQRST"},
        {"letters beyond ASCII go in", "", 0, {"a\xC3\xA9" "b", "\xE2\x82\xAC"}, "a\xC3\xA9" "b\xE2\x82\xAC"},
        {"Zo\u00eb typed letter by letter", "", 0, {"Z", "o", "\u00eb"}, "Zo\u00eb"},
        {"Jos\u00e9 at once", "Ann", 1, {"Jos\u00e9"}, "Jos\u00e9"},
        {"\u0141ukasz", "", 0, {"\u0141", "ukasz"}, "\u0141ukasz"},
        {"Backspace removes a whole letter", "", 0, {"Zo\u00eb", k_back}, "Zo"},
        {"and a whole Cyrillic one", "", 0, {"\u0416\u0416", k_back, k_back}, ""},
        {"twenty letters, not bytes, and the 21st dropped", "", 0,
         {"\u0410\u043b\u0435\u043a\u0441\u0430\u043d\u0434\u0440\u0430 \u0412\u0430\u0441\u0438\u043b\u044c\u0435\u0432\u043d", "\u0430"},
         "\u0410\u043b\u0435\u043a\u0441\u0430\u043d\u0434\u0440\u0430 \u0412\u0430\u0441\u0438\u043b\u044c\u0435\u0432\u043d"},
        {"four-byte characters count once", "", 0, {"\U0001F600\U0001F600", k_back}, "\U0001F600"},
        {"broken bytes and C1 controls add nothing", "", 0, {"a\xC3", "\xE2\x82", "\u0085" "b"}, "ab"},
        {"separators beside letters", "", 0, {"\u00e9;\u00e9=\u00e9"}, "\u00e9\u00e9\u00e9"},
        {"control characters add nothing", "", 0, {"\t\x1b\x7f" "x"}, "x"},
        {"an empty text", "Zed", 0, {""}, "Zed"},
        {"picking starts a blank name with A", "", 0, {k_up}, "A"},
        {"up turns the last letter on", "", 0, {k_up, k_up, k_up}, "C"},
        {"down from A goes round to Z", "", 0, {k_down, k_down}, "Z"},
        {"up from Z goes round to A", "Z", 0, {k_up}, "A"},
        {"a small letter stays small", "Bo", 0, {k_down, k_down}, "Bm"},
        {"a further letter starts at A", "B", 0, {k_more, k_up}, "BB"},
        {"another last character gets a new A", "Zo\u00eb", 0, {k_up}, "Zo\u00ebA"},
        {"picking replaces a preset name", "Zed", 1, {k_up}, "A"},
        {"a further letter keeps a preset name", "Zed", 1, {k_more}, "ZedA"},
        {"no 21st letter is added", "ABCDEFGHIJKLMNOPQRST", 0, {k_more, k_up}, "ABCDEFGHIJKLMNOPQRSU"},
    };
    for (const Case& c : cases) {
        ScoreBook book;
        std::snprintf(book.name, sizeof book.name, "%s", c.start);
        book.name_preset = c.preset;
        for (const char* text : c.input) {
            if (text == k_back) {
                scores_backspace(&book);
            } else if (text == k_up || text == k_down) {
                // The same function serves both directions, 1 for the next letter and -1 for the
                // one before.
                scores_pick_letter(&book, text == k_up ? 1 : -1);
            } else if (text == k_more) {
                scores_add_letter(&book);
            } else {
                scores_type(&book, text);
            }
        }
        EXPECT_STREQ(book.name, c.name) << c.what;
        // In all these cases the name belongs to the player afterwards, so the preset mark must be
        // gone and the next keystroke adds instead of replacing.
        EXPECT_EQ(book.name_preset, 0) << c.what;
        EXPECT_EQ(scores_name_blank(&book), c.name[0] ? 0 : 1) << c.what;
    }
}

TEST(ScoreTyping, EmptyBooksAndTextsAreAccepted) {
    scores_type(nullptr, "A");
    scores_backspace(nullptr);
    EXPECT_EQ(scores_name_blank(nullptr), 1);
    EXPECT_EQ(scores_needs_name(nullptr), 0);
    scores_present(nullptr, 1, 5);
    scores_show(nullptr, 1);
    ScoreBook book;
    scores_type(&book, nullptr);
    EXPECT_STREQ(book.name, "");
    // A space fills the name, so it is not blank and may be committed, unlike the empty string.
    scores_type(&book, " ");
    EXPECT_EQ(scores_name_blank(&book), 0) << "a blank is a character";
}

// ---- hit areas -----------------------------------------------------------------------

TEST(ScoreHits, AreasIncludeTheirTopLeftEdgesOnly) {
    ScoreBook book;
    // An area is given relative to its box, because the box's place depends on the frame set. The
    // function and the value it should return belong to the same row, so one loop can probe them
    // all.
    struct Area {
        const char* what;
        int box_w, box_h;
        int x, y, w, h;  // from the box corner
        std::function<int(float, float)> hit;
        int value;
    };
    // The question's buttons return different values, 3 for Yes and 1 for No, and both questions
    // share the same button places inside boxes of different size.
    const Area areas[] = {
        {"game-over OK", 250, 164, 88, 108, 74, 34,
         [&](float x, float y) { return scores_hit_over(&book, x, y); }, 1},
        {"name OK", 398, 228, 254, 168, 78, 32,
         [&](float x, float y) { return scores_hit_name_ok(&book, x, y); }, 1},
        {"boards", 514, 344, 0, 0, 514, 344, scores_hit_board, 1},
        {"clear one game: Yes", 234, 146, 30, 78, 70, 32,
         [](float x, float y) { return scores_hit_confirm(x, y, 0); }, 3},
        {"clear one game: No", 234, 146, 130, 78, 74, 32,
         [](float x, float y) { return scores_hit_confirm(x, y, 0); }, 1},
        {"clear all: Yes", 228, 136, 30, 78, 70, 32,
         [](float x, float y) { return scores_hit_confirm(x, y, 1); }, 3},
        {"clear all: No", 228, 136, 130, 78, 74, 32,
         [](float x, float y) { return scores_hit_confirm(x, y, 1); }, 1},
    };
    // Repeated for two frame sets, since drawing and hit testing both get the box corner from
    // select_place and must move together.
    for (int set : {0, 3}) {
        select_set_frame_set(set);
        for (const Area& a : areas) {
            int32_t bx = 0, by = 0;
            select_place(a.box_w, a.box_h, &bx, &by);
            const float x0 = static_cast<float>(bx + a.x), y0 = static_cast<float>(by + a.y);
            const float x1 = x0 + static_cast<float>(a.w), y1 = y0 + static_cast<float>(a.h);
            const std::string what = std::string(a.what) + ", frame set " + std::to_string(set);
            // The top left corner belongs to the area and the right and bottom edges do not. The
            // probes lie half a pixel inside and outside, which an area rounded to whole pixels
            // the wrong way would fail.
            EXPECT_EQ(a.hit(x0, y0), a.value) << what;
            EXPECT_EQ(a.hit(x1 - 0.5f, y1 - 0.5f), a.value) << what;
            EXPECT_EQ(a.hit(x1 - 1, y0 + 3), a.value) << what;
            EXPECT_EQ(a.hit(x0 - 0.5f, y0 + 3), 0) << what;
            EXPECT_EQ(a.hit(x1, y0 + 3), 0) << what;
            EXPECT_EQ(a.hit(x0 + 3, y0 - 0.5f), 0) << what;
            EXPECT_EQ(a.hit(x0 + 3, y1), 0) << what;
        }
    }
    // Puts the shared frame set back, so that tests which run later do not inherit set 3.
    select_set_frame_set(-1);
    EXPECT_EQ(scores_hit_over(nullptr, 320, 240), 0);
    EXPECT_EQ(scores_hit_name_ok(nullptr, 320, 240), 0);
}

// ---- drawing on the renderer -------------------------------------------------------------

using Rgb = ScreenRgb;

// Colours the overlays are expected to draw themselves, compared exactly in flat areas. Text is
// counted by ranges instead, because its edges may be blended.
constexpr Rgb k_peach = {255, 204, 153};
constexpr Rgb k_black = {0, 0, 0};
constexpr Rgb k_white = {255, 255, 255};
constexpr Rgb k_grey = {192, 192, 192};
// Palette colours the test pictures are painted in.
constexpr uint8_t k_entry_index = 2, k_first_index = 5, k_second_index = 1, k_strip_index = 11;
// What the palette indices above look like on the screen. Each test picture has a colour of its
// own, so a single pixel tells which picture was drawn there.
constexpr Rgb k_entry_rgb = {153, 102, 204}, k_first_rgb = {102, 204, 51};
constexpr Rgb k_second_rgb = {0, 153, 204}, k_strip_rgb = {255, 51, 255};

// Draws the overlays on a 640 x 480 screen without a window and reads the pixels back. Expected
// places are given from the box corner that select_place returns.
class ScoreDraw : public ::testing::Test {
protected:
    static inline fs::path pref_home;
    // Fixes the time, so the strips and the blinking caret look the same in every run; tests move
    // TestClock::ms themselves.
    TestClock clock{1000};  // the strips' and the caret's milliseconds
    OverlayTree tree;
    HeadlessScreen screen;
    MediaRenderer* renderer = nullptr;  // the screen's
    ScoreBook* book = nullptr;
    ScreenShot shot;

    // Gives the suite its own data directory, so opening a book here does not read the user's
    // scores.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "zv_boards_home_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        pref_home = pattern;
        ::setenv("XDG_DATA_HOME", pref_home.c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(pref_home, ec);
    }

    // The screen comes first, because text_open and the book both work with its renderer.
    void SetUp() override {
        ASSERT_TRUE(screen.open("scores")) << media_error();
        renderer = screen.renderer;
        text_open(renderer);
        select_set_frame_set(0);
        sound_spy_open(tree.root.string());
    }
    // The book goes first, while the renderer that made its textures still exists, and the screen
    // goes last.
    void TearDown() override {
        scores_close(book);
        sound_spy_close();
        select_set_frame_set(-1);
        text_close();
        screen.close();
    }

    // Every picture the overlays use, each a solid colour; the entry picture
    // larger than the space it is cut to.
    void full_tree() {
        // At 200 x 230 this is larger than the 172 x 200 space of the entry picture, so the cut
        // can be seen.
        tree.bank("PPIC", "250.pic", 200, 230, {k_entry_index});
        tree.bank("PPCT", "270.pct", 60, 50, {k_first_index});
        tree.bank("PPCT", "271.pct", 50, 40, {k_second_index});
        // Two images of the same colour, so a strip looks alike whichever image it has reached.
        tree.bank("PPIC", "5000.pic", 1024, 34, {k_strip_index, k_strip_index});
    }
    void open_book() {
        book = scores_open(renderer, tree.root.string().c_str());
        ASSERT_NE(book, nullptr);
        // Clearing the path after opening switches saving off, and the next call drops whatever
        // was read. Commits in these tests then change memory alone.
        book->path[0] = '\0';  // the lists stay in memory
        scores_init_lists(book, scores_today());
    }

    // Clears the screen to black before the overlay, so a black pixel outside an overlay means
    // that nothing was drawn there.
    void draw(void (*overlay)(MediaRenderer*, ScoreBook*)) {
        media_draw_color(renderer, 0, 0, 0, 255);
        media_clear(renderer);
        overlay(renderer, book);
        read_back();
    }
    // Reads the finished frame into shot. A failed assertion leaves just this helper, so the test
    // goes on with the earlier picture and is marked as failed.
    void read_back() {
        ASSERT_TRUE(screen.read(&shot));
        ASSERT_EQ(shot.w, 640);
        ASSERT_EQ(shot.h, 480);
    }
    Rgb pixel(int x, int y) const { return shot.at(x, y); }
    // Pixels in [x0, x1) x [y0, y1) for which `test` holds.
    template <class Test>
    int count(int x0, int y0, int x1, int y1, Test test) const {
        // Counts over a half-open rectangle, so neighbouring rectangles do not count a pixel
        // twice.
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) n += test(pixel(x, y)) ? 1 : 0;
        }
        return n;
    }
    // The colour of highlighted rows, given as a range that also takes in most of a letter's
    // softened edge.
    static bool orange_red(Rgb c) { return c.r >= 200 && c.g <= 120 && c.b <= 80; }
    static bool dark(Rgb c) { return c.r < 96 && c.g < 96 && c.b < 96; }
    // Copies the pixels row by row, so that two drawings can be compared as a whole after the
    // screen has been used again.
    std::vector<Rgb> region(int x0, int y0, int x1, int y1) const {
        std::vector<Rgb> out;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) out.push_back(pixel(x, y));
        }
        return out;
    }
};

// The boards cover their whole box: a part drawn inside it hides what lies
// under the boards; one reaching past the box, no part at all (a whole
// frame) or boards without a game do not.
TEST_F(ScoreDraw, TheBoardsCoverWhatIsDrawnOnlyInsideTheirBox) {
    full_tree();
    open_book();
    int32_t bx = 0, by = 0;
    select_place(514, 344, &bx, &by);
    EXPECT_FALSE(scores_board_covers(renderer, book)) << "no game shown";
    scores_show(book, 2);
    // No clip is set yet, so the whole screen is to be drawn, and the boards do not reach its
    // edges.
    EXPECT_FALSE(scores_board_covers(renderer, book)) << "a whole frame";
    // The parts lie in screen coordinates. The last two run one pixel over the edge: 500 + 15 =
    // 515 is past the width of 514, and 340 + 5 = 345 is past the height of 344.
    const struct {
        MediaRect part;
        bool covered;
    } cases[] = {
        {{bx, by, 514, 344}, true},        {{bx + 100, by + 300, 50, 44}, true},
        {{bx - 1, by, 20, 20}, false},     {{bx + 500, by + 330, 15, 10}, false},
        {{bx + 10, by + 340, 10, 5}, false},
    };
    for (const auto& c : cases) {
        media_clip(renderer, &c.part);
        EXPECT_EQ(scores_board_covers(renderer, book), c.covered)
            << c.part.x << ", " << c.part.y << ", " << c.part.w << " x " << c.part.h;
    }
    // Removes the clip, which would otherwise stay with the renderer.
    media_clip(renderer, nullptr);
}

TEST_F(ScoreDraw, BoardsFillStripsPicturesAndOutline) {
    full_tree();
    open_book();
    scores_show(book, 2);
    int32_t bx = 0, by = 0;
    select_place(514, 344, &bx, &by);
    draw(scores_draw_board);
    // Samples the flat background and both side edges of the box, at columns 0 and 513 of its 514.
    EXPECT_EQ(pixel(bx + 5, by + 150), k_peach);
    EXPECT_EQ(pixel(bx, by + 150), k_black);
    EXPECT_EQ(pixel(bx + 513, by + 150), k_black);
    EXPECT_EQ(pixel(bx - 1, by + 150), k_black) << "nothing outside the boards";
    EXPECT_EQ(pixel(bx + 300, by + 10), k_peach) << "the strips have not stepped yet";
    EXPECT_EQ(pixel(bx + 300, by + 33), k_black) << "the top strip's black edge";
    EXPECT_EQ(pixel(bx + 300, by + 34), k_black);
    EXPECT_EQ(pixel(bx + 512, by + 33), k_black) << "the edges run the whole width";
    EXPECT_EQ(pixel(bx + 512, by + 310), k_black);
    EXPECT_EQ(pixel(bx + 300, by + 309), k_black) << "the bottom strip's black edge";
    EXPECT_EQ(pixel(bx + 300, by + 310), k_black);
    EXPECT_EQ(pixel(bx + 300, by + 311), k_peach);
    // The pictures at their own sizes.
    EXPECT_EQ(pixel(bx + 415, by + 76), k_first_rgb);
    EXPECT_EQ(pixel(bx + 474, by + 125), k_first_rgb);
    EXPECT_EQ(pixel(bx + 475, by + 100), k_peach);
    EXPECT_EQ(pixel(bx + 40, by + 200), k_second_rgb);
    EXPECT_EQ(pixel(bx + 89, by + 239), k_second_rgb);
    EXPECT_EQ(pixel(bx + 60, by + 240), k_peach);
    // Both titles are drawn and underlined; the bare place numbers are there.
    EXPECT_GT(count(bx + 89, by + 80, bx + 400, by + 96, dark), 100);
    EXPECT_GT(count(bx + 175, by + 205, bx + 480, by + 221, dark), 100);
    EXPECT_EQ(pixel(bx + 85, by + 98), k_black) << "the underline starts 8 before the title";
    EXPECT_GT(count(bx + 30, by + 105, bx + 50, by + 175, dark), 20);

    // A strip step takes 51 ms, so this is the shortest wait that moves the strips.
    TestClock::ms += 51;  // one step: the strips show their pictures
    draw(scores_draw_board);
    EXPECT_EQ(pixel(bx + 300, by + 10), k_strip_rgb);
    EXPECT_EQ(pixel(bx + 300, by + 330), k_strip_rgb);
    EXPECT_EQ(pixel(bx + 300, by + 33), k_black);
    EXPECT_EQ(pixel(bx + 300, by + 309), k_black);
    EXPECT_EQ(pixel(bx + 300, by + 150), k_peach);
}

TEST_F(ScoreDraw, StripClockStepsAtMostThreeAndRestartsAfterAPause) {
    full_tree();
    open_book();
    scores_show(book, 1);
    struct Case {
        uint32_t gap;     // ms since the clock
        uint32_t advance; // how far the clock moves; 0: it restarts at now
    };
    // The clock advances in steps of 51 ms and keeps the remainder: a gap of 120 gives two steps,
    // 102. At most three are made up, so gaps from 203 to 500 all give 153. Beyond 500 the pause
    // counts as too long and the clock starts again at now.
    const Case cases[] = {{30, 0}, {50, 0}, {51, 51}, {120, 102}, {203, 153},
                          {204, 153}, {500, 153}, {501, 0}};
    for (const Case& c : cases) {
        book->strip_clock = 5000;
        const uint32_t now = 5000 + c.gap;
        TestClock::ms = now;
        draw(scores_draw_board);
        // An advance of 0 has two meanings: up to a gap of 50 the clock stays at 5000, and after
        // the long pause it jumps to the present time.
        const uint32_t expected = c.advance ? 5000 + c.advance : c.gap <= 50 ? 5000 : now;
        EXPECT_EQ(book->strip_clock, expected) << "gap " << c.gap;
    }
    // A stopped clock restarts at now, and a now of 0 still counts as running.
    book->strip_clock = 0;
    TestClock::ms = 0;
    draw(scores_draw_board);
    // Zero marks a stopped clock, so a start at time 0 is stored as 1.
    EXPECT_EQ(book->strip_clock, 1u);
    // Wrapping round the 32-bit clock is an ordinary gap.
    book->strip_clock = 0xFFFFFFF0u;
    TestClock::ms = 0x00000023u;
    draw(scores_draw_board);
    // From 0xFFFFFFF0 it is 16 ms to the wrap and 35 more to 0x23, together 51 and thus one step.
    // The sum on the right wraps in the same way.
    EXPECT_EQ(book->strip_clock, 0xFFFFFFF0u + 51);
}

TEST_F(ScoreDraw, TheCommittedPlaceIsHighlightedUntilTheRanksAreCleared) {
    open_book();
    int32_t bx = 0, by = 0;
    select_place(514, 344, &bx, &by);
    // Rows are located from the font's own measures, so the test does not depend on one particular
    // font size in pixels.
    const int ascent = text_ascent(9, 0);
    const int line = text_line(9, 0);
    // Today's list row p of the first column lies around baseline by + 117 + 14 (p - 1).
    auto row_top = [&](int first_baseline, int p) { return by + first_baseline + 14 * (p - 1) - ascent; };

    // A score of 100 ranks below all of these, which makes it third today and seventh of all time.
    // The two highlights then fall into different columns.
    book->daily[0] = make_list(0, scores_today(), "Ann=300;Bob=200;");
    book->all_time[0] = make_list(1, 0, "Ann=300;Bob=200;Cy=150;Dee=120;Eve=110;Fay=105;");
    scores_present(book, 1, 100);
    scores_type(book, "Zoe");
    scores_commit(book);
    ASSERT_EQ(book->daily_place, 3);
    ASSERT_EQ(book->all_time_place, 7);
    scores_show(book, 1);
    draw(scores_draw_board);
    // Checks the other four rows too, since a highlight spilling into a neighbouring row would be
    // just as wrong.
    for (int p = 1; p <= 5; ++p) {
        const int lit = count(bx + 56, row_top(117, p), bx + 215, row_top(117, p) + line, orange_red);
        EXPECT_EQ(lit > 20, p == 3) << "today's place " << p << ": " << lit;
    }
    // The all-time list's seventh place is the second of its right-hand column.
    EXPECT_GT(count(bx + 329, row_top(241, 2), bx + 500, row_top(241, 2) + line, orange_red), 20);
    EXPECT_EQ(count(bx + 143, by + 225, bx + 320, by + 305, orange_red), 0);
    // Places 4 to 10 of today's list hold nothing: bare numbers only.
    // (Between the row above's descenders and the baseline, left of the other column.)
    for (int p = 4; p <= 5; ++p) {
        EXPECT_EQ(count(bx + 56, row_top(117, p) + 4, bx + 215, row_top(117, p) + ascent, dark), 0)
            << "place " << p;
    }
    // The same measurement on a filled row finds letters, which shows that the empty result above
    // is not due to a misplaced rectangle.
    EXPECT_GT(count(bx + 56, row_top(117, 2) + 4, bx + 215, row_top(117, 2) + ascent, dark), 20);
    EXPECT_EQ(count(bx + 237, by + 100, bx + 420, by + 180, dark), 0);
    EXPECT_GT(count(bx + 215, by + 100, bx + 236, by + 180, dark), 20) << "6) to 10)";

    // Clearing the ranks takes away the highlight and leaves the entries themselves on the boards.
    scores_clear_ranks(book);
    scores_show(book, 1);
    draw(scores_draw_board);
    EXPECT_EQ(count(bx, by, bx + 514, by + 344, orange_red), 0);
}

TEST_F(ScoreDraw, ALongNameStopsBeforeTheNextColumnsPlaceNumbers) {
    open_book();
    int32_t bx = 0, by = 0;
    select_place(514, 344, &bx, &by);
    // The top of the first row, whose baseline lies 117 below the top of the box.
    const int top = by + 117 - text_ascent(9, 0);
    const int line = text_line(9, 0);
    // Twenty wide letters, lit as the place just reached, in the left column.
    scores_present(book, 1, 500);
    scores_type(book, "WWWWWWWWWWWWWWWWWWWW");
    scores_commit(book);
    ASSERT_EQ(book->daily_place, 1);
    scores_show(book, 1);
    draw(scores_draw_board);
    // The numbers of the right-hand column end at 50 + 186 = 236. Taking off the width of "10)",
    // the widest of them, gives the point where a name on the left must have stopped.
    const int labels = bx + 50 + 186 - text_width("10)", 9, 0);
    EXPECT_GT(count(bx + 104, top, labels, top + line, orange_red), 50) << "the name shows";
    EXPECT_EQ(count(labels, top, bx + 300, top + line, orange_red), 0) << "and stops in time";
}

// The widest scores (ten digits, and a sign) start after the place number
// rather than over it, and the name moves along behind them.
TEST_F(ScoreDraw, ATenDigitScoreStaysClearOfThePlaceNumbers) {
    open_book();
    int32_t bx = 0, by = 0;
    select_place(514, 344, &bx, &by);
    const int ascent = text_ascent(9, 0), line = text_line(9, 0);
    // The longest positive and the longest negative number, and a short one that must keep its
    // usual place.
    for (const int32_t score : {INT32_MAX, INT32_MIN + 1, 99}) {
        SCOPED_TRACE(score);
        book->daily[0] = make_list(0, scores_today(), ten_entries());
        // Puts the score directly into the tenth entry without ranking it; the board draws the
        // list as it finds it.
        book->daily[0].entries[9].score = score;
        std::snprintf(book->daily[0].entries[9].name, sizeof book->daily[0].entries[9].name, "Sam");
        book->game = 1;
        book->daily_place = 10;  // lit: the score and the name are orange-red
        draw(scores_draw_board);
        // Place 10 is the last row of the right-hand column, whose numbers end at bx + 236.
        const int x = bx + 236, top = by + 117 + 14 * 4 - ascent;
        // The place number keeps its normal colour, so lit pixels in this area could come only
        // from a score that runs over it.
        EXPECT_EQ(count(x - text_width("10)", 9, 0), top, x + 2, top + line, orange_red), 0);
        const std::string digits = std::to_string(score);
        // A short score ends at x + 47. A wide one starts at x + 4 instead and ends later, and the
        // larger of the two is where the score stops.
        const int score_end = std::max(x + 47, x + 4 + text_width(digits.c_str(), 9, 0));
        EXPECT_GT(count(x + 2, top, score_end, top + line, orange_red), 10) << "the score shows";
        // Five columns behind the score stay free, and the name begins after them, however far the
        // score has pushed it.
        EXPECT_EQ(count(score_end, top, score_end + 5, top + line, orange_red), 0) << "a gap";
        EXPECT_GT(count(score_end + 5, top, bx + 514, top + line, orange_red), 10) << "the name shows";
    }
}

// While the file is kept untouched, the boards say that scores are not saved.
TEST_F(ScoreDraw, TheBoardsSayWhenScoresAreNotSaved) {
    open_book();
    int32_t bx = 0, by = 0;
    select_place(514, 344, &bx, &by);
    const int line = text_line(9, 0);
    const int width = text_width("Scores are not being saved", 9, 0);
    // The line is centred in the width of 514, so half of what the text leaves free lies on its
    // left.
    const int x0 = bx + (514 - width) / 2, y0 = by + 44;
    // The flag is set by hand, so no unreadable file is needed. The first round shows that the
    // area is empty as long as scores are being saved.
    for (const int off : {0, 1}) {
        book->saves_off = off;
        book->game = 2;
        draw(scores_draw_board);
        // The comparison works both ways: text has to be there with the flag set and must be
        // missing without it.
        EXPECT_EQ(count(x0, y0, x0 + width, y0 + line, dark) > 30, off == 1);
        EXPECT_EQ(count(bx + 1, by + 36, x0 - 1, by + 80, dark), 0);
        EXPECT_EQ(count(x0 + width + 1, by + 36, bx + 400, by + 80, dark), 0);
    }
}

TEST(ScoreNames, AreCutToTheirFieldByWidth) {
    HeadlessScreen screen;
    ASSERT_TRUE(screen.open("names")) << media_error();
    text_open(screen.renderer);
    // Field widths are taken from the measured text, so "exactly fits" and "one pixel short" hold
    // for any font.
    const int w = text_width("WWW", 9, 0);
    struct Case {
        const char* name;
        int width;
        int shown;
    };
    const Case cases[] = {
        {"WWW", w, 3},        // exactly fits
        {"WWW", w - 1, 2},    // one pixel short
        {"WWWWWWWW", w, 3},
        {"", 10, 0},
        {"W", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scores_fit_name(c.name, c.width), c.shown) << c.name << " in " << c.width;
    }
    // A missing name has nothing to show and gives 0.
    EXPECT_EQ(scores_fit_name(nullptr, 100), 0);
    text_close();
    screen.close();
}

TEST_F(ScoreDraw, NamesInAnyLettersAreDrawnOnTheBoardsAndInTheField) {
    full_tree();
    open_book();
    int32_t bx = 0, by = 0;
    select_place(514, 344, &bx, &by);
    int32_t nx = 0, ny = 0;
    select_place(398, 228, &nx, &ny);
    // The corner of the text field inside the name box, 200 to the right and 114 down.
    const int fx = nx + 200, fy = ny + 114;
    const int top = by + 117 - text_ascent(9, 0);
    const int line = text_line(9, 0);
    // What a screen shows with `paint` after `overlay`.
    auto picture = [&](void (*overlay)(MediaRenderer*, ScoreBook*), const std::function<void()>& paint) {
        media_draw_color(renderer, 0, 0, 0, 255);
        media_clear(renderer);
        overlay(renderer, book);
        paint();
        read_back();
    };
    for (const std::string& name : k_names) {
        SCOPED_TRACE(name);
        // The board's first place, against the board with a nameless entry
        // and the name drawn where names start.
        book->daily[0] = make_list(0, scores_today(), name + "=300;");
        scores_show(book, 1);
        // The same time for both drawings; otherwise the strips could have moved between them.
        TestClock::ms = 1000;
        picture(scores_draw_board, [] {});
        const auto named = region(bx + 60, top - 2, bx + 236, top + line);
        book->daily[0] = make_list(0, scores_today(), "=300;");
        picture(scores_draw_board, [&] {
            text_draw(renderer, static_cast<float>(bx + 50 + 54), static_cast<float>(top), name.c_str(), 9, 0,
                      0, 0, 0);
        });
        EXPECT_EQ(named, region(bx + 60, top - 2, bx + 236, top + line)) << "on the board";
        EXPECT_GT(count(bx + 104, top, bx + 236, top + line, dark), 20);

        // Typed into the field: the letters, and the caret right after them.
        book->name[0] = '\0';
        book->name_preset = 0;
        scores_type(book, name.c_str());
        ASSERT_EQ(book->name, name);
        // The caret shows while the milliseconds divided by 500 are even. Here 1500 / 500 = 3 is
        // odd, so the two pictures hold letters and nothing else.
        TestClock::ms = 1500;  // caret off
        picture(scores_draw_name, [] {});
        const auto typed = region(fx + 1, fy + 1, fx + 185, fy + 23);
        book->name[0] = '\0';
        picture(scores_draw_name, [&] {
            text_draw(renderer, static_cast<float>(fx + 4), static_cast<float>(fy + 4), name.c_str(), 9, 1, 0,
                      0, 0);
        });
        EXPECT_EQ(typed, region(fx + 1, fy + 1, fx + 185, fy + 23)) << "in the field";
        scores_type(book, name.c_str());
        TestClock::ms = 2000;  // caret on
        draw(scores_draw_name);
        // The caret stands right behind the measured text, so a width counted in bytes instead of
        // drawn letters would put it too far right.
        const int width = text_width(name.c_str(), 9, 1);
        EXPECT_EQ(pixel(fx + 4 + width, fy + 6), k_black) << "the caret";
        EXPECT_EQ(pixel(fx + 4 + width + 2, fy + 6), k_white);
    }
}

TEST_F(ScoreDraw, NothingIsDrawnForAnEmptyBookOrNoGame) {
    full_tree();
    open_book();
    const auto all_black = [&] { return count(0, 0, 640, 480, [](Rgb c) { return c == k_black; }); };
    // Numbers outside 1 to 6 have no lists to show, and the screen must stay untouched instead of
    // showing an empty board.
    for (int game : {0, 7, -1}) {
        book->game = game;
        draw(scores_draw_board);
        EXPECT_EQ(all_black(), 640 * 480) << "game " << game;
    }
    // The overlays get whatever book points to, so it is set to null for these drawings and put
    // back afterwards for TearDown to close.
    ScoreBook* kept = book;
    book = nullptr;
    for (auto overlay : {scores_draw_over, scores_draw_name, scores_draw_board}) {
        draw(overlay);
        EXPECT_EQ(all_black(), 640 * 480);
    }
    book = kept;
    scores_draw_confirm(nullptr, 1);
}

TEST_F(ScoreDraw, GameOverShowsTheLastSixDigitsOfTheScore) {
    open_book();
    int32_t bx = 0, by = 0;
    select_place(250, 164, &bx, &by);
    // What the score line looks like for each score.
    auto score_line = [&](int32_t score) {
        scores_present(book, 1, score);
        draw(scores_draw_over);
        return region(bx + 60, by + 55, bx + 246, by + 80);
    };
    // Both end in 234567, so they must look alike. A negative score is shown as 0.
    EXPECT_EQ(score_line(1234567), score_line(234567));
    EXPECT_EQ(score_line(-5), score_line(0));
    // These two lines make sure that the region really holds the number: a different last digit
    // has to change it.
    EXPECT_NE(score_line(1234567), score_line(1234568));
    EXPECT_NE(score_line(7), score_line(0));
    scores_present(book, 1, 7);
    draw(scores_draw_over);
    EXPECT_EQ(pixel(bx + 3, by + 3), k_white);
    EXPECT_EQ(pixel(bx, by + 80), k_black);
    EXPECT_EQ(pixel(bx + 249, by + 80), k_black);
    EXPECT_GT(count(bx + 60, by + 18, bx + 190, by + 40, dark), 30) << "Game Over";
    // The emphasised OK button: a grey face inside two black outlines.
    EXPECT_EQ(pixel(bx + 88, by + 120), k_black);
    EXPECT_EQ(pixel(bx + 89, by + 120), k_black);
    EXPECT_EQ(pixel(bx + 91, by + 120), k_grey);
}

// Prepared frame after frame, the name entry tells only what changed of it:
// the caret's pixel column as it blinks, the field as the name changes, the
// hint once it comes; nothing while it waits.
TEST_F(ScoreDraw, NameEntryReportsOnlyWhatChanged) {
    open_book();
    int32_t bx = 0, by = 0;
    select_place(398, 228, &bx, &by);
    const int fx = bx + 200, fy = by + 114, line = text_line(9, 1);
    // The rows form one sequence: each starts from the name, the caret and the time that the row
    // before left behind, so they cannot be reordered.
    struct Row {
        const char* what;
        uint64_t ms;
        void (*change)(ScoreBook* book);
        DamageRect within;  // frame coordinates; empty: nothing changed
    };
    // One column wide and one text line high, at the start of the empty field.
    const DamageRect caret{fx + 4, fy + 4, fx + 5, fy + 4 + line};
    // The field is 186 x 24 and is allowed a margin of 4 on each side.
    const DamageRect field{fx - 4, fy - 4, fx + 186 + 4, fy + 24 + 4};
    const Row rows[] = {
        {"the box comes", 1000, [](ScoreBook*) {}, {bx, by, bx + 398, by + 228}},
        {"waiting, the caret on", 1200, [](ScoreBook*) {}, {}},
        {"the caret goes off", 1500, [](ScoreBook*) {}, caret},
        {"the caret comes back", 2000, [](ScoreBook*) {}, caret},
        {"a letter typed", 2100, [](ScoreBook* b) { scores_type(b, "K"); }, field},
        {"the letter turned by an arrow", 2200, [](ScoreBook* b) { scores_pick_letter(b, 1); },
         field},
        {"the hint", 2300,
         [](ScoreBook* b) {
             // Removing the only letter leaves the name blank, and finishing with a blank name
             // brings up the hint. From the field to the box's lower right corner may then change.
             scores_backspace(b);
             scores_name_done(b);
         },
         {fx - 4, fy - 4, bx + 398, by + 228}},
        {"waiting again", 2400, [](ScoreBook*) {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TestClock::ms = r.ms;
        r.change(book);
        // A new, empty record for each row, so that it holds just what this one call reports.
        Damage changed = damage_for(640, 480);
        scores_name_prepare(book, &changed);
        if (r.within.empty()) {
            EXPECT_TRUE(damage_empty(changed));
            continue;
        }
        ASSERT_FALSE(damage_empty(changed));
        // Several rectangles may be reported, and each must lie inside the allowed area. A larger
        // one would mean repainting more than necessary.
        for (int i = 0; i < changed.count; ++i) {
            const DamageRect& d = changed.rects[i];
            EXPECT_GE(d.x0, r.within.x0);
            EXPECT_GE(d.y0, r.within.y0);
            EXPECT_LE(d.x1, r.within.x1);
            EXPECT_LE(d.y1, r.within.y1);
        }
    }
}

TEST_F(ScoreDraw, NameEntryCutsItsPictureAndBlinksTheCaret) {
    full_tree();
    open_book();
    int32_t bx = 0, by = 0;
    select_place(398, 228, &bx, &by);
    const int fx = bx + 200, fy = by + 114;
    TestClock::ms = 1000;  // 1000 / 500 is even: the caret shows
    draw(scores_draw_name);
    EXPECT_EQ(pixel(bx + 5, by + 5), k_grey);
    EXPECT_EQ(pixel(bx + 12, by + 14), k_entry_rgb);
    // The last pixel that still belongs to the picture: 172 columns and 200 rows starting at (12,
    // 14). One further in either direction shows the grey box.
    EXPECT_EQ(pixel(bx + 12 + 171, by + 14 + 199), k_entry_rgb);
    EXPECT_EQ(pixel(bx + 12 + 172, by + 100), k_grey) << "cut to 172 wide";
    EXPECT_EQ(pixel(bx + 100, by + 14 + 200), k_grey) << "cut to 200 high";
    EXPECT_EQ(pixel(fx + 10, fy + 12), k_white) << "the empty field";
    EXPECT_EQ(pixel(fx, fy + 12), k_black);
    EXPECT_EQ(pixel(fx + 4, fy + 6), k_black) << "the caret";
    EXPECT_EQ(pixel(fx + 5, fy + 6), k_white);
    // Half a second later the quotient is 3, and the field is white where the caret stood.
    TestClock::ms = 1500;
    draw(scores_draw_name);
    EXPECT_EQ(pixel(fx + 4, fy + 6), k_white) << "the caret is off";

    // A typed name moves the caret past it.
    scores_type(book, "Ann");
    TestClock::ms = 2000;
    draw(scores_draw_name);
    // Measured in the style used in the field, which differs from the one on the boards.
    const int width = text_width("Ann", 9, 1);
    EXPECT_EQ(pixel(fx + 4 + width, fy + 6), k_black);
    EXPECT_EQ(pixel(fx + 4 + width + 2, fy + 6), k_white);

    // Offered again, the name stands white on a black block, with no caret.
    scores_present(book, 1, 50);
    ASSERT_EQ(book->name_preset, 1);
    draw(scores_draw_name);
    const int line = text_line(9, 1);
    EXPECT_EQ(pixel(fx + 4, fy + 4), k_black);
    EXPECT_EQ(pixel(fx + 4 + width - 1, fy + 4 + line - 1), k_black);
    EXPECT_GT(count(fx + 4, fy + 4, fx + 4 + width, fy + 4 + line, [](Rgb c) { return c.r > 200; }),
              10)
        << "white letters";
    // The clock still reads 2000, when a caret would be showing, so its absence is due to the
    // preset name and not to the blinking.
    EXPECT_EQ(pixel(fx + 4 + width + 1, fy + 6), k_white) << "no caret";
}

TEST_F(ScoreDraw, ClearingQuestionsHaveTheirOwnSizes) {
    // The box for one game is 234 x 146 and the one for all games 228 x 136. Checking the outline
    // on the last column and row shows that each is drawn at its own size.
    for (int clear_all : {0, 1}) {
        const int w = clear_all ? 228 : 234, h = clear_all ? 136 : 146;
        int32_t bx = 0, by = 0;
        select_place(w, h, &bx, &by);
        media_draw_color(renderer, 0, 0, 0, 255);
        media_clear(renderer);
        scores_draw_confirm(renderer, clear_all);
        read_back();
        EXPECT_EQ(pixel(bx + w - 1, by + h / 2), k_black) << clear_all;
        EXPECT_EQ(pixel(bx + w - 2, by + h / 2), k_grey) << clear_all;
        EXPECT_EQ(pixel(bx + w / 2, by + h - 1), k_black) << clear_all;
        EXPECT_EQ(pixel(bx + w / 2, by + h - 2), k_grey) << clear_all;
        EXPECT_GT(count(bx + 16, by + 12, bx + 214, by + 70, dark), 100) << "the question";
        // Both buttons are plain: one outline, grey right inside it.
        EXPECT_EQ(pixel(bx + 30, by + 90), k_black);
        EXPECT_EQ(pixel(bx + 31, by + 90), k_grey);
        EXPECT_EQ(pixel(bx + 130, by + 90), k_black);
        EXPECT_EQ(pixel(bx + 131, by + 90), k_grey);
        // The button starts at 130, so 203 is its 74th and last column.
        EXPECT_EQ(pixel(bx + 203, by + 90), k_black) << "No is 74 wide";
    }
}

TEST_F(ScoreDraw, MissingOrBrokenPicturesAreLeftOut) {
    // No strip bank and a damaged entry picture: the rest is still drawn.
    tree.bank("PPCT", "270.pct", 60, 50, {k_first_index});
    fs::create_directories(tree.root / "ZVCOLOR" / "PPIC");
    write_all(tree.root / "ZVCOLOR" / "PPIC" / "250.pic", "PPIC but not really");
    open_book();
    // A picture that cannot be loaded leaves a null texture behind, and the book opens anyway. The
    // strips need both their scene and their images, and without the bank they have neither.
    EXPECT_EQ(book->entry_pic.texture, nullptr);
    EXPECT_NE(book->board_pic[0].texture, nullptr);
    EXPECT_EQ(book->board_pic[1].texture, nullptr);
    for (const ScoreStrip& strip : book->strips) {
        EXPECT_EQ(strip.scene, nullptr);
        EXPECT_EQ(strip.tape.texture, nullptr);
    }
    int32_t bx = 0, by = 0;
    select_place(514, 344, &bx, &by);
    scores_show(book, 1);
    draw(scores_draw_board);
    // Drawing must not start the clock when there is nothing to move.
    EXPECT_EQ(book->strip_clock, 0u) << "no strips, no clock";
    EXPECT_EQ(pixel(bx + 300, by + 10), k_peach);
    EXPECT_EQ(pixel(bx + 300, by + 33), k_peach) << "no strip, no black edge";
    EXPECT_EQ(pixel(bx + 415, by + 76), k_first_rgb);
    EXPECT_EQ(pixel(bx + 40, by + 200), k_peach);
    select_place(398, 228, &bx, &by);
    draw(scores_draw_name);
    EXPECT_EQ(pixel(bx + 12, by + 14), k_grey);

    // Without a renderer or a root nothing is loaded at all.
    full_tree();
    for (ScoreBook* bare : {scores_open(nullptr, tree.root.string().c_str()),
                            scores_open(renderer, nullptr)}) {
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->entry_pic.texture, nullptr);
        EXPECT_EQ(bare->strips[0].scene, nullptr);
        scores_close(bare);
    }
}

TEST_F(ScoreDraw, TheBuiltTreeHoldsEveryPictureInItsSpace) {
    const char* res = std::getenv("ZV_RES_DIR");
    // The real resources are not part of every setup, so the test is skipped when the variable is
    // unset or the folder lacks its resource file.
    if (!res || !fs::exists(fs::path(res) / "ZORVEX.RC")) GTEST_SKIP() << "no resource tree";
    book = scores_open(renderer, res);
    ASSERT_NE(book, nullptr);
    ASSERT_NE(book->entry_pic.texture, nullptr);
    // Pictures larger than this space would be cut when drawn, so the real one must fit into 172 x
    // 200.
    EXPECT_LE(book->entry_pic.w, 172);
    EXPECT_LE(book->entry_pic.h, 200);
    // The pictures of the boards stay clear of the lists and the strips: the
    // first right of the today list's second column, the second left of the
    // all-time numbers and above the bottom strip.
    for (const ScorePicture& pic : book->board_pic) ASSERT_NE(pic.texture, nullptr);
    // From column 415 to the box's edge at 514 with 4 to spare leaves 95 pixels in width; in
    // height 219 - 16 - 76 leaves 127.
    EXPECT_LE(book->board_pic[0].w, 514 - 415 - 4);
    EXPECT_LE(book->board_pic[0].h, 219 - 16 - 76);
    int widest_number = 0;
    for (const char* number : {"1)", "2)", "3)", "4)", "5)"}) {
        widest_number = std::max(widest_number, text_width(number, 9, 0));
    }
    // The second picture starts at column 40 and must end before the widest place number, which is
    // right-aligned at 142.
    EXPECT_LT(40 + book->board_pic[1].w, 142 - widest_number);
    // Row 200 is its top and the bottom strip's black edge begins at 309, which leaves 109 rows.
    EXPECT_LE(book->board_pic[1].h, 309 - 200);
    for (const ScoreStrip& strip : book->strips) {
        EXPECT_NE(strip.scene, nullptr);
        EXPECT_NE(strip.tape.texture, nullptr);
    }
}

}  // namespace
