#pragma once
// Records of the shipyard and workshop tabs (rows of the port state). Field names are the JSON
// keys; an absent array or object is none.
#include <optional>
#include <string>
#include <vector>

#include "net/records/ship_records.h"

// A hull the shipyard can build.
struct BuildRow {
    int cls = 0;
    std::string name;
    int gold = 0;
    int minutes = 0;
    std::optional<std::vector<PartRow>> parts;
};

// A hull of the player's under construction.
struct OrderRow {
    int id = 0;
    std::string name;
    std::string portName;
    bool here = false;
    int leftMs = 0;
    bool ready = false;
};

// One of the player's ships.
struct FleetRow {
    int id = 0;
    int cls = 0;
    std::string name;
    std::string portName;
    bool here = false;
    bool wrecked = false;
    int hp = 0, maxHp = 0;
    int guns = 0, gunSlots = 0;
    int crew = 0, crewMax = 0;
    int cargo = 0, cargoCap = 0;
    std::string cannon;
};

// A raw-material conversion of the workshop.
struct CraftRow {
    int index = 0;
    std::string out;
    int count = 0;
    int gold = 0;  // fee; 0 or less = none
    std::optional<std::vector<PartRow>> from;
    int can = 0;  // batches possible now
};

struct CastGunRow {
    int cannon = 0;
    std::string name;
    int iron = 0, boards = 0;
    int gold = 0;
    int buyPrice = 0;
    int can = 0;
};

struct CastAmmoRow {
    int ammo = 0;
    std::string name;
    int batch = 0;
    int iron = 0, powder = 0;
    int gold = 0;
    int buyPrice = 0;
    int can = 0;
};

// The foundry: stocks and what can be cast.
struct CastList {
    int iron = 0, boards = 0, powder = 0;
    std::optional<std::vector<CastGunRow>> guns;
    std::optional<std::vector<CastAmmoRow>> ammo;
};
