// High scores: each game's daily and all-time lists of ten places, ranking a
// finished game's score into them, and the text file "ZORVEX.HI" in the user's
// preference folder that keeps them between runs. The book also carries the
// state of the game-over, name-entry and board overlays.
#pragma once

#include "damage.h"
#include "looks.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "games.h"
#include "strip.h"
#include "ui.h"

struct MediaRenderer;
struct MediaTexture;
struct Picture;
struct Scene;

constexpr int SCORE_GAMES = k_game_count;  // game n uses lists at index n - 1
constexpr int SCORE_PLACES = 10;    // places per list
constexpr int SCORE_NAME_MAX = 20;  // characters of a stored name
constexpr int SCORE_NAME_BYTES = 4 * SCORE_NAME_MAX;  // its UTF-8 bytes at most
constexpr int SCORE_PATH_MAX = 1024;

struct ScoreEntry {
    int32_t score = 0;
    char name[SCORE_NAME_BYTES + 1] = {};  // UTF-8; never holds ';' or '='
};

struct ScoreList {
    int32_t all_time = 0;  // 0 daily, 1 all-time
    int32_t day = 0;       // daily: day of the year (0..365) it belongs to; all-time: 0
    int32_t count = 0;     // places in use, 0..10
    ScoreEntry entries[SCORE_PLACES];  // highest score first
};

// A picture of the overlays as a texture, with its size.
struct ScorePicture {
    MediaTexture* texture = nullptr;  // null: the picture is left out
    int32_t w = 0;
    int32_t h = 0;
};

// One animated strip of the boards: a scene sliding the strip picture over a
// 514 x 35 canvas that is uploaded into its texture for every drawn frame.
struct ScoreStrip {
    Scene* scene = nullptr;
    Picture* picture = nullptr;
    StripTape tape;           // what the strip is shown from
    uint64_t drawn_look = 0;  // the scene's look the tape shows; 0 none
};

// Made by scores_open, owned by the shell; plain and zero-initialised.
struct ScoreBook {
    MediaRenderer* renderer = nullptr;
    char path[SCORE_PATH_MAX] = {};  // the score file; empty: lists live in memory only
    ScoreList daily[SCORE_GAMES];
    ScoreList all_time[SCORE_GAMES];
    // The result being presented and the name typed for it.
    char name[SCORE_NAME_BYTES + 4] = {};  // up to 20 characters, UTF-8
    int32_t name_preset = 0;         // left over from the previous entry
    int32_t game = 0;                // 1..6
    int32_t score = 0;
    int32_t needs_name = 0;          // the result earns a place
    int32_t blank_asked = 0;         // Return on a blank name was answered with the hint
    int32_t daily_place = 0;         // places reached by the last commit, 0 for none
    int32_t all_time_place = 0;
    int32_t caret_on = 0;            // the name entry's caret shows, as last prepared
    Looks name_shown;                // the name entry's parts as last prepared
    // Overlay resources, destroyed by scores_close.
    ScorePicture entry_pic;          // beside the name entry
    ScorePicture board_pic[2];       // on the boards
    ScoreStrip strips[2];            // top and bottom of the boards
    uint32_t strip_clock = 0;        // ms up to which the strips have run; 0: not running
    // Sharing the file with other copies of the program.
    int32_t saves_off = 0;           // the file is there but refused: kept untouched this run
    ScoreList seen_daily[SCORE_GAMES];     // the lists as last read from or written to the file
    ScoreList seen_all_time[SCORE_GAMES];
    int32_t cleared[SCORE_GAMES] = {};     // games cleared here since then
};

// The day of the year (0..365) of the wall clock in local time; 0 when local
// time cannot be had.
int scores_today();

// Makes the book and reads the score file of the preference folder. The
// renderer and the resource root serve the overlays; either may be null.
// A file that is there but refused (unreadable, too large, not a regular
// file) is kept as it is: the lists start empty, one line says why, and
// nothing is saved this run. Null only when the record cannot be allocated.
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
// Also false when the book has no path or its saves are off. Under the lock
// the copies of the program share, the file is read again first: when another
// copy changed it since this book last read or wrote it, the lists become the
// file's with this book's own additions and clears since then made on them.
bool save_file(ScoreBook* book);

// Records the presented result (game, score) under the typed name.
void scores_commit(ScoreBook* book);
int scores_daily_place(const ScoreBook* book);  // 1 when the last commit placed today
void scores_clear_ranks(ScoreBook* book);
// Empties both lists of the book's game and rewrites the file.
void scores_reset_round(ScoreBook* book);
// Empties every list and deletes the file.
void scores_erase_all(ScoreBook* book);

