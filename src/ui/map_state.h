#pragma once
// The maps' own state: the land of the whole world drawn once into a texture, under both maps.
// Lives for the session (the texture is drawn again when the land or the world size changes).
#include <cstdint>
#include <string>

#include "platform/gui.h"
#include "platform/texture.h"

struct MapState {
    static constexpr int IslandTexels = 1024;  // edge of the land texture
    plat::TexturePtr islands;                  // land colour, alpha = how much of the texel is land
    uint64_t islandsLand = 0;                  // the WorldLand::Builds it was drawn from
    float islandsWorld = 0;                    // the world size it was drawn for
    int islandDraws = 0;                       // times the texture was drawn (tests)
};

// One row of the world map's port list, worked out from the records the client holds.
struct PortLine {
    int id = 0;
    std::string name;
    std::string owner;     // the world map's, else the overview's, else "—"
    std::string distance;  // "{d} ед."
    bool going = false;    // the autopilot is steering for this port: the button says "идём"
    bool store = false;    // only from the world map
    int fleet = 0;
    std::string fort;  // "форт {level} · {share}%", empty without a known share
    plat::gui::Color fortColor{1, 1, 1, 1};
    std::string surplus, deficit;  // goods, joined with ", "; empty for none
    std::string siege;             // the open siege window's line, empty when closed or unknown
};
