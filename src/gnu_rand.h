// The random sequence of the GNU C library's srand and rand: an additive
// feedback generator over 31 words, its state filled from the seed by the
// multiplier 16807 modulo 2^31 - 1 and run 310 draws before the first one
// handed out. The desktop's games draw from that C library; a platform whose
// C library draws otherwise (the browser's) uses this one, so a seed deals
// the same games everywhere.
#pragma once

#include <cstdint>

struct GnuRand {
    static constexpr int k_words = 31;
    static constexpr int k_gap = 3;        // the feedback tap: state[i] += state[i - 3]
    static constexpr int k_warm_up = 310;  // ten rounds of the state

    int32_t state[k_words] = {};
    int front = k_gap;  // the word the next draw changes
    int rear = 0;       // the word added to it

    explicit GnuRand(uint32_t seed = 1) { reseed(seed); }

    void reseed(uint32_t seed) {
        if (seed == 0) seed = 1;
        int32_t word = static_cast<int32_t>(seed);
        state[0] = word;
        for (int i = 1; i < k_words; ++i) {
            // 16807 * word mod (2^31 - 1) without overflowing 31 bits.
            const int32_t hi = word / 127773;
            const int32_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0) word += 2147483647;
            state[i] = word;
        }
        front = k_gap;
        rear = 0;
        for (int i = 0; i < k_warm_up; ++i) next();
    }

    // A number from 0 to 2^31 - 1, as rand gives.
    int next() {
        const uint32_t sum = static_cast<uint32_t>(state[front]) + static_cast<uint32_t>(state[rear]);
        state[front] = static_cast<int32_t>(sum);
        front = (front + 1) % k_words;
        rear = (rear + 1) % k_words;
        return static_cast<int>(sum >> 1);
    }
};
