#include "scores.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "media.h"

namespace {

constexpr const char k_file_name[] = "ZORVEX.HI";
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

void set_name(ScoreEntry* entry, const char* name, size_t length) {
    if (length > SCORE_NAME_MAX) length = SCORE_NAME_MAX;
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
        *out += std::string(entry.name, strnlen(entry.name, SCORE_NAME_MAX));
        std::snprintf(item, sizeof item, "=%ld;", static_cast<long>(entry.score));
        *out += item;
    }
    *out += '\n';
}

// After a rename, the folder's own record reaches the disk as well.
void sync_folder(const char* path) {
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return;
    folder.resize(slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes `text` to a fresh file beside `path` and only then puts it in place,
// so a failed or interrupted write never touches the file already there.
bool replace_file(const char* path, const std::string& text) {
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        std::remove(temp.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    // Some file systems cannot sync; the data is still written.
    if (ok && ::fsync(fileno(f)) != 0 && errno != EINVAL && errno != ENOTSUP) ok = false;
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        return false;
    }
    sync_folder(path);
    return true;
}

}  // namespace

int scores_today() {
    const std::time_t now = std::time(nullptr);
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

ScoreBook* scores_open(MediaRenderer* renderer, const char* root) {
    (void)root;  // the overlay pictures come from the resource tree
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
    std::vector<uint8_t> data;
    if (book->path[0] && media_load_file(book->path, &data)) {
        scores_parse(book, data.data(), data.size(), today);
    }
    return book;
}

void scores_close(ScoreBook* book) {
    if (!book) return;
    media_texture_free(book->entry_pic);
    for (MediaTexture* pic : book->board_pic) media_texture_free(pic);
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
    set_name(&entry, name ? name : "", name ? strnlen(name, SCORE_NAME_MAX) : 0);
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

bool save_file(const ScoreBook* book) {
    if (!book || !book->path[0]) return false;
    if (replace_file(book->path, scores_format(book))) return true;
    media_log("could not write %s", book->path);
    return false;
}

void scores_commit(ScoreBook* book) {
    if (!book) return;
    book->daily_place = book->all_time_place = 0;
    if (!valid_game(book->game) || !book->name[0]) return;
    const int index = book->game - 1;
    book->daily_place = insert_score(&book->daily[index], book->score, book->name);
    book->all_time_place = insert_score(&book->all_time[index], book->score, book->name);
    if ((book->daily_place || book->all_time_place) && book->path[0]) save_file(book);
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
    }
    scores_clear_ranks(book);
    if (book->path[0]) save_file(book);
}

void scores_erase_all(ScoreBook* book) {
    if (!book) return;
    scores_init_lists(book, scores_today());
    scores_clear_ranks(book);
    if (book->path[0]) std::remove(book->path);
}
