// Languages: reading message catalogues, choosing the language from the
// command line and the environment, finding the catalogues the build made,
// and the pictures with words in them taken in the language where they exist.
#include "lang.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog.h"
#include "main.h"
#include "media.h"
#include "pic.h"
#include "support/catalog_write.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The entries behind both Catalog tests; catalog_bytes turns them into the bytes of a catalogue.
// "Untranslated" maps to an empty string, the form an open entry takes in a gettext catalogue, and
// a lookup has to treat it as if it were absent.
const std::map<std::string, std::string> k_german = {
    {"Yes", "Ja"}, {"No", "Nein"}, {"Wave %d Complete.", "Welle %d geschafft."},
    {"Game Over", "Spiel aus"}, {"Untranslated", ""}};

TEST(Catalog, FindsTranslationsInBothByteOrders) {
    // The same entries are written once in each byte order. catalog_parse is not told which one it
    // gets, so it has to learn the order from the bytes themselves.
    for (bool big : {false, true}) {
        const std::vector<uint8_t> bytes = catalog_bytes(k_german, big);
        Catalog catalog;
        ASSERT_TRUE(catalog_parse(&catalog, bytes.data(), bytes.size())) << big;
        EXPECT_STREQ(catalog_find(catalog, "Yes"), "Ja");
        EXPECT_STREQ(catalog_find(catalog, "No"), "Nein");
        EXPECT_STREQ(catalog_find(catalog, "Wave %d Complete."), "Welle %d geschafft.");
        EXPECT_EQ(catalog_find(catalog, "Untranslated"), nullptr) << "an empty translation is none";
        // In a gettext catalogue the entry with the empty original holds the header, so a lookup
        // of "" must not hand that header out as a translation.
        EXPECT_EQ(catalog_find(catalog, ""), nullptr) << "the header is no text";
        // "Ye" is a prefix of the key "Yes". A comparison that stopped at the end of the shorter
        // text would wrongly answer "Ja".
        EXPECT_EQ(catalog_find(catalog, "Ye"), nullptr);
        EXPECT_EQ(catalog_find(catalog, nullptr), nullptr);
    }
}

