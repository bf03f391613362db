// Motion scripts written as constant tables:
//   constexpr auto k_walk = script(wait(2), frame_next(), move_by(1, -2, 0), restart());
// Each record function yields its bytes (opcode, length byte, little-endian
// 16-bit operands); script() packs them back to back into one std::array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scene.h"

// A raw record: opcode, length byte, and any 16-bit operands. The length byte
// is taken as given (OP_RESTART uses 0; odd records may use anything).
template <class... Operand>
constexpr std::array<uint8_t, 2 + 2 * sizeof...(Operand)> op(int code, int length,
                                                            Operand... operands) {
    std::array<uint8_t, 2 + 2 * sizeof...(Operand)> out{};
    out[0] = static_cast<uint8_t>(code);
    out[1] = static_cast<uint8_t>(length);
    size_t at = 2;
    auto put = [&](int value) {
        const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(value));
        out[at++] = static_cast<uint8_t>(bits & 0xff);
        out[at++] = static_cast<uint8_t>(bits >> 8);
    };
    (put(static_cast<int>(operands)), ...);
    (void)put;  // records without operands
    return out;
}

template <size_t... N>
constexpr std::array<uint8_t, (N + ... + 0)> script(const std::array<uint8_t, N>&... parts) {
    std::array<uint8_t, (N + ... + 0)> out{};
    size_t at = 0;
    ((void)[&] {
         for (uint8_t byte : parts) out[at++] = byte;
     }(),
     ...);
    return out;
}

// The given records, `times` times over.
template <int times, size_t... N>
constexpr auto repeat(const std::array<uint8_t, N>&... parts) {
    const auto once = script(parts...);
    std::array<uint8_t, once.size() * times> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = once[i % once.size()];
    return out;
}

constexpr auto nop() { return op(OP_NOP, 2); }
constexpr auto hide() { return op(OP_HIDE, 2); }
constexpr auto show() { return op(OP_SHOW, 2); }
constexpr auto move_to(int steps, int x, int y) { return op(OP_MOVE_TO, 8, steps, x, y); }
constexpr auto move_by(int steps, int dx, int dy) { return op(OP_MOVE_BY, 8, steps, dx, dy); }
constexpr auto frame(int index) { return op(OP_FRAME, 4, index); }
constexpr auto frame_next() { return op(OP_FRAME_NEXT, 2); }
constexpr auto frame_prev() { return op(OP_FRAME_PREV, 2); }
constexpr auto paint_mode(int mode) { return op(OP_PAINT_MODE, 4, mode); }
constexpr auto wait(int steps) { return op(OP_WAIT, 4, steps); }
constexpr auto restart() { return op(OP_RESTART, 0); }
constexpr auto sound(int id) { return op(OP_SOUND, 4, id); }
constexpr auto hook(int value) { return op(OP_HOOK, 4, value); }
constexpr auto end() { return op(OP_END, 2); }
