// High scores: each game's daily and all-time lists of ten places, ranking a
// finished game's score into them, and the text file "ZORVEX.HI" in the user's
// preference folder that keeps them between runs. The book also carries the
// state of the game-over, name-entry and board overlays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MediaRenderer;
struct MediaTexture;

constexpr int SCORE_GAMES = 6;      // game n uses lists at index n - 1
constexpr int SCORE_PLACES = 10;    // places per list
constexpr int SCORE_NAME_MAX = 20;  // characters of a stored name
constexpr int SCORE_PATH_MAX = 1024;

struct ScoreEntry {
    int32_t score = 0;
    char name[SCORE_NAME_MAX + 1] = {};  // never holds ';' or '='
};

struct ScoreList {
    int32_t all_time = 0;  // 0 daily, 1 all-time
    int32_t day = 0;       // daily: day of the year (0..365) it belongs to; all-time: 0
    int32_t count = 0;     // places in use, 0..10
    ScoreEntry entries[SCORE_PLACES];  // highest score first
};

// Made by scores_open, owned by the shell; plain and zero-initialised.
struct ScoreBook {
    MediaRenderer* renderer = nullptr;
    char path[SCORE_PATH_MAX] = {};  // the score file; empty: lists live in memory only
    ScoreList daily[SCORE_GAMES];
    ScoreList all_time[SCORE_GAMES];
    // The result being presented and the name typed for it.
    char name[24] = {};              // up to 20 characters
    int32_t name_preset = 0;         // left over from the previous entry
    int32_t game = 0;                // 1..6
    int32_t score = 0;
    int32_t needs_name = 0;          // the result earns a place
    int32_t daily_place = 0;         // places reached by the last commit, 0 for none
    int32_t all_time_place = 0;
    // Overlay resources, destroyed by scores_close.
    MediaTexture* entry_pic = nullptr;
    MediaTexture* board_pic[2] = {};
    uint32_t strip_clock = 0;        // 0: the board strips are not running
};

// The day of the year (0..365) in local time; 0 when local time cannot be had.
int scores_today();

// Makes the book and reads the score file of the preference folder. The
// renderer and the resource root serve the overlays; either may be null.
// Null only when the record cannot be allocated.
ScoreBook* scores_open(MediaRenderer* renderer, const char* root);
void scores_close(ScoreBook* book);

// Every daily list empty and dated `today`, every all-time list empty.
void scores_init_lists(ScoreBook* book, int today);

// Reads score-file text into the lists (a line replaces the list it names;
// malformed lines and items are skipped). Reads only data[0, size).
void scores_parse(ScoreBook* book, const uint8_t* data, size_t size, int today);
// The whole score-file text for the lists.
std::string scores_format(const ScoreBook* book);

// Inserts a score under a name (cut to 20 characters); a daily list from
// another day is emptied first. Returns the place 1..10, or 0 when the score
// was not entered. The first form uses scores_today().
int insert_score(ScoreList* list, int32_t score, const char* name);
int insert_score(ScoreList* list, int32_t score, const char* name, int today);

// 1 when a score for game 1..6 earns a place in today's or the all-time list
// (a daily list from another day is emptied first and then always qualifies).
int scores_qualifies(ScoreBook* book, int game, int32_t score);
int scores_qualifies(ScoreBook* book, int game, int32_t score, int today);

// Writes the whole file without ever losing the one already there: on any
// failure logs "could not write <path>", leaves the old file and returns false.
// Also false when the book has no path.
bool save_file(const ScoreBook* book);

// Records the presented result (game, score) under the typed name.
void scores_commit(ScoreBook* book);
int scores_daily_place(const ScoreBook* book);  // 1 when the last commit placed today
void scores_clear_ranks(ScoreBook* book);
// Empties both lists of the book's game and rewrites the file.
void scores_reset_round(ScoreBook* book);
// Empties every list and deletes the file.
void scores_erase_all(ScoreBook* book);
