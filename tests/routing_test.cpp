// The shell's input routing: focus precedence, the key rules of the game and
// of the overlays, a paused game and the keys that resume it, the volume keys,
// the pointer rules, quit requests, the abort and quit box, the boards'
// time-out and the frame steps that build and tick the game. A tiny test game
// plays behind a real play state; events are fed to the dispatcher directly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "clock.h"
#include "games.h"
#include "intro.h"
#include "between.h"
#include "main.h"
#include "media.h"
#include "play.h"
#include "support/play_round.h"
#include "support/events.h"
#include "support/headless_screen.h"
#include "support/shell_fixture.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "select.h"
#include "sound.h"
#include "text.h"
#include "support/wav_write.h"

namespace {

namespace fs = std::filesystem;

// The centre of the abort and quit box's buttons.
struct Point {
    float x, y;
};
// The box is 260 by 140 and the buttons are 74 by 34, so 37 and 17 are half a button. Measured
// from the box's corner, the centre of Yes is at 34 + 37 = 71 and that of No at 148 + 37 = 185,
// both 78 + 17 = 95 down.
Point confirm_button(bool yes) {
    int32_t bx = 0, by = 0;
    select_place(260, 140, &bx, &by);
    return {static_cast<float>(bx + (yes ? 34 : 148) + 37), static_cast<float>(by + 78 + 17)};
}

// Tests set the shell's fields, send one event and read the fields back. The shell counts games
// from 1 and uses 0 for the selection screen, while its plays array counts from 0, so game 1 lives
// in plays[0].
class Routing : public ShellTest {
protected:
    // Game `round` in play with the test game; with `playing` its start box
    // is already dismissed and it has been ticked once.
    PlayState* start(int round = 1, bool playing = true) {
        PlayState* p = play_load_ops(shell.renderer, nullptr, round, &k_play_round_ops);
        EXPECT_NE(p, nullptr);
        // The fatal gtest assertions cannot be used in a function that returns a value, so the
        // failure is recorded above and the caller gets null.
        if (!p) return nullptr;
        // From here the shell holds the play and frees it when the game is aborted or its boards
        // close. A test that frees the play itself must also set the slot to null before it starts
        // another one.
        shell.plays[round - 1] = p;
        shell.game = shell.chosen = round;
        if (playing) {
            between_ok(p->between);
            // This tick pumps the test game for the first time, so tests that count pumps read the
            // counter after start() and compare against that value.
            play_tick(p);
        }
        return p;
    }

    // Gives null once the shell has freed the play, so a test that has ended the game must start
    // it again before it looks into the result.
    PlayRound* game_of(int round = 1) const {
        return shell.plays[round - 1] ? play_round_of(shell.plays[round - 1]->game) : nullptr;
    }

    void send(const MediaEvent& ev) { shell_dispatch(shell, ev); }

