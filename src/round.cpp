/*
 * Shared arithmetic for the games: clock text and heads-up values, saturating scores, a countdown
 * on the wall clock, wrapping tick sums, and sprite counts for checks. The functions keep no state
 * of their own; callers pass in the RoundClock, or the tick and started flag, that persist between
 * calls. A RoundClock must be set before it is ticked, since a tick measures from the stored mark.
 */
#include "round.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "clock.h"
#include "scene.h"

void round_clock_text(int seconds, char out[6])
{
    const int c = seconds > 0 ? seconds : 0;
    // From 6000 s on c / 600 reaches 10, which would give a character past '9', so the digit is
    // held: 754 gives 12:34 and 6000 gives 90:00.
    out[0] = seconds >= 6000 ? '9' : static_cast<char>('0' + c / 600);
    out[1] = static_cast<char>('0' + (c % 600) / 60);
    out[2] = ':';
    out[3] = static_cast<char>('0' + (c % 600) % 60 / 10);
    out[4] = static_cast<char>('0' + (c % 600) % 60 % 10);
    out[5] = 0;
}

void round_status_fill(RoundStatus* status, const char* label, int label_x, int counter,
                       int wave, int seconds, int score)
{
    if (!status) return;
    *status = RoundStatus{};
    status->label = label;
    status->label_x = label_x;
    std::snprintf(status->counter, sizeof status->counter, "%03d", counter);
    std::snprintf(status->wave, sizeof status->wave, "%02d", std::clamp(wave, 0, 99));
    round_clock_text(seconds, status->time);
    status->score = score;
}

int round_add_clamped(int value, int delta)
{
    const int64_t sum = static_cast<int64_t>(value) + delta;
    return static_cast<int>(std::clamp<int64_t>(sum, 0, INT_MAX));
}

void round_steer_span(int32_t pointer, int32_t scale, int32_t at, int32_t lo, int32_t hi,
                      int32_t* from, int32_t* to)
{
    const int64_t s = std::max<int32_t>(scale, 1);
    const int64_t here = std::clamp<int64_t>(at, lo, std::max(lo, hi));
    // Whole pointer steps that carry the figure at least as far as each end.
    const int64_t back = (here - lo + s - 1) / s;
    // Adding s - 1 rounds the division up: with pointer 100, scale 3, at 10 and range 5 to 30,
    // back is 7 / 3 = 2 and ahead 22 / 3 = 7, giving 98 to 107.
    const int64_t ahead = (std::max<int64_t>(hi, lo) - here + s - 1) / s;
    if (from) *from = static_cast<int32_t>(std::clamp<int64_t>(pointer - back, INT32_MIN, INT32_MAX));
    if (to) *to = static_cast<int32_t>(std::clamp<int64_t>(pointer + ahead, INT32_MIN, INT32_MAX));
}

void round_clock_set(RoundClock& clock, int seconds)
{
    clock.left = std::max(0, seconds);
    clock.mark = clock_wall();
}

void round_clock_tick(RoundClock& clock)
{
    const int64_t now = clock_wall();
    // The seconds gone are taken in 32 bits; the sum is worked in 64 so a
    // clock set far back cannot overflow it.
    const int32_t gone = static_cast<int32_t>(now - clock.mark);
    // If the wall clock was set back, gone is negative and time is added.
    clock.left = static_cast<int>(std::clamp<int64_t>(int64_t{clock.left} - gone, 0, INT_MAX));
    clock.mark = now;
}

void round_count_groups(const Scene* scene, int32_t* counts, int n) {
    for (int i = 0; i < n; ++i) counts[i] = 0;
    for (const Sprite* s = scene ? scene->head : nullptr; s; s = s->next) {
        if (s->group >= 0 && s->group < n) ++counts[s->group];
    }
}

bool round_in_scene(const Scene* scene, const Sprite* sprite) {
    for (const Sprite* s = scene ? scene->head : nullptr; s; s = s->next) {
        if (s == sprite) return true;
    }
    return false;
}

int round_disagree(const char* what, char* why, int why_size) {
    if (why && why_size > 0) std::snprintf(why, static_cast<size_t>(why_size), "%s", what);
    return 1;
}

int32_t round_tick_add(int32_t tick, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + static_cast<uint32_t>(delta));
}

int32_t round_tick_diff(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

bool round_pump_due(int32_t& last_tick, int32_t& started, int32_t* now) {
    const int32_t t = scene_tick_of(clock_ms());
    // A tick equal to or behind the last one is refused; the wrapped difference still reads the
    // step from INT32_MAX to INT32_MIN as 1.
    if (started && round_tick_diff(t, last_tick) <= 0) return false;
    started = 1;
    last_tick = t;
    if (now) *now = t;
    return true;
}
