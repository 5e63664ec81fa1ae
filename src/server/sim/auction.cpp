// The auction of a port, between the captains of the server. Its one store is the captain's
// warehouse in that port: goods are listed from it, and what is bought or delivered for an order lands
// in it. Lots offer goods or a ship of the fleet lying in the port (the goods or the ship leave the
// warehouse or the fleet for the lot); orders ask for goods, one gun or a ship of a class with the
// price paid in advance (the gold leaves the purse for the order); a fee in percent of the price is
// paid on placing and never returned. Buying a lot and filling an order each move the gold and the
// goods once: the lot is gone in the same step, and what reaches a captain who is not at sea, or finds
// no room in the warehouse or the fleet, is owed to them and handed over when there is.
#include <fmt/format.h>

#include <algorithm>

#include "game/table_rows.h"
#include "server/sim/combat.h"
#include "server/sim/market.h"
#include "server/sim/port_services.h"
#include "server/sim/town_services.h"

namespace server {

namespace {

using json = nlohmann::json;

// The lowest price a unit may be ordered at: half of what it is worth at normal stock.
int MinUnitPrice(const Good& g) {
    // Halving rounds down, so a base price of 15 gives 7; a base price of 1 would give 0, which
    // the floor lifts to 1.
    return std::max(1, g.basePrice / 2);
}
// A gun and a hull: half of what the armoury and the shipyard ask.
int MinGunPrice(int type) {
    return std::max(1, PortServices::GunPrice(type) / 2);
}
int MinHullPrice(int cls) {
    return std::max(1, PortServices::HullPrice(cls) / 2);
}
bool IsCannon(int type) {
    return type >= 0 && type < static_cast<int>(TableRows::Cannons.size());
}
// The range is tested first, so HullPrice is asked only about classes in the table. A class
// without a price is refused here; MinHullPrice would otherwise let it be ordered for 1 gold.
bool IsBuiltClass(int cls) {
    return cls >= 0 && cls < static_cast<int>(TableRows::Ships.size()) && PortServices::HullPrice(cls) > 0;
}

// Uses find rather than operator[], so asking about a missing key gives 0 without adding an empty
// entry to the map.
int Of(const std::map<int, int>& m, int key) {
    const auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}
// An entry that reaches zero is erased rather than kept. Taking more than is held also just erases
// it: 3 held and 5 taken leaves nothing and reports nothing, so callers compare with Of first.
void TakeUnits(std::map<int, int>& m, int key, int n) {
    const int left = Of(m, key) - n;
    if (left > 0)
        m[key] = left;
    else
        m.erase(key);
}

// The captain's warehouse in a port; null without one.
Holding* Warehouse(Captain& c, int port) {
    // A port may have a holding whose storeLevel is still 0; that counts as no warehouse, the same
    // as no holding at all.
    const auto it = c.estate.ports.find(port);
    return it == c.estate.ports.end() || it->second.storeLevel <= 0 ? nullptr : &it->second;
}
const Holding* Warehouse(const Captain& c, int port) {
    // The cast is acceptable only because the other overload does nothing but look up. It must not
    // start creating holdings, or State would change a captain it takes as const.
    return Warehouse(const_cast<Captain&>(c), port);
}

// The pointer goes into the fleet's vector, so it is dead after any ship is added or dropped.
// Callers copy what they need before DropFleetShip.
FleetShip* FleetShipOf(Captain& c, int id) {
    for (FleetShip& f : c.estate.fleet)
        if (f.id == id) return &f;
    return nullptr;
}
void DropFleetShip(Captain& c, int id) {
    auto& fleet = c.estate.fleet;
    fleet.erase(std::remove_if(fleet.begin(), fleet.end(), [&](const FleetShip& f) { return f.id == id; }),
                fleet.end());
}
int Units(const std::map<int, int>& m) {
    int n = 0;
    for (const auto& [k, v] : m) n += v;
    return n;
}

std::string ShipDetail(const FleetShip& f) {
    return fmt::format("{}, корпус {} из {}, {} ор.{}", TableRows::ShipOf(f.cls).name, std::max(0, f.hull.hp),
                       Combat::ClassHp(f.cls), std::max(0, f.hull.guns), f.hull.wrecked ? ", разбит" : "");
}

const char* FleetFull() {
    return "Флот полон";
}
std::string FleetFullText() {
    return fmt::format("{}: больше {} кораблей, с заложенными, не держат", FleetFull(),
                       PortServices::MaxShips);
}

// Lots and orders count together, and only those in the given port, so a captain has a separate
// allowance in each port.
int LotsOf(const TownWorld& w, int64_t owner, int port) {
    int n = 0;
    for (const auto& [id, lot] : w.lots) n += lot.owner == owner && lot.port == port ? 1 : 0;
    return n;
}

// A ship that joins a captain's fleet in a port under a number of the fleet's own, keeping its name
// unless another of the captain's ships bears it. False when the fleet has no room.
bool IntoFleet(Captain& c, FleetShip f, int port) {
    // The ship comes in by value and both refusals come before anything is changed, so on false
    // the caller still has its ship and the fleet is as it was.
    if (PortServices::Hulls(c) >= PortServices::MaxShips) return false;
    const int id = PortServices::NewFleetId(c);
    if (id == 0) return false;
    // Numbers belong to one fleet only: a ship bought from another captain may bear a number
    // already used here, so the old one is replaced.
    f.id = id;
    f.port = port;
    // The name is compared before the ship joins the fleet; afterwards it would find itself and be
    // renamed every time.
    if (f.name.empty() || NameTaken(c.estate, f.name)) f.name = PortServices::NewName(c, id);
    c.estate.fleet.push_back(std::move(f));
    return true;
}

// A record is settled only when all three are empty, which is why Deliver clears the quantity of a
// ship record as well.
bool Pending(const Owed& o) {
    return o.gold > 0 || o.qty > 0 || o.ship.has_value();
}

// What of `o` finds room handed over to the captain: the gold always, goods and guns as far as the
// warehouse in o.port holds them, a ship when the fleet has room. The rest stays in `o`.
void Deliver(Captain& c, Owed& o) {
    // The gold is zeroed as soon as it is paid, because a record whose goods found no room is
    // delivered again later and must not pay twice.
    c.gold += o.gold;
    o.gold = 0;
    if (o.kind == LotKind::Ship) {
        // IntoFleet gets a copy, and the owed ship is cleared only when the fleet took it, so a
        // full fleet loses nothing.
        if (o.ship && IntoFleet(c, *o.ship, o.port)) o.ship.reset();
        o.qty = 0;
        return;
    }
    // Goods may arrive in parts: with 30 owed and room for 12, 12 are stored and 18 stay owed.
    // StoreRoom is negative without a warehouse, so then nothing moves and the whole quantity
    // waits.
    const int k = std::min(o.qty, PortServices::StoreRoom(c, o.port));
    if (k <= 0) return;
    // Reached only when there is room, so operator[] does not add a blank holding for a port where
    // the captain has none.
    Holding& h = c.estate.ports[o.port];
    (o.kind == LotKind::Gun ? h.guns : h.goods)[o.good] += k;
    o.qty -= k;
}

// Gold, goods or a ship for a captain: into the session's captain when at sea, what is left owed.
void Hand(const TownEnv& env, TownWorld& w, TownChanges& ch, TownReply& r, int64_t account, Owed o) {
    o.account = account;
    // Both an unset callback and a null result mean that the captain is not at sea; everything
    // then goes into the owed record below.
    if (Captain* other = env.online ? env.online(account) : nullptr) {
        Deliver(*other, o);
        // The reply names this account because its captain was changed by somebody else's action.
        r.others.push_back(account);
    }
    if (!Pending(o)) return;
    // A number is used up only when something is left over. The record goes both into the world
    // and into the list of changes, so that the two agree.
    o.id = w.nextOwed++;
    w.owed[o.id] = o;
    ch.owed.push_back(o);
}

// The id is taken by value on purpose: callers pass lot->id, which stops existing with the erase,
// while the next line still needs it. Pointers to the lot are dead after this call.
void Gone(TownWorld& w, TownChanges& ch, int id) {
    w.lots.erase(id);
    ch.lotsGone.push_back(id);
}

// For an order of a ship, `good` holds the class, as there is no ship yet; a ship on sale is shown
// by its own name.
std::string LotTitle(const AuctionLot& lot) {
    switch (lot.kind) {
        case LotKind::Ship:
            return lot.side == 1 ? fmt::format("Корабль: {}", TableRows::ShipOf(lot.good).name)
                                 : (lot.ship ? lot.ship->name : std::string("Корабль"));
        case LotKind::Gun:
            return fmt::format("Орудие: {}", TableRows::CannonOf(lot.good).name);
        case LotKind::Goods:
            break;
    }
    return fmt::format("{} × {}", GoodNameOf(lot.good), lot.qty);
}

// Anything that is not an order gets a detail only when it is a ship; goods on sale are fully
// described by their title.
std::string Detail(const AuctionLot& lot) {
    if (lot.side != 1) return lot.kind == LotKind::Ship && lot.ship ? ShipDetail(*lot.ship) : std::string();
    switch (lot.kind) {
        case LotKind::Ship:
            return fmt::format("плачу {} зол. за корабль этого класса, деньги вперёд", lot.price);
        case LotKind::Gun:
            return fmt::format("плачу {} зол. за одно орудие, деньги вперёд", lot.price);
        case LotKind::Goods:
            break;
    }
    return fmt::format("плачу {} зол. за {} ед., деньги вперёд", lot.price, lot.qty);
}

// The ship of the filler's fleet in the port that fills an order for a class: whole, its hold empty.
FleetShip* ShipForOrder(Captain& c, int port, int cls) {
    // Takes the first match in fleet order, not the cheapest or most damaged. Guns aboard do not
    // rule a ship out here: the Fill branch of Do has to land them.
    for (FleetShip& f : c.estate.fleet)
        if (f.port == port && f.cls == cls && !f.hull.wrecked && Units(f.cargo) == 0) return &f;
    return nullptr;
}

// Crew and shot of a ship handed over for an order go to the filler's own ship as far as it has
// berths and magazine room; the rest sails with the hull.
void TakeOffCrewAndShot(Captain& c, FleetShip& f) {
    Hull& mine = c.estate.hull;
    const int crew = std::max(0, f.hull.crew);
    // Held at zero so that a ship already over its berths does not give a negative number of men.
    // With 85 aboard of 100 and 40 arriving, 15 come over and 25 stay with the hull.
    const int berths = std::max(0, PortServices::CrewMax(c.shipClass) - PortServices::Crew(c));
    const int men = std::min(crew, berths);
    mine.crew = PortServices::Crew(c) + men;
    f.hull.crew = crew - men;
    // One limit covers all kinds of shot together. If the magazine is already overfull this is
    // negative and the loop below does not run.
    int room = PortServices::GunSlots(c.shipClass) * PortServices::AmmoPerSlot - Units(mine.ammo);
    // Kinds are taken in key order, so the later ones are left behind when room is short: with
    // room for 50 and a hull carrying 30 of kind 0 and 40 of kind 1, 30 and 20 move and 20 of kind
    // 1 remain.
    for (auto it = f.hull.ammo.begin(); it != f.hull.ammo.end() && room > 0;) {
        const int k = std::min(it->second, room);
        mine.ammo[it->first] += k;
        room -= k;
        it->second -= k;
        // Erasing returns the next iterator; stepping from an erased entry would be invalid.
        it = it->second > 0 ? std::next(it) : f.hull.ammo.erase(it);
    }
}

// A price that is too high gets the same refusal as one that is too low. The Done result only
// means that the price passed; callers look at `ok` and go on.
TownReply CheckPrice(int64_t price) {
    if (price <= 0 || price > Auction::MaxPrice) return TownReply::Refuse("Назначьте цену от 1 золотого");
    return TownReply::Done(false);
}

}  // namespace

namespace Auction {

int64_t Fee(int64_t price) {
    // Rounds up to whole gold: at 5 percent, a price of 101 gives (505 + 99) / 100 = 6. A negative
    // price counts as 0 and costs nothing.
    return (std::max<int64_t>(0, price) * FeePercent + 99) / 100;
}

// Builds the view of one captain in the docked port and changes nothing. The minimum prices come
// from the same functions that Do checks against, so what is shown and what is enforced stay in
// step.
json State(const TownEnv& env, const Captain& c, const TownWorld& world) {
    const TownPort* here = env.Port(env.dockedAt);
    json lots = json::array(), cargo = json::array(), ships = json::array();
    json orderGoods = json::array(), orderGuns = json::array(), orderShips = json::array();
    for (const auto& [id, lot] : world.lots) {
        if (lot.port != env.dockedAt) continue;
        // Prices are cut to the 32-bit range for display only; Do compares and moves the full
        // 64-bit price kept in the lot.
        lots.push_back({{"id", lot.id},
                        {"kind", static_cast<int>(lot.kind)},
                        {"title", LotTitle(lot)},
                        {"detail", Detail(lot)},
                        {"price", std::clamp<int64_t>(lot.price, 0, INT32_MAX)},
                        {"side", lot.side},
                        {"seller", lot.ownerNick},
                        {"mine", lot.owner == c.accountId}});
    }
    const Holding* store = Warehouse(c, env.dockedAt);
    if (store)
        for (const auto& [g, q] : store->goods)
            if (q > 0 && FindGood(g)) cargo.push_back({{"good", g}, {"name", GoodNameOf(g)}, {"qty", q}});
    // Without this test a captain at sea, whose dockedAt is negative, could match fleet ships that
    // have a negative port.
    if (env.dockedAt >= 0)
        for (const FleetShip& f : c.estate.fleet)
            if (f.port == env.dockedAt)
                ships.push_back({{"id", f.id}, {"cls", f.cls}, {"name", f.name}, {"detail", ShipDetail(f)}});
    for (const Good& g : Goods())
        orderGoods.push_back({{"good", g.id}, {"name", g.name}, {"min", MinUnitPrice(g)}});
    for (int t = 0; t < static_cast<int>(TableRows::Cannons.size()); ++t)
        orderGuns.push_back({{"cannon", t},
                             {"name", TableRows::Cannons[static_cast<size_t>(t)].name},
                             {"min", MinGunPrice(t)}});
    for (int cls = 0; cls < static_cast<int>(TableRows::Ships.size()); ++cls)
        if (IsBuiltClass(cls))
            orderShips.push_back({{"cls", cls},
                                  {"name", TableRows::Ships[static_cast<size_t>(cls)].name},
                                  {"min", MinHullPrice(cls)}});
    // There may be no port here, and then the name is an empty string.
    return {{"port", here ? here->name : std::string()},
            {"gold", std::clamp<int64_t>(c.gold, 0, INT32_MAX)},
            {"feePercent", FeePercent},
            {"hasStore", store != nullptr},
            {"lots", lots},
            {"cargo", cargo},
            {"ships", ships},
            {"orderGoods", orderGoods},
            {"orderGuns", orderGuns},
            {"orderShips", orderShips}};
}

// What `a` means depends on the operation: a good, a cannon type, a ship class, a fleet ship's
// number or a lot's number. `n` matters only for goods, and `price` only when placing. In every
// branch the refusals come before the first change, so a refused call leaves captain and world
// untouched; new checks must keep to that order.
TownReply Do(const TownEnv& env, Captain& c, TownWorld& w, TownChanges& ch, int op, int a, int n,
             int64_t price) {
    if (env.dockedAt < 0) return TownReply::Refuse("Торг — в порту");
    const int port = env.dockedAt;
    // A lot in another port is treated as missing. The pointer leads into the world's table and is
    // good only until Gone.
    const auto lotHere = [&](int id) -> AuctionLot* {
        const auto it = w.lots.find(id);
        return it == w.lots.end() || it->second.port != port ? nullptr : &it->second;
    };
    // Called last, once the fee and the goods, ship or gold have been taken: it cannot refuse. The
    // lot is copied into the world and then moved into the changes.
    const auto place = [&](AuctionLot lot) {
        lot.id = w.nextLot++;
        lot.port = port;
        lot.owner = c.accountId;
        lot.ownerNick = c.nick;
        w.lots[lot.id] = lot;
        ch.lots.push_back(std::move(lot));
        return TownReply::Done(true);
    };
    // The limit applies only to placing, so a captain who has reached it can still buy, fill and
    // cancel.
    const bool placing = op == AuctionOp_ListGoods || op == AuctionOp_OrderGoods ||
                         op == AuctionOp_ListShip || op == AuctionOp_OrderGun || op == AuctionOp_OrderShip;
    if (placing && LotsOf(w, c.accountId, port) >= MaxLots)
        return TownReply::Refuse(fmt::format("Не больше {} лотов и заказов в одном порту", MaxLots));
    switch (op) {
        case AuctionOp_State:
            return TownReply::Done(false);
        case AuctionOp_ListGoods:
        case AuctionOp_OrderGoods: {
            const Good* g = FindGood(a);
            if (!g) return TownReply::Refuse("Такого товара на торге нет");
            if (n <= 0) return TownReply::Refuse("Сколько? Нужно хотя бы одну единицу");
            if (TownReply p = CheckPrice(price); !p.ok) return p;
            // An order needs the warehouse as much as a sale does, since that is where Hand will
            // put the goods.
            Holding* store = Warehouse(c, port);
            if (!store)
                return TownReply::Refuse(op == AuctionOp_ListGoods
                                             ? "Склада здесь нет: выставляют со склада этого порта"
                                             : "Склада здесь нет: заказанное привозят на склад этого порта");
            const int64_t fee = Fee(price);
            AuctionLot lot;
            lot.side = op == AuctionOp_OrderGoods ? 1 : 0;
            lot.good = a;
            lot.qty = n;
            lot.price = price;
            if (lot.side == 0) {
                const int held = Of(store->goods, a);
                if (held < n) return TownReply::Refuse(fmt::format("На складе здесь {} ед., не {}", held, n));
                if (c.gold < fee) return TownReply::Refuse(fmt::format("Сбор за лот — {} золота", fee));
                c.gold -= fee;
                // The units leave the warehouse now, so the same goods cannot be listed twice or
                // used for an order while the lot stands.
                TakeUnits(store->goods, a, n);
            } else {
                // The price is for the whole lot, not for a unit: 10 units with a minimum of 7
                // need at least 70. The cast makes the product 64-bit, since `n` comes from the
                // caller and could overflow an int.
                if (price < static_cast<int64_t>(MinUnitPrice(*g)) * n)
                    return TownReply::Refuse(
                        fmt::format("Дешевле {} за единицу не заказывают", MinUnitPrice(*g)));
                if (c.gold < price + fee)
                    return TownReply::Refuse(
                        fmt::format("Заказ с вашим сбором стоит {} золота", price + fee));
                c.gold -= price + fee;  // the price waits in the order for whoever fills it
            }
            return place(std::move(lot));
        }
        case AuctionOp_ListShip: {
            FleetShip* f = FleetShipOf(c, a);
            if (!f) {
                // The ship being sailed is not in the fleet list, so the search misses it; this
                // tells that case apart from an unknown number.
                if (a != 0 && a == c.estate.shipId)
                    return TownReply::Refuse(
                        "Корабль, на котором вы ходите, не выставить — сначала пересядьте");
                return TownReply::Refuse("Такого корабля во флоте нет");
            }
            if (f->port != port) return TownReply::Refuse("Этот корабль стоит в другом порту");
            if (TownReply p = CheckPrice(price); !p.ok) return p;
            if (Units(f->cargo) > 0)
                return TownReply::Refuse("Разгрузите трюм этого корабля: его продают пустым");
            const int64_t fee = Fee(price);
            if (c.gold < fee) return TownReply::Refuse(fmt::format("Сбор за лот — {} золота", fee));
            c.gold -= fee;
            AuctionLot lot;
            lot.kind = LotKind::Ship;
            lot.good = f->cls;
            lot.qty = 1;
            lot.price = price;
            // The whole ship is copied, with its guns, crew and shot, before DropFleetShip makes
            // `f` invalid.
            lot.ship = *f;
            DropFleetShip(c, a);
            return place(std::move(lot));
        }
        case AuctionOp_OrderGun:
        case AuctionOp_OrderShip: {
            const bool gun = op == AuctionOp_OrderGun;
            if (gun ? !IsCannon(a) : !IsBuiltClass(a))
                return TownReply::Refuse(gun ? "Таких орудий нет" : "Таких кораблей не строят");
            if (TownReply p = CheckPrice(price); !p.ok) return p;
            if (gun && !Warehouse(c, port))
                return TownReply::Refuse("Склада здесь нет: заказанное привозят на склад этого порта");
            // Room in the fleet is tested only when ordering. If it fills up before the order is
            // met, Hand keeps the ship as owed instead of losing it.
            if (!gun && PortServices::Hulls(c) >= PortServices::MaxShips)
                return TownReply::Refuse(FleetFullText());
            const int min = gun ? MinGunPrice(a) : MinHullPrice(a);
            if (price < min)
                return TownReply::Refuse(
                    fmt::format("Дешевле {} за {} не заказывают", min, gun ? "орудие" : "корабль"));
            const int64_t fee = Fee(price);
            if (c.gold < price + fee)
                return TownReply::Refuse(fmt::format("Заказ с вашим сбором стоит {} золота", price + fee));
            c.gold -= price + fee;
            AuctionLot lot;
            lot.side = 1;
            lot.kind = gun ? LotKind::Gun : LotKind::Ship;
            // Holds a cannon type or a ship class depending on `kind`, not a good.
            lot.good = a;
            lot.qty = 1;
            lot.price = price;
            return place(std::move(lot));
        }
        case AuctionOp_Buy: {
            AuctionLot* lot = lotHere(a);
            // An order's number is refused like a missing lot, so nobody can buy something that is
            // only being asked for.
            if (!lot || lot->side != 0)
                return TownReply::Refuse("Этого лота больше нет — его уже купили или сняли");
            if (lot->owner == c.accountId) return TownReply::Refuse("Свой лот не купить — его можно снять");
            // Gold is checked before the ship branch because IntoFleet already adds the ship; a
            // refusal after it would give the ship away unpaid.
            if (c.gold < lot->price) return TownReply::Refuse(fmt::format("Лот стоит {} золота", lot->price));
            if (lot->kind == LotKind::Ship) {
                if (!lot->ship || !IntoFleet(c, *lot->ship, port)) return TownReply::Refuse(FleetFullText());
            } else {
                const int room = PortServices::StoreRoom(c, port);
                if (room < 0)
                    return TownReply::Refuse("Склада здесь нет: купленное кладут на склад этого порта");
                // A lot is bought whole or not at all; unlike Deliver, this never stores a part
                // and leaves the rest owed.
                if (room < lot->qty)
                    return TownReply::Refuse(
                        fmt::format("На складе места на {} ед., а в лоте {}", room, lot->qty));
                // No operation here puts a gun up for sale, so a lot that is not a ship goes among
                // the goods.
                c.estate.ports[port].goods[lot->good] += lot->qty;
            }
            TownReply r = TownReply::Done(true);
            c.gold -= lot->price;
            Owed pay;
            pay.port = port;
            pay.gold = lot->price;
            // The seller is paid before Gone because the owner and the price are read from the lot
            // itself.
            Hand(env, w, ch, r, lot->owner, std::move(pay));
            Gone(w, ch, lot->id);
            return r;
        }
        case AuctionOp_Fill: {
            AuctionLot* lot = lotHere(a);
            if (!lot || lot->side != 1)
                return TownReply::Refuse("Этого заказа больше нет — его уже исполнили или сняли");
            if (lot->owner == c.accountId)
                return TownReply::Refuse("Свой заказ не исполнить — его можно снять");
            Owed goods;
            goods.port = port;
            goods.kind = lot->kind;
            goods.good = lot->good;
            goods.qty = lot->qty;
            Holding* store = Warehouse(c, port);
            switch (lot->kind) {
                case LotKind::Goods: {
                    // Without a warehouse the count is 0, and as orders ask for at least one unit
                    // the refusal comes before `store` is used. The gun case relies on the same.
                    const int held = store ? Of(store->goods, lot->good) : 0;
                    if (held < lot->qty)
                        return TownReply::Refuse(
                            fmt::format("Для заказа нужно {} ед. на складе здесь, у вас {}", lot->qty, held));
                    TakeUnits(store->goods, lot->good, lot->qty);
                    break;
                }
                case LotKind::Gun: {
                    const int held = store ? Of(store->guns, lot->good) : 0;
                    if (held < 1)
                        return TownReply::Refuse(fmt::format("Для заказа нужно орудие «{}» на складе здесь",
                                                             TableRows::CannonOf(lot->good).name));
                    TakeUnits(store->guns, lot->good, 1);
                    break;
                }
                case LotKind::Ship: {
                    FleetShip* f = ShipForOrder(c, port, lot->good);
                    if (!f)
                        return TownReply::Refuse(fmt::format(
                            "Для заказа нужен свой корабль класса «{}» в этом порту, целый и с пустым трюмом",
                            TableRows::ShipOf(lot->good).name));
                    // The guns come ashore into the filler's warehouse: the order is for the hull.
                    const int guns = std::max(0, f->hull.guns);
                    // A ship without guns can be handed over even where the filler has no
                    // warehouse. Otherwise all the guns must fit at once: 12 guns with room for 10
                    // is a refusal.
                    if (guns > 0) {
                        const int room = PortServices::StoreRoom(c, port);
                        if (room < guns)
                            return TownReply::Refuse(
                                room < 0 ? "Склада здесь нет: орудия с корабля снимают на склад"
                                         : fmt::format("На складе нет места для {} орудий с корабля", guns));
                        c.estate.ports[port].guns[f->cannon] += guns;
                    }
                    // The guns already lie in the warehouse, so the hull must be emptied before it
                    // is copied below, or they would exist twice.
                    f->hull.guns = 0;
                    // Also has to come before the copy, so that men and shot taken over do not
                    // sail with the hull as well.
                    TakeOffCrewAndShot(c, *f);
                    goods.ship = *f;
                    // The ship itself is the delivery; the lot's quantity of 1 would otherwise
                    // stand for a unit still owed.
                    goods.qty = 0;
                    DropFleetShip(c, f->id);
                    break;
                }
            }
            TownReply r = TownReply::Done(true);
            // The gold comes from what the owner paid in advance, so the owner's purse is neither
            // checked nor touched now.
            c.gold += lot->price;
            // Copied out because Gone destroys the lot before Hand needs to know whom to deliver
            // to.
            const int64_t owner = lot->owner;
            Gone(w, ch, lot->id);
            Hand(env, w, ch, r, owner, std::move(goods));
            return r;
        }
        case AuctionOp_Cancel: {
            AuctionLot* lot = lotHere(a);
            if (!lot) return TownReply::Refuse("Такого лота здесь нет");
            if (lot->owner != c.accountId) return TownReply::Refuse("Снять можно только свой лот");
            if (lot->side == 1) {
                c.gold += lot->price;  // the fee stays with the house
            } else if (lot->kind == LotKind::Ship) {
                // The ship comes back as a new member of the fleet, so it may have another number,
                // and another name if its own has been taken meanwhile.
                if (!lot->ship || !IntoFleet(c, *lot->ship, port))
                    return TownReply::Refuse(FleetFullText() + " — лот пока остаётся на торге");
            } else {
                const int room = PortServices::StoreRoom(c, port);
                // A missing warehouse gives negative room and is refused here too; the message
                // shows it as 0.
                if (room < lot->qty)
                    return TownReply::Refuse(
                        fmt::format("На складе места на {} ед., а в лоте {} — лот пока остаётся на торге",
                                    std::max(0, room), lot->qty));
                c.estate.ports[port].goods[lot->good] += lot->qty;
            }
            // Comes only after the return has succeeded, so a refusal for lack of room leaves the
            // lot on sale.
            Gone(w, ch, lot->id);
            return TownReply::Done(true);
        }
        default:
            return TownReply::Refuse("Торг такого не знает");
    }
}

// Tries every record owed to this captain again and returns whether anything moved. What still
// finds no room stays for a later call.
bool Collect(Captain& c, TownWorld& w, TownChanges& ch) {
    bool any = false;
    for (auto it = w.owed.begin(); it != w.owed.end();) {
        Owed& o = it->second;
        if (o.account != c.accountId) {
            ++it;
            continue;
        }
        // Kept for comparison: a record that is still pending is reported only if part of it was
        // delivered, so repeated calls with a full warehouse or fleet produce no changes.
        const Owed before = o;
        Deliver(c, o);
        if (Pending(o)) {
            if (o.gold != before.gold || o.qty != before.qty ||
                o.ship.has_value() != before.ship.has_value()) {
                ch.owed.push_back(o);
                any = true;
            }
            ++it;
            continue;
        }
        // The number is noted before the erase, which invalidates the iterator and hands back the
        // next one.
        ch.owedGone.push_back(it->first);
        it = w.owed.erase(it);
        any = true;
    }
    return any;
}

// Gives code outside this file the same wording that State uses, as LotTitle itself is local to
// the file.
std::string Title(const AuctionLot& lot) {
    return LotTitle(lot);
}

}  // namespace Auction

}  // namespace server