    // A selection screen with its board at the frame's origin.
    void with_select() {
        shell.select = new SelectScreen{};
        // With the board at 0, 0 the tests can write pointer positions as plain board coordinates,
        // such as 44 + 10, 98 + 10 for a point in the first panel.
        shell.select->origin_x = 0;
        shell.select->origin_y = 0;
    }
};

// ---- focus ---------------------------------------------------------------------------

TEST_F(Routing, FocusFollowsThePrecedenceOfBoxQuestionOverlayGameSelection) {
    // One key, Esc, sent to each focus in turn shows who took it.
    struct Case {
        const char* what;
        Confirm confirm;
        Overlay overlay;
        bool with_game;
        // after Esc:
        Confirm confirm_after;
        Overlay overlay_after;
        int game_after;
    };
    // Esc leaves a different trace at each focus: a box disappears, the boards close and end the
    // game, game over and name entry ignore it, and a bare game raises the abort box. The clearing
    // row shows that the question is asked before the boards beneath it, which stay up.
    const Case cases[] = {
        {"abort box over the game", CONFIRM_ABORT, OVERLAY_NONE, true, CONFIRM_NONE, OVERLAY_NONE, 1},
        {"quit box over the game", CONFIRM_QUIT, OVERLAY_NONE, true, CONFIRM_NONE, OVERLAY_NONE, 1},
        {"clearing question on the boards", CONFIRM_RESET_GAME, OVERLAY_BOARDS, true, CONFIRM_NONE,
         OVERLAY_BOARDS, 1},
        {"boards after a game", CONFIRM_NONE, OVERLAY_BOARDS, true, CONFIRM_NONE, OVERLAY_NONE, 0},
        {"game over", CONFIRM_NONE, OVERLAY_GAME_OVER, true, CONFIRM_NONE, OVERLAY_GAME_OVER, 1},
        {"name entry", CONFIRM_NONE, OVERLAY_NAME, true, CONFIRM_NONE, OVERLAY_NAME, 1},
        {"the game", CONFIRM_NONE, OVERLAY_NONE, true, CONFIRM_ABORT, OVERLAY_NONE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row that closes the boards frees the play, so the rows after it need a new one. This
        // must come before the row's fields are set, as start() writes the game number too.
        if (c.with_game && !shell.plays[0]) start();
        shell.game = 1;
        shell.confirm = c.confirm;
        shell.overlay = c.overlay;
        // Marks the boards as those shown after a game. Closing them then goes back to the
        // selection with game 0 and gives up the play, which is what the boards row expects.
        shell.boards_from_selection = false;
        send(event_key(MEDIA_KEY_ESCAPE));
        EXPECT_EQ(shell.confirm, c.confirm_after);
        EXPECT_EQ(shell.overlay, c.overlay_after);
        EXPECT_EQ(shell.game, c.game_after);
        EXPECT_EQ(shell.plays[0] != nullptr, c.game_after == 1) << "closing the boards frees the play";
        EXPECT_TRUE(shell.keep_running);
    }
}

TEST_F(Routing, SelectionScreenKeysStartAGameOrShowTheBoards) {
    with_select();
    struct Case {
        MediaEvent ev;
        int game;
        int chosen;
        bool keep_running;
    };
    // A letter picks a game only when pressed fresh and without Ctrl. The Return row cannot show
    // boards, as there is no score book, and there is no resource tree for the opening animation
    // either, so the shell stays as it was.
    const Case cases[] = {
        {event_key('b'), 2, 2, true},
        {event_key('d'), 6, 6, true},
        {event_key('b', MEDIA_MOD_CTRL), 0, 1, true},
        {event_key('b', 0, true), 0, 1, true},        // an auto-repeat
        {event_key(MEDIA_KEY_RETURN), 0, 1, true},    // boards: without a book nothing shows
        {event_key('q', MEDIA_MOD_ALT), 0, 1, false},
    };
    for (const Case& c : cases) {
        // A row that starts a game moves the focus off the selection screen. Without this reset
        // the next key would go to that game instead.
        shell.game = 0;
        shell.chosen = 1;
        shell.keep_running = true;
        send(c.ev);
        EXPECT_EQ(shell.game, c.game) << c.ev.key;
        EXPECT_EQ(shell.chosen, c.chosen) << c.ev.key;
        EXPECT_EQ(shell.overlay, OVERLAY_NONE) << c.ev.key;
        EXPECT_EQ(shell.keep_running, c.keep_running) << c.ev.key;
    }
}

TEST_F(Routing, BeforeThePlayIsBuiltOnlyTheQuitKeysAct) {
    // The game number is set while plays[2] is still null, so there is nothing to pause or abort.
    // Esc and Ctrl+A must raise no box, and a quit request has no game to ask about.
    shell.game = 3;  // chosen, not built yet
    for (const MediaEvent& ev : {event_key(MEDIA_KEY_ESCAPE), event_key('a', MEDIA_MOD_CTRL), event_key(MEDIA_KEY_SPACE)}) {
        send(ev);
        EXPECT_EQ(shell.confirm, CONFIRM_NONE);
        EXPECT_TRUE(shell.keep_running);
    }
    send(event_quit());
    EXPECT_FALSE(shell.keep_running) << "nothing to lose yet: the window closes";
    shell.keep_running = true;
    send(event_key('q', MEDIA_MOD_CTRL));
    EXPECT_FALSE(shell.keep_running);
}

// ---- the game's keys --------------------------------------------------------------------

TEST_F(Routing, GameKeysPauseAbortAndQuitWithTheirModifiers) {
    struct Case {
        const char* what;
        MediaEvent ev;
        bool paused;
        Confirm confirm;
    };
    // Space pauses by itself, but the letters need Ctrl or Alt, so that plain p, a and q stay free
    // for the game. An auto-repeat counts for nothing, so a key held down cannot pause the game or
    // raise the box.
    const Case cases[] = {
        {"Space", event_key(MEDIA_KEY_SPACE), true, CONFIRM_NONE},
        {"held Space", event_key(MEDIA_KEY_SPACE, 0, true), false, CONFIRM_NONE},
        {"Ctrl+P", event_key('p', MEDIA_MOD_CTRL), true, CONFIRM_NONE},
        {"Alt+P", event_key('p', MEDIA_MOD_ALT), true, CONFIRM_NONE},
        {"plain p", event_key('p'), false, CONFIRM_NONE},
        {"Esc", event_key(MEDIA_KEY_ESCAPE), false, CONFIRM_ABORT},
        {"held Esc", event_key(MEDIA_KEY_ESCAPE, 0, true), false, CONFIRM_NONE},
        {"Ctrl+A", event_key('a', MEDIA_MOD_CTRL), false, CONFIRM_ABORT},
        {"Alt+A", event_key('a', MEDIA_MOD_ALT), false, CONFIRM_ABORT},
        {"plain a", event_key('a'), false, CONFIRM_NONE},
        {"Ctrl+Q", event_key('q', MEDIA_MOD_CTRL), false, CONFIRM_QUIT},
        {"Alt+Q", event_key('q', MEDIA_MOD_ALT), false, CONFIRM_QUIT},
        {"plain q", event_key('q'), false, CONFIRM_NONE},
        {"Return", event_key(MEDIA_KEY_RETURN), false, CONFIRM_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a fresh, unpaused play. After the Space row the old one is paused, and
        // the next key would be judged by the rules for a paused game.
        play_free(shell.plays[0]);
        shell.plays[0] = nullptr;
        PlayState* p = start();
        // The Esc and quit rows leave their box up, and a box takes keys before the game does, so
        // it has to go before the next key is sent.
        shell.confirm = CONFIRM_NONE;
        send(c.ev);
        EXPECT_EQ(play_paused(p) != 0, c.paused);
        EXPECT_EQ(shell.confirm, c.confirm);
        EXPECT_EQ(shell.overlay, OVERLAY_NONE);
        EXPECT_TRUE(shell.keep_running) << "only the box's Yes ends the program";
    }
}

TEST_F(Routing, TheBetweenWaveOverlayTakesEscAndSpaceAndBlocksAbortAndQuit) {
    struct Case {
        const char* what;
        int state;       // the overlay's state before the key
        MediaEvent ev;
        int state_after;
    };
    // The states seen here are 0 for the start box, 1 for the instructions, 2 for an overlay that
    // is out of the way and 9 for the wave box waiting for its OK. Rows whose state does not
    // change show that the key was swallowed: it reached neither the overlay's buttons nor the
    // game's pause, abort and quit keys.
    const Case cases[] = {
        {"Esc on the start box is its cancel", 0, event_key(MEDIA_KEY_ESCAPE), 2},
        {"Space on the start box is its OK", 0, event_key(MEDIA_KEY_SPACE), 2},
        {"Return on the start box", 0, event_key(MEDIA_KEY_RETURN), 2},
        {"keypad Enter on the start box", 0, event_key(MEDIA_KEY_KP_ENTER), 2},
        {"i opens the instructions", 0, event_key('i'), 1},
        {"Ctrl+Q on the start box does nothing", 0, event_key('q', MEDIA_MOD_CTRL), 0},
        {"Alt+A on the start box does nothing", 0, event_key('a', MEDIA_MOD_ALT), 0},
        {"Ctrl+P on the start box does not pause", 0, event_key('p', MEDIA_MOD_CTRL), 0},
        {"Ctrl+5 on the start box goes to the overlay", 0, event_key('5', MEDIA_MOD_CTRL), 0},
        {"Esc on the instructions does nothing", 1, event_key(MEDIA_KEY_ESCAPE), 1},
        {"Ctrl+Q on the wave box does nothing", 9, event_key('q', MEDIA_MOD_CTRL), 9},
        {"Esc on the wave box dismisses it", 9, event_key(MEDIA_KEY_ESCAPE), 2},
        {"Space on the wave box is its OK", 9, event_key(MEDIA_KEY_SPACE), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play_free(shell.plays[0]);
        shell.plays[0] = nullptr;
        PlayState* p = start(1, false);
        if (c.state == 1) between_instructions(p->between);
        // The start box is dismissed first, as the wave box comes up over a game in play. With
        // nothing left to count the overlay goes straight to state 9; with time left, as in
        // between_begin(b, 1, 100, 90) further down, it stops at state 3 to count.
        if (c.state == 9) {
            between_ok(p->between);
            between_begin(p->between, 1, 0, 0);  // no time left: OK at once
        }
        // Several rows expect the state to stay the same. If the setup had not reached the wanted
        // state, such a row could pass without testing its key.
        ASSERT_EQ(p->between->state, c.state);
        send(c.ev);
        EXPECT_EQ(p->between->state, c.state_after);
        EXPECT_EQ(shell.confirm, CONFIRM_NONE);
        EXPECT_EQ(play_paused(p), 0);
        EXPECT_TRUE(shell.keep_running);
    }
}

TEST_F(Routing, APausedGameResumesOnOrdinaryKeysOnly) {
    struct Case {
        const char* what;
        MediaEvent ev;
        bool resumes;
    };
    // Modifiers, arrows, function keys and the like leave the pause alone, so pressing Ctrl on the
    // way to Ctrl+P does not resume the game before the P arrives. The key just after F24 must
    // resume, which pins the upper end of the function key range.
    const Case cases[] = {
        {"keypad Enter", event_key(MEDIA_KEY_KP_ENTER), false},
        {"Up", event_key(MEDIA_KEY_UP), false},
        {"Left", event_key(MEDIA_KEY_LEFT), false},
        {"F1", event_key(MEDIA_KEY_F1), false},
        {"F12", event_key(MEDIA_KEY_F12), false},
        {"F24", event_key(MEDIA_KEY_F24), false},
        {"Caps Lock", event_key(MEDIA_KEY_CAPSLOCK), false},
        {"left Ctrl", event_key(MEDIA_KEY_LCTRL, MEDIA_MOD_CTRL), false},
        {"right Shift", event_key(MEDIA_KEY_RSHIFT, MEDIA_MOD_SHIFT), false},
        {"left Alt", event_key(MEDIA_KEY_LALT, MEDIA_MOD_ALT), false},
        {"right GUI", event_key(MEDIA_KEY_RGUI, MEDIA_MOD_GUI), false},
        {"Delete", event_key(MEDIA_KEY_DELETE), false},
        {"Menu", event_key(MEDIA_KEY_MENU), false},
        {"held Space", event_key(MEDIA_KEY_SPACE, 0, true), false},
        {"Space", event_key(MEDIA_KEY_SPACE), true},
        {"Return", event_key(MEDIA_KEY_RETURN), true},
        {"a letter", event_key('x'), true},
        {"Ctrl+P", event_key('p', MEDIA_MOD_CTRL), true},
        {"Tab", event_key(MEDIA_KEY_TAB), true},
        {"the key after F24", event_key(MEDIA_KEY_F24 + 1), true},
        {"Ctrl+5", event_key('5', MEDIA_MOD_CTRL), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play_free(shell.plays[0]);
        shell.plays[0] = nullptr;
        PlayState* p = start();
        // play_pause answers 1 when it has paused the game. Without that check the rows that
        // expect a resume would pass on a game that was never paused.
        ASSERT_EQ(play_pause(p), 1);
        send(c.ev);
        EXPECT_EQ(play_paused(p) == 0, c.resumes);
        EXPECT_EQ(shell.confirm, CONFIRM_NONE);
    }
}

// Esc does not lift a pause but puts the abort box on top of it, and the pause stays underneath.
// The answer No then does two things at once: it closes the box and lets the game run on.
TEST_F(Routing, EscOnAPausedGameAsksToAbortAndNoResumesIt) {
    PlayState* p = start();
    ASSERT_EQ(play_pause(p), 1);
    send(event_key(MEDIA_KEY_ESCAPE));
    EXPECT_EQ(shell.confirm, CONFIRM_ABORT);
    EXPECT_EQ(play_paused(p), 1);
    send(event_key('n'));
    EXPECT_EQ(shell.confirm, CONFIRM_NONE);
    EXPECT_EQ(play_paused(p), 0);
}

// ---- the volume keys ----------------------------------------------------------------------

// A sound service on a tree of one clip, with a stream that keeps what it is given.
std::vector<std::vector<uint8_t>> puts;
// Copies the bytes, so what was played can still be read after the caller's buffer has changed or
// gone. The stream argument is not used.
bool keep_put(MediaStream*, const void* data, int len) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    puts.emplace_back(bytes, bytes + len);
    return true;
}
void stream_noop(MediaStream*) {}
int stream_empty(MediaStream*) { return 0; }
// The table is filled by position: the put function first, then two calls that do nothing, then
// two queries that both answer 0. A change in the order of SoundBackend's members must be followed
// here.
const SoundBackend k_keep_stream = {keep_put, stream_noop, stream_noop, stream_empty, stream_empty};

class RoutingVolume : public Routing {
protected:
    // The replacement backend is put in place before sound_open, so that the service is opened on
    // it and every sound it plays lands in puts. The volume is also set first, because it is not
    // part of the shell and could carry over from another test.
    void SetUp() override {
        Routing::SetUp();
        ASSERT_FALSE(tmp.path.empty());
        tree = tmp.path;
        // Unsigned 8-bit sound rests at 128, so samples of 228 lie 100 above silence. At full
        // volume 228 should arrive as it is, and a lower volume should bring it nearer to 128,
        // which gives the test a number to compare.
        ASSERT_TRUE(wav_write((tree / "ZORVEX/WAVE/1.wav").string(), 1, 11025, 8,
                              std::vector<uint8_t>(64, 228)));
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        puts.clear();
        sound_use_backend(&k_keep_stream);
        sound_volume(9);
        sound_open(tree.c_str());
    }
    // The service closes while the backend it was opened on is still in place. The backend and the
    // volume then go back to their normal values, as both would otherwise outlive this fixture.
    void TearDown() override {
        sound_close();
        sound_use_backend(nullptr);
        sound_volume(9);
        Routing::TearDown();
    }
    // The first sample of clip 1 as it reaches the stream; -1 when silent.
    int loudness() {
        // Silence is recognised by nothing new, or an empty buffer, reaching the stream. Comparing
        // the count before and after keeps an older sound in puts from being taken for the new
        // one.
        const size_t before = puts.size();
        sound_play(1, 1);
        return puts.size() > before && !puts.back().empty() ? puts.back()[0] : -1;
    }
    TempDir tmp;
    fs::path tree;
};

TEST_F(RoutingVolume, CtrlDigitSetsTheVolumeDuringPlayAndResumesAPause) {
    PlayState* p = start();
    // Volume 9, set in SetUp, is the full step, so this is the untouched sample. The later checks
    // place step 5 strictly between the resting value 128 and this one.
    const int full = loudness();
    ASSERT_EQ(full, 228);

    send(event_key('0', MEDIA_MOD_CTRL));
    EXPECT_EQ(loudness(), -1) << "step 0 is silent";
    send(event_key('5', MEDIA_MOD_CTRL));
    const int five = loudness();
    EXPECT_GT(five, 128);
    EXPECT_LT(five, full);
    EXPECT_EQ(play_paused(p), 0) << "the volume key does not pause";

    // Both keys name step 9, which would bring the sample back to 228. A reading that still equals
    // step 5 therefore proves that neither of them changed the volume.
    send(event_key('9', MEDIA_MOD_CTRL, true));
    EXPECT_EQ(loudness(), five) << "an auto-repeat is ignored";
    send(event_key('9'));
    EXPECT_EQ(loudness(), five) << "a digit without Ctrl is no volume key";

    ASSERT_EQ(play_pause(p), 1);
    send(event_key('9', MEDIA_MOD_CTRL));
    EXPECT_EQ(play_paused(p), 0) << "during a pause it resumes";
    EXPECT_EQ(loudness(), five) << "and leaves the volume";

    // start() overwrites the slot without looking at it, so the running play has to be freed and
    // the slot cleared first.
    play_free(p);
    shell.plays[0] = nullptr;
    p = start(1, false);  // the start box is up
    send(event_key('9', MEDIA_MOD_CTRL));
    EXPECT_EQ(loudness(), five) << "no volume change while the overlay asks";
}

// ---- the pointer -------------------------------------------------------------------------

TEST_F(Routing, PointerMovesReachThePlayOnlyWithNothingOverIt) {
    struct Case {
        const char* what;
        Confirm confirm;
        Overlay overlay;
        bool reaches;
    };
    const Case cases[] = {
        {"nothing over it", CONFIRM_NONE, OVERLAY_NONE, true},
        {"abort box", CONFIRM_ABORT, OVERLAY_NONE, false},
        {"quit box", CONFIRM_QUIT, OVERLAY_NONE, false},
        {"game over", CONFIRM_NONE, OVERLAY_GAME_OVER, false},
        {"boards", CONFIRM_NONE, OVERLAY_BOARDS, false},
    };
    start();
    // Every row moves on by ten, so a cursor position left from an earlier row cannot match by
    // chance. The first row sends 20.7 and expects 20: the fraction is cut off, not rounded.
    float x = 10;
    for (const Case& c : cases) {
        shell.confirm = c.confirm;
        shell.overlay = c.overlay;
        x += 10;
        send(event_pointer(MEDIA_EVENT_MOTION, x + 0.7f, 33.2f));
        EXPECT_EQ(game_of()->cursor_x == static_cast<int>(x), c.reaches) << c.what;
    }
}

TEST_F(Routing, TheSystemPointerHidesOnlyOverAGameInPlay) {
    // The figure the player steers stands in for the pointer while nothing
    // is over the field; every box, pause, overlay and the selection screen
    // shows the pointer again.
    struct Case {
        const char* what;
        bool start_box;
        bool paused;
        Confirm confirm;
        Overlay overlay;
        int game;
        bool hidden;
    };
    // The rows share one play and run in order. The start box must come first because it is
    // dismissed for good in the second row, and the later return to play shows that the pointer is
    // hidden again once the boxes are gone.
    const Case cases[] = {
        {"the start box", true, false, CONFIRM_NONE, OVERLAY_NONE, 1, false},
        {"in play", false, false, CONFIRM_NONE, OVERLAY_NONE, 1, true},
        {"paused", false, true, CONFIRM_NONE, OVERLAY_NONE, 1, false},
        {"abort box", false, false, CONFIRM_ABORT, OVERLAY_NONE, 1, false},
        {"quit box", false, false, CONFIRM_QUIT, OVERLAY_NONE, 1, false},
        {"game over", false, false, CONFIRM_NONE, OVERLAY_GAME_OVER, 1, false},
        {"boards", false, false, CONFIRM_NONE, OVERLAY_BOARDS, 1, false},
        {"in play again", false, false, CONFIRM_NONE, OVERLAY_NONE, 1, true},
        {"selection screen", false, false, CONFIRM_NONE, OVERLAY_NONE, 0, false},
    };
    PlayState* p = start(1, false);
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Dismisses the start box the first time a row wants it gone; after that the overlay is no
        // longer modal and the call is skipped.
        if (!c.start_box && between_modal(p->between)) between_ok(p->between);
        // Brings the play to the row's state in both directions, so that the pause of one row does
        // not keep the pointer visible in the rows after it.
        if (c.paused) {
            play_pause(p);
        } else if (play_paused(p)) {
            play_resume(p);
        }
        shell.confirm = c.confirm;
        shell.overlay = c.overlay;
        shell.game = c.game;
        // The pointer's state is worked out from the shell's fields when this is called. Setting
        // the fields alone changes nothing, so the call has to follow them.
        shell_update_pointer(shell);
        EXPECT_EQ(shell.pointer_hidden, c.hidden);
    }
}

// On the selection screen the panel under the pointer is highlighted and the
// pointer is a hand over it; elsewhere, and once a game has the focus, there
// is neither.
TEST_F(Routing, ThePointerOverAPanelHighlightsItAndShowsAHand) {
    with_select();
    const struct {
        const char* what;
        int game;
        float x, y;
        int highlight;
        bool hand;
    } cases[] = {
        {"on Bookwumps", 0, 250, 120, 2, true},
        {"on its title", 0, 250, 170, 0, false},
        {"on Vegatrons", 0, 250, 220, 5, true},
        {"on the top strip", 0, 250, 10, 0, false},
        {"on Nebulon Drizzle's corner", 0, 338 + 124, 195 + 57, 6, true},
        {"in a game, where a panel would be", 1, 250, 120, 0, false},
        {"back on the selection screen", 0, 100, 120, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row inside a game needs a real play to take the focus. The play stays in its slot
        // afterwards, and the last row shows that game 0 alone is enough to give the selection
        // screen its panels back.
        if (c.game != 0 && !shell.plays[c.game - 1]) start(c.game);
        shell.game = c.game;
        // The motion event finds the panel and sets the highlight, 0 for none, and the update
        // after it chooses the hand. For example 250, 120 lies in panel 2, which begins at 191,
        // 98, but the same point highlights nothing while a game has the focus.
        send(event_pointer(MEDIA_EVENT_MOTION, c.x, c.y));
        shell_update_pointer(shell);
        EXPECT_EQ(select_highlight(shell.select), c.highlight);
        EXPECT_EQ(shell.pointer_hand, c.hand);
    }
}

// In play a press moves the figure to its position and counts as a click at once. On a paused game
// the press is only remembered in press_paused and the release resumes, so the press that wakes
// the game never reaches it as a click.
TEST_F(Routing, PressClicksAPlayingGameAndAPausedGameResumesOnRelease) {
    PlayState* p = start();
    send(event_pointer(MEDIA_EVENT_PRESS, 120.5f, 200));
    EXPECT_EQ(game_of()->clicks, 1);
    EXPECT_EQ(game_of()->cursor_x, 120) << "the press brings its position";
    send(event_pointer(MEDIA_EVENT_RELEASE, 130, 200));
    EXPECT_EQ(game_of()->cursor_x, 130);
    EXPECT_FALSE(shell.press_paused);

    ASSERT_EQ(play_pause(p), 1);
    send(event_pointer(MEDIA_EVENT_PRESS, 300, 200));
    EXPECT_TRUE(shell.press_paused);
    EXPECT_EQ(game_of()->clicks, 1) << "a paused game takes no click";
    EXPECT_EQ(play_paused(p), 1) << "not on the press";
    send(event_pointer(MEDIA_EVENT_RELEASE, 300, 200));
    EXPECT_EQ(play_paused(p), 0) << "on the release";
    EXPECT_FALSE(shell.press_paused);
    EXPECT_EQ(game_of()->clicks, 1);
}

// The box comes up between the press and the release. The release must still clear press_paused,
// or a later release could resume the game unasked, but it may not resume now because the box has
// the focus.
TEST_F(Routing, ReleaseUnderTheBoxDoesNotResumeTheGameBelow) {
    PlayState* p = start();
    ASSERT_EQ(play_pause(p), 1);
    send(event_pointer(MEDIA_EVENT_PRESS, 300, 200));
    ASSERT_TRUE(shell.press_paused);
    send(event_key('a', MEDIA_MOD_CTRL));
    ASSERT_EQ(shell.confirm, CONFIRM_ABORT);
    send(event_pointer(MEDIA_EVENT_RELEASE, 300, 200));
    EXPECT_EQ(play_paused(p), 1);
    EXPECT_FALSE(shell.press_paused);
    EXPECT_EQ(shell.confirm, CONFIRM_ABORT);
}

TEST_F(Routing, PressesOnTheBoxButtonsAnswerIt) {
    struct Case {
        const char* what;
        Confirm confirm;
        Point at;
        Confirm confirm_after;
        int game_after;
        bool keep_running;
    };
    // The point beside the buttons is the centre of Yes plus 60, so 71 + 60 = 131 from the box's
    // left edge. That is past the last column of Yes, 107, and before the first column of No, 148.
    const Point yes = confirm_button(true), no = confirm_button(false);
    const Case cases[] = {
        {"Yes on the abort box", CONFIRM_ABORT, yes, CONFIRM_NONE, 0, true},
        {"No on the abort box", CONFIRM_ABORT, no, CONFIRM_NONE, 1, true},
        {"beside the buttons", CONFIRM_ABORT, {yes.x + 60, yes.y}, CONFIRM_ABORT, 1, true},
        {"Yes on the quit box", CONFIRM_QUIT, yes, CONFIRM_NONE, 1, false},
        {"No on the quit box", CONFIRM_QUIT, no, CONFIRM_NONE, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Yes on the abort box frees the play, so the next row starts another. Its click counter
        // is its own, which is why the count is read afresh in each row.
        if (!shell.plays[0]) start();
        shell.game = 1;
        shell.keep_running = true;
        shell.confirm = c.confirm;
        const int clicks = game_of()->clicks;
        send(event_pointer(MEDIA_EVENT_PRESS, c.at.x, c.at.y));
        EXPECT_EQ(shell.confirm, c.confirm_after);
        EXPECT_EQ(shell.game, c.game_after);
        EXPECT_EQ(shell.plays[0] != nullptr, c.game_after == 1)
            << "an aborted game without a score book is freed";
        EXPECT_EQ(shell.keep_running, c.keep_running);
        // After an abort there is no test game left to ask, so the clicks are compared only where
        // the play survived.
        if (shell.plays[0]) {
            EXPECT_EQ(game_of()->clicks, clicks) << "the press is the box's";
        }
    }
}

TEST_F(Routing, ConfirmButtonsHitTestIncludesTheTopLeftEdgesOnly) {
    int32_t bx = 0, by = 0;
    select_place(260, 140, &bx, &by);
    struct Case {
        int dx, dy, hit;
    };
    // The answer is 1 for Yes, 2 for No and 0 for neither. Yes covers columns 34 to 107 and rows
    // 78 to 111: 34 + 74 = 108 and 78 + 34 = 112 are already outside. No covers 148 to 221 in the
    // same rows.
    const Case cases[] = {
        {34, 78, 1},  {107, 111, 1}, {108, 90, 0}, {33, 90, 0},  {34, 77, 0},
        {34, 112, 0}, {148, 78, 2},  {221, 111, 2}, {222, 90, 0}, {100, 40, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell_confirm_button(static_cast<float>(bx + c.dx), static_cast<float>(by + c.dy)),
                  c.hit)
            << c.dx << ", " << c.dy;
    }
}

TEST_F(Routing, SelectionPanelsStartAGameOnARelease) {
    with_select();
    send(event_pointer(MEDIA_EVENT_PRESS, 44 + 10, 98 + 10));  // the first panel
    EXPECT_EQ(shell.game, 0);
    // A press and a release on different panels start nothing, and the press is then used up. The
    // next pair shows that the two points may differ as long as they lie on the same panel.
    send(event_pointer(MEDIA_EVENT_RELEASE, 191 + 10, 98 + 10));  // released on another
    EXPECT_EQ(shell.game, 0);
    send(event_pointer(MEDIA_EVENT_PRESS, 191 + 10, 98 + 10));
    send(event_pointer(MEDIA_EVENT_RELEASE, 191 + 20, 98 + 20));
    EXPECT_EQ(shell.game, 2);
    EXPECT_EQ(shell.chosen, 2);
    EXPECT_EQ(shell.overlay, OVERLAY_NONE);
}

// ---- quit requests and the box's keys --------------------------------------------------------

TEST_F(Routing, ASignalEndsTheProgramFromEveryScreenWithoutAsking) {
    struct Case {
        const char* what;
        int game;
        Confirm confirm;
        Overlay overlay;
    };
    const Case cases[] = {
        {"the selection screen", 0, CONFIRM_NONE, OVERLAY_NONE},
        {"a game in play", 1, CONFIRM_NONE, OVERLAY_NONE},
        {"the quit box", 1, CONFIRM_QUIT, OVERLAY_NONE},
        {"the clearing question", 1, CONFIRM_ERASE_ALL, OVERLAY_BOARDS},
        {"name entry", 1, CONFIRM_NONE, OVERLAY_NAME},
    };
    start();
    for (const Case& c : cases) {
        shell.game = c.game;
        shell.confirm = c.confirm;
        shell.overlay = c.overlay;
        shell.keep_running = true;
        // Only the type is set, as this event carries no key or position. Unlike a request to
        // close the window, it ends the program at once even over a game, and a box that is
        // already up stays as it was.
        MediaEvent ev;
        ev.type = MEDIA_EVENT_TERMINATE;
        send(ev);
        EXPECT_FALSE(shell.keep_running) << c.what;
        EXPECT_EQ(shell.confirm, c.confirm) << c.what << ": no box is raised";
    }
}

TEST_F(Routing, IdleScreensSleepToTheirNextStepAndAGameInPlayNever) {
    shell.interactive = true;
    // The selection screen: a step now, then a sleep to each 51 ms step.
    EXPECT_EQ(shell_idle_due_ms(shell, 1000), 0u);
    // The calls change the schedule, so their order matters. The call at 1000 found a step due and
    // set the next for 1051; the one at 1051 sets 1102, which leaves 42 at 1060. After the stall
    // the next step is 5000 + 51 = 5051, so 41 remain at 5010.
    EXPECT_EQ(shell_idle_due_ms(shell, 1000), 51u);
    EXPECT_EQ(shell_idle_due_ms(shell, 1030), 21u);
    EXPECT_EQ(shell_idle_due_ms(shell, 1051), 0u);
    EXPECT_EQ(shell_idle_due_ms(shell, 1060), 42u);
    // After a long stall the schedule starts again from now.
    EXPECT_EQ(shell_idle_due_ms(shell, 5000), 0u);
    EXPECT_EQ(shell_idle_due_ms(shell, 5010), 41u);

    PlayState* p = start();
    EXPECT_TRUE(shell_running_game(shell));
    EXPECT_EQ(shell_idle_due_ms(shell, 5020), 0u) << "a game in play keeps its own pace";
    play_pause(p);
    EXPECT_FALSE(shell_running_game(shell));
    EXPECT_TRUE(shell_still_game(shell));
    EXPECT_EQ(shell_idle_due_ms(shell, 5030), 0u);
    // A paused game has a slower schedule of 500 ms. The call at 5030 took a step and set the next
    // for 5530, so one millisecond later 499 are left.
    EXPECT_EQ(shell_idle_due_ms(shell, 5031), 499u) << "a paused game waits for events";
    play_resume(p);
    shell.confirm = CONFIRM_ABORT;
    EXPECT_FALSE(shell_running_game(shell)) << "the game stands still under the box";
    shell.confirm = CONFIRM_NONE;
    // Without interactive set the answer is 0 even for a paused game, which would otherwise be
    // allowed to wait.
    shell.interactive = false;
    play_pause(p);
    EXPECT_EQ(shell_idle_due_ms(shell, 6000), 0u) << "an unattended run never sleeps";
}

// A wait that runs out is the step it waited for: each step is drawn once, not
// once at the end of the wait and again at once when the next pass finds it due.
TEST_F(Routing, EachIdleStepIsDrawnOnceAfterItsWait) {
    TestClock clock(10000);
    shell.interactive = true;
    // The wait runs its whole time out, as when no event comes.
    static auto sleep_out = [](uint32_t timeout_ms) {
        // Moves the test clock by the full time asked for, so no real time passes, and answers
        // false to say that no event ended the wait.
        TestClock::ms += timeout_ms;
        return false;
    };
    struct Case {
        const char* what;
        bool paused;
        uint64_t step_ms;
    };
    const Case cases[] = {{"the selection screen", false, 51}, {"a paused game", true, 500}};
    for (const Case& c : cases) {
        if (c.paused) play_pause(start());
        // Clears the schedule, so the first pass finds a step due at once and the measured passes
        // begin from a known moment.
        shell.idle_next_ms = 0;
        // The lambda captures nothing and gets the shell through the context pointer, so it can be
        // handed over as a plain function. It reads the clock anew on each call and so sees the
        // time that sleep_out has added.
        auto due = [](void* ctx) { return shell_idle_due_ms(*static_cast<Shell*>(ctx), clock_ms()); };
        media_wait_due(due, &shell, sleep_out);  // the first step is due at once
        const uint64_t first = TestClock::ms;
        const int passes = 20;
        for (int i = 0; i < passes; ++i) media_wait_due(due, &shell, sleep_out);
        // Twenty passes must take 20 x 51 = 1020 ms on the selection screen and 20 x 500 = 10000
        // ms in a pause. If a finished wait were followed by a pass that found the same step still
        // due, some passes would take no time and the sum would fall short.
        EXPECT_EQ(TestClock::ms - first, passes * c.step_ms)
            << c.what << ": every pass after the first waits one whole step";
    }
}

// The bare selection screen is presented again only when something new is to
// be seen; every other screen, and every unattended run, draws each frame.
TEST_F(Routing, TheSelectionScreenIsLeftOutOnlyWhenNothingNewIsToBeSeen) {
    shell.interactive = true;
    with_select();
    shell.select->drawn = 1;  // no areas: nothing moves unless told
    EXPECT_FALSE(shell_frame_unchanged(shell, 1000, false)) << "the first frame is drawn";
    EXPECT_TRUE(shell_frame_unchanged(shell, 1051, false));
    EXPECT_FALSE(shell_frame_unchanged(shell, 1102, true)) << "an event came";
    EXPECT_TRUE(shell_frame_unchanged(shell, 1153, false));
    // The half second runs from the last frame that was drawn, the one at 1102, and not from the
    // frames left out since. At 1601 that is 499 ms ago, so the frame is still left out, and at
    // 1602 it is 500.
    EXPECT_TRUE(shell_frame_unchanged(shell, 1601, false));
    EXPECT_FALSE(shell_frame_unchanged(shell, 1602, false)) << "half a second since the last";
    // A zero in drawn tells the shell that the selection screen's picture is out of date. The test
    // sets it back to 1 by hand because no real drawing takes place here.
    shell.select->drawn = 0;
    EXPECT_FALSE(shell_frame_unchanged(shell, 1653, false)) << "the screen has changed";
    shell.select->drawn = 1;

    struct Case {
        const char* what;
        void (*set)(Shell&);
        void (*undo)(Shell&);
    };
    const Case cases[] = {
        {"the boards", [](Shell& s) { s.overlay = OVERLAY_BOARDS; },
         [](Shell& s) { s.overlay = OVERLAY_NONE; }},
        {"the quit box", [](Shell& s) { s.confirm = CONFIRM_QUIT; },
         [](Shell& s) { s.confirm = CONFIRM_NONE; }},
        {"a game", [](Shell& s) { s.game = 2; }, [](Shell& s) { s.game = 0; }},
        {"an unattended run", [](Shell& s) { s.interactive = false; },
         [](Shell& s) { s.interactive = true; }},
    };
    uint64_t now = 3000;
    // More than half a second has passed since the frame at 1653, so this one is drawn whatever
    // else holds. It gives the loop a known start.
    EXPECT_FALSE(shell_frame_unchanged(shell, now, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The five calls of a row are 51 ms apart and the last drawn frame is at most 102 ms old
        // when a frame is left out, so the half-second rule cannot blur the result. The frame is
        // asked about twice while the other screen is up, to show that it is drawn each time and
        // not just on the change.
        EXPECT_TRUE(shell_frame_unchanged(shell, now += 51, false));
        c.set(shell);
        EXPECT_FALSE(shell_frame_unchanged(shell, now += 51, false));
        EXPECT_FALSE(shell_frame_unchanged(shell, now += 51, false));
        c.undo(shell);
        EXPECT_FALSE(shell_frame_unchanged(shell, now += 51, false))
            << "the selection screen is drawn again when it comes back";
        EXPECT_TRUE(shell_frame_unchanged(shell, now += 51, false));
    }
}

TEST_F(Routing, ClosingTheWindowDuringAGameAsksFirst) {
    PlayState* p = start();
    send(event_quit());
    EXPECT_EQ(shell.confirm, CONFIRM_QUIT);
    EXPECT_TRUE(shell.keep_running);
    send(event_quit());
    EXPECT_EQ(shell.confirm, CONFIRM_QUIT) << "a second close is ignored";
    EXPECT_TRUE(shell.keep_running);

    // The box stays up for 340 ms, enough for six pumps of 51 ms. The answer has to restart the
    // play's count; otherwise the tick after it would run the game for time the player spent on
    // the box.
    TestClock::ms += 17 * 20;
    send(event_key('n'));
    EXPECT_EQ(shell.confirm, CONFIRM_NONE);
    const int pumps = game_of()->pumps;
    play_tick(p);
    EXPECT_EQ(game_of()->pumps, pumps) << "caught up: the count restarts from the answer";

    // The box is raised again to show that Return means Yes: this time the program ends, where the
    // close request alone only asked.
    send(event_quit());
    send(event_key(MEDIA_KEY_RETURN));
    EXPECT_FALSE(shell.keep_running);
}

TEST_F(Routing, TheBoxAnswersToItsKeysAndIgnoresTheRest) {
    struct Case {
        const char* what;
        MediaEvent ev;
        Confirm confirm_after;
        int game_after;
    };
    // Yes and No each have a letter and a named key. Space is left out of both, so a player who is
    // pressing it when the box appears does not answer by accident, and neither Ctrl+Q nor an
    // auto-repeat gets past the box.
    const Case cases[] = {
        {"y", event_key('y'), CONFIRM_NONE, 0},
        {"Return", event_key(MEDIA_KEY_RETURN), CONFIRM_NONE, 0},
        {"keypad Enter", event_key(MEDIA_KEY_KP_ENTER), CONFIRM_NONE, 0},
        {"n", event_key('n'), CONFIRM_NONE, 1},
        {"Esc", event_key(MEDIA_KEY_ESCAPE), CONFIRM_NONE, 1},
        {"Space", event_key(MEDIA_KEY_SPACE), CONFIRM_ABORT, 1},
        {"Ctrl+Q", event_key('q', MEDIA_MOD_CTRL), CONFIRM_ABORT, 1},
        {"held y", event_key('y', 0, true), CONFIRM_ABORT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!shell.plays[0]) start();
        shell.game = 1;
        shell.confirm = CONFIRM_ABORT;
        send(c.ev);
        EXPECT_EQ(shell.confirm, c.confirm_after);
        EXPECT_EQ(shell.game, c.game_after);
        // After the three Yes rows the slot is empty, so this also expects play_paused to answer 0
        // for a null play. In the other rows it shows that no key slipped through to the game as a
        // pause.
        EXPECT_EQ(play_paused(shell.plays[0]), 0);
        EXPECT_TRUE(shell.keep_running);
    }
}

TEST_F(Routing, QuitRequestsOutsideAGame) {
    struct Case {
        const char* what;
        Overlay overlay;
        Confirm confirm;
        bool keep_running;
    };
    // The overlay decides here, not the play that still exists below it: with the game over there
    // is nothing to ask about, so the request ends the program. A clearing question must be
    // answered first, and the request is then dropped without changing the question.
    const Case cases[] = {
        {"game over", OVERLAY_GAME_OVER, CONFIRM_NONE, false},
        {"name entry", OVERLAY_NAME, CONFIRM_NONE, false},
        {"boards", OVERLAY_BOARDS, CONFIRM_NONE, false},
        {"a clearing question", OVERLAY_BOARDS, CONFIRM_ERASE_ALL, true},
    };
    for (const Case& c : cases) {
        if (!shell.plays[0]) start();
        shell.overlay = c.overlay;
        shell.confirm = c.confirm;
        shell.keep_running = true;
        send(event_quit());
        EXPECT_EQ(shell.keep_running, c.keep_running) << c.what;
        EXPECT_EQ(shell.confirm, c.confirm) << c.what;
    }
}

// ---- overlays without a score book --------------------------------------------------------------

TEST_F(Routing, OverlayKeysCloseTheBoardsOrAskToClear) {
    struct Case {
        const char* what;
        Overlay overlay;
        MediaEvent ev;
        Overlay overlay_after;
        Confirm confirm_after;
        bool keep_running;
    };
    // On the boards r asks about clearing one game and Shift+R about clearing everything, while
    // Ctrl+R asks nothing. Ctrl+Q ends the program from the boards, but the quit keys do nothing
    // on the game over box or in name entry. Leaving either of those leads to the boards even
    // without a score book.
    const Case cases[] = {
        {"r on the boards", OVERLAY_BOARDS, event_key('r'), OVERLAY_BOARDS, CONFIRM_RESET_GAME, true},
        {"Shift+R on the boards", OVERLAY_BOARDS, event_key('r', MEDIA_MOD_SHIFT), OVERLAY_BOARDS,
         CONFIRM_ERASE_ALL, true},
        {"Ctrl+R on the boards", OVERLAY_BOARDS, event_key('r', MEDIA_MOD_CTRL), OVERLAY_BOARDS,
         CONFIRM_NONE, true},
        {"Return on the boards", OVERLAY_BOARDS, event_key(MEDIA_KEY_RETURN), OVERLAY_NONE, CONFIRM_NONE,
         true},
        {"keypad Enter on the boards", OVERLAY_BOARDS, event_key(MEDIA_KEY_KP_ENTER), OVERLAY_NONE,
         CONFIRM_NONE, true},
        {"Space on the boards", OVERLAY_BOARDS, event_key(MEDIA_KEY_SPACE), OVERLAY_BOARDS, CONFIRM_NONE,
         true},
        {"Ctrl+Q on the boards", OVERLAY_BOARDS, event_key('q', MEDIA_MOD_CTRL), OVERLAY_BOARDS,
         CONFIRM_NONE, false},
        {"Alt+Q on the game over box", OVERLAY_GAME_OVER, event_key('q', MEDIA_MOD_ALT),
         OVERLAY_GAME_OVER, CONFIRM_NONE, true},
        {"Ctrl+Q in name entry", OVERLAY_NAME, event_key('q', MEDIA_MOD_CTRL), OVERLAY_NAME, CONFIRM_NONE,
         true},
        {"Space on the game over box", OVERLAY_GAME_OVER, event_key(MEDIA_KEY_SPACE), OVERLAY_BOARDS,
         CONFIRM_NONE, true},
        {"Return in name entry", OVERLAY_NAME, event_key(MEDIA_KEY_RETURN), OVERLAY_BOARDS, CONFIRM_NONE,
         true},
        {"a letter in name entry", OVERLAY_NAME, event_key('x'), OVERLAY_NAME, CONFIRM_NONE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing the boards with Return or keypad Enter frees the play, so the row after it needs
        // a new one.
        if (!shell.plays[0]) start();
        shell.game = 1;
        shell.overlay = c.overlay;
        shell.confirm = CONFIRM_NONE;
        shell.keep_running = true;
        // Starts from 0, a moment long past, so a row that opens the boards passes only if the
        // shell writes a new deadline.
        shell.boards_deadline = 0;
        send(c.ev);
        EXPECT_EQ(shell.overlay, c.overlay_after);
        EXPECT_EQ(shell.confirm, c.confirm_after);
        EXPECT_EQ(shell.keep_running, c.keep_running);
        if (c.overlay != OVERLAY_BOARDS && c.overlay_after == OVERLAY_BOARDS) {
            // The 14 leaves room for the second to turn between the key and this check. With a
            // deadline of T + 15 and a clock that now reads T + 1, the comparison is T + 15
            // against T + 15 and still holds.
            EXPECT_GE(shell.boards_deadline, static_cast<int64_t>(std::time(nullptr)) + 14)
                << "the boards get their 15 seconds";
        }
    }
}

TEST_F(Routing, ClearingQuestionAnswersGiveTheBoardsAFreshDeadline) {
    // Yes and No both lead back to the boards, so the time the player took over the question must
    // not count against them. With the old deadline of 0 the boards would close at the next check.
    for (const MediaEvent& ev : {event_key('y'), event_key('n'), event_key(MEDIA_KEY_ESCAPE), event_key(MEDIA_KEY_RETURN)}) {
        shell.overlay = OVERLAY_BOARDS;
        shell.confirm = CONFIRM_RESET_GAME;
        shell.boards_deadline = 0;
        send(ev);
        EXPECT_EQ(shell.confirm, CONFIRM_NONE) << ev.key;
        EXPECT_EQ(shell.overlay, OVERLAY_BOARDS) << ev.key;
        EXPECT_GE(shell.boards_deadline, static_cast<int64_t>(std::time(nullptr)) + 14) << ev.key;
    }
    shell.confirm = CONFIRM_ERASE_ALL;
    send(event_key('x'));
    EXPECT_EQ(shell.confirm, CONFIRM_ERASE_ALL) << "other keys are ignored";
}

TEST_F(Routing, FullScreenTogglesInEveryMode) {
    struct Case {
        const char* what;
        Overlay overlay;
        Confirm confirm;
    };
    const Case cases[] = {
        {"name entry", OVERLAY_NAME, CONFIRM_NONE},
        {"abort box", OVERLAY_NONE, CONFIRM_ABORT},
        {"the game", OVERLAY_NONE, CONFIRM_NONE},
    };
    start();
    for (const Case& c : cases) {
        shell.overlay = c.overlay;
        shell.confirm = c.confirm;
        // Each key turns the window the other way, so the rows alternate between full screen and
        // window. The test therefore compares with the state just before the key and not with a
        // fixed value.
        const bool before = media_window_fullscreen(shell.window);
        send(event_key(MEDIA_KEY_RETURN, MEDIA_MOD_ALT));
        EXPECT_NE(media_window_fullscreen(shell.window), before) << c.what;
        EXPECT_EQ(shell.overlay, c.overlay) << c.what << ": Alt+Return is not Return";
        EXPECT_EQ(shell.confirm, c.confirm) << c.what;
    }
}

// ---- the frame steps --------------------------------------------------------------------------

TEST_F(Routing, BoardsCloseByThemselvesUnlessAQuestionIsUp) {
    struct Case {
        const char* what;
        bool from_selection;
        int chosen;
        Confirm confirm;
        int64_t deadline_from_now;
        Overlay overlay_after;
        int chosen_after;
    };
    // A deadline equal to the present second has been reached, as the first row shows with 0.
    // Boards opened from the selection move on to the next game when they close, 3 to 4 and 6
    // round to 1, while boards after a game leave the choice alone.
    const Case cases[] = {
        {"after a game", false, 1, CONFIRM_NONE, 0, OVERLAY_NONE, 1},
        {"not yet", false, 1, CONFIRM_NONE, 5, OVERLAY_BOARDS, 1},
        {"a question keeps them up", false, 1, CONFIRM_RESET_GAME, -5, OVERLAY_BOARDS, 1},
        {"from the selection", true, 3, CONFIRM_NONE, -1, OVERLAY_NONE, 4},
        {"after the sixth comes the first", true, 6, CONFIRM_NONE, -1, OVERLAY_NONE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.from_selection && !shell.plays[0]) start();
        // Boards from the selection belong to no game, so the number is 0 there. The play kept by
        // the question row may still sit in its slot, and those rows do not touch it.
        shell.game = c.from_selection ? 0 : 1;
        shell.chosen = c.chosen;
        shell.overlay = OVERLAY_BOARDS;
        shell.confirm = c.confirm;
        shell.boards_from_selection = c.from_selection;
        // The time is counted in whole seconds. The row that must stay open lies five seconds
        // ahead, so a second turning during the test does not close it.
        shell.boards_deadline = static_cast<int64_t>(std::time(nullptr)) + c.deadline_from_now;
        shell_boards_timeout(shell);
        EXPECT_EQ(shell.overlay, c.overlay_after);
        EXPECT_EQ(shell.chosen, c.chosen_after);
        if (c.overlay_after == OVERLAY_NONE) {
            EXPECT_EQ(shell.game, 0);
            EXPECT_FALSE(shell.boards_from_selection);
        }
        if (c.overlay_after == OVERLAY_NONE && !c.from_selection) {
            EXPECT_EQ(shell.plays[0], nullptr) << "the play is freed with its boards";
        }
    }
}

TEST_F(Routing, TheGameIsTickedOnlyWithoutABoxAndItsEndReturnsToTheSelection) {
    PlayState* p = start();
    PlayRound* game = game_of();
    const int pumps = game->pumps;
    // Three ticks of 17 ms make the 51 ms after which one pump is due.
    TestClock::ms += 17 * 3;
    shell.confirm = CONFIRM_QUIT;
    shell_game_step(shell);
    EXPECT_EQ(game->pumps, pumps) << "frozen under the box";
    shell.confirm = CONFIRM_NONE;
    // The box was removed by setting the field and not by an answer, so the play's count was not
    // restarted. The 51 ms that passed under the box are still owed and give exactly one pump.
    shell_game_step(shell);
    EXPECT_EQ(game->pumps, pumps + 1);

    // Makes the test game report its end at its very next pump, so a single step takes the shell
    // from play to the selection screen.
    game->over_at_pump = game->pumps + 1;
    TestClock::ms += 17 * 3;
    // This step frees the play, so game and p point to nothing usable afterwards. The checks that
    // follow read the shell alone.
    shell_game_step(shell);
    EXPECT_EQ(shell.game, 0) << "without a score book the selection comes back";
    EXPECT_EQ(shell.plays[0], nullptr);
    EXPECT_EQ(shell.overlay, OVERLAY_NONE);
    (void)p;
}

TEST_F(Routing, APlayThatCannotBeBuiltLeavesTheGame) {
    shell.game = 2;
    // With an empty root the step returns without trying to build, and the game stays chosen. Only
    // with a root set does a failed build send the shell back to the selection.
    shell_game_step(shell);
    EXPECT_EQ(shell.game, 2) << "without a tree nothing is tried";
    // Two characters make the path and its closing zero. They are allocated as an array because
    // the shell owns its root that way.
    shell.root.reset(new char[2]{'/', 0});
    // Games that do not exist yet have no entry points; a built one must
    // give a play state.
    if (game_desc(2)->ops) GTEST_SKIP() << "game 2 exists";
    shell_game_step(shell);
    EXPECT_EQ(shell.game, 0);
    EXPECT_EQ(shell.plays[1], nullptr);
}

TEST_F(Routing, TheBoxIsDrawnOverTheGameWithItsMessageAndButtons) {
    // The fonts have to be opened before the ascent is asked for. An ascent of 0 means there is no
    // font, and the counts of dark pixels below would then have no letters to find.
    text_open(shell.renderer);
    if (!text_ascent(9, 1)) GTEST_SKIP() << "no fonts on this system";
    start();
    shell.confirm = CONFIRM_QUIT;
    shell_draw(shell);
    ScreenShot shot;
    ASSERT_TRUE(screen.read(&shot));
    int32_t bx = 0, by = 0;
    select_place(260, 140, &bx, &by);
    auto at = [&](int x, int y) { return shot.at(x, y); };
    const ScreenRgb grey = {192, 192, 192}, black = {0, 0, 0};
    EXPECT_EQ(at(bx + 5, by + 5), grey);
    EXPECT_EQ(at(bx, by + 70), black) << "outline";
    // The box is 260 wide, so its last column is 259. In the same way the No button's last column
    // is 148 + 73 = 221.
    EXPECT_EQ(at(bx + 259, by + 70), black);
    EXPECT_EQ(at(bx + 34, by + 95), black) << "the Yes button's outline";
    EXPECT_EQ(at(bx + 148 + 73, by + 95), black) << "the No button's outline";
    EXPECT_EQ(at(bx + 36, by + 80), grey) << "a plain button: no inner outline";
    // Text edges are blended into the grey.
    auto is_dark = [&](int x, int y) {
        const ScreenRgb c = at(x, y);
        return c.r < 100 && c.g < 100 && c.b < 100;
    };
    int dark = 0;
    // The message is looked for inside the box's outline and above the buttons, which begin at row
    // 78, so neither of them adds dark pixels to the count. The limits are low enough not to
    // depend on one particular font.
    for (int y = by + 14; y < by + 70; ++y) {
        for (int x = bx + 18; x < bx + 240; ++x) dark += is_dark(x, y);
    }
    EXPECT_GT(dark, 200) << "the message";
    int label = 0;
    // The area is a little smaller than the Yes button, columns 34 to 107 and rows 78 to 111, so
    // that the button's outline is not counted as part of its label.
    for (int y = by + 80; y < by + 110; ++y) {
        for (int x = bx + 40; x < bx + 100; ++x) label += is_dark(x, y);
    }
    EXPECT_GT(label, 10) << "the Yes label";
}

// ---- the opening animation -------------------------------------------------------------

// The shell with the built tree's opening animation running, and a selection
// screen behind it that must not see the animation's input.
class RoutingIntro : public Routing {
protected:
    void SetUp() override {
        Routing::SetUp();
        const char* res = std::getenv("ZV_RES_DIR");
        // Without a resource tree there is no animation to run, so every test of this fixture is
        // skipped here. TearDown still runs after a skip, and so may rely only on what the base
        // fixture has set up.
        if (!res || !fs::exists(fs::path(res) / "ZORVEX.RC")) GTEST_SKIP() << "no resource tree";
        shell.root.reset(new char[std::strlen(res) + 1]);
        std::memcpy(shell.root.get(), res, std::strlen(res) + 1);
        // The field's place depends on the chosen frame set. Fixing the set makes the corner found
        // on the next line agree with the one used for the pointer; TearDown sets it back to -1,
        // as the choice is not part of the shell.
        select_set_frame_set(0);
        select_place(512, 342, &fx, &fy);
        with_select();
        restart();
    }
    void TearDown() override {
        select_set_frame_set(-1);
        Routing::TearDown();
    }
    void restart() {
        // The shell holds a single animation, so the old one is freed before its pointer is
        // overwritten. keep_running is set again because Esc and the quit keys clear it.
        intro_free(shell.intro);
        shell.intro = intro_new(shell.renderer, shell.root.get());
        ASSERT_NE(shell.intro, nullptr);
        shell.keep_running = true;
    }

    // Skips the running animation.
    void end_with_return() {
        send(event_key(MEDIA_KEY_RETURN));
        ASSERT_EQ(shell.intro, nullptr);
    }

    int32_t fx = 0, fy = 0;  // the field's corner
};

TEST_F(RoutingIntro, TheAnimationTakesEveryKeyReturnSkipsItEscAndTheQuitKeysEndTheProgram) {
    struct Case {
        const char* what;
        MediaEvent ev;
        bool skipped;
        bool keep_running;
    };
    // Skipping and quitting are kept apart: Return frees the animation and the program goes on,
    // while Esc ends the program and leaves the animation where it is. A held Return does not
    // skip, so one long press cannot run through the animation and into the screen behind it.
    const Case cases[] = {
        {"Return", event_key(MEDIA_KEY_RETURN), true, true},
        {"keypad Enter", event_key(MEDIA_KEY_KP_ENTER), true, true},
        {"Esc", event_key(MEDIA_KEY_ESCAPE), false, false},
        {"Ctrl+Q", event_key('q', MEDIA_MOD_CTRL), false, false},
        {"Alt+Q", event_key('q', MEDIA_MOD_ALT), false, false},
        {"q", event_key('q'), false, true},
        {"a game's key", event_key('1'), false, true},
        {"Space", event_key(MEDIA_KEY_SPACE), false, true},
        {"a held Return", event_key(MEDIA_KEY_RETURN, 0, true), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        send(c.ev);
        EXPECT_EQ(shell.intro == nullptr, c.skipped);
        EXPECT_EQ(shell.keep_running, c.keep_running);
        EXPECT_EQ(shell.game, 0) << "nothing reaches the selection screen";
        EXPECT_EQ(shell.overlay, OVERLAY_NONE);
        // After a quit key the focus is still the animation, as that key only clears keep_running.
        EXPECT_EQ(shell_focus(shell), c.skipped ? FOCUS_SELECT : FOCUS_INTRO);
    }
}

TEST_F(RoutingIntro, APressAndAReleaseBothOnTheFieldSkipTheAnimation) {
    struct Case {
        const char* what;
        float press_x, press_y, release_x, release_y;
        bool skipped;
    };
    const float x0 = static_cast<float>(fx), y0 = static_cast<float>(fy);
    // The field is 512 by 342, so its last pixel is at 511, 341 and y0 + 342 is the first row
    // below it. Both ends must lie on the field, but they need not be near each other.
    const Case cases[] = {
        {"on the field", x0 + 100, y0 + 100, x0 + 300, y0 + 200, true},
        {"pressed outside, released on it", x0 - 5, y0 + 100, x0 + 100, y0 + 100, false},
        {"pressed on it, released outside", x0 + 100, y0 + 100, x0 + 100, y0 + 342, false},
        {"at its last corner", x0 + 511, y0 + 341, x0 + 511, y0 + 341, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        send(event_pointer(MEDIA_EVENT_PRESS, c.press_x, c.press_y));
        EXPECT_EQ(shell.select->pressed, 0) << "the selection screen sees no press";
        send(event_pointer(MEDIA_EVENT_RELEASE, c.release_x, c.release_y));
        EXPECT_EQ(shell.intro == nullptr, c.skipped);
        EXPECT_EQ(shell.game, 0);
    }
}

TEST_F(RoutingIntro, TheAnimationEndsByItselfAfterItsStepsAndTheSelectionIdlesOnlyThen) {
    int frames = 0;
    // The limit turns an animation that never ends into a failed count instead of a test that
    // hangs. The expected 740 frames are one to start the clock and 739 steps, which is 739 x 51 =
    // 37689 ms on the test clock.
    while (shell.intro && frames < 2000) {
        shell_intro_step(shell);
        ++frames;
        // The step may just have ended and freed the animation. The selection screen is then
        // allowed to run, so the check that it waits no longer applies.
        if (!shell.intro) break;
        shell_select_idle(shell);
        EXPECT_EQ(shell.select->clock_running, 0) << "the selection screen waits under it";
        TestClock::ms += 51;
    }
    // The first frame starts its clock; each later one runs one step.
    EXPECT_EQ(frames, 740);
    EXPECT_EQ(shell_focus(shell), FOCUS_SELECT);
    // The same call that did nothing during the animation now starts the selection screen's clock,
    // which proves that the animation was what held it back.
    shell_select_idle(shell);
    EXPECT_EQ(shell.select->clock_running, 1);
}

TEST_F(RoutingIntro, TheLoopWakesForTheAnimationsNextStep) {
    shell.interactive = true;
    EXPECT_EQ(shell_idle_due_ms(shell, TestClock::ms), 0u) << "its clock is not started yet";
    shell_intro_step(shell);
    EXPECT_EQ(shell_idle_due_ms(shell, TestClock::ms + 10), 41u);
    EXPECT_EQ(shell_idle_due_ms(shell, TestClock::ms + 51), 0u);
    // However the loop woke before, the next wake is a whole step after the last.
    TestClock::ms += 55;
    // This step comes 4 ms late, at 55 instead of 51. The next one is due at 55 + 51 = 106, so 50
    // ms are left at 56; a fixed schedule would have said 102 - 56 = 46.
    shell_intro_step(shell);
    EXPECT_EQ(shell_idle_due_ms(shell, TestClock::ms + 1), 50u);
}

TEST_F(RoutingIntro, TheAnimationIsTheBaseLayerOverTheSelectionScreen) {
    shell_intro_step(shell);
    shell_draw(shell);
    ScreenShot drawn;
    ASSERT_TRUE(screen.read(&drawn));
    // The first picture has been read, so the target is cleared to black and the animation drawn
    // by itself. Comparing the two pictures byte by byte then shows whether the shell added
    // anything of the selection screen.
    media_draw_color(shell.renderer, 0, 0, 0, 255);
    media_clear(shell.renderer);
    intro_draw(shell.renderer, shell.intro);
    ScreenShot alone;
    ASSERT_TRUE(screen.read(&alone));
    EXPECT_TRUE(drawn.rgba == alone.rgba) << "the frame shows the animation and nothing else";
}

TEST_F(RoutingIntro, TheAnimationPlaysAgainAfterTheBoardsOfTheSelectionScreen) {
    // Without a score book, the selection screen's boards are the animation.
    end_with_return();
    send(event_key(MEDIA_KEY_RETURN));
    ASSERT_NE(shell.intro, nullptr) << "the boards' key starts the animation";
    // A cue of 0 shows that this is a new animation from its beginning and not the skipped one
    // carried on.
    EXPECT_EQ(shell.intro->cue, 0);
    EXPECT_EQ(shell.overlay, OVERLAY_NONE);
    end_with_return();
    // Boards opened from the selection screen start it when they close, with
    // the next game's boards to come.
    shell.overlay = OVERLAY_BOARDS;
    shell.boards_from_selection = true;
    shell.chosen = 6;
    // Closing these boards does two things: it starts the animation and moves the choice from 6
    // round to 1.
    send(event_key(MEDIA_KEY_ESCAPE));
    EXPECT_NE(shell.intro, nullptr);
    EXPECT_EQ(shell.chosen, 1);
    EXPECT_EQ(shell.overlay, OVERLAY_NONE);
    // Boards after a game do not.
    end_with_return();
    // A game is started so that the boards below count as those after a game. The mark for boards
    // from the selection was cleared when the earlier ones closed.
    start();
    shell.overlay = OVERLAY_BOARDS;
    send(event_key(MEDIA_KEY_ESCAPE));
    EXPECT_EQ(shell.intro, nullptr);
    EXPECT_EQ(shell.game, 0);
}

}  // namespace

// Presenting by rectangles: a frame is drawn whole when what it shows changed
// (the first frame, a pause, a box), only where it changed otherwise, and not
// at all when nothing did. The test game reports no changes of its own, so its
// whole field counts as changed in each frame it is drawn.
TEST_F(Routing, FramesAreDrawnWholeOnlyWhenWhatTheyShowChanged) {
    if (!media_present_by_rects(shell.renderer)) GTEST_SKIP() << "the renderer keeps no picture";
    shell.interactive = true;
    PlayState* p = start();
    media_take_window_changed();
    struct Step {
        const char* what;
        void (*act)(Shell& shell, PlayState* p);
        bool drawn, whole;
    };
    // The steps build on each other, so their order is part of the test. A frame is whole when the
    // state differs from that of the frame before, which is why leaving a pause or a box needs a
    // whole frame just as entering it does.
    const Step steps[] = {
        {"the first frame", [](Shell&, PlayState*) {}, true, true},
        {"the game again", [](Shell&, PlayState*) {}, true, false},
        {"paused", [](Shell&, PlayState* p) { play_pause(p); }, true, true},
        {"still paused", [](Shell&, PlayState*) {}, true, false},
        {"resumed", [](Shell&, PlayState* p) { play_resume(p); }, true, true},
        {"the abort box", [](Shell& s, PlayState*) { s.confirm = CONFIRM_ABORT; }, true, true},
        {"the box gone", [](Shell& s, PlayState*) { s.confirm = CONFIRM_NONE; }, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(shell, p);
        EXPECT_EQ(shell_draw(shell), step.drawn);
        EXPECT_EQ(shell.changed.all, step.whole);
        if (!step.whole && step.drawn) {
            // Only the field (the game repaints it) and nothing of the frame around it.
            for (int i = 0; i < shell.changed.count; ++i) {
                // All four edges are checked, as a rectangle that reached past the field would
                // repaint part of the frame without need. The bottom edge is allowed eight rows
                // more than the field's height.
                const DamageRect& r = shell.changed.rects[i];
                EXPECT_GE(r.x0, p->field_x);
                EXPECT_GE(r.y0, p->field_y);
                EXPECT_LE(r.x1, p->field_x + k_play_field_w);
                EXPECT_LE(r.y1, p->field_y + k_play_field_h + 8);
            }
        }
    }
}

// Drawn by rectangles, a game in play changes only when it is pumped or an
// event comes: the loop sleeps until the next pump instead of every 1/60 s.
TEST_F(Routing, AGameInPlaySleepsUntilItsNextPump) {
    if (!media_present_by_rects(shell.renderer)) GTEST_SKIP() << "the renderer keeps no picture";
    shell.interactive = true;
    // The clock is set before the play starts, because start() pumps the game at this time. Since
    // 17000 is a multiple of 17, the next pump is then exactly three ticks, or 51 ms, away.
    TestClock::ms = 17 * 1000;  // on a tick
    PlayState* p = start();     // pumped now
    ASSERT_TRUE(shell_waits_for_pump(shell));
    EXPECT_EQ(shell_idle_due_ms(shell, TestClock::ms), 51u);
    EXPECT_EQ(shell_idle_due_ms(shell, TestClock::ms + 20), 31u);
    EXPECT_EQ(shell_idle_due_ms(shell, TestClock::ms + 51), 0u) << "the pump is due";
    shell.confirm = CONFIRM_ABORT;
    EXPECT_FALSE(shell_waits_for_pump(shell)) << "under a box the game stands still";
    shell.confirm = CONFIRM_NONE;
    // Puts the start box back by writing the state directly. Although the play is not paused and
    // no shell box is up, the overlay alone is enough to stop the wait for a pump.
    p->between->state = 0;  // the start box again
    EXPECT_FALSE(shell_waits_for_pump(shell)) << "a box over the game has steps of its own";
}

// Drawn by rectangles, a box over a game wakes the loop only for what it does
// by itself: the instructions' animation step, the next count step of the
// bonus; standing, it waits for an event or the still screens' half second.
TEST_F(Routing, ABoxOverAGameWakesTheLoopOnlyForItsOwnSteps) {
    if (!media_present_by_rects(shell.renderer)) GTEST_SKIP() << "the renderer keeps no picture";
    shell.interactive = true;
    PlayState* p = start(1, false);
    BetweenScreen* b = p->between;
    const uint64_t now = TestClock::ms;
    EXPECT_EQ(shell_idle_due_ms(shell, now), 0u) << "the schedule starts";
    EXPECT_EQ(shell_idle_due_ms(shell, now), 500u) << "the start box stands";
    between_instructions(b);
    EXPECT_EQ(shell_idle_due_ms(shell, now), 0u) << "the animation has not started";
    // Opening the instructions does not start their clock; the play's tick does. Before it the
    // loop is told to go on at once, and after it the wait is what is left of a 51 ms step.
    play_tick(p);  // starts it
    EXPECT_EQ(shell_idle_due_ms(shell, now), 51u);
    EXPECT_EQ(shell_idle_due_ms(shell, now + 20), 31u);
    EXPECT_EQ(shell_idle_due_ms(shell, now + 60), 0u);
    between_ok(b);  // back to the start box
    between_ok(b);  // and into the game
    between_begin(b, 1, 100, 90);
    // State 3 is the bonus count, which keeps the time of its next step in next_step. The checks
    // below ask from times around that moment instead of moving the clock.
    ASSERT_EQ(b->state, 3);
    EXPECT_EQ(shell_idle_due_ms(shell, static_cast<uint64_t>(b->next_step) - 34), 34u)
        << "the count's next step";
    EXPECT_EQ(shell_idle_due_ms(shell, static_cast<uint64_t>(b->next_step) - 900), 0u)
        << "far off, the still screens' schedule";
    // The call at 900 ms before the step found the still screens' schedule due and set it 500 ms
    // on. One millisecond later 499 are left there and 899 to the count's step, and the nearer of
    // the two wins.
    EXPECT_EQ(shell_idle_due_ms(shell, static_cast<uint64_t>(b->next_step) - 899), 499u);
    EXPECT_EQ(shell_idle_due_ms(shell, static_cast<uint64_t>(b->next_step) + 5), 0u);
    b->state = 9;
    b->ok_shown = 1;
    // The result is dropped on purpose: this call only starts the schedule afresh at now, so that
    // the next one, a millisecond later, has 499 of the 500 ms left.
    shell_idle_due_ms(shell, now);
    EXPECT_EQ(shell_idle_due_ms(shell, now + 1), 499u) << "waiting for OK";
}
