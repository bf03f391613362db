// UTF-8: reading one character at a time, counting and cutting at character
// boundaries. A byte that does not begin a well-formed sequence is one
// character of its own, k_utf8_bad, so every byte of a broken sequence
// counts (and draws) once.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t k_utf8_bad = 0xFFFFFFFFu;

// The character at str[*pos] (str holds len bytes); *pos moves past it.
constexpr uint32_t utf8_next(const char* str, size_t len, size_t* pos) {
    const size_t i = *pos;
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(str[i + k]); };
    const uint8_t b0 = byte(0);
    *pos = i + 1;
    if (b0 < 0x80) return b0;
    int more = 0;
    uint32_t c = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        more = 1;
        c = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        more = 2;
        c = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        more = 3;
        c = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return k_utf8_bad;
    }
    if (len - i <= static_cast<size_t>(more)) return k_utf8_bad;  // cut short
    for (int k = 1; k <= more; ++k) {
        const uint8_t b = byte(static_cast<size_t>(k));
        const uint8_t low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
        if (b < low || b > high) return k_utf8_bad;
        c = (c << 6) | (b & 0x3Fu);
    }
    *pos = i + 1 + static_cast<size_t>(more);
    return c;
}

// A character that shows as itself: not a control character (C0, DEL, C1)
// and not a broken byte.
constexpr bool utf8_printable(uint32_t c) {
    return c != k_utf8_bad && c >= 32 && c != 127 && (c < 0x80 || c >= 0xA0);
}

// Characters in the first len bytes of str.
constexpr size_t utf8_count(const char* str, size_t len) {
    size_t n = 0;
    for (size_t pos = 0; pos < len; ++n) utf8_next(str, len, &pos);
    return n;
}

// The bytes of the first `chars` characters of the len bytes of str.
constexpr size_t utf8_prefix(const char* str, size_t len, size_t chars) {
    size_t pos = 0;
    for (size_t n = 0; n < chars && pos < len; ++n) utf8_next(str, len, &pos);
    return pos;
}

// The byte where the last character of the len bytes of str begins (0 when empty).
constexpr size_t utf8_last(const char* str, size_t len) {
    size_t pos = 0, last = 0;
    while (pos < len) {
        last = pos;
        utf8_next(str, len, &pos);
    }
    return last;
}

// Encodes c (a valid code point) into out, which has room for 4 bytes; the byte count.
constexpr int utf8_put(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}
