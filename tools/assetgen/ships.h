#pragma once
// The six ship models and the textures of flags and sails.
#include <string>
#include <vector>

#include "assetgen/glb.h"

namespace assetgen {

// One ship class's measures (scene metres) and rig.
struct ShipSpec {
    std::string name;  // "Sloop", …
    float length = 0, beam = 0;
    int masts = 1, gunsPerSide = 0;
    float sternRise = 0.3f, bowRise = 0.3f;  // metres the rail climbs at the ends beyond the sheer
    float tumblehome = 0.9f;                 // rail half-breadth over the greatest half-breadth
};

// The classes 0…5, sized from the game's hull tables (game units × 0.7).
std::vector<ShipSpec> ShipSpecs();
Document Ship(const ShipSpec& spec);

// Texture pixels (RGBA, rows top to bottom) of the flag of nation 0…7 and of sail pattern 0…5.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
extern const char* const kFlagNames[8];  // "flag_neutral", …
Image Flag(int nation);
Image Sail(int pattern);
// The puff masks (64 × 64): white, with an alpha that falls softly from the middle to nothing at the
// rim; smoke is a billowy blob, foam a blob flecked with bubbles. The grey level follows the alpha a
// little, so an unblended material still shows a soft round shape.
Image PuffMask(bool foam);

}  // namespace assetgen
