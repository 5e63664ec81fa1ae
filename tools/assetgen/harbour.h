#pragma once
// The harbour town's models: the twelve service buildings, the small house that stands in for a
// missing shipyard, the pier section, the forts of levels 1 to 3, the buoy and the flag pole.
//
// Buildings stand on their origin at ground level with their fronts (and doors) towards +z, built at
// unit scale for the town plan's spacing of 13 along a row and 14 between rows (the builder scales
// them by the town scale): footprints stay within ±5.5 in x and z. Each is a root node with two
// children: "Здание" (the body) and "Дверь" (the door, material "Door"). A stone plinth reaches 0.6
// below the origin so that sloping ground leaves no gap.
#include <string>
#include <vector>

#include "assetgen/glb.h"

namespace assetgen {

// The model names of the service buildings, in the town plan's order, and their builders.
struct BuildingDef {
    const char* model;  // "Market", …
    Document (*make)();
};
const std::vector<BuildingDef>& Buildings();

Document Market();
Document Tavern();
Document Warehouse();
Document Shipyard();
Document Armory();
Document Magazine();
Document Auction();
Document Workshop();
Document Bank();
Document Governor();
Document Architect();
Document Dyeworks();
Document HouseSmall();

// One pier section: 4 long (z from −2 to 2), the deck's top at the origin, piles below.
constexpr float kPierSection = 4;
Document PierSection();
// The forts of levels 1…3, growing in size and guns; origin at the foot in the middle.
Document Fort(int level);
// A floating buoy: origin at its foot, waterline 0.4 above it.
Document Buoy();
// The harbour flag pole: the cloth carries the material "Flag" (uv 0…1 from hoist to fly, top to
// bottom), flying along +x from the pole's head.
Document FlagPole();

}  // namespace assetgen
