#include "lang.h"

#include <cstdlib>
#include <cstring>

#include "catalog.h"
#include "media.h"
#include "pic.h"

namespace {

Catalog catalog;
std::string code;

// "de_AT.UTF-8@euro" without its encoding and modifier: "de_AT".
std::string bare(const std::string& name) {
    const size_t cut = name.find_first_of(".@");
    return cut == std::string::npos ? name : name.substr(0, cut);
}

// Plain C asks for English; C.UTF-8 only names an encoding.
bool is_c_locale(const std::string& name) { return name == "C" || name == "POSIX"; }

bool set(const char* value) { return value && *value; }

// The catalogue for one name: itself, then its language alone; "en" and
// the C locale are English, which needs none. Returns true once decided.
bool try_name(const std::string& name, LangHas has, const void* context, std::string* out) {
    const std::string b = bare(name);
    if (b.empty()) return false;
    if (b == "C" || b == "POSIX" || b == "en" || b.rfind("en_", 0) == 0) {
        out->clear();
        return true;
    }
    if (has && has(b, context)) {
        *out = b;
        return true;
    }
    const size_t under = b.find('_');
    if (under != std::string::npos && has && has(b.substr(0, under), context)) {
        *out = b.substr(0, under);
        return true;
    }
    return false;
}

// The printf conversions of a text, in order ("%d" and "%s" give "ds").
std::string conversions(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && !std::strchr("diouxXeEfFgGaAcspn", *p)) ++p;
        if (!*p) break;
        out += *p;
    }
    return out;
}

bool catalog_exists(const std::string& c, const void* context) {
    const auto* dirs = static_cast<const std::vector<std::string>*>(context);
    for (const std::string& dir : *dirs) {
        if (media_path_exists(lang_catalog_path(dir, c).c_str())) return true;
    }
    return false;
}

}  // namespace

const char* lang_tr(const char* text) {
    if (!text || catalog.entries.empty()) return text;
    const char* found = catalog_find(catalog, text);
    return found ? found : text;
}

LangEnv lang_env_now() {
    return {std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
            std::getenv("LANG")};
}

std::string lang_pick(const char* asked, const LangEnv& env, LangHas has, const void* context,
                      bool* unknown) {
    if (unknown) *unknown = false;
    std::string out;
    if (set(asked)) {
        if (try_name(asked, has, context, &out)) return out;
        if (unknown) *unknown = true;
        return "";
    }
    // The locale, as the first of these that is set names it.
    const char* locale = set(env.lc_all) ? env.lc_all : set(env.lc_messages) ? env.lc_messages
                                                                              : env.lang;
    // LANGUAGE lists languages in order of choice; a locale set to plain C
    // asks for English whatever it says. (C.UTF-8, often the only locale
    // installed, does not.)
    if (set(env.language) && !(set(locale) && is_c_locale(locale))) {
        const std::string list = env.language;
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (try_name(list.substr(start, end - start), has, context, &out)) return out;
            start = end + 1;
        }
    }
    if (set(locale) && try_name(locale, has, context, &out)) return out;
    return "";
}

std::string lang_catalog_path(const std::string& dir, const std::string& c) {
    return dir + "/" + c + "/LC_MESSAGES/zorvex.mo";
}

std::vector<std::string> lang_locale_dirs(const char* root, const std::string& program_dir) {
    std::vector<std::string> dirs;
    if (root && *root) {
        dirs.push_back(std::string(root) + "/../locale");     // build/res, build/locale
        dirs.push_back(std::string(root) + "/../../locale");  // share/zorvex/res, share/locale
    }
    if (!program_dir.empty()) {
        dirs.push_back(program_dir + "locale");
        dirs.push_back(program_dir + "../share/locale");
    }
    return dirs;
}

std::string lang_start(const char* asked, const std::vector<std::string>& dirs, std::FILE* err) {
    bool unknown = false;
    const std::string chosen = lang_pick(asked, lang_env_now(), catalog_exists, &dirs, &unknown);
    if (unknown && err) std::fprintf(err, "zorvex: no translation for '%s'; using English\n", asked);
    lang_reset();
    if (chosen.empty()) return "";
    for (const std::string& dir : dirs) {
        if (lang_use(chosen, lang_catalog_path(dir, chosen).c_str())) return chosen;
    }
    return "";
}

bool lang_use(const std::string& c, const char* path) {
    if (!catalog_load(&catalog, path)) {
        lang_reset();
        return false;
    }
    // A translation whose printf conversions differ from the original's
    // would be handed the wrong arguments: the original is shown instead.
    for (CatalogEntry& entry : catalog.entries) {
        if (std::strchr(entry.original, '%') || std::strchr(entry.translation, '%')) {
            if (conversions(entry.original) != conversions(entry.translation)) entry.translation = entry.original;
        }
    }
    code = c;
    pic_use_language(code.c_str());
    return true;
}

void lang_reset() {
    catalog = Catalog{};
    code.clear();
    pic_use_language(nullptr);
}

const std::string& lang_code() { return code; }
