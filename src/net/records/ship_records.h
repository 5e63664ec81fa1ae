#pragma once
// Records of the ship, magazine, armoury and warehouse tabs: the rows of the port state they read
// and the warehouse message. Field names are the JSON keys; an absent array or object is none.
#include <optional>
#include <string>
#include <vector>

// Ammunition offer and stock (element of PortStateMsg.ammo).
struct AmmoRow {
    int type = 0;
    std::string name;
    int price = 0;  // gold per round
    std::string note;
    int held = 0;  // rounds of this type in the magazine
};

// A cannon type with its shop and fit data (element of PortStateMsg.cannons).
struct CannonRow {
    int type = 0;  // index of the cannon tables
    std::string name;
    int price = 0;
    int damage = 0, range = 0;
    float reload = 0;  // seconds
    bool owned = false;
    int full = 0, fits = 0;
    bool allowed = false;
    int rearm = 0;  // price of replacing all guns by this type; 0 or less = none
    bool inShop = false;
    bool canAdd = false;
};

// Materials needed and held (capital repair, shipyard, workshop).
struct PartRow {
    std::string name;
    int need = 0;
    int have = 0;
};

struct CapitalRepairMsg {
    int gold = 0;  // price; 0 or less = no offer
    std::optional<std::vector<PartRow>> parts;
};

// ---- the warehouse message (opcode 27) --------------------------------------------------------------

struct StoreUpgrade {
    int price = 0;
    int cap = 0;  // capacity after the expansion
};

struct StoreHold {
    int used = 0, cap = 0;
};

struct StoreGood {
    int id = 0;
    std::string name;
    int stored = 0;
    int held = 0;
};

struct StoreGun {
    int type = 0;
    std::string name;
    int stored = 0;
};

struct StoreOnShip {
    int type = 0;
    std::string name;
    int guns = 0;
    int slots = 0;
};

struct StoreMsg {
    bool exists = false;
    bool canBuild = false;
    int built = 0, max = 0;
    int price = 0;
    int firstCap = 0;
    int gold = 0;
    int level = 0;
    int maxLevel = 0;
    int cap = 0, used = 0;
    std::optional<StoreUpgrade> upgrade;  // none at the last level
    std::optional<StoreHold> hold;
    std::optional<std::vector<StoreGood>> goods;
    std::optional<std::vector<StoreGun>> guns;
    std::optional<StoreOnShip> onShip;
};
