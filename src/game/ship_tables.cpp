/*
 * Copies the compile-time rows of TableRows into new vectors: whole rows for the ship and cannon
 * definitions, single columns for the hull measures. Row order is kept, so one class index picks
 * the same ship in each ship vector.
 */
#include "game/ship_tables.h"

#include "game/table_rows.h"

namespace {

// One column of the ship rows, by class index.
template <typename T, typename Field>
std::vector<T> Column(Field field) {
    std::vector<T> out;
    out.reserve(TableRows::Ships.size());
    // The member pointer names the column, so one loop serves float and int measures alike.
    for (const TableRows::Ship& row : TableRows::Ships) out.push_back(row.*field);
    return out;
}

}  // namespace

std::vector<ShipDef> ShipTables::Ships() {
    std::vector<ShipDef> out;
    out.reserve(TableRows::Ships.size());
    for (const TableRows::Ship& r : TableRows::Ships)
        out.push_back(
            {r.name, r.maxSpeed, r.accel, r.decel, r.maxTurnRate, r.radius, r.gunsPerSide, r.cargoCap});
    return out;
}

std::vector<CannonDef> ShipTables::Cannons() {
    std::vector<CannonDef> out;
    out.reserve(TableRows::Cannons.size());
    // The braces fill CannonDef by position, starting at range; the row's name is not passed on.
    for (const TableRows::Cannon& c : TableRows::Cannons)
        out.push_back({c.range, c.ballSpeed, c.spread, c.span});
    return out;
}

std::vector<float> ShipTables::Length() {
    return Column<float>(&TableRows::Ship::length);
}
std::vector<float> ShipTables::Beam() {
    return Column<float>(&TableRows::Ship::beam);
}
std::vector<int> ShipTables::Masts() {
    return Column<int>(&TableRows::Ship::masts);
}
std::vector<int> ShipTables::GunsPerSide() {
    return Column<int>(&TableRows::Ship::gunsPerSide);
}
std::vector<int> ShipTables::Crew() {
    return Column<int>(&TableRows::Ship::crew);
}
