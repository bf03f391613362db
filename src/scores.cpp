#include "scores.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "lang.h"
#include "canvas.h"
#include "clock.h"
#include "games.h"
#include "media.h"
#include "pic.h"
#include "scene.h"
#include "frame.h"
#include "sound.h"
#include "strip.h"
#include "text.h"
#include "ui.h"
#include "utf8.h"

namespace {

constexpr const char k_file_name[] = "ZORVEX.HI";
constexpr size_t k_file_limit = size_t{4} << 20;  // twelve full lists take under 5 KB
constexpr const char k_daily_head[] = "[Daily High Scores]\n";
constexpr const char k_all_time_head[] = "[All Time High Scores]\n";
constexpr int k_daily_base = 1001;     // "List1001" is game 1's daily list
constexpr int k_all_time_base = 2001;  // "List2001" is game 1's all-time list

bool valid_game(int game) { return game >= 1 && game <= SCORE_GAMES; }

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a decimal number from [p, end) the way the runtime's conversion does:
// leading blanks, a sign, then digits up to the first other character. No
// digits gives 0 with *after = p; values beyond 32 bits saturate.
int32_t read_number(const char* p, const char* end, const char** after) {
    const char* start = p;
    while (p < end && is_space(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* digits = p;
    int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    }
    if (p == digits) {
        if (after) *after = start;
        return 0;
    }
    if (after) *after = p;
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

const char* find(const char* p, const char* end, char c) {
    const void* hit = std::memchr(p, c, static_cast<size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
}

// Keeps the first 20 characters of the name's `length` bytes, cut between characters.
void set_name(ScoreEntry* entry, const char* name, size_t length) {
    length = utf8_prefix(name, length, SCORE_NAME_MAX);
    std::memset(entry->name, 0, sizeof entry->name);
    if (length) std::memcpy(entry->name, name, length);
}

// A daily list from another day is started afresh; a list dated 0 is kept.
bool empty_if_stale(ScoreList* list, int today) {
    if (list->all_time || list->day == 0 || list->day == today) return false;
    list->count = 0;
    list->day = today;
    return true;
}

// One "List<n>=item;item;..." line; anything else is skipped.
void parse_line(ScoreBook* book, const char* p, const char* end, int today) {
    if (end - p < 4 || std::memcmp(p, "List", 4) != 0) return;
    const char* after = nullptr;
    const int32_t number = read_number(p + 4, end, &after);
    if (after == end || *after != '=') return;
    ScoreList* list = nullptr;
    if (number >= k_daily_base && number < k_daily_base + SCORE_GAMES) {
        list = &book->daily[number - k_daily_base];
    } else if (number >= k_all_time_base && number < k_all_time_base + SCORE_GAMES) {
        list = &book->all_time[number - k_all_time_base];
    } else {
        return;
    }
    list->count = 0;
    bool date_item = !list->all_time;  // the first keyed item of a daily line
    bool stale = false;  // dated another day: the list stays empty
    for (p = after + 1; p < end && !stale;) {
        const char* item_end = find(p, end, ';');
        const char* eq = find(p, item_end, '=');
        if (eq != item_end) {
            const size_t key_length = static_cast<size_t>(eq - p);
            const int32_t value = read_number(eq + 1, item_end, nullptr);
            const bool is_date = date_item && key_length == 4 && std::memcmp(p, "DATE", 4) == 0;
            date_item = false;
            if (is_date) {
                if (value == today) {
                    list->day = value;
                } else {
                    stale = true;
                }
            } else if (list->count < SCORE_PLACES && value != 0) {
                ScoreEntry& entry = list->entries[list->count++];
                entry.score = value;
                set_name(&entry, p, key_length);
            }
        }
        p = item_end + 1;
    }
}

void append_list(std::string* out, const char* head, int number, const ScoreList& list) {
    char item[64];
    std::snprintf(item, sizeof item, "%sList%d=", head, number);
    *out += item;
    if (!list.all_time) {
        std::snprintf(item, sizeof item, "DATE=%d;", static_cast<int>(list.day));
        *out += item;
    }
    const int count = list.count < 0 ? 0 : list.count > SCORE_PLACES ? SCORE_PLACES : list.count;
    for (int i = 0; i < count; ++i) {
        const ScoreEntry& entry = list.entries[i];
        *out += std::string(entry.name, strnlen(entry.name, SCORE_NAME_BYTES));
        std::snprintf(item, sizeof item, "=%ld;", static_cast<long>(entry.score));
        *out += item;
    }
    *out += '\n';
}

// Holds the lock the copies of the program share on the score file.
class FileLock {
public:
    explicit FileLock(const char* path) : lock_(media_lock_file(path)) {}
    ~FileLock() { media_unlock_file(lock_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return lock_ >= 0; }

private:
    int lock_;
};

void remember_seen(ScoreBook* book) {
    std::copy(std::begin(book->daily), std::end(book->daily), book->seen_daily);
    std::copy(std::begin(book->all_time), std::end(book->all_time), book->seen_all_time);
}

bool same_entry(const ScoreEntry& a, const ScoreEntry& b) {
    return a.score == b.score && std::strncmp(a.name, b.name, sizeof a.name) == 0;
}

int list_count(const ScoreList& list) { return std::clamp<int32_t>(list.count, 0, SCORE_PLACES); }

bool same_list(const ScoreList& a, const ScoreList& b) {
    if (a.day != b.day || list_count(a) != list_count(b)) return false;
    for (int i = 0; i < list_count(a); ++i) {
        if (!same_entry(a.entries[i], b.entries[i])) return false;
    }
    return true;
}

bool same_lists(const ScoreList (&a)[SCORE_GAMES], const ScoreList (&b)[SCORE_GAMES]) {
    return std::equal(std::begin(a), std::end(a), std::begin(b), same_list);
}

// The entries of `from` that `less` lacks, each counted as often as it is there.
std::vector<ScoreEntry> entries_beyond(const ScoreList& from, const ScoreList& less) {
    std::vector<ScoreEntry> extra;
    bool used[SCORE_PLACES] = {};
    for (int i = 0; i < list_count(from); ++i) {
        bool matched = false;
        for (int k = 0; k < list_count(less) && !matched; ++k) {
            if (!used[k] && same_entry(from.entries[i], less.entries[k])) matched = used[k] = true;
        }
        if (!matched) extra.push_back(from.entries[i]);
    }
    return extra;
}

// The file's list with what this book changed since it last saw the file:
// the entries it dropped or cleared leave, the entries it added go in.
void merge_list(ScoreList* mine, const ScoreList& seen, const ScoreList& disk, bool cleared,
                int today) {
    ScoreList merged = disk;
    merged.count = cleared ? 0 : list_count(disk);
    for (const ScoreEntry& gone : entries_beyond(seen, *mine)) {
        for (int i = 0; i < merged.count; ++i) {
            if (!same_entry(merged.entries[i], gone)) continue;
            std::copy(merged.entries + i + 1, merged.entries + merged.count, merged.entries + i);
            --merged.count;
            break;
        }
    }
    // From the lowest up, so that of equal scores the newest stays on top.
    const std::vector<ScoreEntry> added = entries_beyond(*mine, seen);
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        insert_score(&merged, it->score, it->name, today);
    }
    *mine = merged;
}

// The place of the committed result in a merged list, 0 when it left it.
int place_of(const ScoreList& list, int32_t score, const char* name) {
    ScoreEntry entry;
    entry.score = score;
    set_name(&entry, name, strnlen(name, SCORE_NAME_BYTES));
    for (int i = 0; i < list_count(list); ++i) {
        if (same_entry(list.entries[i], entry)) return i + 1;
    }
    return 0;
}

void merge_into(ScoreBook* book, const ScoreBook& disk, int today) {
    for (int i = 0; i < SCORE_GAMES; ++i) {
        const bool cleared = book->cleared[i] != 0;
        merge_list(&book->daily[i], book->seen_daily[i], disk.daily[i], cleared, today);
        merge_list(&book->all_time[i], book->seen_all_time[i], disk.all_time[i], cleared, today);
    }
    if (valid_game(book->game)) {
        const int i = book->game - 1;
        if (book->daily_place) book->daily_place = place_of(book->daily[i], book->score, book->name);
        if (book->all_time_place) {
            book->all_time_place = place_of(book->all_time[i], book->score, book->name);
        }
    }
}

enum class FileRead { read, missing, refused };

// Reads the book's file into `into`'s lists. A file that is there but refused
// turns the book's saves off, with one line saying why.
FileRead read_file(ScoreBook* book, ScoreBook* into, int today) {
    std::vector<uint8_t> data;
    std::string refusal;
    if (media_read_file(book->path, &data, k_file_limit, &refusal)) {
        scores_parse(into, data.data(), data.size(), today);
        return FileRead::read;
    }
    if (refusal.empty()) return FileRead::missing;
    // Left as it is, so that a person can mend it: never written over.
    book->saves_off = 1;
    media_log("could not read %s: %s; high scores are not being saved", book->path, refusal.c_str());
    return FileRead::refused;
}

}  // namespace

int scores_today() {
    const std::time_t now = static_cast<std::time_t>(clock_wall());
    if (now == static_cast<std::time_t>(-1)) return 0;
    std::tm local{};
    if (!::localtime_r(&now, &local)) return 0;
    return local.tm_yday;
}

void scores_init_lists(ScoreBook* book, int today) {
    if (!book) return;
    for (int i = 0; i < SCORE_GAMES; ++i) {
        book->daily[i] = ScoreList{};
        book->daily[i].day = today;
        book->all_time[i] = ScoreList{};
        book->all_time[i].all_time = 1;
    }
}

namespace {
void load_overlays(ScoreBook* book, const char* root);
void free_overlays(ScoreBook* book);
}  // namespace

ScoreBook* scores_open(MediaRenderer* renderer, const char* root) {
    ScoreBook* book = new (std::nothrow) ScoreBook{};
    if (!book) return nullptr;
    book->renderer = renderer;
    const std::string folder = media_pref_dir("zorvex", "Zorvex");
    // A path too long for the record is not cut: the book then stays in memory.
    if (!folder.empty() && folder.size() + sizeof k_file_name <= sizeof book->path) {
        std::snprintf(book->path, sizeof book->path, "%s%s", folder.c_str(), k_file_name);
    }
    const int today = scores_today();
    scores_init_lists(book, today);
    remember_seen(book);
    if (book->path[0]) {
        const FileLock lock(book->path);
        // Only under the lock: unlocked, a leftover may be another copy's save.
        if (lock.held()) media_remove_save_leftovers(book->path);
        if (read_file(book, book, today) == FileRead::read) remember_seen(book);
    }
    load_overlays(book, root);
    return book;
}

void scores_close(ScoreBook* book) {
    if (!book) return;
    // Saves still waiting for the lock are not lost.
    media_settle_locked(book);
    free_overlays(book);
    delete book;
}

void scores_parse(ScoreBook* book, const uint8_t* data, size_t size, int today) {
    if (!book || !data) return;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    // Each CR or LF ends a line, so CR LF gives an empty line in between.
    while (p < end) {
        const char* line_end = p;
        while (line_end < end && *line_end != '\n' && *line_end != '\r') ++line_end;
        parse_line(book, p, line_end, today);
        p = line_end + 1;
    }
}

std::string scores_format(const ScoreBook* book) {
    std::string out;
    if (!book) return out;
    for (int i = 0; i < SCORE_GAMES; ++i) {
        append_list(&out, i == 0 ? k_daily_head : "", k_daily_base + i, book->daily[i]);
    }
    for (int i = 0; i < SCORE_GAMES; ++i) {
        append_list(&out, i == 0 ? k_all_time_head : "", k_all_time_base + i, book->all_time[i]);
    }
    return out;
}

int insert_score(ScoreList* list, int32_t score, const char* name) {
    return insert_score(list, score, name, scores_today());
}

int insert_score(ScoreList* list, int32_t score, const char* name, int today) {
    if (!list || score == 0) return 0;
    if (list->count < 0) list->count = 0;
    if (list->count > SCORE_PLACES) list->count = SCORE_PLACES;
    empty_if_stale(list, today);
    // A new score goes above an equal older one.
    int place = 0;
    while (place < list->count && list->entries[place].score > score) ++place;
    if (place == SCORE_PLACES) return 0;
    const int last = list->count < SCORE_PLACES ? list->count : SCORE_PLACES - 1;
    for (int i = last; i > place; --i) list->entries[i] = list->entries[i - 1];
    if (list->count < SCORE_PLACES) ++list->count;
    ScoreEntry& entry = list->entries[place];
    entry.score = score;
    set_name(&entry, name ? name : "", name ? std::strlen(name) : 0);
    return place + 1;
}

int scores_qualifies(ScoreBook* book, int game, int32_t score) {
    return scores_qualifies(book, game, score, scores_today());
}

int scores_qualifies(ScoreBook* book, int game, int32_t score, int today) {
    if (!book || !valid_game(game) || score == 0) return 0;
    ScoreList* lists[2] = {&book->daily[game - 1], &book->all_time[game - 1]};
    if (empty_if_stale(lists[0], today)) return 1;
    for (const ScoreList* list : lists) {
        if (list->count < SCORE_PLACES) return 1;
        for (int i = 0; i < SCORE_PLACES; ++i) {
            if (score >= list->entries[i].score) return 1;
        }
    }
    return 0;
}

namespace {

// The save itself, for a caller that holds the lock.
bool save_unlocked(ScoreBook* book) {
    if (!book || !book->path[0] || book->saves_off) return false;
    const int today = scores_today();
    auto disk = std::make_unique<ScoreBook>();
    scores_init_lists(disk.get(), today);
    if (read_file(book, disk.get(), today) == FileRead::refused) return false;
    if (!same_lists(disk->daily, book->seen_daily) ||
        !same_lists(disk->all_time, book->seen_all_time)) {
        merge_into(book, *disk, today);
    }
    const std::string text = scores_format(book);
    if (!media_save_file(book->path, text.data(), text.size())) {
        media_log("could not write %s", book->path);
        // What the file holds now is what the next save starts from.
        std::copy(std::begin(disk->daily), std::end(disk->daily), book->seen_daily);
        std::copy(std::begin(disk->all_time), std::end(disk->all_time), book->seen_all_time);
        return false;
    }
    // The lists as a later read of this very file gives them.
    scores_init_lists(disk.get(), today);
    scores_parse(disk.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), today);
    remember_seen(disk.get());
    std::copy(std::begin(disk->seen_daily), std::end(disk->seen_daily), book->seen_daily);
    std::copy(std::begin(disk->seen_all_time), std::end(disk->seen_all_time), book->seen_all_time);
    std::fill(std::begin(book->cleared), std::end(book->cleared), 0);
    return true;
}

}  // namespace

bool save_file(ScoreBook* book) {
    if (!book || !book->path[0] || book->saves_off) return false;
    const FileLock lock(book->path);
    return save_unlocked(book);
}

namespace {

// A save the player made: at once where the lock is there at once (the
// desktop), else as soon as it is; the lists show the new state meanwhile.
void save_soon(ScoreBook* book) {
    if (!book || !book->path[0] || book->saves_off) return;
    media_with_lock(book->path, [](void* ctx, bool) { save_unlocked(static_cast<ScoreBook*>(ctx)); }, book);
}

// The file gone: what this book last saw of it is nothing.
void erase_file(void* ctx, bool) {
    ScoreBook* book = static_cast<ScoreBook*>(ctx);
    if (!book->path[0] || book->saves_off) return;
    media_remove_file(book->path);
    auto none = std::make_unique<ScoreBook>();
    scores_init_lists(none.get(), scores_today());
    remember_seen(none.get());
    std::copy(std::begin(none->seen_daily), std::end(none->seen_daily), book->seen_daily);
    std::copy(std::begin(none->seen_all_time), std::end(none->seen_all_time), book->seen_all_time);
    std::fill(std::begin(book->cleared), std::end(book->cleared), 0);
}

}  // namespace

void scores_commit(ScoreBook* book) {
    if (!book) return;
    book->daily_place = book->all_time_place = 0;
    if (!valid_game(book->game) || !book->name[0]) return;
    const int index = book->game - 1;
    book->daily_place = insert_score(&book->daily[index], book->score, book->name);
    book->all_time_place = insert_score(&book->all_time[index], book->score, book->name);
    if ((book->daily_place || book->all_time_place) && book->path[0]) save_soon(book);
}

int scores_daily_place(const ScoreBook* book) { return book && book->daily_place ? 1 : 0; }

void scores_clear_ranks(ScoreBook* book) {
    if (!book) return;
    book->daily_place = book->all_time_place = 0;
}

void scores_reset_round(ScoreBook* book) {
    if (!book) return;
    if (valid_game(book->game)) {
        book->daily[book->game - 1].count = 0;  // the daily list keeps its day
        book->all_time[book->game - 1].count = 0;
        book->cleared[book->game - 1] = 1;      // on the file too, whoever wrote it
    }
    scores_clear_ranks(book);
    if (book->path[0]) save_soon(book);
}

void scores_erase_all(ScoreBook* book) {
    if (!book) return;
    scores_init_lists(book, scores_today());
    scores_clear_ranks(book);
    if (!book->path[0] || book->saves_off) return;
    media_with_lock(book->path, erase_file, book);
}

// ---- the overlays ---------------------------------------------------------------

namespace {

// The strips and the caret count milliseconds in 32 bits and wrap.
uint32_t ms_clock() { return static_cast<uint32_t>(clock_ms()); }


constexpr int k_size = 9;          // every overlay text but the board titles
constexpr int k_title_size = 12;
constexpr int k_grey = 192;
constexpr uint8_t k_rank_rgb[3] = {255, 51, 0};  // the place the last commit reached

struct Box {
    int32_t w, h;
};
struct Rect {
    int32_t x, y, w, h;  // from the box corner
};

constexpr Box k_over_box = {250, 164};
constexpr Rect k_over_ok = {88, 108, 74, 34};
constexpr int k_over_title_y = 21;
constexpr int k_over_score_x = 64, k_over_score_y = 60;

constexpr Box k_name_box = {398, 228};
constexpr Rect k_name_ok = {254, 168, 78, 32};
constexpr Rect k_name_pic = {12, 14, 172, 200};  // the picture is cut to this, not scaled
constexpr Rect k_name_field = {200, 114, 186, 24};
constexpr Rect k_name_hint = {200, 142, 186, 0};   // under the field, above OK
constexpr int k_name_pad = 4;                    // the name's place inside the field
constexpr Rect k_name_praise = {200, 20, 184, 0};
constexpr Rect k_name_question = {206, 80, 174, 0};
constexpr uint32_t k_caret_ms = 500;             // on for half a second, off for half

constexpr Box k_board_box = {514, 344};
constexpr int k_strip_w = 514, k_strip_h = 35;
constexpr int k_bottom_strip_y = 309;
constexpr int k_title_rule = 4;   // the underline lies this far below the baseline
constexpr int k_title_over = 8;   // and reaches this far past either end
constexpr int k_row_h = 14;
constexpr int k_score_end = 47;   // from the column point: where a score ends
constexpr int k_name_start = 54;  // and where the name begins
constexpr int k_score_gap = 4;    // the least room after the place number, and
constexpr int k_name_gap = 7;     // between a score and its name
constexpr int k_unsaved_y = 44;   // the line saying scores are not saved, below the top strip
constexpr int k_column_gap = 186; // from one column point to the next
constexpr int k_name_room = 4;    // kept clear before the next column's place numbers

// After half a second without a drawn frame the strips start afresh rather
// than racing to catch up.
constexpr uint32_t k_away_ms = 500;

struct Confirm {
    Box box;
    const char* question;
};
constexpr Confirm k_confirm[2] = {
    {{234, 146}, lang_mark("Are you sure you want to clear these high score lists?")},
    {{228, 136}, lang_mark("Are you sure you want to clear ALL high score lists?")},
};
constexpr Rect k_confirm_text = {16, 12, 198, 0};
constexpr Rect k_confirm_yes = {30, 78, 70, 32};
constexpr Rect k_confirm_no = {130, 78, 74, 32};

struct Corner {
    int32_t x = 0, y = 0;
};
Corner place(Box box) {
    Corner c;
    select_place(box.w, box.h, &c.x, &c.y);
    return c;
}

bool on(Box box, Rect r, float x, float y) {
    const Corner c = place(box);
    return ui_on(c.x + r.x, c.y + r.y, r.w, r.h, x, y);
}

float f(int32_t v) { return static_cast<float>(v); }

void button(MediaRenderer* renderer, Corner c, Rect r, const char* label, bool emphasised) {
    ui_button(renderer, c.x + r.x, c.y + r.y, r.w, r.h, label, emphasised);
}

// Image 0 of "<root>/ZVCOLOR/<folder>/<file>" as a texture, cut to at most
// max_w x max_h from its top-left corner.
ScorePicture load_pic(MediaRenderer* renderer, const char* root, const char* folder,
                      const char* file, int32_t max_w, int32_t max_h) {
    ScorePicture out;
    if (!renderer || !root) return out;
    PicturePtr pic(pic_load_resource(root, folder, file, 0));
    if (!pic) return out;
    const int32_t w = std::min(pic->width, max_w), h = std::min(pic->height, max_h);
    if (w != pic->width || h != pic->height) {
        PicturePtr cut(pic_canvas(w, h, 255, 255, 255));
        if (cut) pic_blit(cut.get(), 0, 0, pic.get(), w, h);
        pic = std::move(cut);
    }
    out.texture = canvas_texture_new(renderer, pic.get());
    if (out.texture) {
        out.w = w;
        out.h = h;
    }
    return out;
}

void free_bar(ScoreStrip* strip) {
    scene_free(strip->scene);  // first: its sprite points at the picture
    pic_free(strip->picture);
    strip_tape_close(&strip->tape);
    *strip = ScoreStrip{};
}

// Strip 0 slides image 0 of the strip bank one way, strip 1 image 1 the other.
void open_bars(ScoreBook* book, const char* root) {
    if (!book->renderer || !root) return;
    for (int i = 0; i < 2; ++i) {
        ScoreStrip& strip = book->strips[i];
        if (pic_load_bank(root, "5000.pic", i, 1, &strip.picture, false) != 1) continue;
        strip.scene = scene_new(2);
        const bool taped = strip_tape_open(&strip.tape, book->renderer, k_strip_w, k_strip_h);
        Sprite* sprite =
            strip.scene ? scene_add(strip.scene, strip.picture, nullptr, 0, 0, 0) : nullptr;
        if (!sprite || !taped) {
            free_bar(&strip);
            continue;
        }
        sprite->visible = 0;
        sprite_set_script(sprite, i == 0 ? k_line_a.data() : k_line_b.data());
    }
}

void load_overlays(ScoreBook* book, const char* root) {
    book->entry_pic = load_pic(book->renderer, root, "PPIC", "250.pic", k_name_pic.w, k_name_pic.h);
    book->board_pic[0] = load_pic(book->renderer, root, "PPCT", "270.pct", INT32_MAX, INT32_MAX);
    book->board_pic[1] = load_pic(book->renderer, root, "PPCT", "271.pct", INT32_MAX, INT32_MAX);
    open_bars(book, root);
}

void free_overlays(ScoreBook* book) {
    media_texture_free(book->entry_pic.texture);
    for (ScorePicture& pic : book->board_pic) media_texture_free(pic.texture);
    for (ScoreStrip& strip : book->strips) free_bar(&strip);
}

void draw_pic(MediaRenderer* renderer, const ScorePicture& pic, int32_t x, int32_t y) {
    if (pic.texture) media_texture_draw(renderer, pic.texture, f(x), f(y), f(pic.w), f(pic.h));
}

// Steps both strips by the time since the boards were last drawn.
void step_bars(ScoreBook* book) {
    if (!book->strips[0].scene && !book->strips[1].scene) return;
    const uint32_t now = ms_clock();
    const uint32_t gap = now - book->strip_clock;
    if (book->strip_clock == 0 || gap > k_away_ms) {
        book->strip_clock = now ? now : 1;
        return;
    }
    const int32_t steps = scene_steps_since(&book->strip_clock, now);
    if (steps == 0) return;
    for (ScoreStrip& strip : book->strips) scene_run(strip.scene, steps);
}

// Moves the strip along its tape when its scene moved on; true when it looks
// different.
bool prepare_bar(ScoreStrip* strip) {
    if (!strip->tape.texture) return false;
    const uint64_t look = scene_look(strip->scene);
    if (look != 0 && look == strip->drawn_look) return false;
    const bool moved = strip_tape_prepare(&strip->tape, strip->scene);
    strip->drawn_look = strip->tape.shown_x >= 0 ? look : 0;
    return moved;
}

void paint_bar(MediaRenderer* renderer, const ScoreStrip* strip, int32_t x, int32_t y, bool top) {
    strip_tape_render(renderer, &strip->tape, x, y, top, k_strip_w);
}

// Whether the part being drawn lies wholly inside a strip, which covers it.
bool under_a_bar(MediaRenderer* renderer, const ScoreBook* book, int32_t x, int32_t y) {
    for (int i = 0; i < 2; ++i) {
        const ScoreStrip& strip = book->strips[i];
        if (strip.tape.texture && strip.tape.shown_x >= 0 &&
            media_clip_inside(renderer, x, y + (i == 0 ? 0 : k_bottom_strip_y), k_strip_w,
                              k_strip_h)) {
            return true;
        }
    }
    return false;
}

// Whether the rows [top, bottom) of the boards, all across, lie wholly
// outside the part being drawn (a strip's, when only a strip moved).
bool rows_missed(MediaRenderer* renderer, int32_t top, int32_t bottom) {
    return media_clip_misses(renderer, 0, top, 640, bottom - top);
}

// A title in size 12 bold with (x, y) as its baseline start, underlined.
void draw_title(MediaRenderer* renderer, int32_t x, int32_t y, const char* text) {
    if (rows_missed(renderer, y - text_line(k_title_size, 1) - 2, y + k_title_rule + 3)) return;
    const int width = text_width(text, k_title_size, 1);
    text_draw(renderer, f(x), f(y - text_ascent(k_title_size, 1)), text, k_title_size, 1, 0, 0, 0);
    media_draw_color(renderer, 0, 0, 0, 255);
    media_line(renderer, f(x - k_title_over), f(y + k_title_rule),
               f(x + width + k_title_over), f(y + k_title_rule));
}

// Places first .. first + 4 of a list in one column: the numbers end at x,
// the scores at x + 47, the names start at x + 54; y is the first baseline.
void draw_rank(MediaRenderer* renderer, const ScoreList& list, int32_t x, int32_t y, int first,
               int highlight) {
    const int ascent = text_ascent(k_size, 0);
    if (rows_missed(renderer, y - ascent - 2, y + k_row_h * 5 + 2)) return;
    // A name ends before the widest place number of the column to its right.
    const int name_width = k_column_gap - k_name_start - text_width("10)", k_size, 0) - k_name_room;
    for (int place = first; place < first + 5; ++place) {
        const int32_t top = y + k_row_h * (place - first) - ascent;
        char text[24];
        std::snprintf(text, sizeof text, "%d)", place);
        text_draw(renderer, f(x - text_width(text, k_size, 0)), f(top), text, k_size, 0, 0, 0, 0);
        if (list.count < place) continue;
        const ScoreEntry& entry = list.entries[place - 1];
        if (entry.score == 0) continue;
        const bool lit = place == highlight;
        const int r = lit ? k_rank_rgb[0] : 0, g = lit ? k_rank_rgb[1] : 0, b = lit ? k_rank_rgb[2] : 0;
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(entry.score));
        // A score too wide for its room starts after the place number instead,
        // and moves the name along.
        const int score_width = text_width(text, k_size, 0);
        const int score_x = std::max(x + k_score_end - score_width, x + k_score_gap);
        const int name_x = std::max(x + k_name_start, score_x + score_width + k_name_gap);
        text_draw(renderer, f(score_x), f(top), text, k_size, 0, r, g, b);
        std::string name(entry.name, strnlen(entry.name, SCORE_NAME_BYTES));
        name.resize(static_cast<size_t>(
            scores_fit_name(name.c_str(), name_width - (name_x - x - k_name_start))));
        text_draw(renderer, f(name_x), f(top), name.c_str(), k_size, 0, r, g, b);
    }
}

// A wrapped question or message in size 9 bold.
void draw_block(MediaRenderer* renderer, Corner c, Rect r, const char* text) {
    text_block(renderer, f(c.x + r.x), f(c.y + r.y), f(r.w), text, k_size, 1, 0, 0, 0);
}

// A line in size 9 bold centred in the span [x, x + w).
void draw_centred(MediaRenderer* renderer, int32_t x, int32_t w, int32_t y, const char* text) {
    const float width = f(text_width(text, k_size, 1));
    text_draw(renderer, f(x) + (f(w) - width) * 0.5f, f(y), text, k_size, 1, 0, 0, 0);
}

}  // namespace

void scores_present(ScoreBook* book, int game, int32_t score) {
    if (!book) return;
    book->name_preset = book->name[0] ? 1 : 0;  // the last player's name is offered again
    book->game = game;
    book->score = score;
    book->daily_place = book->all_time_place = 0;
    book->blank_asked = 0;
    book->needs_name = valid_game(game) && score != 0 ? scores_qualifies(book, game, score) : 0;
    book->strip_clock = 0;
    sound_play(SCORE_GAME_OVER_SOUND, 1);
}

void scores_show(ScoreBook* book, int game) {
    if (!book || !valid_game(game)) return;
    book->game = game;
    book->needs_name = 0;
    book->strip_clock = 0;
    if (book->daily_place) sound_play(SCORE_PLACED_SOUND, 1);
}

int scores_needs_name(const ScoreBook* book) { return book && book->needs_name ? 1 : 0; }

void scores_type(ScoreBook* book, const char* text) {
    if (!book || !text) return;
    if (book->name_preset) {
        book->name[0] = '\0';
        book->name_preset = 0;
    }
    size_t length = strnlen(book->name, SCORE_NAME_BYTES);
    size_t chars = utf8_count(book->name, length);
    // Every printable character goes in, letters of any script too; control
    // characters, broken bytes and the file's separators do not.
    const size_t text_length = std::strlen(text);
    for (size_t pos = 0; pos < text_length && chars < SCORE_NAME_MAX;) {
        const size_t start = pos;
        const uint32_t c = utf8_next(text, text_length, &pos);
        if (!utf8_printable(c) || c == ';' || c == '=') continue;
        std::memcpy(book->name + length, text + start, pos - start);
        length += pos - start;
        ++chars;
    }
    book->name[length] = '\0';
}

void scores_backspace(ScoreBook* book) {
    if (!book) return;
    if (book->name_preset) {
        book->name[0] = '\0';
        book->name_preset = 0;
        return;
    }
    const size_t length = strnlen(book->name, SCORE_NAME_BYTES);
    book->name[utf8_last(book->name, length)] = '\0';
}

void scores_pick_letter(ScoreBook* book, int step) {
    if (!book) return;
    if (book->name_preset) {
        book->name[0] = '\0';
        book->name_preset = 0;
    }
    const size_t length = strnlen(book->name, SCORE_NAME_BYTES);
    const char last = length > 0 ? book->name[length - 1] : '\0';
    const char first = last >= 'a' && last <= 'z' ? 'a' : 'A';
    if (length == 0 || ((last < 'A' || last > 'Z') && (last < 'a' || last > 'z'))) {
        scores_type(book, "A");
        return;
    }
    const int turned = ((last - first) + (step < 0 ? 25 : 1)) % 26;
    book->name[length - 1] = static_cast<char>(first + turned);
}

void scores_add_letter(ScoreBook* book) {
    if (!book) return;
    book->name_preset = 0;  // the offered name is where the picking starts
    scores_type(book, "A");
}

int scores_name_blank(const ScoreBook* book) { return !book || !book->name[0] ? 1 : 0; }

int scores_name_done(ScoreBook* book) {
    if (!book) return 1;
    // One Return too early must not lose the score: the first on a blank name asks.
    if (!scores_name_blank(book) || book->blank_asked) return 1;
    book->blank_asked = 1;
    return 0;
}

int scores_hit_over(const ScoreBook* book, float x, float y) {
    return book && on(k_over_box, k_over_ok, x, y) ? 1 : 0;
}

int scores_hit_name_ok(const ScoreBook* book, float x, float y) {
    return book && on(k_name_box, k_name_ok, x, y) ? 1 : 0;
}

namespace {

UiPoint middle_of(Box box, Rect r) {
    const Corner c = place(box);
    return ui_middle(c.x + r.x, c.y + r.y, r.w, r.h);
}

}  // namespace

int scores_buttons(ScoreButtons which, UiPoint out[2]) {
    switch (which) {
        case SCORES_BUTTONS_OVER: out[0] = middle_of(k_over_box, k_over_ok); return 1;
        case SCORES_BUTTONS_NAME: out[0] = middle_of(k_name_box, k_name_ok); return 1;
        case SCORES_BUTTONS_BOARD:
            out[0] = middle_of(k_board_box, {0, 0, k_board_box.w, k_board_box.h});
            return 1;
        case SCORES_BUTTONS_CLEAR_ONE:
        case SCORES_BUTTONS_CLEAR_ALL: {
            const Box box = k_confirm[which == SCORES_BUTTONS_CLEAR_ALL ? 1 : 0].box;
            out[0] = middle_of(box, k_confirm_yes);
            out[1] = middle_of(box, k_confirm_no);
            return 2;
        }
    }
    return 0;
}

int scores_hit_board(float x, float y) {
    return on(k_board_box, {0, 0, k_board_box.w, k_board_box.h}, x, y) ? 1 : 0;
}

int scores_hit_confirm(float x, float y, int clear_all) {
    const Box box = k_confirm[clear_all ? 1 : 0].box;
    if (on(box, k_confirm_yes, x, y)) return 3;
    if (on(box, k_confirm_no, x, y)) return 1;
    return 0;
}

void scores_draw_over(MediaRenderer* renderer, ScoreBook* book) {
    if (!renderer || !book) return;
    const Corner c = place(k_over_box);
    ui_box(renderer, c.x, c.y, k_over_box.w, k_over_box.h, 255, 255, 255);
    draw_centred(renderer, c.x, k_over_box.w, c.y + k_over_title_y, lang_tr("Game Over"));
    char digits[7];
    ui_six_digits(book->score, digits);
    char text[128];
    std::snprintf(text, sizeof text, lang_tr("Your Score: %s"), digits);
    text_draw(renderer, f(c.x + k_over_score_x), f(c.y + k_over_score_y), text, k_size, 1, 0, 0, 0);
    button(renderer, c, k_over_ok, lang_tr("OK"), true);
}

namespace {

// Where the typed name stands in the name entry: the field's corner, the
// text's top-left point and its size.
struct NameSpot {
    int32_t fx = 0, fy = 0;
    int32_t tx = 0, ty = 0;
    int width = 0, line = 0;
};

NameSpot name_spot(const ScoreBook* book, Corner c) {
    NameSpot spot;
    spot.fx = c.x + k_name_field.x;
    spot.fy = c.y + k_name_field.y;
    spot.tx = spot.fx + k_name_pad;
    spot.ty = spot.fy + k_name_pad;
    const std::string name(book->name, strnlen(book->name, SCORE_NAME_BYTES));
    spot.width = text_width(name.c_str(), k_size, 1);
    spot.line = text_line(k_size, 1);
    return spot;
}

}  // namespace

void scores_name_prepare(ScoreBook* book, Damage* changed) {
    if (!book) return;
    book->caret_on = !book->name_preset && (ms_clock() / k_caret_ms) % 2 == 0 ? 1 : 0;
    const Corner c = place(k_name_box);
    const NameSpot spot = name_spot(book, c);
    Looks now;
    // The field with the name, wherever a long name reaches.
    const DamageRect field{spot.fx, spot.fy, spot.fx + k_name_field.w, spot.fy + k_name_field.h};
    uint64_t look = looks_mix(k_looks_empty, book->name, strnlen(book->name, SCORE_NAME_BYTES));
    look = looks_mix_number(look, book->name_preset);
    looks_add(&now, looks_union(field, looks_text_area(spot.tx, spot.ty, spot.width, spot.line)),
              look);
    // The caret, one pixel wide after the name.
    looks_add(&now, {spot.tx + spot.width, spot.ty, spot.tx + spot.width + 1, spot.ty + spot.line},
              book->caret_on);
    // The hint, from under the field down to the box's foot.
    looks_add(&now,
              {c.x + k_name_hint.x - 4, c.y + k_name_hint.y - 4,
               c.x + k_name_hint.x + k_name_hint.w + 4, c.y + k_name_box.h},
              book->blank_asked ? 1 : 0);
    looks_report(&book->name_shown, now, changed);
}

uint32_t scores_name_due_ms(const ScoreBook* book, uint64_t now_ms) {
    if (!book || book->name_preset) return UINT32_MAX;  // no caret
    const uint32_t now = static_cast<uint32_t>(now_ms);
    const int32_t on = (now / k_caret_ms) % 2 == 0 ? 1 : 0;
    if (on != book->caret_on) return 0;  // blinked since it was last drawn
    return k_caret_ms - now % k_caret_ms;
}

void scores_name_render(MediaRenderer* renderer, const ScoreBook* book) {
    if (!renderer || !book) return;
    const Corner c = place(k_name_box);
    ui_box(renderer, c.x, c.y, k_name_box.w, k_name_box.h, k_grey, k_grey, k_grey);
    draw_pic(renderer, book->entry_pic, c.x + k_name_pic.x, c.y + k_name_pic.y);
    draw_block(renderer, c, k_name_praise, lang_tr("Congratulations!  You have achieved a high score!"));
    draw_centred(renderer, c.x + k_name_question.x, k_name_question.w, c.y + k_name_question.y,
                 lang_tr("What is your name?"));
    const NameSpot spot = name_spot(book, c);
    ui_box(renderer, spot.fx, spot.fy, k_name_field.w, k_name_field.h, 255, 255, 255);
    const std::string name(book->name, strnlen(book->name, SCORE_NAME_BYTES));
    const float tx = f(spot.tx), ty = f(spot.ty);
    if (book->name_preset && !name.empty()) {
        // The offered name shows selected: the first keystroke replaces it.
        media_draw_color(renderer, 0, 0, 0, 255);
        media_fill_rect(renderer, tx, ty, f(spot.width), f(spot.line));
        text_draw(renderer, tx, ty, name.c_str(), k_size, 1, 255, 255, 255);
    } else {
        text_draw(renderer, tx, ty, name.c_str(), k_size, 1, 0, 0, 0);
    }
    if (book->caret_on) {
        media_draw_color(renderer, 0, 0, 0, 255);
        media_fill_rect(renderer, tx + f(spot.width), ty, 1, f(spot.line));
    }
    if (book->blank_asked) {
        draw_block(renderer, c, k_name_hint, lang_tr(k_score_name_hint));
    }
    button(renderer, c, k_name_ok, lang_tr("OK"), true);
}

void scores_draw_name(MediaRenderer* renderer, ScoreBook* book) {
    if (!renderer || !book) return;
    Damage changed = damage_for(640, 480);
    scores_name_prepare(book, &changed);
    scores_name_render(renderer, book);
}

void scores_board_prepare(ScoreBook* book, Damage* changed) {
    if (!book || !valid_game(book->game)) return;
    const Corner c = place(k_board_box);
    step_bars(book);
    for (int i = 0; i < 2; ++i) {
        if (prepare_bar(&book->strips[i])) {
            damage_add(changed, c.x, c.y + (i == 0 ? 0 : k_bottom_strip_y), k_strip_w, k_strip_h);
        }
    }
}

uint64_t scores_board_look(const ScoreBook* book) {
    if (!book || !valid_game(book->game)) return 0;
    // A summary of what the boards' texts are made of.
    uint64_t hash = k_looks_empty;
    auto mix = [&hash](const void* data, size_t size) { hash = looks_mix(hash, data, size); };
    const int32_t head[4] = {book->game, book->daily_place, book->all_time_place, book->saves_off};
    mix(head, sizeof head);
    for (const ScoreList* list : {&book->daily[book->game - 1], &book->all_time[book->game - 1]}) {
        mix(&list->count, sizeof list->count);
        for (int i = 0; i < list->count && i < SCORE_PLACES; ++i) {
            mix(&list->entries[i].score, sizeof list->entries[i].score);
            mix(list->entries[i].name, std::strlen(list->entries[i].name));
        }
    }
    return hash;
}

void scores_draw_board(MediaRenderer* renderer, ScoreBook* book) {
    if (!renderer || !book) return;
    Damage changed = damage_for(640, 480);
    scores_board_prepare(book, &changed);
    scores_board_render(renderer, book);
}

bool scores_board_covers(MediaRenderer* renderer, const ScoreBook* book) {
    if (!renderer || !book || !valid_game(book->game)) return false;
    // The boards fill their whole box: the peach, or a strip over it.
    const Corner c = place(k_board_box);
    return media_clip_inside(renderer, c.x, c.y, k_board_box.w, k_board_box.h);
}

void scores_board_render(MediaRenderer* renderer, const ScoreBook* book) {
    if (!renderer || !book || !valid_game(book->game)) return;
    const Corner c = place(k_board_box);
    if (!under_a_bar(renderer, book, c.x, c.y)) {
        media_draw_color(renderer, k_board_rgb[0], k_board_rgb[1], k_board_rgb[2], 255);
        media_fill_rect(renderer, f(c.x), f(c.y), f(k_board_box.w), f(k_board_box.h));
    }
    paint_bar(renderer, &book->strips[0], c.x, c.y, true);
    paint_bar(renderer, &book->strips[1], c.x, c.y + k_bottom_strip_y, false);
    media_draw_color(renderer, 0, 0, 0, 255);
    media_outline_rect(renderer, f(c.x), f(c.y), f(k_board_box.w), f(k_board_box.h));
    draw_pic(renderer, book->board_pic[0], c.x + 415, c.y + 76);
    draw_pic(renderer, book->board_pic[1], c.x + 40, c.y + 200);

    const int index = book->game - 1;
    const char* title = lang_tr(game_desc(book->game)->title);
    char text[256];
    std::snprintf(text, sizeof text, lang_tr("Today's %s High Scores"), title);
    draw_title(renderer, c.x + 89, c.y + 94, text);
    std::snprintf(text, sizeof text, lang_tr("All-time %s High Scores"), title);
    draw_title(renderer, c.x + 175, c.y + 219, text);

    if (book->saves_off && !rows_missed(renderer, c.y + k_unsaved_y - 2,
                                        c.y + k_unsaved_y + text_line(k_size, 0) + 2)) {
        const char* unsaved = lang_tr("Scores are not being saved");
        const float width = f(text_width(unsaved, k_size, 0));
        text_draw(renderer, f(c.x) + (f(k_board_box.w) - width) * 0.5f, f(c.y + k_unsaved_y), unsaved,
                  k_size, 0, 0, 0, 0);
    }

    const ScoreList& today = book->daily[index];
    draw_rank(renderer, today, c.x + 50, c.y + 117, 1, book->daily_place);
    draw_rank(renderer, today, c.x + 236, c.y + 117, 6, book->daily_place);
    const ScoreList& ever = book->all_time[index];
    draw_rank(renderer, ever, c.x + 142, c.y + 241, 1, book->all_time_place);
    draw_rank(renderer, ever, c.x + 328, c.y + 241, 6, book->all_time_place);
}

void scores_draw_confirm(MediaRenderer* renderer, int clear_all) {
    if (!renderer) return;
    const Confirm& confirm = k_confirm[clear_all ? 1 : 0];
    const Corner c = place(confirm.box);
    ui_box(renderer, c.x, c.y, confirm.box.w, confirm.box.h, k_grey, k_grey, k_grey);
    draw_block(renderer, c, k_confirm_text, lang_tr(confirm.question));
    button(renderer, c, k_confirm_yes, lang_tr("Yes"), false);
    button(renderer, c, k_confirm_no, lang_tr("No"), false);
}

int scores_fit_name(const char* name, int width) {
    if (!name) return 0;
    std::string shown(name);
    while (!shown.empty() && text_width(shown.c_str(), k_size, 0) > width) {
        shown.resize(utf8_last(shown.data(), shown.size()));  // one character off
    }
    return static_cast<int>(shown.size());
}
