#pragma once
// The captains' society: what of a career belongs to one captain (CareerState, kept in Captain and
// stored with it), what the captains share (SocietyWorld: who is known by name and record, friends and
// friend requests, letters between two captains, the notices the server writes), and the rules of each
// part in its own file: career.cpp (experience, levels, skills, achievements, relations, renaming),
// people.cpp (friends, mail, notices), ratings.cpp (the rankings) and daily.cpp (the reward for coming
// back each day). Each answers with a SocietyReply and writes its state message; game.cpp only routes.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {

struct Captain;

// One captain's career beyond experience and gold (those are the Captain's own). A lifetime of the
// captain: stored with it.
struct CareerState {
    int kills = 0, deaths = 0;
    int64_t earned = 0;          // gold taken by sales, prizes and contracts
    int64_t traded = 0;          // units of goods sold or delivered
    int contracts = 0;           // contracts delivered
    int64_t seconds = 0;         // time at sea before this connection
    std::set<int> ports;         // ports docked at
    std::map<int, int> skills;   // skill id → rank
    int levelPaid = 1;           // the highest level whose skill points were given
    int points = 0;              // skill points not yet spent
    std::set<int> achievements;  // earned, by id
    int tokens = 0;
    int64_t dailyDay = -1;  // the last UTC day (days since the epoch) a daily reward was taken
    int dailyStreak = 0;
};

// A captain as others see him in the rankings and in the mail, kept for every account whether at
// sea or not.
struct KnownCaptain {
    std::string nick;
    int level = 1;
    int kills = 0, deaths = 0;
    int64_t gold = 0, earned = 0, traded = 0;
    bool operator==(const KnownCaptain&) const = default;
};

struct Letter {
    int64_t id = 0;
    int64_t from = 0, to = 0;  // accounts
    std::string text;
    int64_t at = 0;     // unix seconds
    bool read = false;  // by its addressee
};

struct NoticeRow {
    int64_t id = 0;
    int64_t account = 0;
    std::string text;
    int64_t at = 0;
    bool read = false;
};

using AccountPair = std::pair<int64_t, int64_t>;
// A pair of captains in either order, as the friends and the letters keep it.
AccountPair PairOf(int64_t a, int64_t b);

// What the captains share. A lifetime of the server: restored from the database at the start. The
// rows are changed only through the calls below, which keep the indexes by captain.
struct SocietyWorld {
    std::map<int64_t, KnownCaptain> captains;
    std::set<AccountPair> friends;   // (lower account, higher account)
    std::set<AccountPair> requests;  // (asking, asked)
    std::map<int64_t, Letter> letters;
    std::map<int64_t, NoticeRow> notices;
    int64_t nextLetter = 1, nextNotice = 1;

    // By captain: friends, requests asked of him and by him, letters per pair, notices.
    std::map<int64_t, std::set<int64_t>> friendsOf, askedBy, asking, partners, noticesOf;
    std::map<AccountPair, std::set<int64_t>> byPair;
    std::map<std::string, int64_t> byName;  // a name's folded case → its account

    // A captain's record and name, new or changed: true when it changed.
    bool Know(int64_t account, const KnownCaptain& k);
    void AddFriends(AccountPair p);
    bool DropFriends(AccountPair p);
    void AddRequest(AccountPair p);  // (asking, asked)
    bool DropRequest(AccountPair p);
    void AddLetter(const Letter& l);
    void DropLetter(int64_t id);
    void AddNotice(const NoticeRow& n);
    void DropNotice(int64_t id);
};

// The rows of SocietyWorld to store: written or deleted.
struct SocietyChanges {
    // In the order they happened: true made, false gone (a pair may come, go and come again).
    std::vector<std::pair<AccountPair, bool>> friends, requests;
    std::vector<Letter> letters;
    std::vector<int64_t> lettersGone;
    std::vector<NoticeRow> notices;
    std::vector<int64_t> noticesGone;
    bool empty() const {
        return friends.empty() && requests.empty() && letters.empty() && lettersGone.empty() &&
               notices.empty() && noticesGone.empty();
    }
    void Append(SocietyChanges&& o);
};

// The answer to one command, as the town services give theirs. others: accounts whose social state
// changed with it (told at once when at sea).
struct SocietyReply {
    bool ok = false;
    std::string error;
    std::vector<int64_t> others;
    static SocietyReply Refuse(std::string why) {
        SocietyReply r;
        r.error = std::move(why);
        return r;
    }
    static SocietyReply Done() {
        SocietyReply r;
        r.ok = true;
        return r;
    }
};

// A new name stored for an account with the gold left after its price, in one transaction; Taken when
// another account has the name (or a login like it).
enum class Renamed { Ok, Taken, Failed };
using Renamer = std::function<Renamed(int64_t account, const std::string& nick, int64_t gold)>;

// What the captain is told after experience or an achievement: the award message's fields.
struct Award {
    int64_t xp = 0;
    int levelUp = 0;   // the new level, 0 for none
    int64_t gold = 0;  // of the achievements
    nlohmann::json achievements = nlohmann::json::array();
    bool empty() const { return xp == 0 && levelUp == 0 && achievements.empty(); }
    nlohmann::json ToJson() const;
};

