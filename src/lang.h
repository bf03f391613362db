// The program's language: which catalogue is used, chosen from the command
// line or the environment as gettext programs choose, and the translation of
// every text the program shows. English is the texts as written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Marks a text for the catalogue template where it stands in a table; the
// text is translated where it is shown, with lang_tr.
constexpr const char* lang_mark(const char* text) { return text; }

// The text in the program's language; the text itself when the language is
// English or the catalogue has no translation for it. Null stays null.
const char* lang_tr(const char* text);

// The variables a language is chosen from; null for one not set.
struct LangEnv {
    const char* language = nullptr;     // LANGUAGE: a list such as "de:fr"
    const char* lc_all = nullptr;
    const char* lc_messages = nullptr;
    const char* lang = nullptr;
};
LangEnv lang_env_now();

// Tells whether a catalogue for a code exists.
using LangHas = bool (*)(const std::string& code, const void* context);

// The code of the catalogue to use ("" for English). `asked` (from --lang,
// null when not given) comes first; then LANGUAGE's list, unless the locale
// is set to plain "C" or "POSIX"; then the first of LC_ALL, LC_MESSAGES and
// LANG that is set. "de_AT.UTF-8@euro" tries "de_AT", then "de". *unknown
// is set when `asked` names a language that has no catalogue.
std::string lang_pick(const char* asked, const LangEnv& env, LangHas has, const void* context,
                      bool* unknown);

// The catalogue file of a code under a locale folder:
// "<dir>/<code>/LC_MESSAGES/zorvex.mo".
std::string lang_catalog_path(const std::string& dir, const std::string& code);

// The locale folders tried for catalogues: beside the resource tree (the
// build tree's build/locale, an installed share/locale) and beside the program.
std::vector<std::string> lang_locale_dirs(const char* root, const std::string& program_dir);

// Chooses and loads the language: `asked` from --lang or null. Writes one
// line to err when an asked language has no catalogue and English is used.
// Returns the code in use ("" for English).
std::string lang_start(const char* asked, const std::vector<std::string>& dirs, std::FILE* err);

// Uses the catalogue file for `code` (tests and the start above); false and
// English when it cannot be read. lang_reset goes back to English.
bool lang_use(const std::string& code, const char* path);
void lang_reset();

// The code in use, "" for English.
const std::string& lang_code();
