#pragma once
// The diplomacy, sieges and siege event messages (opcodes 31, 20, 21). Field names are the JSON
// keys; an absent array or object is none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/records/port_records.h"

// ---- diplomacy ----------------------------------------------------------------------------------------

struct NationRel {
    std::string a, b;
    int value = 0;
    bool war = false;
};

struct MyNationRel {
    std::string nation;
    int value = 0;  // that nation's opinion of the player's brotherhood
};

struct BhRel {
    int id = 0;
    std::string name, tag;
    int stance = 0;  // 0 peace, 1 war, 2 alliance
    std::string stanceName;
    int offerFromThem = 0;
    int offerFromUs = 0;
};

struct DiplomacyMsg {
    std::optional<std::vector<NationRel>> nations;
    std::optional<std::vector<BhRel>> brotherhoods;
    std::optional<std::vector<MyNationRel>> myNations;
    bool canAct = false;
};

// ---- sieges -----------------------------------------------------------------------------------------

struct SiegeRow {
    int portId = 0;
    std::string portName;
    std::string tag, name;  // the besieging brotherhood
    int phase = 0;
    std::string phaseName;
    int64_t msLeft = 0;
    int level = 0;
    int garrisonLeft = 0, garrisonTotal = 0;
    int fortHp = 0, fortMaxHp = 0;
    int landingPct = 0;
    int garrisonMen = 0, garrisonMenMax = 0;
    int64_t landReadyInMs = 0;  // 0 or less when the boats are ready
    int myParty = 0;
    int mySide = 0;  // non-zero when the player takes part
    bool mine = false;
    int outcome = 0;
    int64_t claimMsLeft = 0;
};

struct SiegeTribute {
    std::string tag;
    int64_t msLeft = 0;
};

struct SiegePort {
    int id = 0;
    std::string name, owner;
    bool mine = false;
    int level = 0;
    std::optional<std::vector<std::string>> garrison;
    int garrisonHp = 0;
    bool garrisonNpc = false;
    int treasury = 0;
    int taxPercent = 0, taxMax = 0;
    int64_t collectInMs = 0;
    bool windowOpen = false;
    int64_t windowMsLeft = 0, immuneMsLeft = 0;
    std::optional<SiegeTribute> tribute;
    bool underSiege = false;
    std::string why;  // why the port cannot be besieged now; empty when it can
    int nextLevel = 0;
    int fortifyCost = 0;
};

struct SiegeMsg {
    int cost = 0;
    int treasury = 0;
    int myBh = 0;
    int myRank = 0;
    int minRank = 0;
    int maxLevel = 0;
    int myPorts = 0;
    int upkeep = 0;
    int income = 0;
    std::optional<std::vector<std::string>> spoils;
    float landingRadius = 0;
    std::optional<std::vector<SiegePort>> ports;
    std::optional<std::vector<SiegeRow>> sieges;
};

struct SiegeEventMsg {
    std::optional<PortResultMsg> result;
};
