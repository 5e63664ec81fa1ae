#pragma once
// The captains' brotherhoods and the political layer over them: the brotherhoods themselves (members,
// ranks, invitations, applications, treasury; brotherhood.cpp), the stances between them and the
// standings of the nations (diplomacy.cpp), and the ports they hold or besiege (siege.cpp). All of it
// is shared by the captains (GuildWorld), restored from the database at the start and stored, row by
// changed row, with the captains of the same step. Each command answers with a TownReply; game.cpp
// only routes and tells the captains at sea.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/sim/society.h"
#include "server/sim/town.h"

namespace server {

struct Captain;

struct BhInviteRow {
    int64_t from = 0;  // the account that invited
    int64_t untilMs = 0;
};

struct Brotherhood {
    int id = 0;
    std::string name, tag;
    int64_t founder = 0;
    std::map<int64_t, int> members;  // account → rank: 0 a member, 1 a deputy, 2 the founder
    int64_t treasury = 0;
    std::string description;
    int nation = -1;                            // the nation served, −1 none
    std::map<int64_t, BhInviteRow> invites;     // invited account → invitation
    std::map<int64_t, int64_t> applications;    // asking account → until (ms)
    std::map<int64_t, std::map<int, int>> rep;  // members' reputation with each nation, as last seen
    int siegesWon = 0;
};

// Between two brotherhoods (the lower id first). No row: at peace, nothing offered.
struct Relation {
    int stance = 0;         // 0 peace, 1 war, 2 alliance
    int offerBy = 0;        // the brotherhood that offered peace (at war) or alliance (at peace), 0 none
    int64_t changedMs = 0;  // the stance last changed
};

// A port's political state: held by a brotherhood (owner) or by its nation (owner 0).
struct HeldPort {
    int port = 0;
    int owner = 0;
    int level = 1;  // fortification
    int64_t treasury = 0;
    int tax = 5;  // percent of the trade in the port
    int64_t collectAtMs = 0;
    int64_t upkeepAtMs = 0;  // the next hour's upkeep is due
    int64_t immuneUntilMs = 0;
};

struct Siege {
    int port = 0;
    int bh = 0;  // the besieger
    int64_t startMs = 0, endMs = 0;
    std::map<int64_t, int> party;          // account → side: 1 besieger, 2 defender
    std::map<int64_t, int64_t> boatsAtMs;  // account → when the boats are ready again
    int men = 0, menMax = 0;               // the garrison's infantry
    int landed = 0;                        // men the besiegers landed
    int fortHp = 0, fortMaxHp = 0;
    int outcome = 0;  // 0 under way, 1 won (a spoil to choose)
    int64_t claimUntilMs = 0;
};

struct GuildWorld {
    std::map<int, Brotherhood> bhs;
    std::map<int64_t, int> memberOf;  // account → brotherhood
    std::map<std::pair<int, int>, Relation> relations;
    std::map<int, HeldPort> ports;
    std::map<int, Siege> sieges;  // by port
    int nextBh = 1;

    // Rows changed since they were last taken for storing.
    std::set<int> dirtyBhs, dirtyPorts, dirtySieges;
    std::set<std::pair<int, int>> dirtyRelations;

