#pragma once
// The game's numeric tables: ship classes and cannon types as the client knows them, and the
// records of the server's tables message (opcode 39) that is merged into them.
//
// The tables themselves are class-level data of SeaClient (game/tables.cpp): built once per run,
// kept across reconnects, sign-out and scene restarts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>
#include <nlohmann/json_fwd.hpp>

// One ship class; the class index is the position in SeaClient::Ships.
struct ShipDef {
    std::string name;       // shown to the player
    float maxSpeed = 0;     // game units per second
    float accel = 0;        // game units per second²
    float decel = 0;        // game units per second²
    float maxTurnRate = 0;  // radians per second
    float radius = 0;       // hull radius for collisions, game units
    int32_t gunsPerSide = 0;
    int32_t cargoCap = 0;
};

// One cannon type; the type index is the position in SeaClient::Cannons.
struct CannonDef {
    float range = 0;      // game units
    float ballSpeed = 0;  // game units per second; flight time = range / ballSpeed
    float spread = 0;     // angular spread of the balls
    float span = 0;       // spacing of the guns along the hull
};

// ---- the server's tables message -------------------------------------------------------------------
// A number the server leaves out is none, so the client's own value stays.
struct TblShipRow {
    std::string name;
    std::optional<float> maxSpeed, accel, decel, maxTurnRate, radius;
    std::optional<int32_t> gunsPerSide, cargoCap;
    float length = 0, beam = 0;  // hull size; 0 = keep the client's
    int32_t masts = 0;           // 0 = keep the client's
};

struct TblCannonRow {
    std::optional<float> range, ballSpeed, spread, span;
};

struct TablesMsg {
    int v = 0;  // version of the table set
    // None when the array was not sent; a null row is a row left out.
    std::optional<std::vector<std::optional<TblShipRow>>> ships;
    std::optional<std::vector<std::optional<TblCannonRow>>> cannons;
    // Tuning values; 0 or absent = keep the client's.
    float windTail = 0, windHead = 0, windBeam = 0, broadsideArc = 0, dockRadius = 0;
};

// A key of the wrong JSON type fails the mapping; absent keys keep the defaults above.
void from_json(const nlohmann::json& j, TblShipRow& row);
void from_json(const nlohmann::json& j, TblCannonRow& row);
void from_json(const nlohmann::json& j, TablesMsg& msg);
