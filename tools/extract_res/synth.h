// Sound recipes: short effects synthesized from a text list of notes into
// unsigned 8-bit mono WAV at 11025 Hz. Header-only so that the tests can use
// it without the tool's main program.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "art.h"

constexpr int k_synth_rate = 11025;
constexpr int k_synth_max_volume = 90;  // percent of full scale
constexpr int k_synth_min_ms = 20;
constexpr int k_synth_max_ms = 1000;

// The envelope of every note that follows it: attack and decay in ms, the
// sustain level in percent, release in ms at the end of the note.
struct SynthEnvelope {
    double attack = 4;
    double decay = 0;
    double sustain = 100;
    double release = 12;
};

struct SynthState {
    std::vector<double> out;  // -1 .. 1 before the volume
    SynthEnvelope env;
    int volume = 80;
    double duty = 0.5;
    uint32_t noise = 0x1234567u;
    double noise_value = 0;
};

inline double synth_level(const SynthEnvelope& e, double t_ms, double len_ms) {
    double a = e.attack, d = e.decay, r = e.release;
    double fixed = a + d + r;
    if (fixed > len_ms && fixed > 0) {  // a short note keeps the shape, squeezed
        double k = len_ms / fixed;
        a *= k;
        d *= k;
        r *= k;
    }
    double s = e.sustain / 100.0;
    double level;
    if (t_ms < a)
        level = t_ms / a;
    else if (t_ms < a + d)
        level = 1.0 - (1.0 - s) * (t_ms - a) / d;
    else
        level = s;
    double left = len_ms - t_ms;
    if (r > 0 && left < r)
        level *= std::max(0.0, left / r);
    return level;
}

// Appends one note: wave shape, start and end frequency (a sweep when they
// differ, even steps in pitch), length in ms.
inline void synth_note(SynthState& st, const std::string& wave, double f0, double f1, double ms) {
    int count = static_cast<int>(std::lround(ms * k_synth_rate / 1000.0));
    double phase = 0;
    double last_noise_phase = 0;
    for (int i = 0; i < count; ++i) {
        double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
        double f = f0 == f1 ? f0 : f0 * std::pow(f1 / f0, t);
        phase += f / k_synth_rate;
        double p = phase - std::floor(phase);
        double v = 0;
        if (wave == "square")
            v = p < st.duty ? 1.0 : -1.0;
        else if (wave == "triangle")
            v = p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        else if (wave == "sine")
            v = std::sin(2 * M_PI * p);
        else if (wave == "saw")
            v = 2 * p - 1;
        else if (wave == "noise") {
            // A new random level at the given rate: low rates rumble, high hiss.
            if (i == 0 || std::floor(phase) != std::floor(last_noise_phase)) {
                st.noise = st.noise * 1103515245u + 12345u;
                st.noise_value = static_cast<double>((st.noise >> 8) & 0xffff) / 32767.5 - 1.0;
            }
            last_noise_phase = phase;
            v = st.noise_value;
        }
        double level = synth_level(st.env, i * 1000.0 / k_synth_rate, ms);
        st.out.push_back(v * level * st.volume / 100.0);
    }
}

inline bool synth_is_wave(const std::string& w) {
    return w == "square" || w == "triangle" || w == "sine" || w == "saw" || w == "noise";
}

// A frequency word: "440" or a sweep "440>880".
inline bool synth_freq(const std::string& w, double& f0, double& f1) {
    static const std::vector<int> no_args;
    size_t arrow = w.find('>');
    int a = 0, b = 0;
    if (arrow == std::string::npos) {
        if (!art_number(w, no_args, a))
            return false;
        b = a;
    } else if (!art_number(w.substr(0, arrow), no_args, a) ||
               !art_number(w.substr(arrow + 1), no_args, b)) {
        return false;
    }
    if (a < 20 || b < 20 || a > 5000 || b > 5000)
        return false;
    f0 = a;
    f1 = b;
    return true;
}

