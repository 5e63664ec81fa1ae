#pragma once
// Records of the captain book. Field names are the JSON keys.
#include <optional>
#include <string>
#include <vector>

// One achievement: earned or not, and its reward.
struct AchRow {
    std::string name;
    std::string desc;
    bool got = false;  // earned
    int xp = 0;
    int gold = 0;
};

// A skill of the captain book.
struct SkillRow {
    int id = 0;      // sent back by SpendSkill
    int branch = 0;  // 0 combat, 1 sea and trade, 2 production
    std::string name;
    std::string desc;
    int rank = 0, maxRank = 0;
    int bonus = 0;  // percent granted now
};

// Relations with one nation.
struct RepRow {
    int id = 0;
    std::string nation;
    int value = 0;
    std::string label;
    bool hostile = false;  // the nation's ports refuse the player
};

struct Pair {
    int now = 0;
    int max = 0;
};

// The captain state (opcode 16). An absent array or object is none; partial messages are completed
// from the previous record on arrival.
struct CaptainMsg {
    std::string nick;
    int accountId = 0;
    int level = 0, maxLevel = 0;
    int xp = 0;
    int xpCur = 0, xpNeed = 0;
    float xpRatio = 0;
    int gold = 0;
    int goldEarned = 0;
    int tokens = 0;
    std::string ship;
    std::string paint;
    int shipClass = 0;
    int hp = 0, maxHp = 0;
    int kills = 0, deaths = 0;
    int streak = 0;
    int goodsTraded = 0;
    int portsVisited = 0, portsTotal = 0;
    std::string hours;  // formatted by the server
    std::string brotherhood;
    int bhId = 0;
    int renameCost = 0;  // 0 or less: no price given
    int skillPoints = 0;
    int spent = 0;
    std::optional<std::vector<SkillRow>> skills;
    std::optional<std::vector<AchRow>> achievements;
    std::optional<std::vector<RepRow>> reputation;
    std::optional<Pair> crew, guns;
    std::optional<int> gunsPort, gunsStarboard;  // guns on each side, as the port state gives them
};
