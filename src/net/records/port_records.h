#pragma once
// The port state and port result messages (opcodes 11, 12, 15). Field names are the JSON keys; an
// absent array or object is none ("not sent").
#include <optional>
#include <string>
#include <vector>

#include "net/records/ship_records.h"
#include "net/records/shipyard_records.h"

struct PortBrief {
    int id = 0;
    std::string name;
    std::string nation;
    bool shipyard = false;
};

// A good of the market.
struct GoodRow {
    int id = 0;
    std::string name;
    int buy = 0;   // the port buys one unit at this price
    int sell = 0;  // the port sells one unit at this price
    int stock = 0;
    int held = 0;      // units in the player's hold
    std::string role;  // "produces", "demands" or anything
    std::string kind;
};

struct RepairInfo {
    int hp = 0;  // hull points a repair restores; 0 = nothing to repair
    int cost = 0;
};

struct PortStateMsg {
    std::optional<PortBrief> port;
    std::optional<std::vector<GoodRow>> goods;  // without it the port window is not drawn
    int gold = 0;
    int cargoUsed = 0, cargoCap = 0;
    std::string owner;
    int hp = 0, maxHp = 0;
    std::optional<RepairInfo> repair;
    bool wrecked = false;
    int crew = 0, crewMax = 0;
    int ammoType = 0;
    int ammoTotal = 0, ammoCap = 0;
    std::optional<std::vector<AmmoRow>> ammo;
    int guns = 0, gunSlots = 0;
    int gunsPort = 0, gunsStarboard = 0;
    std::optional<std::vector<CannonRow>> cannons;
    bool hasStore = false;
    int bank = 0;
    std::optional<std::vector<BuildRow>> build;
    std::optional<std::vector<OrderRow>> orders;
    std::optional<std::vector<FleetRow>> fleet;
    std::optional<std::vector<FleetRow>> fleetAll;
    std::optional<std::vector<CraftRow>> craft;
    std::optional<CastList> cast;
    std::optional<CapitalRepairMsg> capitalRepair;
};

// The answer to every port command (also the brotherhood result and a siege event's result).
struct PortResultMsg {
    bool ok = false;
    std::string error;  // the refusal shown to the player
    bool tutorial = false;
};
