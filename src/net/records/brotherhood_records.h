#pragma once
// The brotherhood state message (opcode 14). Field names are the JSON keys; an absent array or
// object is none.
#include <optional>
#include <string>
#include <vector>

struct BhMember {
    int id = 0;  // captain id
    std::string nick;
    int rank = 0;  // 0 member, 1 deputy, 2 and above over deputies
    std::string rankName;
};

struct BhApplication {
    int captainId = 0;
    std::string nick;
};

struct BhInvite {
    int bhId = 0;
    std::string from;  // who invites
    std::string name;  // the brotherhood
};

struct BhPort {
    std::string name;
    int level = 0;  // fortification level
    int treasury = 0;
};

struct BhStateMsg {
    bool inBrotherhood = false;
    int gold = 0;
    int cost = 0;  // gold needed to found a brotherhood
    std::optional<BhInvite> invite;
    int id = 0;
    std::string name, tag;
    int treasury = 0;
    int myRank = 0;
    int maxMembers = 0;
    std::optional<std::vector<BhMember>> members;
    std::string founder;
    std::optional<std::vector<std::string>> deputies;
    std::string description;
    std::string nationName;
    std::optional<std::vector<BhPort>> ports;
    std::optional<std::vector<BhApplication>> applications;
};
