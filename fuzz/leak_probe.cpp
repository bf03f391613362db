// Leaks on purpose, under the same leak suppressions as every sanitized run:
// the leak must still be reported, so the suppressions hide no leak of ours.
#include <cstdio>

#include "media.h"

namespace {

int* volatile kept = nullptr;

__attribute__((noinline)) void leak_a_block() {
    for (int i = 0; i < 8; ++i) {
        kept = new int[25]();
        kept[0] = i;
    }
    kept = nullptr;
}

// Overwrites the stack the blocks' addresses may still lie in.
__attribute__((noinline)) void scrub_stack() {
    volatile char junk[4096];
    for (int i = 0; i < 4096; ++i) junk[i] = 0;
}

}  // namespace

int main() {
    // The platform is started as the program starts it, so its libraries are
    // loaded as in a real run.
    if (!media_init_video()) std::fprintf(stderr, "no video: %s\n", media_error());
    leak_a_block();
    scrub_stack();
    media_quit();
    return 0;
}