namespace Career {

inline constexpr int MaxLevel = 50;
inline constexpr int PointsPerLevel = 1;
inline constexpr int64_t RenameCost = 1000;

// Experience gained for a reason, with the bonus of the skill for it; the levels it reaches give their
// skill points once, and the achievements earned give theirs.
enum class Source { Sinking, Trade, Contract, Other };
void AddXp(Captain& c, int64_t xp, Source why, Award& award);
// The achievements whose conditions are met now and were not yet earned: earned, with their rewards.
void CheckAchievements(Captain& c, Award& award);
// Skill points of the levels reached and not yet paid (for a captain stored before there were any).
bool PayLevels(Captain& c);

// A ship sunk by the captain (its class), and the prize's share the captain's skill adds.
Award Sank(Captain& c, int sunkClass, int64_t prize, int64_t& bonusGold);
void Lost(Captain& c);
// A sale: the gold the trade skill adds to what the market pays.
int64_t SaleGold(const Captain& c, int64_t gold);
Award Sold(Captain& c, int units, int64_t gold);
Award Delivered(Captain& c, int64_t reward, int units);
// A port docked at: true when it is the first time.
bool Visited(CareerState& k, int port);
// The captain's daily gold reward with the luck skill.
int64_t DailyGold(const Captain& c, int64_t gold);

// One skill point spent (C2S_SpendSkill).
SocietyReply Spend(Captain& c, int skill);

// The captain state's career fields: level, points, skills, achievements, relations, statistics.
void Fill(nlohmann::json& j, const Captain& c, int portsTotal, int64_t msAtSeaNow);

KnownCaptain KnownOf(const Captain& c);

// Why a new name is refused by its own look (empty when it is not): the sign-up's rules.
std::string NameRefusal(const std::string& nick);
// A new name (C2S_Rename) as typed: its look, free among the known captains and in the store (when
// there is one), paid for. Done: the captain has it, and the gold is gone.
SocietyReply Rename(Captain& c, const std::string& typed, const SocietyWorld& w, const Renamer& store);
// Case folded for comparing names: ASCII and Cyrillic letters.
std::string NameKey(const std::string& nick);

nlohmann::json ToJson(const CareerState& k);
CareerState FromJson(const std::string& text);

}  // namespace Career

namespace People {

inline constexpr size_t LetterBytes = 200;
inline constexpr size_t LettersPerPair = 50;
inline constexpr int LettersPerMinute = 10;
inline constexpr size_t NoticesKept = 50;
inline constexpr size_t FriendsMax = 100;
inline constexpr size_t AskingMax = 20;  // friend requests of one captain not yet answered
inline constexpr size_t AskedMax = 100;  // friend requests waiting for one captain's answer

// Recent letters of each captain (in memory only): the rate limit's count.
using SentTimes = std::map<int64_t, std::deque<int64_t>>;

// One social command (C2S_Social): friends, mail, notices. now: unix seconds.
SocietyReply Do(SocietyWorld& w, SocietyChanges& ch, SentTimes& sent, int64_t me, int op, int64_t target,
                const std::string& text, int64_t now);
// The social state of a captain. markShown: what it shows unread counts as read from now on (the
// state the player asked for); a state pushed unasked leaves it unread.
nlohmann::json State(SocietyWorld& w, SocietyChanges& ch, int64_t me, bool markShown);
// A notice from the server; the oldest go beyond NoticesKept.
void Notify(SocietyWorld& w, SocietyChanges& ch, int64_t account, std::string text, int64_t now);
// Whether the captain has anything to see on joining.
bool HasAny(const SocietyWorld& w, int64_t me);

}  // namespace People

// The four rankings of captains, rebuilt from the known captains at most every few seconds.
class Ratings {
  public:
    static constexpr size_t Top = 50;
    static constexpr uint64_t RebuildSteps = 5 * 50;  // 5 s of fixed steps

    // The known captains changed (a new level, a sinking, a sale, a name).
    void Dirty() { dirty_ = true; }
    // The rating message for one captain: the top of each list and his own row where he is not in it.
    // brotherhoods: their rows as a JSON array (Brotherhoods::Rating).
    std::string Message(const SocietyWorld& w, int64_t me, uint64_t steps, int portsTotal,
                        const std::string& brotherhoods = "[]");
    uint64_t Builds() const { return builds_; }

  private:
    void Build(const SocietyWorld& w);
    std::vector<int64_t> lists_[4];  // kills, level, earned, traded: accounts in order
    std::string texts_[4];           // the JSON rows of each list's top, without brackets
    bool built_ = false, dirty_ = false;
    uint64_t builtAt_ = 0, builds_ = 0;
};

namespace Daily {

inline constexpr int CycleDays = 7;
inline constexpr int64_t DayMs = 86'400'000;

// The day's reward: gold, round shot or tokens.
enum class Kind { Gold, Shot, Tokens };
struct Reward {
    int day;
    Kind kind;
    int amount;
};
const std::vector<Reward>& Cycle();

int64_t DayOf(int64_t nowMs);
nlohmann::json State(const Captain& c, int64_t nowMs);
// Today's reward taken (C2S_Daily, 1): the streak goes on from yesterday's, or starts again.
SocietyReply Claim(Captain& c, int64_t nowMs, Award& award);

}  // namespace Daily

}  // namespace server
