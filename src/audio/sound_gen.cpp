/*
 * Turns formulas of time into finished effect samples. Each recipe takes a zeroed buffer, computes
 * every sample from its time T(i), clips it and ends with Fade, which sets the final loudness; the
 * factors inside a recipe therefore mostly set the balance of its parts.
 */
#include "audio/sound_gen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double T(size_t i) {
    return static_cast<double>(i) / SoundGen::Rate;
}

}  // namespace

std::vector<float> SoundGen::Buffer(float seconds) {
    // Rounding matters: 0.35f is slightly below 0.35, so the product is about 15434.9997, and
    // truncation would lose a sample of the 15435.
    const double n = std::nearbyint(static_cast<double>(seconds) * 44100.0);  // the default mode: to even
    return std::vector<float>(n > 0 ? static_cast<size_t>(n) : 0, 0.0f);
}

float SoundGen::Clip(double v) {
    return static_cast<float>(std::clamp(v, -1.0, 1.0));
}

std::vector<float>& SoundGen::Fade(std::vector<float>& b) {
    const size_t n = b.size();
    // A quarter of the length keeps the two ramps apart. Below four samples k is 0 and the loop,
    // with its division by k, is skipped.
    const size_t k = std::min<size_t>(64, n / 4);
    for (size_t i = 0; i < k; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(k);
        b[i] *= a;
        b[n - 1 - i] *= a;
    }
    float peak = 0;
    for (float v : b) peak = std::max(peak, std::fabs(v));
    if (peak > 0.0001f) {
        const float g = 0.92f / peak;
        for (float& v : b) v *= g;
    }
    return b;
}

std::vector<float> SoundGen::Cannon() {
    std::vector<float> b = Buffer(0.9f);
    Noise noise(20250914);
    double low = 0;  // smoothed noise
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = T(i);
        const double n = noise.Next();
        low += (n - low) * 0.25;
        // Falls from 90 to 38 over the first half second, then holds.
        const double hz = 90 - 52 * std::min(1.0, 2 * t);
        b[i] = Clip(std::exp(-9 * t) * low * 1.1 + std::exp(-5.5 * t) * std::sin(kTwoPi * t * hz) * 0.75);
    }
    return Fade(b);
}

std::vector<float> SoundGen::Hit() {
    std::vector<float> b = Buffer(0.35f);
    Noise noise(777);
    double low = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = T(i);
        const double n = noise.Next();
        const double prev = low;
        low = prev + (n - prev) * 0.5;
        // The step of the smoothed noise, not its level, is used: smoothing cuts the highs and
        // differencing cuts the lows. The knock carries both envelopes, so it decays as exp(-36t).
        b[i] = Clip(std::exp(-14 * t) *
                    (std::sin(kTwoPi * 120 * t) * std::exp(-22 * t) * 0.5 + (low - prev) * 3.2));
    }
    return Fade(b);
}

std::vector<float> SoundGen::Splash() {
    std::vector<float> b = Buffer(0.7f);
    Noise noise(31337);
    double prev = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = T(i);
        const double n = noise.Next();
        b[i] = Clip(std::exp(-5 * t) * (n - prev) * std::min(1.0, t / 0.03) * 0.9);
        prev = n;
    }
    return Fade(b);
}

std::vector<float> SoundGen::Bell() {
    std::vector<float> b = Buffer(0.9f);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = T(i);
        // The partials sum to at most 1.5, and 1.5 × 0.55 is 0.825, so Clip never cuts here.
        b[i] = Clip(std::exp(-4.5 * t) * (std::sin(kTwoPi * 784 * t) + 0.5 * std::sin(kTwoPi * 1174 * t)) *
                    0.55);
    }
    return Fade(b);
}
