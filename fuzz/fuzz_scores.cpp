// The score-file parser on arbitrary bytes: it must never read outside the
// data, keep every list within ten places, and read back its own output
// exactly as it read the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "scores.h"
#include "utf8.h"

namespace {

void check_lists(const ScoreBook& book) {
    for (int i = 0; i < SCORE_GAMES; ++i) {
        for (const ScoreList* list : {&book.daily[i], &book.all_time[i]}) {
            if (list->count < 0 || list->count > SCORE_PLACES) __builtin_trap();
            for (int e = 0; e < list->count; ++e) {
                if (list->entries[e].score == 0) __builtin_trap();
                if (list->entries[e].name[SCORE_NAME_BYTES] != '\0') __builtin_trap();
                const char* name = list->entries[e].name;
                if (utf8_count(name, std::strlen(name)) > SCORE_NAME_MAX) __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the day the file is read on, so dates can match.
    const int today = size ? data[0] % 366 : 0;
    if (size) {
        ++data;
        --size;
    }
    static ScoreBook first;
    static ScoreBook second;
    scores_init_lists(&first, today);
    scores_parse(&first, data, size, today);
    check_lists(first);

    const std::string text = scores_format(&first);
    scores_init_lists(&second, today);
    scores_parse(&second, reinterpret_cast<const uint8_t*>(text.data()), text.size(), today);
    check_lists(second);
    if (scores_format(&second) != text) __builtin_trap();
    return 0;
}
