#pragma once
// The built-in ship classes and cannon types: the one source of these numbers, free of the engine.
// The client's tables (game/ship_tables.cpp) and the game server are both made from these rows.
#include <array>
#include <cstddef>

namespace TableRows {

struct Ship {
    const char* name;  // shown to the player
    float maxSpeed, accel, decel, maxTurnRate, radius;
    int gunsPerSide, cargoCap;
    float length, beam;  // hull size, game units
    int masts;
    int crew;  // a full complement
};

struct Cannon {
    const char* name;  // shown to the player
    float range, ballSpeed, spread, span;
};

// By class index; the fields in the order of Ship.
inline constexpr std::array<Ship, 6> Ships = {{
    {"Шлюп", 62, 16, 22, 1.05f, 15, 4, 40, 20, 6, 1, 30},
    {"Бриг", 52, 12, 18, 0.78f, 19, 8, 95, 28, 8, 2, 90},
    {"Фрегат", 46, 9, 14, 0.6f, 23, 16, 150, 42, 11, 3, 240},
    {"Галеон", 37, 6, 10, 0.42f, 29, 20, 280, 50, 13, 3, 320},
    {"Флейт", 44, 10, 15, 0.52f, 27, 8, 420, 32, 9, 2, 24},
    {"Линейный корабль", 34, 6, 11, 0.34f, 36, 40, 200, 60, 15, 3, 650},
}};

// By cannon type; the fields in the order of Cannon.
inline constexpr std::array<Cannon, 7> Cannons = {{
    {"6 ф", 330, 440, 0.045f, 12},
    {"9 ф", 400, 430, 0.05f, 12},
    {"12 ф", 470, 420, 0.055f, 12},
    {"батарея", 880, 470, 0.02f, 14},
    {"18 ф", 560, 410, 0.06f, 14},
    {"24 ф", 640, 400, 0.065f, 14},
    {"32 ф", 720, 390, 0.07f, 16},
}};

// The longest hull of the built-in classes: hull blocking looks this far for other hulls.
inline constexpr float MaxHullLength = [] {
    float longest = 0;
    for (const Ship& s : Ships) longest = s.length > longest ? s.length : longest;
    return longest;
}();

// The row of an index clamped into the table, as the client clamps it.
inline const Ship& ShipOf(int cls) {
    return Ships[static_cast<size_t>(cls < 0                                 ? 0
                                     : cls >= static_cast<int>(Ships.size()) ? Ships.size() - 1
                                                                             : cls)];
}
inline const Cannon& CannonOf(int type) {
    return Cannons[static_cast<size_t>(type < 0                                   ? 0
                                       : type >= static_cast<int>(Cannons.size()) ? Cannons.size() - 1
                                                                                  : type)];
}

}  // namespace TableRows
