#pragma once
// The maps' own state: the land of the whole world drawn once into a texture, under both maps.
// Lives for the session (the texture is drawn again when the land or the world size changes).
#include <cstdint>

#include "platform/texture.h"

struct MapState {
    static constexpr int IslandTexels = 1024;  // edge of the land texture
    plat::TexturePtr islands;                  // land colour, alpha = how much of the texel is land
    uint64_t islandsLand = 0;                  // the WorldLand::Builds it was drawn from
    float islandsWorld = 0;                    // the world size it was drawn for
    int islandDraws = 0;                       // times the texture was drawn (tests)
};
