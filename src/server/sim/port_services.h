#pragma once
// The port services that look after a captain's ships and property: the ship (repair offers,
// capital repair, scrapping a wreck), the magazine, the armoury, the warehouse, the bank, the
// shipyard and the workshop. Pure rules over a captain and the ship it sails, free of sessions:
// the game hands each command over and sends what these say back, with the port state and the
// warehouse message built here. Every count from the client is checked; gold, goods, guns and
// sailors only ever move, never appear or go below zero, except what a rule buys or sells.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "server/sim/game.h"
#include "server/sim/sim_ship.h"

namespace server {

struct Harbour {
    std::string name;
    bool shipyard = false;
};

class PortServices {
  public:
    // minuteMs: real milliseconds a shipyard minute lasts.
    PortServices(std::map<int, Harbour> harbours, int64_t minuteMs);

    struct Done {
        std::string error;   // the refusal; empty when done
        bool store = false;  // the warehouse message is due (it changed, or it was asked for)
        bool quiet = false;  // a request for a state: answered by that state alone
        bool ok() const { return error.empty(); }
    };
    // One command of the ship moored in port (the whole packet, its length already checked).
    Done Command(Captain& c, SimShip& ship, std::span<const uint8_t> packet, int64_t nowMs) const;

    // The fields of these services in the port state, added to (or replacing in) `state`.
    void Fill(nlohmann::json& state, const Captain& c, const SimShip& ship, int64_t nowMs) const;
    // The warehouse message of the port the ship is moored in.
    nlohmann::json Store(const Captain& c, const SimShip& ship) const;

    // A joining captain's hull made concrete (what the class gives where nothing is stored), and the
    // ship fitted to it.
    static void Board(Captain& c, SimShip& ship);
    // The ship as the captain's hull makes it: class, cannon, guns per side, hull points.
    static void Fit(SimShip& ship, const Captain& c);
    // The hull's points taken into the captain's record; a hull brought into port below a tenth of
    // its strength is broken. True when the record changed.
    static bool Moored(Captain& c, const SimShip& ship);
    // What the captain is told on firing with no rounds of the loaded type left.
    static std::string EmptyMagazine(const Captain& c);
    // The rounds a volley used, taken into the captain's magazine. True when it changed.
    static bool Fired(Captain& c, const SimShip& ship);
    // Why the ship may not leave port; empty when it may.
    static std::string UndockRefusal(const Captain& c);
    // Sailors aboard and guns mounted on the ship sailed now.
    static int Crew(const Captain& c);
    static int CrewMax(int cls);
    static int Guns(const Captain& c);
    static int GunSlots(int cls);
    // Whether the ship may take an ordinary repair (a broken hull takes only the capital one).
    static bool Repairable(const Captain& c);

    // Rule numbers, for the tests and the README.
    static constexpr int MaxStores = 3;
    static constexpr int MaxShips = 5;      // hulls a captain may hold, those on slipways included
    static constexpr int AmmoPerSlot = 25;  // magazine rounds per gun place
    static constexpr int BoardsId = 101;    // workshop materials kept ashore, not traded
    static constexpr int PowderId = 102;
    static int StorePrice(int level);  // building (level 0) or expanding a warehouse of a level
    // Units a captain's warehouse in a port has room for; −1 without a warehouse there.
    static int StoreRoom(const Captain& c, int port);
    static int GunPrice(int type);  // the armoury's price of a gun
    static int HullPrice(int cls);  // the shipyard's price of a hull; 0 where none is built
    // Hulls the captain holds: the one sailed, the fleet and those on slipways.
    static int Hulls(const Captain& c);
    // A new number in the captain's fleet; 0 when the numbers are spent.
    static int NewFleetId(Captain& c);
    // A name no ship of the captain bears, for a new ship numbered id.
    static std::string NewName(const Captain& c, int id);
    // A fleet ship as the lists show it: its name and class.
    static std::string ShipTitle(const FleetShip& f);
    static int StoreCap(int level);
    static int MaxStoreLevel();

  private:
    std::map<int, Harbour> harbours_;
    int64_t minuteMs_;
};

}  // namespace server
