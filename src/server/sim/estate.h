#pragma once
// What a captain owns beyond the purse and the hold of the ship sailed now: that hull's lasting
// state, the other ships of the fleet, the hulls on the slipways, and in each port the bank deposit
// and the warehouse. Plain data, stored with the captain as one JSON text (EstateText, EstateOf).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace server {

// The lasting state of a hull beyond its class, cannon type and hold. −1 stands for "as the class
// gives it", so a captain stored before there was an estate sails a whole, fully manned ship.
struct Hull {
    int hp = -1;  // hull points; −1 whole
    bool wrecked = false;
    int guns = -1;  // guns mounted on both sides; −1 a full battery
    int crew = -1;  // −1 a full complement
    // Round shot in a new captain's magazine: the first fight takes about a third of it (a sloop's
    // broadside is four rounds) and leaves room to miss.
    static constexpr int NewRounds = 100;
    int ammoType = 0;
    std::map<int, int> ammo = {{0, NewRounds}};  // ammunition type → rounds in the magazine
};

// One of the captain's other ships, lying in a port.
struct FleetShip {
    int id = 0;        // the captain's own numbering, shared with the orders (fits 16 bits)
    std::string name;  // its own, unique in the captain's fleet
    int cls = 0;
    int port = -1;
    int cannon = 0;
    Hull hull;
    std::map<int, int> cargo;  // good id → units
};

// A hull on a slipway.
struct ShipOrder {
    int id = 0;
    int cls = 0;
    int port = -1;
    int64_t readyAtMs = 0;  // wall clock, milliseconds since the epoch: real time survives a restart
};

// The captain's property in one port.
struct Holding {
    int64_t bank = 0;
    int storeLevel = 0;        // 0: no warehouse here
    std::map<int, int> goods;  // good id → units stored
    std::map<int, int> guns;   // cannon type → guns stored
};

struct Estate {
    Hull hull;             // of the ship sailed now
    int shipId = 0;        // its number in the fleet; 0 until it has needed one
    std::string shipName;  // its name
    std::vector<FleetShip> fleet;
    std::vector<ShipOrder> orders;
    std::map<int, Holding> ports;  // port id → holding
    int nextId = 1;
};

std::string EstateText(const Estate& e);
// A text that is not an estate (or none at all) gives the estate of a new captain. Ships stored
// without a name are given one.
Estate EstateOf(const std::string& text);

// One fleet ship as a text of its own (an auction lot carries it), and back; nullopt for a text that
// is no ship.
std::string FleetShipText(const FleetShip& f);
std::optional<FleetShip> FleetShipOf(const std::string& text);

// A name from the fixed list that no ship of the estate bears (the sailed one included); `seed`
// chooses where in the list to start, so two captains' fleets differ. Past the list's end names
// take a number.
std::string NewShipName(const Estate& e, int seed);
// Whether a ship of the estate bears the name.
bool NameTaken(const Estate& e, const std::string& name);
// Every ship of the estate without a name, or with one another ship bore first, named anew.
void NameShips(Estate& e);

}  // namespace server
