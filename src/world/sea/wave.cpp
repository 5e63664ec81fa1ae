/*
 * Evaluates the sea as a sum of sine waves. Build turns the constant tables and a wind angle into
 * parts; Height and Slope then sum those parts at one point and time, sharing Phase. Nothing is
 * kept here, so the caller owns the parts and must build them before querying.
 */
#include "world/sea/wave.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr float kTwoPi = 6.2831855f;

// The tables hold Count entries, so a longer span is cut there; a shorter one uses just its own
// parts, and an empty one gives flat water.
size_t Used(size_t n) {
    return n < static_cast<size_t>(Wave::Count) ? n : static_cast<size_t>(Wave::Count);
}

// Wavenumber and phase of one part; kept apart so Height and Slope agree to the last bit.
inline void Phase(const Wave::Part& p, float x, float y, float time, float& k, float& phase) {
    // Length must not be zero: an unbuilt part makes k infinite and the phase NaN. For length 63,
    // k is about 0.0997 and omega about 0.989, a period near 6.4 seconds.
    k = kTwoPi / p.length;
    const float omega = std::sqrt(k * Wave::G);
    phase = omega * time + k * (p.dx * x + p.dy * y);
}

}  // namespace

void Wave::Build(std::span<Part> parts, float windAngle) {
    for (size_t i = 0; i < Used(parts.size()); ++i) {
        Part& p = parts[i];
        p.length = Lengths[i];
        p.height = Heights[i];
        const float theta = Spread[i] + windAngle;
        p.dx = static_cast<float>(std::cos(static_cast<double>(theta)));
        p.dy = static_cast<float>(std::sin(static_cast<double>(theta)));
    }
}

float Wave::Height(std::span<const Part> parts, float x, float y, float time) {
    float h = 0;
    for (size_t i = 0; i < Used(parts.size()); ++i) {
        float k, phase;
        Phase(parts[i], x, y, time, k, phase);
        h += parts[i].height * static_cast<float>(std::sin(static_cast<double>(phase)));
    }
    return h;
}

void Wave::Slope(std::span<const Part> parts, float x, float y, float time, float& dhdx, float& dhdy) {
    dhdx = 0;
    dhdy = 0;
    for (size_t i = 0; i < Used(parts.size()); ++i) {
        float k, phase;
        Phase(parts[i], x, y, time, k, phase);
        // Chain rule: the derivative of height * sin(phase) brings out k, then dx or dy for each
        // axis.
        const float c = k * parts[i].height * static_cast<float>(std::cos(static_cast<double>(phase)));
        dhdx += c * parts[i].dx;
        dhdy += c * parts[i].dy;
    }
}
