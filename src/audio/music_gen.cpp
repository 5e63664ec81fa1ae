/*
 * Synthesises music from a frame counter, with no stored audio. Fill turns each frame into a time,
 * then into a bar and an eighth: the bar's chord sets bass and pad, and the eighth picks a melody
 * note that Pluck shapes. The counter is the only state Fill carries between calls; it is read at
 * the start and written at the end, so calls must not overlap.
 */
#include "audio/music_gen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

int ChordOf(int64_t bar) {
    // The second modulo keeps a negative bar in range: with a size of 4, bar -1 gives -1, then 3.
    const int64_t n = static_cast<int64_t>(MusicGen::Progression.size());
    return MusicGen::Progression[static_cast<size_t>(((bar % n) + n) % n)];
}

}  // namespace

double MusicGen::Hz(double semitones) {
    return RootHz * std::pow(2.0, semitones / 12);
}

uint32_t MusicGen::Rand(uint32_t s) {
    return s * 1664525u + 1013904223u;
}

int MusicGen::MelodyStep(int64_t e) {
    const int64_t bar = e / EighthsPerBar;
    const int chord = ChordOf(bar);
    const int64_t position = e - EighthsPerBar * bar;
    // Depends on e alone, so Fill can ask again for the previous note. For e = 0, h % 3 is 2,
    // giving chord + 7 + 12.
    const uint32_t h = 1196435762u - 401411623u * static_cast<uint32_t>(e);
    if (position == 0 || position == 3) {
        static constexpr int kChordTones[3] = {0, 3, 7};
        return chord + kChordTones[h % 3] + 12;
    }
    return chord + Scale[4 + h % 5];
}

double MusicGen::Pluck(double hz, double age) {
    if (age < 0) return 0;
    const double a = std::exp(-3.2 * age);
    // Reached after about 2.23 seconds; from there the note is silent and skips the sines.
    if (a < 0.0008) return 0;
    const double phi = kTwoPi * hz * age;
    // sin 2φ and sin 3φ from sin φ and cos φ: one sine and cosine instead of three sines.
    const double s = std::sin(phi), c = std::cos(phi);
    return a * (s + 0.32 * (2 * s * c) + 0.14 * (s * (3 - 4 * s * s)));
}

void MusicGen::Fill(std::span<float> buffer, int channels) {
    if (channels < 1) return;
    // A trailing partial frame is left untouched: 7 floats at 2 channels make 3 frames.
    const int64_t frames = static_cast<int64_t>(buffer.size()) / channels;
    const int64_t start = sample.load(std::memory_order_relaxed);
    // The frequencies change only with the bar or the eighth: worked out once for each.
    int64_t shownBar = -1, shownEighth = -1;
    double bassHz = 0, padHz[3] = {0, 0, 0}, noteHz = 0, prevHz = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i + start) / Rate;
        const int64_t bar = static_cast<int64_t>(t / BarLen);
        if (bar != shownBar) {
            shownBar = bar;
            const int chord = ChordOf(bar);
            bassHz = Hz(chord - 24);
            padHz[0] = Hz(chord - 12);
            padHz[1] = Hz(chord - 9) + 0.17;
            padHz[2] = Hz(chord - 5) - 0.23;
        }
        const double tb = t - BarLen * static_cast<double>(bar);
        // The rising factor starts at 0 with each bar, which hides the bass's jump in frequency.
        const double bass =
            std::exp(-0.75 * tb) * (1 - std::exp(-8 * tb)) * std::sin(kTwoPi * bassHz * t) * 0.3;
        const double pad = (std::sin(kTwoPi * padHz[0] * t) + std::sin(kTwoPi * padHz[1] * t) +
                            std::sin(kTwoPi * padHz[2] * t)) *
                           0.055;

        const int64_t k = static_cast<int64_t>(t / Eighth);
        if (k != shownEighth) {
            shownEighth = k;
            noteHz = Hz(MelodyStep(k));
            prevHz = k > 0 ? Hz(MelodyStep(k - 1)) : 0;
        }
        const double age = t - Eighth * static_cast<double>(k);
        double melody = Pluck(noteHz, age) * 0.17;
        // The previous note rings on for one more eighth, then drops out.
        if (k > 0) melody += Pluck(prevHz, age + Eighth) * 0.17;

        const float v = static_cast<float>(std::clamp(bass + pad + melody, -0.9, 0.9));
        float* out = buffer.data() + i * channels;
        for (int c = 0; c < channels; ++c) out[c] = v;
    }
    sample.store(start + frames, std::memory_order_relaxed);
}
