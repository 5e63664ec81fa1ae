#pragma once
// Alignment of text in a rectangle (GUI labels) or around its origin (3D text), 0..8.

namespace plat {

enum class Anchor {
    UpperLeft = 0,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

}  // namespace plat
