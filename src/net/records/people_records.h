#pragma once
// The social, rating and daily reward messages (opcodes 34, 25, 36). Field names are the JSON keys;
// an absent array or object is none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// ---- friends and mail ---------------------------------------------------------------------------------

struct MailMsgRow {
    int id = 0;
    bool mine = false;  // written by the player
    std::string text;
    int64_t at = 0;
    bool read = false;
};

struct Dialog {
    int id = 0;  // the other captain
    std::string nick;
    std::optional<std::vector<MailMsgRow>> messages;  // oldest first
    int unread = 0;
    std::string preview;
};

struct Notice {
    int id = 0;
    std::string text;
    int64_t at = 0;
    bool read = false;
};

struct FriendRow {
    int id = 0;
    std::string nick;
    bool waiting = false;  // the player's own request not yet answered
};

struct SocialMsg {
    std::optional<std::vector<Dialog>> dialogs;
    std::optional<std::vector<Notice>> notices;
    std::optional<std::vector<FriendRow>> friends;
    std::optional<std::vector<FriendRow>> requests;
    int unread = 0;
};

// ---- rating -----------------------------------------------------------------------------------------

struct RatingPlayer {
    int id = 0;  // 0 for none
    std::string nick;
    int level = 0, kills = 0, deaths = 0, gold = 0, earned = 0, traded = 0;
};

struct RatingPlayers {
    std::optional<std::vector<RatingPlayer>> kills, level, gold, trade;
};

struct RatingBh {
    std::string name, tag;
    int members = 0, kills = 0, ports = 0, sieges = 0, score = 0;
};

struct RatingMsg {
    std::optional<RatingPlayers> players;
    std::optional<std::vector<RatingBh>> brotherhoods;
    int portsTotal = 0;
};

// ---- daily reward ----------------------------------------------------------------------------------

struct DailyReward {
    int day = 0;
    int amount = 0;
    std::string title;
};

struct DailyMsg {
    bool can = false;  // today's reward can be claimed
    int streak = 0;
    int day = 0;  // today's place in the cycle
    std::optional<DailyReward> reward;
    std::optional<std::vector<DailyReward>> cycle;
    int tokens = 0;
};
