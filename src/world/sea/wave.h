#pragma once
// The sea's height field: a sum of four travelling sine waves whose directions follow the wind.
// The sea shader evaluates the same sum on the GPU, so both sides must keep this arithmetic
// (single precision, sine and cosine in double).
#include <span>

struct Wave {
    // One wave component: four floats in this order (SeaMesh::Pack reorders them for the shader).
    struct Part {
        float length = 0;  // wavelength, metres
        float height = 0;  // amplitude: crest above the mean level, metres
        float dx = 0;      // unit direction of travel along scene x
        float dy = 0;      // ... along scene z
    };

    static constexpr float G = 9.81f;  // deep-water dispersion
    static constexpr int Count = 4;
    static constexpr float Lengths[Count] = {63, 31, 17, 9};
    static constexpr float Heights[Count] = {0.62f, 0.34f, 0.18f, 0.09f};
    static constexpr float Spread[Count] = {0, 0.42f, -0.58f, 0.95f};  // radians off the wind

    // Fills up to Count parts from the tables for the wind angle (radians, scene x towards z).
    static void Build(std::span<Part> parts, float windAngle);
    // Surface height at the scene point (x, y = scene z) at the wave clock time.
    static float Height(std::span<const Part> parts, float x, float y, float time);
    // The exact gradient of Height.
    static void Slope(std::span<const Part> parts, float x, float y, float time, float& dhdx, float& dhdy);
};