// ---- the overlays: game over, name entry, the boards, the clearing questions

constexpr int SCORE_GAME_OVER_SOUND = 9004;
constexpr int SCORE_PLACED_SOUND = 9009;

// Takes a finished game's result: offers the last name again, decides whether
// the score wants a name and plays the game-over sound.
void scores_present(ScoreBook* book, int game, int32_t score);
// The boards of game 1..6 without a new result (other numbers: nothing).
void scores_show(ScoreBook* book, int game);
int scores_needs_name(const ScoreBook* book);
// Appends typed UTF-8 text to the name: printable ASCII only, never ';' or
// '=', at most 20 characters. A preset name is replaced.
void scores_type(ScoreBook* book, const char* text);
// A preset name goes whole; otherwise the last character.
void scores_backspace(ScoreBook* book);
int scores_name_blank(const ScoreBook* book);
// A name picked letter by letter, for hands without keys (the arrows, a
// gamepad's d-pad): `step` +1 or -1 turns the last letter on or back through
// A..Z (a..z for a small one), round at the ends; a name that is blank,
// preset or ends in another character gets a new "A" instead.
void scores_pick_letter(ScoreBook* book, int step);
// A further letter "A" after the last, up to 20 characters; a preset name
// is kept and taken as the start.
void scores_add_letter(ScoreBook* book);
// Return or OK on the name entry: 1 when the entry is over (a blank name is
// then not stored); 0 the first time the name is blank, which keeps the box
// and shows the hint "Type your name, then press Return" in it. A second
// Return or OK on a blank name ends the entry.
int scores_name_done(ScoreBook* book);
// The hint shown after Return on a blank name.
constexpr const char* k_score_name_hint = lang_mark("Type your name, then press Return");

// Hit tests in frame coordinates, with the boxes placed as they are drawn.
int scores_hit_over(const ScoreBook* book, float x, float y);     // game-over "OK"
int scores_hit_name_ok(const ScoreBook* book, float x, float y);  // name-entry "OK"
// How many leading characters of a name fit in `width` pixels on the boards.
int scores_fit_name(const char* name, int width);
// The buttons of a box, left to right, as the keys and the d-pad jump
// between them (the boards count as one); returns how many.
enum ScoreButtons : int {
    SCORES_BUTTONS_OVER,
    SCORES_BUTTONS_NAME,
    SCORES_BUTTONS_BOARD,
    SCORES_BUTTONS_CLEAR_ONE,
    SCORES_BUTTONS_CLEAR_ALL,
};
int scores_buttons(ScoreButtons which, UiPoint out[2]);
int scores_hit_board(float x, float y);                           // anywhere on the boards
// The clearing question (one game, or all with clear_all): 3 "Yes", 1 "No", 0 elsewhere.
int scores_hit_confirm(float x, float y, int clear_all);

void scores_draw_over(MediaRenderer* renderer, ScoreBook* book);
// Prepares and draws the name entry: scores_name_prepare, then scores_name_render.
void scores_draw_name(MediaRenderer* renderer, ScoreBook* book);
// Sets the caret by the clock and adds to `changed` what changed of the name
// entry since the last call: the field with the name, the caret, the hint.
void scores_name_prepare(ScoreBook* book, Damage* changed);
// Milliseconds from now_ms until the caret blinks, 0 when it has blinked
// since scores_name_prepare (UINT32_MAX without a caret): nothing else of the
// name entry changes by itself.
uint32_t scores_name_due_ms(const ScoreBook* book, uint64_t now_ms);
// Draws the name entry as prepared, changing nothing.
void scores_name_render(MediaRenderer* renderer, const ScoreBook* book);
// Prepares and draws the boards: scores_board_prepare, then scores_board_render.
void scores_draw_board(MediaRenderer* renderer, ScoreBook* book);
// Steps the strips, paints and uploads those that moved on and adds their
// rectangles to `changed`.
void scores_board_prepare(ScoreBook* book, Damage* changed);
// A summary of what the boards show besides their strips (the game, its two
// lists, the places reached, the unsaved line): equal summaries, equal boards.
uint64_t scores_board_look(const ScoreBook* book);
// Draws the boards as prepared, changing nothing.
void scores_board_render(MediaRenderer* renderer, const ScoreBook* book);
// Whether the boards, drawn now, cover all of the part being drawn (the
// renderer's clip): what lies under them need not be drawn there.
bool scores_board_covers(MediaRenderer* renderer, const ScoreBook* book);
void scores_draw_confirm(MediaRenderer* renderer, int clear_all);
