// libFuzzer target for word wrapping: any text, any paragraph width (NaN,
// infinities and negative ones included) and any width for each character,
// zero and negative ones included. The lines must lie inside the text in
// order, lose no character but the blanks and line feeds between them, hold
// no line feed, begin and end between UTF-8 characters, and fit the width
// unless a single character does not.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "text.h"
#include "utf8.h"

namespace {

struct Widths {
    int16_t of[16];  // character c measures of[c % 16]
};

int width_of(uint32_t c, const void* context) {
    return static_cast<const Widths*>(context)->of[c % 16];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Widths widths{};
    float max_width = 0;
    if (size < sizeof max_width + sizeof widths) return 0;
    std::memcpy(&max_width, data, sizeof max_width);
    std::memcpy(widths.of, data + sizeof max_width, sizeof widths.of);
    const size_t head = sizeof max_width + sizeof widths.of;
    // The text ends at its first zero byte, as a C string does.
    const std::string text(reinterpret_cast<const char*>(data + head), size - head);
    const char* str = text.c_str();
    const int n = static_cast<int>(std::strlen(str));

    const std::vector<TextSpan> lines = text_wrap(str, max_width, width_of, &widths);
    std::vector<char> boundary(static_cast<size_t>(n) + 1, 0);
    for (size_t pos = 0; pos < static_cast<size_t>(n);) {
        boundary[pos] = 1;
        utf8_next(str, static_cast<size_t>(n), &pos);
    }
    boundary[static_cast<size_t>(n)] = 1;
    std::vector<char> covered(static_cast<size_t>(n) + 1, 0);
    std::vector<char> line_end(static_cast<size_t>(n) + 1, 0);
    int after_last = 0;
    for (const TextSpan& line : lines) {
        if (line.start < after_last || line.length < 0 || line.start + line.length > n) __builtin_trap();
        if (line.length == 0 && str[line.start] != '\n') __builtin_trap();  // only a line feed gives an empty line
        if (!boundary[static_cast<size_t>(line.start)] ||
            !boundary[static_cast<size_t>(line.start + line.length)]) {
            __builtin_trap();  // a line cut inside a character
        }
        int64_t width = 0;
        int chars = 0;
        for (int i = line.start; i < line.start + line.length; ++i) {
            if (str[i] == '\n') __builtin_trap();
            covered[static_cast<size_t>(i)] = 1;
        }
        const size_t end = static_cast<size_t>(line.start + line.length);
        for (size_t pos = static_cast<size_t>(line.start); pos < end; ++chars) {
            width += width_of(utf8_next(str, end, &pos), &widths);
        }
        if (chars > 1 && static_cast<float>(width) > max_width) __builtin_trap();
        line_end[static_cast<size_t>(line.start + line.length)] = 1;
        after_last = line.start + line.length + (line.length == 0 ? 1 : 0);
    }
    for (int i = 0; i < n; ++i) {
        if (str[i] == '\n' && !line_end[static_cast<size_t>(i)]) __builtin_trap();  // every line feed ends a line
        if (str[i] != '\n' && str[i] != ' ' && !covered[static_cast<size_t>(i)]) __builtin_trap();
    }
    return 0;
}
