/*
 * Turns a bank list into drawn images and a table of named numbers, then writes that table as a
 * C++ header. bank_parse feeds the list line by line to a Reader, whose entry methods append to
 * shared vectors; an image's index is simply its place in the entries. Images are drawn as their
 * line is read, while masks are only noted as the index of their image. The closing pass in finish
 * must run before those masks can be drawn, because it checks masks given by number and the
 * expected indices. The first error stops everything and is reported with its line.
 */
#include "bank.h"

#include <algorithm>
#include <map>

namespace {

constexpr int k_max_images = 65535;  // the picture file counts its images in 16 bits
// Added by finish and refused by check_name, so a list can't define it but can still test it with
// an expect line.
constexpr const char* k_image_count = "image_count";

// Names that would not compile as constants in the header.
constexpr const char* k_reserved[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "assert", "auto", "bitand", "bitor", "bool",
    "break", "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl",
    "concept", "const", "consteval", "constexpr", "constinit", "const_cast", "continue",
    "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "errno", "explicit", "export", "extern", "false", "float",
    "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
    "noexcept", "not", "not_eq", "nullptr", "offsetof", "operator", "or", "or_eq", "private",
    "protected", "public", "register", "reinterpret_cast", "requires", "return", "short",
    "signed", "sizeof", "static", "static_assert", "static_cast", "stderr", "stdin", "stdout",
    "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef",
    "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t",
    "while", "xor", "xor_eq"};

// Passed to every art_number call here: the words of a bank list are read with no arguments to
// draw on.
const std::vector<int> k_no_args;

// A name is a lower-case letter, then letters, digits and '_'.
bool is_name(const std::string& s) {
    // Plain ASCII comparisons keep the result independent of the locale. Capitals are refused in
    // every position.
    if (s.empty() || s[0] < 'a' || s[0] > 'z')
        return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool ends_in_digit(const std::string& s) { return !s.empty() && s.back() >= '0' && s.back() <= '9'; }

// "A..B" with 0 <= A <= B.
bool parse_span(const std::string& word, int& first, int& last) {
    // Sets no error text itself, so each caller reports its own usage. "4..4" is valid and means
    // one frame, which guarantees a count of at least 1 to whoever divides by it.
    size_t dots = word.find("..");
    if (dots == std::string::npos)
        return false;
    return art_number(word.substr(0, dots), k_no_args, first) &&
           art_number(word.substr(dots + 2), k_no_args, last) && first >= 0 && last >= first;
}

// Where and how an image is drawn: "FILE [crop X Y W H] [TURNS] [ARGS]".
struct ImageSpec {
    std::string file;
    ArtTurn turn;
    std::vector<int> args;
    std::vector<int> crop;
};

// One image slot of the bank. A mask keeps its image member empty until bank_parse draws it from
// the entry that mask_of points to.
struct Entry {
    ArtImage image;
    int mask_of = -1;  // -1: a picture; else the entry this is the mask of
    int line = 0;
    std::string name;  // empty: unnamed
};

// A run of consecutive entries named stem plus number. The entry at first_entry + i carries the
// number first_number + i, so frames 3..6 starting at entry 10 put number 5 at entry 12.
struct Frames {
    std::string stem;
    int first_entry = 0;
    int first_number = 0;
    int count = 0;
    int line = 0;
};

// Held until finish, so an expect line may stand above the image it speaks of.
struct Expectation {
    std::string name;
    int value = 0;
    int line = 0;
};

// All state of one pass over a list. Methods return false after filling err, and the caller must
// then stop, since the vectors may be left half extended.
struct Reader {
    ArtSources& src;
    fs::path dir;
    std::string file;
    ArtError& err;
    // The line that fail reports and that new entries and names record. It counts from 1; 0 stands
    // for the list as a whole.
    int line = 0;

    Reader(ArtSources& sources, const fs::path& path, ArtError& error)
        : src(sources), dir(path.parent_path()), file(path.lexically_normal().string()), err(error) {}

    // Only ever appended to: names, frames and masks all refer to entries by index, so inserting
    // or removing one would shift what they mean.
    std::vector<Entry> entries;
    std::vector<BankName> names;
    std::map<std::string, size_t> by_name;  // into names
    std::vector<Frames> frames;
    std::vector<Expectation> expectations;
    int open_frames = -1;  // a "frames" line whose images are still being listed
    int frames_listed = 0;

    // Returns false so that callers can write "return fail(...)". It uses the current line, which
    // is why finish sets line again before checking something read earlier.
    bool fail(const std::string& why) {
        err = {file, line, why};
        return false;
    }

    bool check_name(const std::string& name) {
        if (!is_name(name))
            return fail("'" + name + "' is not a name (a lower-case letter, then letters, digits and _)");
        if (name == k_image_count)
            return fail("image_count is the bank's own count of images");
        for (const char* word : k_reserved)
            if (name == word)
                return fail("'" + name + "' cannot be a name: it means something else in C++");
        return true;
    }

    // Names of images, masks and counts share one namespace in the header, so they share one map
    // here. An image called walk_count therefore clashes with frames called walk.
    bool add_name(const std::string& name, int value, bool count = false) {
        if (!check_name(name))
            return false;
        auto it = by_name.find(name);
        if (it != by_name.end())
            return fail(name + " is already given on line " + std::to_string(names[it->second].line));
        by_name[name] = names.size();
        names.push_back({name, value, count, line});
        return true;
    }

    // Callers ask before they append, so the entry count always fits the limit and converts to int
    // without loss. With 65530 entries, 5 more fit and 6 do not.
    bool room_for(size_t more) {
        if (entries.size() + more > size_t(k_max_images))
            return fail("too many images (at most 65535)");
        return true;
    }

    // Reads from word `at`, the source file, to the end of the line. Turns, crop and arguments may
    // be mixed in any order; only the arguments' order among themselves matters.
    bool parse_spec(const std::vector<std::string>& w, size_t at, ImageSpec& spec) {
        if (at >= w.size())
            return fail("an image needs its source file");
        spec.file = w[at];
        for (size_t i = at + 1; i < w.size(); ++i) {
            if (art_turn_word(w[i], spec.turn))
                continue;
            int v = 0;
            if (w[i] == "crop") {
                for (size_t k = 0; k < 4; ++k) {
                    if (i + 1 >= w.size() || !art_number(w[i + 1], k_no_args, v))
                        return fail("usage: crop X Y W H");
                    spec.crop.push_back(v);
                    // Steps over the number just read. After the fourth one i rests on H, and the
                    // outer loop moves on to the word behind it.
                    ++i;
                }
                if (!art_size_ok(spec.crop[2], spec.crop[3]))
                    return fail(k_art_size_text);
                continue;
            }
            if (!art_number(w[i], k_no_args, v) && !art_colour_arg(w[i], v))
                return fail("'" + w[i] + "' is not a turn, crop, number or colour");
            spec.args.push_back(v);
        }
        return true;
    }

    // The source drawn with these arguments and cropped, not yet turned.
    bool draw(const ImageSpec& spec, const std::vector<int>& args, ArtImage& out) {
        // Sources are found relative to the bank list, not to the directory the tool runs in.
        fs::path source = dir / spec.file;
        // On failure the error may lie in the source itself, so art_blame_missing also gets the
        // list's file and line.
        if (!art_render_file(src, source, args, out, err))
            return art_blame_missing(err, source, file, line);
        if (!spec.crop.empty())
            out = art_crop(out, spec.crop[0], spec.crop[1], spec.crop[2], spec.crop[3]);
        return true;
    }

    bool add_image(ArtImage image, const std::string& name) {
        if (!room_for(1))
            return false;
        // The name goes in before the entry, while entries.size() is still the index the new image
        // will have.
        if (!name.empty() && !add_name(name, static_cast<int>(entries.size())))
            return false;
        entries.push_back({std::move(image), -1, line, name});
        return true;
    }

    // image FILE ... | image NAME = FILE ... | image NAME A..B = FILE ...
    bool image_line(const std::vector<std::string>& w) {
        ImageSpec spec;
        if (w.size() >= 3 && w[2] == "=") {
            if (open_frames >= 0)
                return fail(open_frames_text());
            // add_name checks the name again later; doing it here reports a bad name before the
            // source is drawn.
            if (!check_name(w[1]) || !parse_spec(w, 3, spec))
                return false;
            ArtImage img;
            return draw(spec, spec.args, img) && add_image(art_turned(img, spec.turn), w[1]);
        }
        int first = 0, last = 0;
        if (w.size() >= 4 && w[3] == "=" && w[2].find("..") != std::string::npos) {
            if (open_frames >= 0)
                return fail(open_frames_text());
            if (!parse_span(w[2], first, last))
                return fail("'" + w[2] + "' is not a range of frames A..B from A up to B");
            return start_frames(w[1], first, last) && frames_from_one_source(w, first, last);
        }
        if (!parse_spec(w, 1, spec))
            return false;
        ArtImage img;
        if (!draw(spec, spec.args, img))
            return false;
        std::string name;
        // The plain form takes its name from the open frames. With stem walk, first number 2 and
        // one image already listed, this one becomes walk3.
        if (open_frames >= 0) {
            const Frames& f = frames[size_t(open_frames)];
            name = f.stem + std::to_string(f.first_number + frames_listed);
            // The last frame closes the range, which lets other entries follow again.
            if (++frames_listed == f.count)
                open_frames = -1;
        }
        return add_image(art_turned(img, spec.turn), name);
    }

    std::string open_frames_text() const {
        const Frames& f = frames[size_t(open_frames)];
        return "the frames " + f.stem + " of line " + std::to_string(f.line) + " still need " +
               std::to_string(f.count - frames_listed) + " more 'image FILE' lines";
    }

    // Must run before the first frame is added, because it records the current end of the entries
    // as the start of the run. It adds only the count's name; the frames are named as they are
    // added.
    bool start_frames(const std::string& stem, int first, int last) {
        if (!check_name(stem))
            return false;
        // Frame 2 of "a1" would be "a12", the same as frame 12 of "a".
        if (ends_in_digit(stem))
            return fail("a name of frames cannot end in a digit ('" + stem + "' + 1 would read as a number)");
        // Counted in 64 bits because 0..2147483647 holds one frame more than an int can. Once
        // room_for has accepted it, the count fits an int.
        long long count = static_cast<long long>(last) - first + 1;
        if (!room_for(size_t(count)))
            return false;
        frames.push_back({stem, static_cast<int>(entries.size()), first, static_cast<int>(count), line});
        return add_name(stem + "_count", static_cast<int>(count), true);
    }

    // A script is drawn once per frame with the frame's number as $1 (the
    // arguments follow as $2 ...); a picture is a strip of equal frames, left
    // to right.
    bool frames_from_one_source(const std::vector<std::string>& w, int first, int last) {
        ImageSpec spec;
        if (!parse_spec(w, 4, spec))
            return false;
        const std::string& stem = w[1];
        int count = last - first + 1;
        // The frame number goes in front of the listed arguments: for frames 2..4 with the
        // argument 7, the script is drawn with 2 7, then 3 7, then 4 7.
        if (fs::path(spec.file).extension() == ".draw") {
            for (int k = first; k <= last; ++k) {
                std::vector<int> args{k};
                args.insert(args.end(), spec.args.begin(), spec.args.end());
                ArtImage img;
                if (!draw(spec, args, img) || !add_image(art_turned(img, spec.turn), stem + std::to_string(k)))
                    return false;
            }
            return true;
        }
        ArtImage strip;
        if (!draw(spec, spec.args, strip))
            return false;
        // Any crop has already been applied to the whole strip, so it is the cropped width that
        // must divide evenly.
        if (strip.width % count != 0)
            return fail(spec.file + " is " + std::to_string(strip.width) + " pixels wide: that is not " +
                        std::to_string(count) + " frames of equal width");
        int32_t width = strip.width / count;
        for (int k = 0; k < count; ++k) {
            // Cut first and turned afterwards: a quarter turn of the whole strip would stack the
            // frames instead of leaving them side by side. A strip 96 wide for frames 3..6 gives a
            // width of 24, and frame 5 starts at x = 48.
            ArtImage img = art_crop(strip, k * width, 0, width, strip.height);
            if (!add_image(art_turned(img, spec.turn), stem + std::to_string(first + k)))
                return false;
        }
        return true;
    }

    // frames NAME A..B: the next B - A + 1 image lines are NAME<A> .. NAME<B>.
    bool frames_line(const std::vector<std::string>& w) {
        int first = 0, last = 0;
        if (w.size() != 3 || !parse_span(w[2], first, last))
            return fail("usage: frames NAME A..B (then one 'image FILE' line per frame)");
        if (!start_frames(w[1], first, last))
            return false;
        // From here until the range is filled, entry accepts nothing but plain image lines.
        open_frames = static_cast<int>(frames.size()) - 1;
        frames_listed = 0;
        return true;
    }

    std::string label(int entry) const {
        const Entry& e = entries[size_t(entry)];
        return e.name.empty() ? "image " + std::to_string(entry) : e.name;
    }

    // The entries a word of "masks of" stands for: an image, the frames of a
    // name, or FIRST..LAST (the images from one named image to another).
    bool resolve(const std::string& word, std::vector<int>& out) {
        size_t dots = word.find("..");
        if (dots != std::string::npos) {
            std::string a = word.substr(0, dots), b = word.substr(dots + 2);
            int from = -1, to = -1;
            if (!find_image(a, from) || !find_image(b, to))
                return false;
            if (to < from)
                return fail(b + " comes before " + a);
            for (int i = from; i <= to; ++i)
                out.push_back(i);
            return true;
        }
        // Frames are looked up before images, so a stem that is also the name of a single image
        // means the frames.
        for (const Frames& f : frames)
            if (f.stem == word) {
                for (int i = 0; i < f.count; ++i)
                    out.push_back(f.first_entry + i);
                return true;
            }
        int at = -1;
        if (!find_image(word, at))
            return false;
        out.push_back(at);
        return true;
    }

    // Searches the entries rather than by_name, because that map also holds counts, whose values
    // are not indices.
    bool find_image(const std::string& name, int& at) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name) {
                at = static_cast<int>(i);
                return true;
            }
        return fail("no image named '" + name + "' above this line");
    }

