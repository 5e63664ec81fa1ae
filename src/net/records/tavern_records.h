#pragma once
// The tavern, governor and production messages (opcodes 26, 30, 35). Field names are the JSON
// keys; an absent array or object is none.
#include <optional>
#include <string>
#include <vector>

#include "net/records/paint_records.h"

// ---- tavern -------------------------------------------------------------------------------------------

struct Contract {
    std::string kind;
    std::string title;
    std::string detail;
    int reward = 0;
    bool done = false;
};

struct TavernMsg {
    int gold = 0;
    int crew = 0, crewMax = 0;
    int hirePrice = 0;
    std::optional<Contract> contract;  // taken
    std::optional<Contract> offer;
    bool canDeliver = false;
    std::optional<std::vector<std::string>> rumors;
};

// ---- governor ---------------------------------------------------------------------------------------

struct GovBh {
    std::string name, tag;
    std::optional<std::string> nationName;  // absent: the brotherhood flies no nation's flag
    bool mine = false;
};

struct GovContract {
    std::string title, detail;
    int reward = 0;
    bool done = false;  // ready to hand in
};

struct GovernorMsg {
    bool exists = false;
    std::string why;
    std::optional<GovFlag> flag;
    std::string nationName;
    int rep = 0;
    std::string repLabel;
    int need = 0;
    bool canEnlist = false;
    bool serving = false;
    std::string servingOther;
    int discount = 0;
    float sellBonus = 0;
    std::optional<GovBh> bh;
    std::optional<GovContract> contract;
    std::optional<GovContract> offer;
};

// ---- production ------------------------------------------------------------------------------------

struct BuildingRow {
    int id = 0;
    int good = 0;
    std::string name;
    int level = 0;
    bool here = false;
    std::string portName;
    int perHour = 0;
    int goldPerUnit = 0;
    int upgrade = 0;  // price of the next level; 0 or less = at its limit
};

struct CanBuildRow {
    int good = 0;
    std::string name;
    std::string material;
    int cost = 0;
    bool already = false;
};

struct ProductionMsg {
    std::string port;
    int gold = 0;
    int licences = 0;
    int slots = 0;
    int max = 0;
    int licencePrice = 0;  // 0 or less = none for sale
    int licenceRep = 0;
    int rep = 0;
    int victuals = 0;
    std::string settled;
    std::optional<std::vector<BuildingRow>> buildings;
    std::optional<std::vector<CanBuildRow>> canBuild;
};
