#pragma once
#include <cstdint>

// The published 32-bit generator Mulberry32: every client seeded alike draws the same numbers.
class Mulberry32 {
  public:
    explicit Mulberry32(uint32_t seed) : a(seed) {}
    uint32_t NextU32() {
        a += 0x6D2B79F5u;
        uint32_t t = a;
        t = (t ^ (t >> 15)) * (t | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        return t ^ (t >> 14);
    }
    // In [0, 1): the 32-bit result · 2^−32.
    float Next() {
        const float r = static_cast<float>(static_cast<double>(NextU32()) * (1.0 / 4294967296.0));
        return r < 1.0f ? r : 0x1.fffffep-1f;  // the float nearest below 1, not 1 itself
    }
    uint32_t a;
};