    // Appends a mask of an entry that already exists. A named image can be masked only once, as a
    // second mask would repeat its _mask name; an unnamed image has no such limit.
    bool add_mask(int of) {
        if (entries[size_t(of)].mask_of >= 0)
            return fail(label(of) + " is a mask: masks are made from images");
        if (!room_for(1))
            return false;
        int at = static_cast<int>(entries.size());
        Entry e;
        e.mask_of = of;
        e.line = line;
        if (!entries[size_t(of)].name.empty()) {
            e.name = entries[size_t(of)].name + "_mask";
            if (!add_name(e.name, at))
                return false;
        }
        entries.push_back(std::move(e));
        return true;
    }

    // mask K | mask NAME
    bool mask_line(const std::vector<std::string>& w) {
        int k = 0;
        if (w.size() != 2)
            return fail("usage: mask K or mask NAME (the mask of that image)");
        if (art_number(w[1], k_no_args, k)) {
            if (k < 0)
                return fail("usage: mask K or mask NAME (the mask of that image)");
            // A number may name an image further down: it is checked at the end.
            if (!room_for(1))
                return false;
            Entry e;
            e.mask_of = k;
            e.line = line;
            // Left without a name for now, since the image it refers to may not have been read;
            // finish supplies it.
            entries.push_back(std::move(e));
            return true;
        }
        int of = -1;
        return find_image(w[1], of) && add_mask(of);
    }