    const Brotherhood* Of(int64_t account) const;
    Brotherhood* Of(int64_t account);
    int RankOf(int64_t account) const;  // −1 outside any brotherhood
    // The index and the names, after the rows were restored.
    void Reindex();
};

// What the rules read of the game.
struct GuildEnv {
    const std::vector<TownPort>* ports = nullptr;
    const SocietyWorld* society = nullptr;  // names and records of every captain
    int64_t nowMs = 0;
    const TownPort* Port(int id) const;
    std::string Nick(int64_t account) const;
};

namespace Brotherhoods {

inline constexpr int64_t FoundCost = 5000;
inline constexpr int MaxMembers = 30;
inline constexpr size_t PendingMax = 50;  // invitations, and applications, waiting in one brotherhood
inline constexpr int64_t InviteMs = 24ll * 3'600'000;
inline constexpr int64_t TreasuryMax = 2'000'000'000;  // the clients read it as a 32-bit number
inline constexpr int64_t GoldMax = 2'000'000'000;

// Ops of the command, as the clients send them; 10 asks to join (body {"id":brotherhood}).
inline constexpr int OpApply = 10;

// Why a name or a tag is refused (empty when it is not).
std::string NameRefusal(const std::string& name, const std::string& tag);
// One command (C2S_Brotherhood). others: accounts whose brotherhood state changed with it.
TownReply Do(GuildWorld& w, const GuildEnv& env, Captain& me, int op, const nlohmann::json& body);
nlohmann::json State(GuildWorld& w, const GuildEnv& env, const Captain& me);
// The member's reputation as his brotherhood's nations see it; true when it changed.
bool SeeRep(GuildWorld& w, const Captain& c);
// The rating's rows: every brotherhood with members, kills, ports, sieges won and a score, best first.
nlohmann::json Rating(const GuildWorld& w, const SocietyWorld& s);
const char* RankName(int rank);

nlohmann::json ToJson(const Brotherhood& b);
Brotherhood FromJson(const std::string& text);

}  // namespace Brotherhoods

namespace Diplomacy {

inline constexpr int MinRank = 1;
inline constexpr int64_t WarCost = 1000;          // from the treasury
inline constexpr int64_t CooldownMs = 3'600'000;  // a stance changed stays so this long
// Nations standing this low are at war.
inline constexpr int WarBelow = -50;

std::pair<int, int> PairOf(int a, int b);
int Stance(const GuildWorld& w, int a, int b);
// The standing between two nations (indexes of the world's nation words), and whether they are at war.
int NationStanding(int a, int b);
bool NationsAtWar(int a, int b);
TownReply Do(GuildWorld& w, const GuildEnv& env, const Captain& me, int op, int target);
nlohmann::json State(const GuildWorld& w, const GuildEnv& env, const Captain& me);
// A brotherhood gone: its stances with it.
void Forget(GuildWorld& w, int bh);

nlohmann::json ToJson(const Relation& r);
Relation RelationFromJson(const std::string& text);

}  // namespace Diplomacy

namespace Sieges {

inline constexpr int64_t DeclareCost = 3000;
inline constexpr int MinRank = 1;
inline constexpr int MaxLevel = 5;
inline constexpr int64_t WindowMs = 30 * 60'000;    // a siege lasts this long
inline constexpr int64_t BoatsMs = 60'000;          // between two landings of one captain
inline constexpr int64_t ClaimMs = 10 * 60'000;     // the victor chooses a spoil within this
inline constexpr int64_t ImmuneMs = 2 * 3'600'000;  // after a siege, won or held
inline constexpr int64_t CollectMs = 3'600'000;
inline constexpr int64_t HourMs = 3'600'000;
inline constexpr int64_t UpkeepPerPort = 200;  // gold an hour
inline constexpr int TaxMax = 20;
inline constexpr float LandingRadius = 600;  // game units from the port's dock
inline constexpr int MenPerLevel = 100;
inline constexpr int FortHpPerLevel = 1000;
inline constexpr int MinParty = 10;

// What a captain's command is about beyond the world: his ship's place and crew.
struct Boat {
    int dockedAt = -1;
    float x = 0, y = 0;
    int crew = 0;
};

HeldPort& Held(GuildWorld& w, int port);
HeldPort HeldOrDefault(const GuildWorld& w, int port);
int64_t FortifyCost(int nextLevel);
int PartyOf(int crew);
// Why the brotherhood bh cannot besiege the port now (empty when it can).
std::string Why(const GuildWorld& w, const GuildEnv& env, int bh, int port);

// One command (C2S_Siege). forts: the ports' owners or forts changed (everyone is told).
struct Reply {
    TownReply town;
    bool forts = false;
};
Reply Do(GuildWorld& w, const GuildEnv& env, Captain& me, const Boat& boat, int op,
         const nlohmann::json& body);
nlohmann::json State(const GuildWorld& w, const GuildEnv& env, const Captain& me, const Boat& boat);
// Sieges run out, upkeep falls due. True when the forts changed; others: brotherhoods' members to tell.
bool Step(GuildWorld& w, const GuildEnv& env, std::vector<int64_t>& others);
// The port's tax on a trade of this much gold: into its treasury.
void Taxed(GuildWorld& w, int port, int64_t gold);
// Every port's fort: the forts message's array.
nlohmann::json Forts(const GuildWorld& w, const GuildEnv& env);
// A brotherhood gone: its ports back to their nations, its sieges lifted.
void Forget(GuildWorld& w, int bh, int64_t nowMs);

nlohmann::json ToJson(const HeldPort& p);
HeldPort HeldFromJson(const std::string& text);
nlohmann::json ToJson(const Siege& s);
Siege SiegeFromJson(const std::string& text);

}  // namespace Sieges

namespace Guild {
// The changed rows as they are to be stored, and the dirty marks cleared.
void TakeRows(GuildWorld& w, std::vector<GuildRow>& out);
// Rows read back from the store.
GuildWorld FromRows(const std::vector<GuildRow>& rows);
}  // namespace Guild

}  // namespace server