TEST(Catalog, RefusesBrokenFilesWithoutReadingPastThem) {
    const std::vector<uint8_t> good = catalog_bytes(k_german);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case damages one thing in an otherwise good catalogue, so a refusal can be traced to
    // the check its label names. The empty vector may give a null data pointer, so the size has to
    // be looked at before any byte is read.
    std::vector<Case> cases;
    cases.push_back({"nothing", {}});
    // Twelve bytes end right after the count field, before the offsets of the two string tables.
    cases.push_back({"a header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
    // Two bytes less drop the closing zero and the last character of the final string, so its
    // recorded length now reaches past the end of the data.
    cases.push_back({"the last string cut short", std::vector<uint8_t>(good.begin(), good.end() - 2)});
    // Gives a copy of the good bytes with one byte replaced; the good catalogue itself stays
    // untouched for the next case.
    auto changed = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    cases.push_back({"another magic number", changed(0, 0x00)});
    cases.push_back({"a later major revision", changed(6, 1)});
    // Offset 11 is the top byte of the little-endian count at 8 to 11. With 0x7f there the count
    // is above two thousand million, and count times entry size can overflow 32 bits, so the
    // bounds check must not wrap.
    cases.push_back({"a count past the end", changed(11, 0x7f)});
    cases.push_back({"an original table past the end", changed(15, 0x7f)});
    // The header takes 28 bytes and a table entry 8: a length, then an offset. 28 + 8 + 7 = 43 is
    // therefore the top byte of the second original's offset, which moves that string far past the
    // end.
    cases.push_back({"a string offset past the end", changed(28 + 8 + 7, 0x7f)});
    cases.push_back({"a string without its zero byte", changed(good.size() - 1, 'x')});
    for (const Case& c : cases) {
        Catalog catalog;
        EXPECT_FALSE(catalog_parse(&catalog, c.bytes.data(), c.bytes.size())) << c.what;
        // A refused catalogue must also answer lookups with null, so a failed parse may not leave
        // half-read entries behind.
        EXPECT_EQ(catalog_find(catalog, "Yes"), nullptr) << c.what;
    }
    Catalog catalog;
    EXPECT_FALSE(catalog_load(&catalog, "/nonexistent/zorvex.mo"));
    EXPECT_FALSE(catalog_load(&catalog, nullptr));
}

TEST(LangUse, TranslationsWithOtherConversionsAreNotUsed) {
    TempDir dir("lang_formats");
    ASSERT_FALSE(dir.path.empty());
    // One catalogue mixes good and bad entries, since the decision is made per text and not per
    // file. The first swaps %d for %s, which would make printf read an integer as a pointer; the
    // third has one conversion too many; the last adds %n, through which printf writes to memory.
    const std::vector<uint8_t> bytes = catalog_bytes({{"Wave %d Complete.", "Welle %s geschafft."},
                                                {"Your Score: %s", "Punkte: %s"},
                                                {"%s: --game wants a game number from 1 to %d\n", "%s: %d %d\n"},
                                                {"100%% sure", "100 %% sicher"},
                                                {"Yes", "Ja %n"}});
    const fs::path file = dir.path / "zorvex.mo";
    ASSERT_TRUE(media_save_file(file.string().c_str(), bytes.data(), bytes.size()));
    // Loading succeeds although some entries are unusable; those texts alone fall back to the
    // original, as the checks below show.
    ASSERT_TRUE(lang_use("de", file.string().c_str()));
    EXPECT_STREQ(lang_tr("Wave %d Complete."), "Wave %d Complete.");
    EXPECT_STREQ(lang_tr("Your Score: %s"), "Punkte: %s");
    EXPECT_STREQ(lang_tr("%s: --game wants a game number from 1 to %d\n"),
                 "%s: --game wants a game number from 1 to %d\n");
    // "%%" prints a percent sign and takes no argument, so both texts count as having no
    // conversions and the translation is used.
    EXPECT_STREQ(lang_tr("100%% sure"), "100 %% sicher");
    EXPECT_STREQ(lang_tr("Yes"), "Yes") << "no conversion where the original has none";
    // The chosen language is shared by the whole process. Without the reset, later tests would
    // still get these texts.
    lang_reset();
}

// ---- choosing the language ------------------------------------------------------

bool known(const std::string& code, const void*) {
    // "pt_BR" and "pt" are both here, so the region's own catalogue can be seen to win; "de_AT" is
    // not, so it has to fall back to "de". "en" is missing too, yet it must not count as unknown,
    // because English needs no catalogue.
    static const std::set<std::string> k_have = {"de", "fr", "es", "ru", "pt_BR", "pt"};
    return k_have.count(code) > 0;
}

TEST(LangPick, FollowsTheCommandLineThenTheEnvironment) {
    struct Case {
        const char* what;
        const char* asked;
        // The initialisers below give the variables in the order LANGUAGE, LC_ALL, LC_MESSAGES,
        // LANG. A null is a variable that is not set, and an empty string has to be treated the
        // same way.
        LangEnv env;
        const char* code;
        // Expected true only when --lang itself names a language without a catalogue. A locale
        // such as sv_SE that has none quietly gives English.
        bool unknown;
    };
    // An empty code stands for English. For "nl:it:es:de" the first two are not known, "es" is,
    // and "de" is no longer looked at. With "C.UTF-8" LANGUAGE still counts, but with plain "C" or
    // "POSIX" it is ignored. An unknown --lang gives English and does not go on to the
    // environment.
    const Case cases[] = {
        {"nothing set", nullptr, {}, "", false},
        {"LANG alone", nullptr, {nullptr, nullptr, nullptr, "de_DE.UTF-8"}, "de", false},
        {"LC_MESSAGES before LANG", nullptr, {nullptr, nullptr, "fr_FR.UTF-8", "de_DE.UTF-8"}, "fr", false},
        {"LC_ALL before both", nullptr, {nullptr, "es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"}, "es", false},
        {"an empty variable is not set", nullptr, {"", "", "", "ru_RU.UTF-8"}, "ru", false},
        {"LANGUAGE before the locale", nullptr, {"fr", nullptr, nullptr, "de_DE.UTF-8"}, "fr", false},
        {"LANGUAGE where only C.UTF-8 is installed", nullptr, {"de", nullptr, nullptr, "C.UTF-8"}, "de", false},
        {"LANGUAGE with no locale set", nullptr, {"ru", nullptr, nullptr, nullptr}, "ru", false},
        {"a plain C locale asks for English", nullptr, {"de", "C", nullptr, nullptr}, "", false},
        {"so does POSIX", nullptr, {"de", nullptr, nullptr, "POSIX"}, "", false},
        {"LANGUAGE's list in order", nullptr, {"nl:it:es:de", nullptr, nullptr, nullptr}, "es", false},
        {"English in the list stops it", nullptr, {"en_GB:de", nullptr, nullptr, nullptr}, "", false},
        {"a list of unknown ones goes on to the locale", nullptr, {"nl:sv", nullptr, nullptr, "fr_CA.UTF-8"}, "fr", false},
        {"a region's own catalogue first", nullptr, {nullptr, nullptr, nullptr, "pt_BR.UTF-8"}, "pt_BR", false},
        {"a region falls back to its language", nullptr, {nullptr, nullptr, nullptr, "de_AT.ISO-8859-1@euro"}, "de", false},
        {"an unknown locale is English", nullptr, {nullptr, nullptr, nullptr, "sv_SE.UTF-8"}, "", false},
        {"--lang over everything", "fr", {"de", "es_ES.UTF-8", nullptr, "ru_RU.UTF-8"}, "fr", false},
        {"--lang with a region", "de_CH", {}, "de", false},
        {"--lang en", "en", {"de", nullptr, nullptr, nullptr}, "", false},
        {"--lang of an unknown code", "xx", {"de", nullptr, nullptr, nullptr}, "", true},
        {"--lang empty is not given", "", {nullptr, nullptr, nullptr, "de_DE.UTF-8"}, "de", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a lang_pick that forgets to write the
        // flag fails the check below.
        bool unknown = !c.unknown;
        EXPECT_EQ(lang_pick(c.asked, c.env, known, nullptr, &unknown), c.code) << c.what;
        EXPECT_EQ(unknown, c.unknown) << c.what;
    }
}

// ---- the catalogues of the build ------------------------------------------------------

struct Restore {
    std::map<std::string, std::string> saved;
    std::set<std::string> unset;
    void set(const char* name, const char* value) {
        if (const char* now = std::getenv(name)) {
            // The value is copied before setenv runs, which may invalidate the pointer from
            // getenv. emplace keeps an entry that is already there, so a second set of the same
            // name does not replace the first saved value.
            saved.emplace(name, now);
        } else {
            unset.insert(name);
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Restore() {
        // The order of the two loops matters. A variable that was absent and is then set twice,
        // like LANG in a loop over languages, ends up in both containers: the second call saves
        // the test's own value. Unsetting last removes that value again.
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
        for (const std::string& name : unset) ::unsetenv(name.c_str());
        lang_reset();
    }
};

TEST(LangBuild, EveryTranslationIsFoundFromTheBuildTree) {
    const char* res = std::getenv("ZV_RES_DIR");
    if (!res) GTEST_SKIP() << "no resource tree";
    const std::vector<std::string> codes = catalog_languages();
    ASSERT_GE(codes.size(), 6u);
    Restore env;
    // These three outrank LANG. If one were left over from the caller's environment, it would
    // decide the language in place of the codes tried below.
    env.set("LANGUAGE", nullptr);
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", nullptr);
    for (const std::string& code : codes) {
        env.set("LANG", (code + ".UTF-8").c_str());
        EXPECT_EQ(lang_start(nullptr, lang_locale_dirs(res, ""), nullptr), code);
        EXPECT_EQ(lang_code(), code);
        // A text that differs from its original proves that the catalogue was really loaded and
        // not just its code remembered.
        EXPECT_STRNE(lang_tr("Game Over"), "Game Over") << code;
        EXPECT_STREQ(lang_tr("no such text"), "no such text");
        EXPECT_EQ(lang_tr(nullptr), nullptr);
    }
    lang_reset();
    EXPECT_STREQ(lang_tr("Game Over"), "Game Over");
    EXPECT_EQ(lang_code(), "");
}

// Reads back at most 8192 bytes of what was written and closes the stream, which also deletes a
// tmpfile, so it can be called once per stream. The rewind is required: C allows no read straight
// after a write on the same stream without repositioning.
std::string text_of(std::FILE* f) {
    std::string text(8192, '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

TEST(LangBuild, TheCommandLineChoosesAndTheHelpSpeaksIt) {
    if (!std::getenv("ZV_RES_DIR")) GTEST_SKIP() << "no resource tree";
    Restore env;
    // French is the fallback from the environment for every case here. It works beside
    // LANG=C.UTF-8 because only the plain C locale switches LANGUAGE off.
    env.set("LANGUAGE", "fr");
    env.set("LC_ALL", nullptr);
    env.set("LANG", "C.UTF-8");
    struct Case {
        std::vector<const char*> args;
        int status;
        const char* out;      // found in what was written
        const char* err;
        // Expected in options.lang and in lang_code() alike; empty means English.
        const char* lang;
    };
    // In the first case --lang comes after --help and the help is still German, so the language
    // must be settled before anything is printed. A bare --lang has no code to follow, so its own
    // error comes out in the environment's French. An unknown code warns and goes on with status
    // 0.
    const Case cases[] = {
        {{"zorvex", "--help", "--lang", "de"}, 0, "Aufruf: zorvex", "", "de"},
        {{"zorvex", "--lang=de", "--help"}, 0, "--lang CODE", "", "de"},
        {{"zorvex", "--help"}, 0, "Utilisation", "", "fr"},
        {{"zorvex", "--lang", "en", "--help"}, 0, "Usage: zorvex", "", ""},
        {{"zorvex", "--lang=xx", "--help"}, 0, "Usage: zorvex", "no translation for 'xx'; using English\n", ""},
        {{"zorvex", "--lang", "de", "--game", "9"}, 2, "", "--game braucht", "de"},
        {{"zorvex", "--lang"}, 2, "", "--lang attend un code de langue", "fr"},
        {{"zorvex", "--lang", "es", "--game", "2"}, -1, "", "", "es"},
    };
    for (const Case& c : cases) {
        const std::string what = c.args.size() > 1 ? std::string(c.args[1]) + " " + (c.args.size() > 2 ? c.args[2] : "") : "";
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        ShellOptions options;
        EXPECT_EQ(shell_parse_args(static_cast<int>(c.args.size()), c.args.data(), &options, out, err), c.status)
            << what;
        const std::string said = text_of(out), complained = text_of(err);
        // An empty expected piece is found at position 0 and so checks nothing. The limit of one
        // line on standard error applies to all cases.
        EXPECT_NE(said.find(c.out), std::string::npos) << what << ": " << said;
        EXPECT_NE(complained.find(c.err), std::string::npos) << what << ": " << complained;
        EXPECT_LE(std::count(complained.begin(), complained.end(), '\n'), 1) << what;
        // After a mistake in the arguments only the language in use is checked, since the options
        // are not meant to be used then.
        if (c.status != 2) {
            EXPECT_EQ(options.lang, c.lang) << what;
        }
        EXPECT_EQ(lang_code(), c.lang) << what;
    }
}

TEST(LangBuild, PicturesWithWordsComeInTheLanguage) {
    const char* res = std::getenv("ZV_RES_DIR");
    if (!res) GTEST_SKIP() << "no resource tree";
    // The opening animation's tale and cards carry words, the strips none.
    auto same = [&](const char* file, int index) {
        // The English picture has to be loaded while no language is set. The setting is global to
        // the picture loader, so it is cleared again before the next call compares.
        Picture* english = pic_load_resource(res, "PPIC", file, index);
        pic_use_language("de");
        Picture* german = pic_load_resource(res, "PPIC", file, index);
        pic_use_language(nullptr);
        EXPECT_TRUE(english && german) << file << " " << index;
        // EXPECT_TRUE does not stop the test, so null pictures are ruled out again here. The sizes
        // are compared first because memcmp would read past the smaller buffer; each pixel takes 4
        // bytes.
        const bool equal = english && german && english->width == german->width &&
                           english->height == german->height &&
                           std::memcmp(english->pixels, german->pixels,
                                       static_cast<size_t>(english->width) * english->height * 4) == 0;
        pic_free(english);
        pic_free(german);
        return equal;
    };
    ASSERT_TRUE(fs::exists(fs::path(res) / "de" / "ZVCOLOR" / "PPIC" / "4001.pic"));
    EXPECT_FALSE(fs::exists(fs::path(res) / "de" / "ZVCOLOR" / "PPIC" / "5000.pic"));
    int changed = 0;
    // Counts the pictures that differ between the languages. A failed load also counts as
    // different, but the expectation inside the lambda reports it.
    for (int i = 0; i < 38; ++i) changed += same("4001.pic", i) ? 0 : 1;
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, 38) << "pictures without words stay as they are";
    // There is no German 5000.pic, so the German load must fall back to the common file and give
    // identical pixels.
    EXPECT_TRUE(same("5000.pic", 0));
}

}  // namespace