    // masks of ITEM ... [at +K]
    bool masks_line(const std::vector<std::string>& w) {
        const char* usage = "usage: masks of NAME ... [at +K]";
        if (w.size() < 3 || w[1] != "of")
            return fail(usage);
        size_t end = w.size();
        int offset = -1;
        // Cutting the last two words off before the count is checked means "masks of at +3" ends
        // up with no items and gets the usage text.
        if (end >= 2 && w[end - 2] == "at") {
            if (w[end - 1].size() < 2 || w[end - 1][0] != '+' ||
                !art_number(w[end - 1].substr(1), k_no_args, offset) || offset < 1)
                return fail("'at' takes +K: how far after its image each mask lies");
            end -= 2;
        }
        if (end <= 2)
            return fail(usage);
        // Every word is resolved before the first mask is added, so the masks of this line can't
        // become part of its own ranges.
        std::vector<int> images;
        for (size_t i = 2; i < end; ++i)
            if (!resolve(w[i], images))
                return false;
        for (int of : images) {
            int at = static_cast<int>(entries.size());
            // With four images at 0 to 3 and "at +4", the first mask must land on entry 4. An
            // extra image slipped in before the masks would put it on 5 and is reported here.
            if (offset > 0 && at != of + offset)
                return fail("the mask of " + label(of) + " would be image " + std::to_string(at) +
                            ", not " + std::to_string(of) + " + " + std::to_string(offset) + " = " +
                            std::to_string(of + offset));
            if (!add_mask(of))
                return false;
        }
        return true;
    }

