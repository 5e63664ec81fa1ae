#pragma once
// Harbour: the fixed plan of a harbour town. Twelve service buildings in three rows facing the dock,
// a pier of sections from the shore out towards the dock, and the fort. Pure functions, metres in
// the file's horizontal plane (x, y = file z).
#include <array>
#include <string>
#include <vector>

#include "world/island_shape.h"

struct Harbour {
    // Spacings at townScale 1; the world builder multiplies each by its townScale.
    static constexpr float Step = 13;     // buildings along a row
    static constexpr float Back = 14;     // rows away from the dock; also the flag pole's offset
    static constexpr float PierStep = 4;  // one pier section
    static constexpr float PierMax = 6;   // the longest pier, in sections

    // The port window's tab of the ship, opened by the middle pier section.
    static constexpr int ShipTab = 3;
    static constexpr const char* ShipDoorName = "Корабль";

    struct Slot {
        std::string model;  // loaded as "Port/" + model
        int tab = -1;       // port window tab the building opens, −1 for none
        std::string name;   // the building's name
        int row = 0, col = 0;
    };
    static Slot S(std::string model, int tab, std::string name, int row, int col) {
        return Slot{std::move(model), tab, std::move(name), row, col};
    }
    static const std::array<Slot, 12> Town;

    // One planned object.
    struct Spot {
        std::string model;
        int tab = -1;
        std::string name;
        float x = 0, y = 0;
        float dirX = 0, dirY = 1;  // the direction the object faces
        bool onPier = false;
    };

    // Radius of the flattened town site.
    static float TownRadius(float townScale) { return townScale * 59.5f + 64; }
    // The turn about the vertical axis, degrees, that faces (dx, dy); 0 for no direction.
    static float FacingDegrees(float dx, float dy);

    // Buildings (in the order of Town), pier sections from the root outwards, then the fort.
    static std::vector<Spot> Plan(float townX, float townY, float dockX, float dockY, float fortX,
                                  float fortY, float bayAngle, bool shipyard, float townScale,
                                  const IslandShape::Circles& circles, const IslandShape::Bay& bay);
    // Moves a spot near the water inland, away from the dock along −(wx, wy), by up to 64 m.
    static void Ashore(Spot& spot, float wx, float wy, const IslandShape::Circles& circles,
                       const IslandShape::Bay& bay);
    // The unit direction from the town to the dock; the bay's axis when the two nearly meet.
    static void DockDirection(float townX, float townY, float dockX, float dockY, float bayAngle, float& wx,
                              float& wy);
};
