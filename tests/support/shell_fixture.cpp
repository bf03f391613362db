/*
 * Ties a shell to a headless screen for each test, and takes it apart in the opposite order so the
 * shell's states go before the renderer.
 */
#include "support/shell_fixture.h"

#include "between.h"
#include "intro.h"
#include "media.h"
#include "play.h"
#include "select.h"
#include "text.h"

namespace {

void no_sound(int, int) {}

}  // namespace

void ShellTest::SetUp() {
    ASSERT_TRUE(screen.open("shell")) << media_error();
    // The shell only borrows these pointers; screen closes them.
    shell.window = screen.window;
    shell.renderer = screen.renderer;
    between_set_sound(no_sound);
}

void ShellTest::TearDown() {
    free_plays();
    intro_free(shell.intro);
    shell.intro = nullptr;
    select_free(shell.select);
    shell.select = nullptr;
    between_set_sound(nullptr);
    text_close();
    screen.close();
}

void ShellTest::free_plays() {
    // Taken by reference so the slot itself becomes null and a second call does not free it again.
    for (PlayState*& p : shell.plays) {
        play_free(p);
        p = nullptr;
    }
}