    // expect NAME = N
    bool expect_line(const std::vector<std::string>& w) {
        int value = 0;
        if (w.size() != 4 || w[2] != "=" || !art_number(w[3], k_no_args, value) || value < 0)
            return fail("usage: expect NAME = N");
        expectations.push_back({w[1], value, line});
        return true;
    }

    // Needs at least one word. Image lines are dispatched before the open-frames test because they
    // are what fills the frames; image_line refuses its named forms itself.
    bool entry(const std::vector<std::string>& w) {
        if (w[0] == "image")
            return image_line(w);
        if (open_frames >= 0)
            return fail(open_frames_text());
        if (w[0] == "frames")
            return frames_line(w);
        if (w[0] == "mask")
            return mask_line(w);
        if (w[0] == "masks")
            return masks_line(w);
        if (w[0] == "expect")
            return expect_line(w);
        return fail("unknown entry '" + w[0] + "' (image, frames, mask, masks of or expect)");
    }

    // Masks given by number, the image count, the expectations.
    bool finish() {
        if (open_frames >= 0) {
            line = frames[size_t(open_frames)].line;
            return fail(open_frames_text());
        }
        line = 0;
        if (entries.empty())
            return fail("a bank needs at least one image");
        for (Entry& e : entries) {
            // Skips pictures and masks already named by add_mask. Masks of unnamed images pass
            // through again, which changes nothing.
            if (e.mask_of < 0 || !e.name.empty())
                continue;
            line = e.line;
            if (e.mask_of >= static_cast<int>(entries.size()) || entries[size_t(e.mask_of)].mask_of >= 0)
                return fail("mask " + std::to_string(e.mask_of) + " does not name an image entry");
            const std::string& of = entries[size_t(e.mask_of)].name;
            if (!of.empty()) {
                e.name = of + "_mask";
                // The entry's index is its distance from the start of the vector. This holds
                // because nothing is appended to the entries during the loop.
                if (!add_name(e.name, static_cast<int>(&e - entries.data())))
                    return false;
            }
        }
        line = 0;
        // Goes in directly because add_name would refuse this name. It comes after the masks are
        // named and before the expectations, so "expect image_count = N" works and counts masks
        // too.
        names.push_back({k_image_count, static_cast<int>(entries.size()), true, 0});
        by_name[k_image_count] = names.size() - 1;
        for (const Expectation& x : expectations) {
            line = x.line;
            auto it = by_name.find(x.name);
            if (it == by_name.end())
                return fail("the bank has no image named '" + x.name + "'");
            const BankName& n = names[it->second];
            if (n.value != x.value)
                return fail(x.name + (n.count ? " is " : " is image ") + std::to_string(n.value) +
                            ", but the game expects " + std::to_string(x.value));
        }
        return true;
    }
};

}  // namespace