// Turns a recipe into samples (unsigned 8-bit, 128 = silence).
//   volume P            peak level in percent of full scale (at most 90)
//   env A D S R         attack ms, decay ms, sustain %, release ms
//   duty P              the square wave's high part, percent
//   WAVE FREQ MS        a note; FREQ may be a sweep "F0>F1"
//   arp WAVE MS F1 F2 … notes of MS each, one after the other
//   rest MS             silence
inline bool synth_parse(const std::string& text, const std::string& file, std::vector<uint8_t>& out,
                        ArtError& err) {
    static const std::vector<int> no_args;
    SynthState st;
    std::istringstream in(text);
    std::string l;
    int line = 0;
    auto num = [&](const std::string& w, int lo, int hi, int& v) {
        return art_number(w, no_args, v) && v >= lo && v <= hi;
    };
    while (std::getline(in, l)) {
        ++line;
        std::vector<std::string> w = art_words(l);
        if (w.empty())
            continue;
        auto fail = [&](const std::string& why) {
            err = {file, line, why};
            return false;
        };
        int a = 0, b = 0, c = 0, d = 0;
        if (w[0] == "volume") {
            if (w.size() != 2 || !num(w[1], 1, 100, a))
                return fail("usage: volume PERCENT");
            if (a > k_synth_max_volume)
                return fail("volume above 90 % of full scale");
            st.volume = a;
        } else if (w[0] == "env") {
            if (w.size() != 5 || !num(w[1], 0, 1000, a) || !num(w[2], 0, 1000, b) ||
                !num(w[3], 0, 100, c) || !num(w[4], 0, 1000, d))
                return fail("usage: env ATTACK_MS DECAY_MS SUSTAIN_PERCENT RELEASE_MS");
            st.env = {double(a), double(b), double(c), double(d)};
        } else if (w[0] == "duty") {
            if (w.size() != 2 || !num(w[1], 5, 95, a))
                return fail("usage: duty PERCENT (5 to 95)");
            st.duty = a / 100.0;
        } else if (w[0] == "rest") {
            if (w.size() != 2 || !num(w[1], 1, k_synth_max_ms, a))
                return fail("usage: rest MS");
            st.out.insert(st.out.end(), static_cast<size_t>(a * k_synth_rate / 1000), 0.0);
        } else if (w[0] == "arp") {
            if (w.size() < 4 || !synth_is_wave(w[1]) || !num(w[2], 1, k_synth_max_ms, a))
                return fail("usage: arp WAVE MS FREQ FREQ ...");
            for (size_t i = 3; i < w.size(); ++i) {
                double f0 = 0, f1 = 0;
                if (!synth_freq(w[i], f0, f1))
                    return fail("'" + w[i] + "' is not a frequency (20 to 5000 Hz)");
                synth_note(st, w[1], f0, f1, a);
            }
        } else if (synth_is_wave(w[0])) {
            double f0 = 0, f1 = 0;
            if (w.size() != 3)
                return fail("usage: " + w[0] + " FREQ[>FREQ] MS");
            if (!synth_freq(w[1], f0, f1))
                return fail("'" + w[1] + "' is not a frequency (20 to 5000 Hz)");
            if (!num(w[2], 1, k_synth_max_ms, a))
                return fail("'" + w[2] + "' is not a length in ms");
            synth_note(st, w[0], f0, f1, a);
        } else {
            return fail("unknown command '" + w[0] + "'");
        }
    }
    double ms = st.out.size() * 1000.0 / k_synth_rate;
    if (ms < k_synth_min_ms || ms > k_synth_max_ms) {
        err = {file, 0,
               "the sound lasts " + std::to_string(static_cast<int>(ms)) + " ms; 20 to 1000 ms"};
        return false;
    }
    out.clear();
    out.reserve(st.out.size());
    for (double v : st.out) {
        // Truncation toward zero keeps every sample within the volume.
        int s = 128 + static_cast<int>(std::clamp(v, -1.0, 1.0) * 127.0);
        out.push_back(static_cast<uint8_t>(s));
    }
    return true;
}

// A RIFF WAV file of unsigned 8-bit mono samples at 11025 Hz.
inline std::vector<uint8_t> synth_wav(const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> f;
    f.reserve(44 + samples.size() + 1);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        f.push_back(static_cast<uint8_t>(v));
        f.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            f.push_back(static_cast<uint8_t>(t[i]));
    };
    uint32_t n = static_cast<uint32_t>(samples.size());
    tag("RIFF");
    put32(36 + n + (n & 1));
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(k_synth_rate);
    put32(k_synth_rate);  // bytes per second
    put16(1);             // bytes per sample frame
    put16(8);
    tag("data");
    put32(n);
    f.insert(f.end(), samples.begin(), samples.end());
    if (n & 1)
        f.push_back(0);  // chunks are padded to an even length
    return f;
}
