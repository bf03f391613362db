// Every translation fits: each screen, box and pane is laid out in English
// and in every language the build made, and every text must keep to what
// held it in English (its box, button, pane, field or the frame), stay off
// what it kept off (other texts, buttons, the instruction pictures), and so
// wrap only where there is room for another line. (The words set into
// pictures are checked as the pictures are built: a translation that runs
// off its picture fails the build.) ZV_FIT_SHOW=1 prints every text's boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "between.h"
#include "frame.h"
#include "games.h"
#include "lang.h"
#include "main.h"
#include "media.h"
#include "play.h"
#include "scores.h"
#include "select.h"
#include "support/catalog_write.h"
#include "support/headless_screen.h"
#include "support/test_clock.h"
#include "text.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace {

// The corner is the top left one and the far edges are exclusive: {10, 0, 5, 5} covers columns 10
// to 14.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Strict comparisons mean that rectangles sharing only an edge do not meet: {0, 0, 10, 10} and
// {10, 0, 5, 5} fail on 10 < 10. A text may therefore sit flush against a button without counting
// as running onto it.
bool meets(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
// Unlike meets(), touching edges are allowed here, so a rectangle holds another of exactly its own
// size.
bool holds(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}
Rect of(const TextBox& b) { return {b.x, b.y, b.w, b.h}; }

// One screen as drawn: its texts, and the rectangles they are held by or
// must keep off (the boxes and buttons drawn, and those the screen names).
struct Layout {
    std::vector<TextDrawn> texts;
    std::vector<Rect> rects;
};

// How a whole text, with all its lines, lies to one rectangle. Overlapping is the mixed case: part
// of the text is on the rectangle, but not all of it is within.
enum class Relation { inside, apart, overlapping };

// Inside needs every line held, while one line touching is enough to end apart. With r {0, 0, 100,
// 20}, the line {10, 2, 50, 10} is held, but a second line {10, 14, 50, 10} ends at 24, so the
// text is overlapping.
Relation relation(const TextDrawn& text, const Rect& r) {
    bool all_in = true, any_meet = false;
    for (const TextBox& line : text.lines) {
        all_in = all_in && holds(r, of(line));
        any_meet = any_meet || meets(r, of(line));
    }
    // A text without lines leaves all_in true from its start value, so the empty check is what
    // makes it apart instead of inside.
    return all_in && !text.lines.empty() ? Relation::inside : any_meet ? Relation::overlapping : Relation::apart;
}

// Compares line with line and not the bounds of the whole texts, so a neighbour may stand beside a
// short last line without counting as a collision.
bool texts_meet(const TextDrawn& a, const TextDrawn& b) {
    for (const TextBox& la : a.lines) {
        for (const TextBox& lb : b.lines) {
            if (meets(of(la), of(lb))) return true;
        }
    }
    return false;
}

// A screen: draws itself on the renderer and names the rectangles it knows
// beyond the boxes and buttons drawn.
struct Screen {
    std::string name;
    // Called once for English and once more for each language, after screens() has returned, so it
    // must own or copy what it needs and leave nothing behind that changes the next drawing.
    std::function<void(MediaRenderer*, std::vector<Rect>*)> draw;
};

class FitTest : public ::testing::Test {
protected:
    // A failed open leaves SetUp at once and the test body is not run, but TearDown still is.
    // Without ZV_RES_DIR, res stays empty and the test skips itself.
    void SetUp() override {
        res = std::getenv("ZV_RES_DIR") ? std::getenv("ZV_RES_DIR") : "";
        ASSERT_TRUE(screen.open("fit")) << media_error();
        text_open(screen.renderer);
        select_set_frame_set(0);
        // The plus turns the lambda into a plain function pointer; this one ignores its arguments,
        // so drawing the boxes has no sound to play.
        between_set_sound(+[](int, int) {});
    }
    // The test ends with the last language still in use, or an earlier one if an ASSERT left it,
    // hence the language reset. Text goes before the screen because it was opened on that screen's
    // renderer.
    void TearDown() override {
        lang_reset();
        between_set_sound(nullptr);
        select_set_frame_set(-1);
        text_close();
        screen.close();
    }

    // Draws one screen in the language now in use and collects what was drawn. The rectangles come
    // in a fixed order, drawn, then named, then the frame, because the test pairs them with the
    // English ones by index alone.
    Layout lay_out(const Screen& s) {
        Layout layout;
        std::vector<UiRect> drawn;
        text_watch(&layout.texts);
        ui_watch(&drawn);
        std::vector<Rect> named;
        media_draw_color(screen.renderer, 0, 0, 0, 255);
        media_clear(screen.renderer);
        s.draw(screen.renderer, &named);
        // Both watchers point at vectors local to this call, so they must be taken off before it
        // returns, or the next drawing would write to dead memory.
        text_watch(nullptr);
        ui_watch(nullptr);
        for (const UiRect& r : drawn) layout.rects.push_back({r.x, r.y, r.w, r.h});
        layout.rects.insert(layout.rects.end(), named.begin(), named.end());
        // Being in each list, the frame holds even a text that has no box of its own.
        layout.rects.push_back({0, 0, 640, 480});  // the frame
        return layout;
    }

    std::vector<Screen> screens();

    std::string res;
    HeadlessScreen screen;
    TestClock clock{1000};
};

// The field's corner.
Rect field() {
    int32_t x = 0, y = 0;
    select_place(512, 342, &x, &y);
    return {x, y, 512, 342};
}

std::vector<Screen> FitTest::screens() {
    std::vector<Screen> out;
    // Points into res, and the lambdas below copy only the pointer, so res must stay unchanged for
    // as long as the screens are used.
    const char* root = res.empty() ? nullptr : res.c_str();
    out.push_back({"the selection screen", [root](MediaRenderer* r, std::vector<Rect>* named) {
                       SelectScreen* select = select_load(r, root);
                       select_draw(r, select);
                       select_free(select);
                       // The prompt's span and the six title places on the board.
                       const int ox = 61, oy = 67;
                       named->push_back({ox + 92, oy + 55, 328, 30});
                       for (int row = 0; row < 2; ++row) {
                           for (int col = 0; col < 3; ++col) {
                               // Columns are 147 apart and 125 wide, leaving 22 between titles.
                               // The last place, row 1 and column 2, starts at 61 + 44 + 294 = 399
                               // across and 67 + 162 + 97 = 326 down.
                               named->push_back({ox + 44 + 147 * col, oy + 162 + 97 * row, 125, 16});
                           }
                       }
                   }});
    for (int game = 1; game <= k_game_count; ++game) {
        out.push_back({"the start box of game " + std::to_string(game), [root, game](MediaRenderer* r, std::vector<Rect>*) {
                           BetweenScreen* b = between_new(r, root, game);
                           between_draw(r, b);
                           between_free(b);
                       }});
        out.push_back({"the instructions of game " + std::to_string(game),
                       [root, game](MediaRenderer* r, std::vector<Rect>* named) {
                           BetweenScreen* b = between_new(r, root, game);
                           between_instructions(b);
                           between_draw(r, b);
                           between_free(b);
                           const Rect f = field();
                           named->push_back(f);
                           const GameHelp& help = game_desc(game)->help;
                           for (int i = 0; i < help.pane_count; ++i) {
                               const PaneLayout& p = help.panes[i];
                               // Panes are stored at half the size they are drawn at, measured
                               // from the field's corner: x 10 and w 50 become f.x + 20 and 100.
                               named->push_back({f.x + 2 * p.x, f.y + 2 * p.y, 2 * p.w, 2 * p.h});
                           }
                       }});
        out.push_back({"the line under game " + std::to_string(game) + " and its pause",
                       [root, game](MediaRenderer* r, std::vector<Rect>* named) {
                           PlayState* play = play_load(r, root, game);
                           // Drawing nothing does not pass unseen: the English round then reports
                           // that the screen shows no text.
                           if (!play) return;
                           between_skip_gate(play->between);
                           play_draw(r, play);
                           // The second drawing falls under the same watch as the first, so one
                           // layout covers both the running and the paused state.
                           play->paused = 1;
                           play_draw(r, play);
                           play_free(play);
                           const Rect f = field();
                           named->push_back(f);
                           // 326 + 16 = 342, so the strip ends exactly at the field's bottom edge.
                           named->push_back({f.x, f.y + 326, 512, 16});  // the heads-up strip
                       }});
    }
    struct Wave {
        const char* what;
        int state, time_line, bonus_line, no_bonus, score, ok;
    };
    // Each case sets the stage and its flags directly, so no wave has to be played or time to
    // pass. The lambda below copies w, since this list is gone once the loop ends.
    for (const Wave& w : {Wave{"counting down", 4, 1, 1, 0, 0, 0}, Wave{"counting up", 7, 1, 1, 0, 1, 0},
                          Wave{"done", 9, 1, 0, 0, 1, 1}, Wave{"without a bonus", 9, 0, 0, 1, 0, 1}}) {
        out.push_back({std::string("the wave box ") + w.what, [root, w](MediaRenderer* r, std::vector<Rect>*) {
                           BetweenScreen* b = between_new(r, root, 1);
                           b->state = w.state;
                           b->wave = 12;
                           b->score = 123456;
                           b->bonus = 4560;
                           b->time_left = 754;
                           b->time_shown = 1;
                           b->show_time_line = w.time_line;
                           b->show_bonus_line = w.bonus_line;
                           b->no_bonus = w.no_bonus;
                           b->show_score = w.score;
                           b->ok_shown = w.ok;
                           between_draw(r, b);
                           between_free(b);
                       }});
    }
    // Wraps a drawing in opening and closing a score book. The inner lambda copies draw, because
    // the argument it refers to does not outlive this call. If the book fails to open, nothing is
    // drawn and the English round reports the empty screen.
    auto with_book = [root](const std::function<void(MediaRenderer*, ScoreBook*, std::vector<Rect>*)>& draw) {
        return [root, draw](MediaRenderer* r, std::vector<Rect>* named) {
            ScoreBook* book = scores_open(r, root);
            if (!book) return;
            // Emptied before the lists are set up, so each later step, scores_close included,
            // finds no path in the book.
            book->path[0] = '\0';
            scores_init_lists(book, scores_today());
            draw(r, book, named);
            scores_close(book);
        };
    };
    out.push_back({"the game-over box", with_book([](MediaRenderer* r, ScoreBook* book, std::vector<Rect>*) {
                       scores_present(book, 1, 987654);
                       scores_draw_over(r, book);
                   })});
    out.push_back({"the name entry", with_book([](MediaRenderer* r, ScoreBook* book, std::vector<Rect>* named) {
                       scores_present(book, 1, 500);
                       // The last letter is outside ASCII: in UTF-8 the name is three letters but
                       // four bytes.
                       scores_type(book, "Zo\u00eb");
                       book->blank_asked = 1;
                       scores_draw_name(r, book);
                       int32_t x = 0, y = 0;
                       select_place(398, 228, &x, &y);
                       named->push_back({x + 12, y + 14, 172, 200});   // the picture
                       // Within the 398 wide box the picture ends at 184 and this span runs from
                       // 206 to 380.
                       named->push_back({x + 206, y + 70, 174, 30});   // the question's span
                   })});
    for (int game = 1; game <= k_game_count; ++game) {
        out.push_back({"the boards of game " + std::to_string(game),
                       with_book([game](MediaRenderer* r, ScoreBook* book, std::vector<Rect>* named) {
                           scores_show(book, game);
                           book->saves_off = 1;
                           scores_draw_board(r, book);
                           int32_t x = 0, y = 0;
                           select_place(514, 344, &x, &y);
                           named->push_back({x, y, 514, 344});
                           for (int i = 0; i < 2; ++i) {
                               // The sizes come from the book itself, so they have to be read
                               // here, before with_book closes it. The first picture stands at
                               // 415, 76 and the second at 40, 200.
                               const ScorePicture& pic = book->board_pic[i];
                               named->push_back({x + (i ? 40 : 415), y + (i ? 200 : 76), pic.w, pic.h});
                           }
                       })});
    }
    for (int clear_all = 0; clear_all < 2; ++clear_all) {
        out.push_back({clear_all ? "the clear-all box" : "the clear-one-game box",
                       [clear_all](MediaRenderer* r, std::vector<Rect>*) { scores_draw_confirm(r, clear_all); }});
    }
    for (Confirm kind : {CONFIRM_QUIT, CONFIRM_ABORT}) {
        out.push_back({kind == CONFIRM_QUIT ? "the quit box" : "the abort box", [kind](MediaRenderer* r, std::vector<Rect>*) {
                           // A fresh Shell for each drawing, with only the renderer and the
                           // question set, so neither box depends on the other.
                           Shell shell;
                           shell.renderer = r;
                           shell.confirm = kind;
                           shell_draw(shell);
                       }});
    }
    return out;
}

// English is laid out first as the measure; each language is then drawn from the same list of
// screens and compared text by text. What is checked is the relation to each rectangle, not the
// position, so a translation may move or grow within its box.
TEST_F(FitTest, EveryTextKeepsToItsBoxInEveryLanguage) {
    if (res.empty() || !fs::exists(fs::path(res) / "ZORVEX.RC")) GTEST_SKIP() << "no resource tree";
    if (text_width("W", 9, 0) == 8) GTEST_SKIP() << "no fonts: every language measures alike";
    const std::vector<std::string> codes = catalog_languages();
    // Also keeps the test from passing with an empty list, when the loop over languages would
    // check nothing.
    ASSERT_GE(codes.size(), 6u);
    lang_reset();
    std::vector<Screen> all = screens();
    std::vector<Layout> english;
    for (const Screen& s : all) {
        english.push_back(lay_out(s));
        // Only whether the variable is set counts, not its value, so ZV_FIT_SHOW=0 prints too.
        if (std::getenv("ZV_FIT_SHOW")) {
            for (const TextDrawn& t : english.back().texts) {
                std::printf("%s: \"%s\"", s.name.c_str(), t.text.c_str());
                for (const TextBox& b : t.lines) std::printf(" [%d %d %d %d]", b.x, b.y, b.w, b.h);
                std::printf("\n");
            }
        }
        // A screen without texts would pass each later comparison with nothing compared, so it is
        // reported here; the remaining screens are still laid out.
        EXPECT_FALSE(english.back().texts.empty()) << s.name << " shows no text";
    }
    const std::vector<std::string> dirs = lang_locale_dirs(res.c_str(), "");
    for (const std::string& code : codes) {
        // Stops the test if the catalog does not load, since the layouts after it would not be in
        // the language they are reported under.
        ASSERT_TRUE(lang_use(code, lang_catalog_path(dirs[0], code).c_str())) << code;
        for (size_t si = 0; si < all.size(); ++si) {
            const Layout& en = english[si];
            const Layout got = lay_out(all[si]);
            if (std::getenv("ZV_FIT_SHOW")) {
                for (const TextDrawn& t : got.texts) {
                    std::printf("%s %s: \"%s\"", code.c_str(), all[si].name.c_str(), t.text.c_str());
                    for (const TextBox& b : t.lines) std::printf(" [%d %d %d %d]", b.x, b.y, b.w, b.h);
                    std::printf("\n");
                }
            }
            SCOPED_TRACE(code + ", " + all[si].name);
            // Texts and rectangles are paired by index, so unequal counts must end the test here:
            // pairs would no longer match, and the English lists could be read past their end.
            ASSERT_EQ(got.texts.size(), en.texts.size());
            ASSERT_EQ(got.rects.size(), en.rects.size());
            for (size_t t = 0; t < got.texts.size(); ++t) {
                const TextDrawn& mine = got.texts[t];
                const TextDrawn& theirs = en.texts[t];
                for (size_t r = 0; r < got.rects.size(); ++r) {
                    const Relation was = relation(theirs, en.rects[r]);
                    const Relation is = relation(mine, got.rects[r]);
                    // For a button {100, 50, 80, 20} and the English {110, 54, 60, 12}, a
                    // translation at {96, 54, 88, 12} starts left of 100 and fails. A second line
                    // {110, 66, 60, 12} ends at 78, past the bottom at 70, and fails too; in a box
                    // 30 high it would pass.
                    if (was == Relation::inside) {
                        EXPECT_EQ(is, Relation::inside) << "\"" << mine.text << "\" runs out of its box ("
                                                        << got.rects[r].x << ", " << got.rects[r].y << ", "
                                                        << got.rects[r].w << " x " << got.rects[r].h << ")";
                    } else if (was == Relation::apart) {
                        // Only inside and apart are held to. A text that already overlapped a
                        // rectangle in English has no clear relation to keep, so nothing is asked
                        // of it.
                        EXPECT_EQ(is, Relation::apart) << "\"" << mine.text << "\" runs onto ("
                                                       << got.rects[r].x << ", " << got.rects[r].y << ", "
                                                       << got.rects[r].w << " x " << got.rects[r].h << ")";
                    }
                }
                // Starting after t takes each pair once and never sets a text against itself.
                for (size_t o = t + 1; o < got.texts.size(); ++o) {
                    // Texts that already meet in English are exempt, as their meeting belongs to
                    // the screen and not to the translation.
                    if (texts_meet(theirs, en.texts[o])) continue;
                    EXPECT_FALSE(texts_meet(mine, got.texts[o]))
                        << "\"" << mine.text << "\" runs into \"" << got.texts[o].text << "\"";
                }
            }
        }
    }
}

}  // namespace
