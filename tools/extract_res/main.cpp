// Builds the resource tree from the art and sound sources:
//   extract_res ART_DIR RES_DIR
//   extract_res --lang CODE CATALOGUE ART_DIR RES_DIR/CODE
// The second form sets the words of the pictures in one language, with the
// catalogue (a ".mo" file), and writes only the picture files whose words
// changed, to be found before the ones of RES_DIR.
// Every "<name>.pic.bank" (or ".pct.bank") under ART_DIR becomes the picture
// file <name>.pic in RES_DIR/ZVCOLOR/PPIC (or .pct in PPCT); every "<n>.snd"
// becomes RES_DIR/ZORVEX/WAVE/<n>.wav. Only outputs whose sources changed are
// made again. Every bank also gets a header of its image indices in
// RES_DIR/../gen (rewritten only when its text changes, so that game code
// compiles again only when an index moves), and review pictures go to
// RES_DIR/../contact.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "art.h"
#include "bank.h"
#include "pic.h"
#include "icon.h"
#include "sheet.h"
#include "stamp.h"
#include "synth.h"

namespace {

enum class Kind { bank, sound };

struct Job {
    Kind kind;
    fs::path source;
    fs::path output;  // relative to RES_DIR
};

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Finds every source of an output under the art folder.
std::vector<Job> find_jobs(const fs::path& art, std::vector<std::string>& problems) {
    std::vector<Job> jobs;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(art, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string name = it->path().filename().string();
        if (ends_with(name, ".pic.bank") || ends_with(name, ".pct.bank")) {
            std::string out = name.substr(0, name.size() - 5);
            const char* folder = ends_with(out, ".pic") ? "PPIC" : "PPCT";
            jobs.push_back({Kind::bank, it->path(), fs::path("ZVCOLOR") / folder / out});
        } else if (ends_with(name, ".snd")) {
            std::string n = name.substr(0, name.size() - 4);
            if (!all_digits(n)) {
                problems.push_back(it->path().string() + ": a sound recipe is named by its number, e.g. 9003.snd");
                continue;
            }
            jobs.push_back({Kind::sound, it->path(), fs::path("ZORVEX") / "WAVE" / (n + ".wav")});
        }
    }
    if (ec)
        problems.push_back(art.string() + ": " + ec.message());
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.output < b.output; });
    for (size_t i = 1; i < jobs.size(); ++i)
        if (jobs[i].output == jobs[i - 1].output)
            problems.push_back(jobs[i].source.string() + ": makes " + jobs[i].output.string() +
                               " as " + jobs[i - 1].source.string() + " does");
    return jobs;
}

bool make_bank(const Job& job, const fs::path& art, ArtSources& src, std::vector<uint8_t>& bytes,
               std::string& header, ArtError& err) {
    BankContents bank;
    if (!bank_parse(src, job.source, bank, err))
        return false;
    header = bank_header(bank, job.output.filename().string(), job.source.lexically_relative(art).string());
    std::vector<PicImage> packed;
    for (ArtImage& img : bank.images)
        packed.push_back({img.width, img.height, std::move(img.index)});
    bytes = pic_encode_ppic(packed.data(), static_cast<int>(packed.size()));
    if (bytes.empty()) {
        err = {job.source.string(), 0, "an image is too large for the picture format"};
        return false;
    }
    return true;
}

bool make_sound(const Job& job, ArtSources& src, std::vector<uint8_t>& bytes, ArtError& err) {
    std::string text;
    if (!art_load(src, job.source, text, err))
        return false;
    std::vector<uint8_t> samples;
    if (!synth_parse(text, job.source.lexically_normal().string(), samples, err))
        return false;
    bytes = synth_wav(samples);
    return true;
}

// The frame set of a frame picture "4s0.pic" .. "4s3.pic", or -1.
int frame_set(const fs::path& output) {
    std::string name = output.filename().string();
    if (name.size() != 7 || name[0] != '4' || !ends_with(name, ".pic"))
        return -1;
    int set = name[1] - '0', piece = name[2] - '0';
    return set >= 0 && set <= 3 && piece >= 0 && piece <= 3 ? set : -1;
}

// The header of a bank's names in the gen folder.
fs::path header_path(const fs::path& gen, const Job& job) {
    return gen / (bank_namespace(job.output.filename().string()) + ".h");
}

// Writes the file only if its text differs, so that its time stays put
// otherwise.
bool write_if_changed(const fs::path& path, const std::string& text) {
    std::string now;
    if (art_read_file(path, now) && now == text)
        return true;
    return stamp_write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Headers of banks that are gone, so that no game compiles against them.
void remove_stale_headers(const fs::path& gen, const std::set<fs::path>& current) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(gen, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string text;
        if (it->path().extension() != ".h" || current.count(it->path()) || !art_read_file(it->path(), text))
            continue;
        if (text.rfind("// Image indices of the bank ", 0) == 0)
            fs::remove(it->path(), ec);
    }
}

}  // namespace

int translate(const char* code, const char* catalogue_path, const fs::path& art, const fs::path& res);

