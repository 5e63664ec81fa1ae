#pragma once
// The four sound effects, synthesised from closed-form recipes into mono 44100 Hz float buffers.
// Each recipe has its own fixed noise seed, so every run makes the same samples.
#include <cstdint>
#include <vector>

class SoundGen {
  public:
    static constexpr int Rate = 44100;  // samples per second

    // A linear congruential generator; values in [-1, 1) with 24 bits of resolution.
    struct Noise {
        uint32_t s;
        explicit Noise(uint32_t seed) : s(seed < 2 ? 1u : seed) {}
        // Advances the state, then reads it.
        float Next() {
            s = s * 1664525u + 1013904223u;
            return static_cast<float>(s >> 8) * (1.0f / 8388608.0f) - 1.0f;
        }
    };

    // seconds × 44100 to the nearest sample count, halves to even (a negative time gives none).
    static std::vector<float> Buffer(float seconds);
    static float Clip(double v);  // clamped to [-1, 1]
    // Fades the first and last min(64, n / 4) samples in and out linearly, then scales the buffer so
    // its peak is 0.92 (unless it is silent).
    static std::vector<float>& Fade(std::vector<float>& buffer);

    static std::vector<float> Cannon();  // 0.9 s: a falling thump under smoothed noise
    static std::vector<float> Hit();     // 0.35 s: a 120 Hz knock with a band of noise
    static std::vector<float> Splash();  // 0.7 s: differentiated noise with a 30 ms attack
    static std::vector<float> Bell();    // 0.9 s: two partials a fifth apart
};
