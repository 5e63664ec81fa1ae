#pragma once
// Records of the world map, the ports overview and the forts messages, as the server sends them in
// JSON. Field names are the JSON keys; an absent array or object is none ("not sent").
#include <optional>
#include <string>
#include <vector>

// One port of the world-map message.
struct MapPort {
    int id = 0;
    std::string name;  // the list takes names from the world description
    float x = 0, y = 0;
    int nation = 0;
    std::string owner;
    bool shipyard = false;
    std::optional<std::vector<std::string>> surplus;  // good names
    std::optional<std::vector<std::string>> deficit;
    bool store = false;  // the player has a warehouse there
    int fleet = 0;       // the player's ships there
    bool windowOpen = false;
    float windowInMs = 0;
    int level = 0;
    bool mine = false;
    float taxPercent = 0;  // duty during an open siege window, percent
};

// The world-map message (opcode 33).
struct MapMsg {
    std::optional<std::vector<MapPort>> ports;
};

// One port of the ports overview (opcode 22, a bare array).
struct PortBrief2 {
    int id = 0;
    std::string owner;
    std::optional<std::vector<int>> deficit;  // good ids
    std::optional<std::vector<int>> surplus;
};

struct OverviewWrap {
    std::optional<std::vector<PortBrief2>> items;
};

// One fort of the forts message (opcode 18, a bare array).
struct FortInfo {
    int id = 0;      // port id
    int nation = 0;  // nation holding the fort
    float x = 0, y = 0;
    float hp = 0, maxHp = 0;
    bool siege = false;
    int level = 0;
    int guns = 0;
    int ownerBh = 0;  // owning brotherhood, 0 = none
    std::string ownerTag, ownerName;
    int crew = 0;
};

struct FortsWrap {
    std::optional<std::vector<FortInfo>> items;
};
