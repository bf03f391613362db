// The browser's stand-in for rand deals what the desktop's C library deals,
// seed for seed, so a game started at the same second plays the same on both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "gnu_rand.h"

namespace {

TEST(GnuRand, DealsTheHostLibrarysSequenceForEverySeed) {
#ifndef __GLIBC__
    GTEST_SKIP() << "the host's C library is not the GNU one";
#else
    // The seeds games take are wall-clock seconds; 0 stands for 1; the top
    // bit and the largest seed go through the signed state word.
    const uint32_t seeds[] = {0u, 1u, 2u, 42u, 1766052000u, 1797595201u, 0x7FFFFFFFu,
                              0x80000000u, 0xFFFFFFFFu};
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        GnuRand ours(seed);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(ours.next(), std::rand()) << "draw " << i;
        }
    }
#endif
}

TEST(GnuRand, ReseedingStartsTheSequenceAgain) {
    GnuRand rng(7);
    const int first = rng.next();
    rng.next();
    rng.reseed(7);
    EXPECT_EQ(rng.next(), first);
}

}  // namespace
