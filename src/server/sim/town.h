#pragma once
// The town services' state: what of them belongs to one captain (TownCaptain, kept in Captain and
// stored with it), what the captains share (TownWorld: the auction's lots and orders, and what is
// owed to captains who were not at sea when another filled or bought), and what the services read
// of the game (TownEnv). The services themselves are tavern.cpp, governor.cpp, production.cpp,
// auction.cpp and paint_shop.cpp; each answers a command with a TownReply and writes its state
// message.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/sim/estate.h"
#include "server/sim/society.h"

namespace server {

struct Market;
struct Captain;

// A tavern contract: carry the shipper's goods to a port by a deadline.
struct CarryContract {
    int good = 0, qty = 0;
    int from = -1, to = -1;  // port ids
    int64_t reward = 0;
    int64_t deadline = 0;  // unix seconds
};

// A crown contract: sink so many pirates for the nation served.
struct CrownContract {
    int nation = 0;
    int need = 0, sunk = 0;
    int64_t reward = 0;
};

struct Building {
    int id = 0;
    int port = 0;
    int good = 0;
    int level = 1;
    int64_t sinceMs = 0;  // wall clock, milliseconds: output is counted in whole hours from here
    bool full = false;    // stood last for want of room in the warehouse (told once)
};

// One captain's part of the town services. A lifetime of the captain: stored with it.
struct TownCaptain {
    std::string paint = "0000000";
    int flag = 0;            // 0 own colours, 1 the merchant pennant, 2 none
    bool pirate = false;     // under the black flag, for good
    int serving = -1;        // the nation served, −1 none
    std::map<int, int> rep;  // nation → reputation
    std::optional<CarryContract> contract;
    int contractsDone = 0;  // delivered or abandoned: the next offer is another
    std::optional<CrownContract> crown;
    int crownsDone = 0;
    int licences = 0;
    std::vector<Building> buildings;
    int nextBuilding = 1;
    // port → good → units in the captain's store there: goods kept apart from the warehouse. Moved
    // into the port's warehouse when the captain is loaded (Production::FoldStore); what finds no
    // warehouse or no room there stays until a later load.
    std::map<int, std::map<int, int>> store;
    std::string
        produced;  // what the buildings made since the captain last looked (the architect says it once)
};

// What a lot or an order is about, and what is owed: goods (good id, units), a ship (good is its
// class; a lot for sale and a ship owed carry the ship itself) or guns (good is the cannon type).
enum class LotKind { Goods = 0, Ship = 1, Gun = 2 };

// A lot for sale (side 0: the goods or the ship held by the lot) or an order to buy (side 1: gold
// paid in advance).
struct AuctionLot {
    int id = 0;
    int port = 0;
    int side = 0;
    int64_t owner = 0;
    std::string ownerNick;
    int good = 0, qty = 0;
    int64_t price = 0;  // for the whole lot
    LotKind kind = LotKind::Goods;
    std::optional<FleetShip> ship;  // the ship of a ship lot for sale
};

// Gold, goods, guns or a ship that reached a captain who was not at sea, or found no room in the
// warehouse or the fleet; handed over when there is.
struct Owed {
    int64_t id = 0;
    int64_t account = 0;
    int port = -1;
    int good = 0, qty = 0;  // into the warehouse at port
    int64_t gold = 0;
    LotKind kind = LotKind::Goods;
    std::optional<FleetShip> ship;  // into the fleet at port
};

// What the captains share. A lifetime of the server: restored from the database at the start.
struct TownWorld {
    std::map<int, AuctionLot> lots;
    std::map<int64_t, Owed> owed;
    int nextLot = 1;
    int64_t nextOwed = 1;
};

// One stored row of the brotherhoods' world (brotherhood.h): text empty when the row is gone.
struct GuildRow {
    enum Kind { Bh = 0, Rel = 1, Port = 2, SiegeRow = 3 };
    int kind = 0;
    int64_t a = 0, b = 0;
    std::string text;
};

// The rows of TownWorld to store with the captains of the same step: written or deleted.
struct TownChanges {
    std::vector<AuctionLot> lots;
    std::vector<int> lotsGone;
    std::vector<Owed> owed;
    std::vector<int64_t> owedGone;
    SocietyChanges society;       // friends, requests, letters and notices
    std::vector<GuildRow> guild;  // brotherhoods, their stances, ports held and sieges
    bool empty() const {
        return lots.empty() && lotsGone.empty() && owed.empty() && owedGone.empty() && society.empty() &&
               guild.empty();
    }
};

struct TownPort {
    int id = 0;
    std::string name;
    int nation = 0;  // an index of WorldFile::NationWords
    float x = 0, y = 0;
};

// What the services read of the game for one captain's command.
struct TownEnv {
    const std::vector<TownPort>* ports = nullptr;
    const std::map<int, Market>* markets = nullptr;
    int64_t now = 0;             // unix seconds
    int64_t nowMs = 0;           // the same clock in milliseconds
    int64_t hourMs = 3'600'000;  // a production hour
    int dockedAt = -1;
    int shipClass = 0;
    int cargoCap = 0, cargoUsed = 0;  // the hold, contract cargo included
    int crewMax = 0;
    int homeNation = 0;  // the colours of the captain's own flag when serving no one
    // A captain at sea now, by account, for the auction's other side; null when not at sea.
    std::function<Captain*(int64_t)> online;

    const TownPort* Port(int id) const;
};

// The answer to one command. settled: gold or goods moved (the captain is stored before the player is
// told); looks: the colours or the livery others see changed; card: the captain card changed.
struct TownReply {
    bool ok = false;
    std::string error;
    bool settled = false, looks = false, card = false;
    std::vector<int64_t> others;  // accounts of other captains at sea whose gold or goods moved
    static TownReply Refuse(std::string why) {
        TownReply r;
        r.error = std::move(why);
        return r;
    }
    static TownReply Done(bool settled) {
        TownReply r;
        r.ok = true;
        r.settled = settled;
        return r;
    }
};

namespace Town {

// The nation index of the black flag, and the merchant pennant, as the clients draw them.
inline constexpr int BlackFlagNation = 5;
inline constexpr int PennantNation = 7;
inline constexpr int PirateRep = -100;  // reputation with every nation after the black flag
inline constexpr int VictualsGood = 10;

// Sailors aboard (the hull's, kept with the estate; −1 there: a full complement).
int CrewNow(int crew, int crewMax);
// Units of contract cargo in the hold.
int ContractCargo(const TownCaptain& t);
// The nation whose flag the captain's ship shows to others.
int ShownNation(const TownCaptain& t, int homeNation);
int Rep(const TownCaptain& t, int nation);
void AddRep(TownCaptain& t, int nation, int delta);
// A pirate sunk by the captain: reputation with every nation, and the crown contract's count.
// True when something changed.
bool PirateSunk(TownCaptain& t, int nations);
// The first volley under a flag that is not the own one brings the own colours back. True when the flag
// changed.
bool Fired(TownCaptain& t);

nlohmann::json ToJson(const TownCaptain& t);
TownCaptain FromJson(const std::string& text);

}  // namespace Town

}  // namespace server