// Leaves out untouched unless the whole list is read and checked.
bool bank_parse(ArtSources& src, const fs::path& path, BankContents& out, ArtError& err) {
    std::string text;
    if (!art_load(src, path, text, err))
        return false;
    Reader r(src, path, err);
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        ++r.line;
        std::vector<std::string> w = art_words(l);
        if (!w.empty() && !r.entry(w))
            return false;
    }
    if (!r.finish())
        return false;
    out.images.clear();
    // finish has made sure that each mask_of is a valid index of a picture. Pictures are copied,
    // not moved, because a later mask may still need them.
    for (const Entry& e : r.entries)
        out.images.push_back(e.mask_of < 0 ? e.image : art_mask(r.entries[size_t(e.mask_of)].image));
    out.names = std::move(r.names);
    // Counts compare as equal to each other, so the stable sort keeps them in list order, with
    // image_count last.
    std::stable_sort(out.names.begin(), out.names.end(), [](const BankName& a, const BankName& b) {
        if (a.count != b.count)
            return !a.count;
        return !a.count && a.value < b.value;
    });
    return true;
}

// The leading "bank" lets an output name start with a digit. Only the last dot splits off an
// extension: "a-b.c.pic" drops ".pic" and becomes banka_b_c.
std::string bank_namespace(const std::string& output_name) {
    std::string stem = output_name, tail;
    size_t dot = output_name.rfind('.');
    if (dot != std::string::npos) {
        stem = output_name.substr(0, dot);
        if (output_name.substr(dot) != ".pic")
            tail = "_" + output_name.substr(dot + 1);
    }
    std::string space = "bank" + stem + tail;
    for (char& c : space)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            c = '_';
    return space;
}

// Relies on the order bank_parse leaves, indices before counts, and on its name checks: names are
// written out as they are.
std::string bank_header(const BankContents& bank, const std::string& output_name, const std::string& source) {
    const std::string space = bank_namespace(output_name);
    std::string text = "// Image indices of the bank " + output_name + ", made by extract_res from\n// " +
                       source + ": edit that file, not this one.\n#pragma once\n\nnamespace " + space +
                       " {\n\n";
    // The indices, then a blank line and the counts.
    for (size_t i = 0; i < bank.names.size(); ++i) {
        const BankName& n = bank.names[i];
        if (i > 0 && n.count && !bank.names[i - 1].count)
            text += "\n";
        text += "constexpr int " + n.name + " = " + std::to_string(n.value) + ";\n";
    }
    return text + "\n}  // namespace " + space + "\n";
}
