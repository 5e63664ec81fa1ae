#pragma once
// The town services of a port, each a set of rules over one captain's TownCaptain (and, for the
// auction, the shared TownWorld): a command is checked and applied at once, or refused with the
// player's text; State writes the service's message as the client's screen reads it.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "net/protocol.h"
#include "server/sim/game.h"
#include "server/sim/town.h"

namespace server {

namespace Tavern {
inline constexpr int HirePrice = 20;  // gold a sailor
nlohmann::json State(const TownEnv& env, const Captain& c);
TownReply Do(const TownEnv& env, Captain& c, int op, int arg);
}  // namespace Tavern

namespace Governor {
inline constexpr int NeedRep = 20;      // reputation that opens a nation's service
inline constexpr int Discount = 10;     // percent off buying in the own nation's markets
inline constexpr double SellBonus = 5;  // percent more for selling there
// Whether the port has a governor: a port of one of the nations (neither free nor the pirates').
bool HasGovernor(const TownPort& p);
nlohmann::json State(const TownEnv& env, const Captain& c);
TownReply Do(const TownEnv& env, Captain& c, int op, int arg);
// The gold of a trade in a market of the port, after the favour of the nation served: less to pay,
// more to take.
int64_t TradeGold(const TownEnv& env, const Captain& c, int64_t gold);
}  // namespace Governor

namespace Production {
inline constexpr int MaxLicences = 5;
inline constexpr int MaxLevel = 3;
inline constexpr int BuildCost = 1500;
inline constexpr int MaxCatchUpHours = 24 * 7;  // a building left alone longer stops counting
int64_t LicencePrice(int licences);
int LicenceRep(int licences);
int PerHour(int level);
int64_t UpgradePrice(int level);  // 0 at the top level
// Whole hours worked since each building's count began, into the warehouse of its port as far as
// it has room, each eating its level in victuals there. True when anything was made or a building
// stood for want of room (said once by the next State).
bool Run(const TownEnv& env, Captain& c);
// The goods of the captain's store moved into the warehouse of their port, as far as one is built
// there and has room; the rest stays in the store. True when anything moved.
bool FoldStore(Captain& c);
nlohmann::json State(const TownEnv& env, Captain& c);  // says what was made once, then forgets it
TownReply Do(const TownEnv& env, Captain& c, int op, int arg);
}  // namespace Production

namespace Auction {
inline constexpr int FeePercent = 5;
inline constexpr int MaxLots = 20;  // lots and orders of one captain in one port
inline constexpr int64_t MaxPrice = 999'999'999;
int64_t Fee(int64_t price);
nlohmann::json State(const TownEnv& env, const Captain& c, const TownWorld& world);
TownReply Do(const TownEnv& env, Captain& c, TownWorld& world, TownChanges& changes, int op, int a, int n,
             int64_t price);
// What was owed to the captain while away, handed over: gold into the purse, goods into the store.
bool Collect(Captain& c, TownWorld& world, TownChanges& changes);
// A lot's first line on the floor: the goods and count, the ship's name, the gun or class ordered.
std::string Title(const AuctionLot& lot);
}  // namespace Auction

namespace PaintShop {
TownReply Do(const TownEnv& env, Captain& c, const std::string& code);
}  // namespace PaintShop

}  // namespace server
