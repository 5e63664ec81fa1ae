#pragma once
// Background music, generated sample by sample as it plays: a slow minor-key piece in 6/8 over an
// eight-bar chord loop, with a bass, a three-voice pad and a plucked melody whose notes come from a
// hash of their position. Every value is a closed-form function of the frame number, so the piece
// is the same on every run and a fill allocates nothing (it runs in the audio callback).
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

class MusicGen {
  public:
    static constexpr int Rate = 44100;
    static constexpr double Eighth = 0.357;  // seconds
    static constexpr int EighthsPerBar = 6;
    static constexpr double BarLen = 2.142;                                        // 6 eighths
    static constexpr double RootHz = 293.665;                                      // D4
    static constexpr std::array<int, 8> Progression{0, -3, -7, -2, 0, -3, -2, 0};  // chord root per bar
    static constexpr std::array<int, 12> Scale{0, 2, 3, 5, 7, 8, 10, 12, 14, 15, 17, 19};  // natural minor

    static double Hz(double semitones);  // semitones from D4
    static uint32_t Rand(uint32_t s);
    static int MelodyStep(int64_t eighth);  // the melody note, semitones from D4
    static double Pluck(double hz, double age);

    // Writes the next buffer.size() / channels frames, each value on every channel (interleaved).
    void Fill(std::span<float> buffer, int channels);
    // Frames generated so far. Fill is its only writer, and calls must not overlap.
    int64_t Position() const { return sample.load(std::memory_order_relaxed); }

  private:
    std::atomic<int64_t> sample{0};
};