namespace {

// A small file that says the tree (or a language of it) is made.
void write_marker(const fs::path& path, const std::string& text, std::vector<std::string>& problems) {
    if (!stamp_write_file(path, std::vector<uint8_t>(text.begin(), text.end())))
        problems.push_back(path.string() + ": could not write");
}

// Says what went wrong and what was made; the tool's exit status.
int finish(const std::vector<std::string>& problems, const std::string& summary) {
    for (const std::string& p : problems)
        std::fprintf(stderr, "%s\n", p.c_str());
    std::printf("extract_res: %s%s\n", summary.c_str(),
                problems.empty() ? "" : (", " + std::to_string(problems.size()) + " failed").c_str());
    return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--lang") {
        std::error_code ec;
        return translate(argv[2], argv[3], fs::absolute(argv[4], ec).lexically_normal(),
                         fs::absolute(argv[5], ec).lexically_normal());
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: extract_res ART_DIR RES_DIR\n"
                             "       extract_res --lang CODE CATALOGUE ART_DIR RES_DIR/CODE\n");
        return 2;
    }
    std::error_code ec;
    fs::path art = fs::absolute(argv[1], ec).lexically_normal();
    fs::path res = fs::absolute(argv[2], ec).lexically_normal();
    if (!fs::is_directory(art, ec)) {
        std::fprintf(stderr, "extract_res: %s: no such folder\n", art.string().c_str());
        return 1;
    }
    fs::path contact = res.parent_path() / "contact";
    fs::path gen = res.parent_path() / "gen";

    std::vector<std::string> problems;
    std::vector<Job> jobs = find_jobs(art, problems);
    int built = 0, fresh = 0;
    std::set<int> frames_changed;
    std::set<fs::path> headers;
    for (const Job& job : jobs) {
        fs::path output = res / job.output;
        fs::path stamp = res / ".stamps" / job.output;
        stamp += ".stamp";
        fs::path header = job.kind == Kind::bank ? header_path(gen, job) : fs::path();
        if (!header.empty())
            headers.insert(header);
        if (stamp_current(output, stamp) && (header.empty() || fs::exists(header, ec))) {
            ++fresh;
            continue;
        }
        ArtSources src;
        ArtError err;
        std::vector<uint8_t> bytes;
        std::string header_text;
        bool ok = job.kind == Kind::bank ? make_bank(job, art, src, bytes, header_text, err)
                                         : make_sound(job, src, bytes, err);
        if (!ok) {
            problems.push_back(art_error_text(err));
            continue;
        }
        if (!header.empty() && !write_if_changed(header, header_text)) {
            problems.push_back(header.string() + ": could not write");
            continue;
        }
        if (!stamp_write_file(output, bytes) || !stamp_write(stamp, src)) {
            problems.push_back(output.string() + ": could not write");
            continue;
        }
        ++built;
        if (job.kind == Kind::bank) {
            fs::path sheet = contact / job.output.filename();
            sheet += ".png";
            if (!sheet_bank(bytes, sheet))
                problems.push_back(sheet.string() + ": could not make the contact sheet");
            if (frame_set(job.output) >= 0)
                frames_changed.insert(frame_set(job.output));
            if (job.output.filename() == "5000.pic")
                frames_changed.insert({0, 1, 2, 3});  // the previews show the strips too
        }
    }
    for (int set = 0; set < 4; ++set) {
        fs::path preview = contact / ("frame" + std::to_string(set) + ".png");
        bool have_all = true;
        for (int i = 0; i < 4; ++i)
            have_all = have_all && fs::exists(res / "ZVCOLOR" / "PPIC" / (std::to_string(400 + 10 * set + i) + ".pic"), ec);
        if (have_all && (frames_changed.count(set) || !fs::exists(preview, ec)))
            sheet_frame(res / "ZVCOLOR" / "PPIC", set, preview);
    }
    // The program's icon at every desktop size, beside the tree.
    const fs::path icon = art / "icon" / "zorvex.draw";
    if (fs::exists(icon, ec)) {
        std::string problem;
        if (!icon_make(icon, res.parent_path() / "icons", problem))
            problems.push_back(problem);
    }
    if (problems.empty())
        remove_stale_headers(gen, headers);
    fs::path marker = res / "ZORVEX.RC";
    if (built > 0 || !fs::exists(marker, ec))
        write_marker(marker, "Zorvex resource tree, made by tools/extract_res\n", problems);
    return finish(problems, std::to_string(built) + " built, " + std::to_string(fresh) + " up to date");
}

namespace {

// Removes what an earlier build of the language wrote, so that a picture
// whose words are no longer translated is taken from the default tree again.
void remove_pictures(const fs::path& res) {
    std::error_code ec;
    for (const char* folder : {"ZVCOLOR"})
        fs::remove_all(res / folder, ec);
}

}  // namespace

int translate(const char* code, const char* catalogue_path, const fs::path& art, const fs::path& res) {
    Catalog catalog;
    if (!catalog_load(&catalog, catalogue_path)) {
        std::fprintf(stderr, "extract_res: %s: not a message catalogue\n", catalogue_path);
        return 1;
    }
    std::error_code ec;
    if (!fs::is_directory(art, ec)) {
        std::fprintf(stderr, "extract_res: %s: no such folder\n", art.string().c_str());
        return 1;
    }
    art_words() = &catalog;
    std::vector<std::string> problems;
    remove_pictures(res);
    int built = 0;
    for (const Job& job : find_jobs(art, problems)) {
        if (job.kind != Kind::bank)
            continue;
        ArtSources src;
        ArtError err;
        std::vector<uint8_t> bytes;
        std::string header_text;
        art_words_changed() = 0;
        if (!make_bank(job, art, src, bytes, header_text, err)) {
            problems.push_back(std::string(code) + ": " + art_error_text(err));
            continue;
        }
        if (art_words_changed() == 0)
            continue;  // the same picture as the default one
        const fs::path output = res / job.output;
        if (!stamp_write_file(output, bytes)) {
            problems.push_back(output.string() + ": could not write");
            continue;
        }
        ++built;
    }
    art_words() = nullptr;
    if (problems.empty())
        write_marker(res / ".stamps" / "words.stamp", std::string(code) + "\n", problems);
    return finish(problems, std::string(code) + ": " + std::to_string(built) + " pictures with words in it");
}
