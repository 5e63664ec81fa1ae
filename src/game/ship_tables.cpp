/*
 * Builds the starting values for ships and cannons, returning a new vector on each call, so
 * callers may change their copy. The ship vectors are parallel: position k is the same class in
 * each, and a new class needs an entry in all of them.
 */
#include "game/ship_tables.h"

std::vector<ShipDef> ShipTables::Ships() {
    return {
        {"Шлюп", 62, 16, 22, 1.05f, 15, 4, 40},   {"Бриг", 52, 12, 18, 0.78f, 19, 8, 95},
        {"Фрегат", 46, 9, 14, 0.6f, 23, 16, 150}, {"Галеон", 37, 6, 10, 0.42f, 29, 20, 280},
        {"Флейт", 44, 10, 15, 0.52f, 27, 8, 420}, {"Линейный корабль", 34, 6, 11, 0.34f, 36, 40, 200},
    };
}

std::vector<CannonDef> ShipTables::Cannons() {
    return {
        {330, 440, 0.045f, 12}, {400, 430, 0.05f, 12},  {470, 420, 0.055f, 12}, {880, 470, 0.02f, 14},
        {560, 410, 0.06f, 14},  {640, 400, 0.065f, 14}, {720, 390, 0.07f, 16},
    };
}

std::vector<float> ShipTables::Length() {
    return {20, 28, 42, 50, 32, 60};
}
std::vector<float> ShipTables::Beam() {
    return {6, 8, 11, 13, 9, 15};
}
std::vector<int> ShipTables::Masts() {
    return {1, 2, 3, 3, 2, 3};
}
// Repeats the gun counts in the rows of Ships, so the two must change together.
std::vector<int> ShipTables::GunsPerSide() {
    return {4, 8, 16, 20, 8, 40};
}
std::vector<int> ShipTables::Crew() {
    return {30, 90, 240, 320, 24, 650};
}
