#pragma once
// The built-in ship classes and cannon types as plain numbers, free of the engine, for code that
// runs without the client (the game server, its tests). The client's own tables hold the same rows.
#include <array>

namespace TableRows {

struct Ship {
    float maxSpeed, accel, decel, maxTurnRate, radius;
    int gunsPerSide, cargoCap;
    float length, beam;  // hull size, game units
};

struct Cannon {
    float range, ballSpeed, spread, span;
};

// By class index: Шлюп, Бриг, Фрегат, Галеон, Флейт, Линейный корабль.
inline constexpr std::array<Ship, 6> Ships = {{
    {62, 16, 22, 1.05f, 15, 4, 40, 20, 6},
    {52, 12, 18, 0.78f, 19, 8, 95, 28, 8},
    {46, 9, 14, 0.6f, 23, 16, 150, 42, 11},
    {37, 6, 10, 0.42f, 29, 20, 280, 50, 13},
    {44, 10, 15, 0.52f, 27, 8, 420, 32, 9},
    {34, 6, 11, 0.34f, 36, 40, 200, 60, 15},
}};

// By cannon type: 6 ф, 9 ф, 12 ф, батарея, 18 ф, 24 ф, 32 ф.
inline constexpr std::array<Cannon, 7> Cannons = {{
    {330, 440, 0.045f, 12},
    {400, 430, 0.05f, 12},
    {470, 420, 0.055f, 12},
    {880, 470, 0.02f, 14},
    {560, 410, 0.06f, 14},
    {640, 400, 0.065f, 14},
    {720, 390, 0.07f, 16},
}};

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
