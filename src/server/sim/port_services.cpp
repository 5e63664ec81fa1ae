/*
 * Carries out what a docked captain orders in a port: hull repair, shot, guns, warehouse, bank,
 * new ships, crew and workshop. Command decodes a message, wraps captain, port and time in a Berth
 * and calls one handler, which makes all its checks before it changes anything. The captain's
 * estate is the lasting record and SimShip the working copy: Fit writes the estate to the ship,
 * while Moored and Fired bring damage and spent rounds back. Board must run first, because
 * handlers read hull counts directly and it replaces the negative ones. Fill and Store describe
 * the same state for display.
 */
#include "server/sim/port_services.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "game/table_rows.h"
#include "net/protocol.h"
#include "net/wire.h"
#include "server/sim/combat.h"
#include "server/sim/market.h"

namespace server {

namespace {

using json = nlohmann::json;
using Done = PortServices::Done;

constexpr int kWood = 8, kIron = 9, kCloth = 7, kSugar = 2, kCotton = 4;
constexpr int kBoards = PortServices::BoardsId, kPowder = PortServices::PowderId;
// Deposits are held in 64 bits but capped at the largest 32-bit value, so they can be reported
// through Clamp32 without loss.
constexpr int64_t kBankMost = std::numeric_limits<int32_t>::max();

// ---- tables ----------------------------------------------------------------------------------------

// Per cannon type (the rows of the cannon table): the shop price of a gun and its weight, which the
// hull must be able to carry (a class's heaviest below). The two heaviest kinds are not sold.
constexpr std::array<int, 7> kGunPrice = {60, 90, 130, 420, 200, 280, 380};
constexpr std::array<int, 7> kGunWeight = {1, 2, 3, 5, 4, 5, 6};
constexpr std::array<int, 6> kClassCarries = {2, 3, 5, 5, 3, 6};

// iron and powder are the cost of a whole cast batch, while price is for a single round.
struct AmmoKind {
    const char* name;
    int price;  // a round
    const char* note;
    int iron, powder;  // a cast batch of kAmmoBatch rounds
};
constexpr int kAmmoBatch = 50;
const std::array<AmmoKind, 3> kAmmo = {{
    {"Ядра", 1, "", 2, 1},
    {"Книппели", 3, "в учебных боях бьют как ядра", 3, 1},
    {"Картечь", 2, "в учебных боях бьют как ядра", 2, 1},
}};

// Warehouse by level: the price of reaching the level and the capacity at it.
constexpr std::array<int, 4> kStoreLevelPrice = {400, 800, 1500, 3000};
// The two tables are indexed differently: the price by the level owned now, the capacity by the
// level minus one. Going from nothing to level 1 costs entry 0, 400 gold, and gives entry 0, 200
// units.
constexpr std::array<int, 4> kStoreLevelCap = {200, 500, 1000, 2000};

using Parts = std::vector<std::pair<int, int>>;  // good id, units

// A row names its class in cls, and the rows are not in class order, so look them up with
// HullworkOf and not by position. minutes are scaled by the service's minuteMs.
struct Hullwork {
    int cls, gold, minutes;
    Parts parts;  // from the warehouse
};
const std::vector<Hullwork>& Shipwright() {
    static const std::vector<Hullwork> rows = {
        {0, 200, 5, {{kWood, 8}, {kCloth, 1}}},
        {1, 2000, 15, {{kWood, 40}, {kBoards, 20}, {kIron, 10}, {kCloth, 8}}},
        {4, 3500, 20, {{kWood, 60}, {kBoards, 30}, {kIron, 12}, {kCloth, 10}}},
        {2, 6000, 30, {{kWood, 100}, {kBoards, 60}, {kIron, 30}, {kCloth, 20}}},
        {3, 11000, 45, {{kWood, 160}, {kBoards, 100}, {kIron, 50}, {kCloth, 30}}},
        {5, 24000, 90, {{kWood, 260}, {kBoards, 160}, {kIron, 90}, {kCloth, 50}}},
    };
    return rows;
}

// One batch turns the listed goods and gold into count units of out.
struct Recipe {
    int out, count, gold;
    Parts from;
};
// The position of a row is the index Craft receives and Fill reports, so reordering the rows
// changes what a request makes. Row 1, for example, turns 2 wood, 1 sugar and 8 gold into 4
// powder.
const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> rows = {
        {kBoards, 3, 0, {{kWood, 2}}},
        {kPowder, 4, 8, {{kWood, 2}, {kSugar, 1}}},
        {1, 2, 5, {{kSugar, 3}}},  // rum
        {kCloth, 1, 4, {{kCotton, 3}}},
    };
    return rows;
}

// A gun cast in the foundry: iron and boards (the carriage) by its weight, a quarter of its price.
int CastIron(int type) {
    // Type 3 weighs 5, so one gun takes 3 + 2 × 5 = 13 iron and 2 + 5 = 7 boards, with a fee of
    // 420 / 4 = 105 gold.
    return 3 + 2 * kGunWeight[static_cast<size_t>(type)];
}
int CastBoards(int type) {
    return 2 + kGunWeight[static_cast<size_t>(type)];
}
int CastFee(int type) {
    return kGunPrice[static_cast<size_t>(type)] / 4;
}
// The fee is for a whole batch and rounds down: 50 rounds at 1 gold give 50 / 4 = 12.
int AmmoFee(int type) {
    return kAmmoBatch * kAmmo[static_cast<size_t>(type)].price / 4;
}

// The count comes from the cannon table, while prices and weights sit in arrays of seven here. A
// new row in that table needs an entry in both arrays, or the loops over types would read past
// their end.
int CannonTypes() {
    return static_cast<int>(TableRows::Cannons.size());
}
int Classes() {
    return static_cast<int>(TableRows::Ships.size());
}
int ClampCls(int cls) {
    return std::clamp(cls, 0, Classes() - 1);
}
const char* ClassName(int cls) {
    return TableRows::ShipOf(cls).name;
}
int ClassHp(int cls) {
    return Combat::ClassHp(cls);
}
int CargoCap(int cls) {
    return TableRows::ShipOf(cls).cargoCap;
}
// Depends on the slots of the class and not on the guns mounted, so taking guns off doesn't shrink
// the magazine.
int AmmoCap(int cls) {
    return PortServices::GunSlots(cls) * PortServices::AmmoPerSlot;
}
// Class 0 carries weight 2 and so takes types 0 and 1; type 6 with weight 6 fits class 5 alone.
// The class is clamped but the type is not, so callers must check its range first.
bool Allowed(int cls, int type) {
    return kGunWeight[static_cast<size_t>(type)] <= kClassCarries[static_cast<size_t>(ClampCls(cls))];
}
// Light guns are sold everywhere, the middle ones where ships are built; the heaviest only cast.
bool InShop(const Harbour* h, int type) {
    // Types 0 to 2 weigh at most 3 and are sold in any port, types 4 and 5 only where there is a
    // shipyard. Type 3 weighs as much as type 5, so weight can't tell them apart and it is
    // excluded by number. An unknown harbour sells just the light ones.
    const int w = kGunWeight[static_cast<size_t>(type)];
    return w <= 3 || (w <= 5 && type != 3 && h && h->shipyard);
}

// Boards and powder are answered here, before the goods table is asked; an id nobody knows is
// shown as its number.
std::string GoodName(int id) {
    if (id == kBoards) return "Доски";
    if (id == kPowder) return "Порох";
    if (const Good* g = FindGood(id)) return g->name;
    return fmt::format("№{}", id);
}

int Units(const std::map<int, int>& m) {
    int n = 0;
    for (const auto& [k, v] : m) n += v;
    return n;
}
// Reads a missing key as 0 without adding it, which operator[] would do.
int Of(const std::map<int, int>& m, int key) {
    const auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}
// Takes units out of a count map, forgetting a count that reaches 0.
void Take(std::map<int, int>& m, int key, int n) {
    // Asking for more than there is also removes the entry instead of leaving a negative count, so
    // callers check the amount beforehand.
    const int left = Of(m, key) - n;
    if (left > 0) {
        m[key] = left;
    } else {
        m.erase(key);
    }
}
int AmmoTotal(const Hull& h) {
    return Units(h.ammo);
}

// Rounds down: 119000 ms reads as 1 minute and 59999 ms as 59 seconds.
std::string Left(int64_t ms) {
    return ms >= 60000 ? fmt::format("{} мин", ms / 60000) : fmt::format("{} с", ms / 1000);
}

// ---- one command in one port -----------------------------------------------------------------------

struct Berth {
    Captain& c;
    SimShip& ship;
    int port;
    // Null when the port is not among the known harbours; such a port counts as having no
    // shipyard.
    const Harbour* harbour;
    int64_t now;
    int64_t minuteMs;

    Hull& hull() { return c.estate.hull; }
    int cls() const { return c.shipClass; }
    // The raw number, without the "negative means full" reading of PortServices::Guns. It is right
    // only after Board has put a real count in the hull.
    int guns() const { return c.estate.hull.guns; }
    int slots() const { return PortServices::GunSlots(c.shipClass); }
    // Returns null when the captain owns nothing in this port. Use this for reading, since
    // holdingMut creates an entry for the port.
    const Holding* holding() const {
        const auto it = c.estate.ports.find(port);
        return it == c.estate.ports.end() ? nullptr : &it->second;
    }
    Holding& holdingMut() { return c.estate.ports[port]; }
    bool hasStore() const { return holding() && holding()->storeLevel > 0; }
    int storeCap() const { return hasStore() ? PortServices::StoreCap(holding()->storeLevel) : 0; }
    // Goods and guns share the same space, one unit for each gun.
    int storeUsed() const { return holding() ? Units(holding()->goods) + Units(holding()->guns) : 0; }
    int storeFree() const { return std::max(0, storeCap() - storeUsed()); }
    int stored(int good) const { return holding() ? Of(holding()->goods, good) : 0; }
    int holdFree() const { return std::max(0, CargoCap(c.shipClass) - Units(c.cargo)); }
    // All or nothing: it either takes the full sum or returns false with the purse unchanged.
    // Handlers that have already limited the sum to the purse ignore the result.
    bool Pay(int64_t gold) {
        if (gold < 0 || c.gold < gold) return false;
        c.gold -= gold;
        return true;
    }
};

Done Refuse(std::string text) {
    return Done{std::move(text)};
}
// The flag marks a command that concerns the warehouse's contents or level.
Done Ok(bool store = false) {
    Done d;
    d.store = store;
    return d;
}

std::string Short(int good, int have, int need, const char* where) {
    return fmt::format("Не хватает {}: {} — {} из {}", where, GoodName(good), have, need);
}

// ---- ship ------------------------------------------------------------------------------------------

int CapitalGold(int cls) {
    return ClassHp(cls);
}
// A hull of 300 points needs 300 / 20 = 15 wood and 300 / 50 = 6 iron; a very small one still
// needs a unit of each.
Parts CapitalParts(int cls) {
    return {{kWood, std::max(1, ClassHp(cls) / 20)}, {kIron, std::max(1, ClassHp(cls) / 50)}};
}

Done CapitalRepair(Berth& b) {
    if (!b.hull().wrecked) return Refuse("Корпус не разбит — хватит обычного ремонта");
    const int gold = CapitalGold(b.cls());
    // Materials come from the ship's hold, not the warehouse. Every one is checked before the gold
    // is taken, and they leave the hold only after payment, so a refusal costs nothing.
    for (const auto& [good, need] : CapitalParts(b.cls()))
        if (Of(b.c.cargo, good) < need) return Refuse(Short(good, Of(b.c.cargo, good), need, "в трюме"));
    if (!b.Pay(gold)) return Refuse(fmt::format("Не хватает золота: капитальный ремонт стоит {}", gold));
    for (const auto& [good, need] : CapitalParts(b.cls())) Take(b.c.cargo, good, need);
    b.hull().wrecked = false;
    b.hull().hp = ClassHp(b.cls());
    return Ok();
}

// The wreck is broken up: its guns fetch half their price and a hull above a sloop a quarter of its
// points in timber; the captain sails on in a sloop with a light battery and what crew it holds.
Done Scrap(Berth& b) {
    if (!b.hull().wrecked) return Refuse("Списать можно только разбитый корпус");
    const int sloop = 0;
    // Cargo is kept through the exchange, so it has to fit the sloop before anything is changed.
    if (Units(b.c.cargo) > CargoCap(sloop))
        return Refuse(
            fmt::format("Разгрузите трюм: на шлюп войдёт {} из {}", CargoCap(sloop), Units(b.c.cargo)));
    // Ten guns of type 1 bring 10 × 90 / 2 = 450, plus a quarter of the class's full points when
    // the wreck was no sloop. It has to be worked out before class and cannon are overwritten
    // below.
    const int64_t pay = static_cast<int64_t>(b.guns()) * kGunPrice[static_cast<size_t>(b.c.cannon)] / 2 +
                        (b.cls() > sloop ? ClassHp(b.cls()) / 4 : 0);
    b.c.gold += pay;
    b.c.shipClass = sloop;
    b.c.cannon = 0;
    Hull& h = b.hull();
    h.wrecked = false;
    h.hp = ClassHp(sloop);
    h.guns = PortServices::GunSlots(sloop);
    h.crew = std::min(h.crew, PortServices::CrewMax(sloop));
    // The smaller magazine is filled in order of shot type and the surplus is lost. With room for
    // 100, stocks of 80 and 50 become 80 and 20, and a kind left with nothing is erased.
    int room = AmmoCap(sloop);
    for (auto it = h.ammo.begin(); it != h.ammo.end();) {
        it->second = std::min(it->second, room);
        room -= it->second;
        it = it->second > 0 ? std::next(it) : h.ammo.erase(it);
    }
    return Ok();
}

// ---- magazine --------------------------------------------------------------------------------------

Done BuyAmmo(Berth& b, int type, int count) {
    if (type < 0 || type >= static_cast<int>(kAmmo.size())) return Refuse("Таких ядер нет");
    if (count <= 0) return Refuse("Не указано количество");
    // Room is shared by all kinds of shot, not counted per kind.
    const int free = AmmoCap(b.cls()) - AmmoTotal(b.hull());
    if (free <= 0) return Refuse("Погреб полон");
    const int price = kAmmo[static_cast<size_t>(type)].price;
    // Buys as much as the request, the magazine and the purse allow. Asking for 200 with room for
    // 120 and 250 gold at 3 a round gives 250 / 3 = 83.
    const int n = static_cast<int>(std::min<int64_t>({count, free, std::max<int64_t>(0, b.c.gold) / price}));
    if (n <= 0) return Refuse("Не хватает золота");
    b.Pay(static_cast<int64_t>(n) * price);
    b.hull().ammo[type] += n;
    return Ok();
}

Done SetAmmo(Berth& b, int type) {
    if (type < 0 || type >= static_cast<int>(kAmmo.size())) return Refuse("Таких ядер нет");
    if (b.hull().ammoType == type) return Refuse("Эти ядра уже заряжены");
    // Only a kind that is aboard can be loaded. Fit then puts its count into the ship's rounds
    // after the command succeeds.
    if (Of(b.hull().ammo, type) <= 0) return Refuse("Этих ядер в погребе нет");
    b.hull().ammoType = type;
    return Ok();
}

// ---- armoury ---------------------------------------------------------------------------------------

// Replacing every gun by another type: the new guns at the shop's price, the old taken back at half.
int64_t RearmPrice(const Berth& b, int type) {
    // Ten guns going from type 0 to type 2 cost 10 × 130 − 10 × 60 / 2 = 1000. Going down from
    // type 3 to type 0 would give 600 − 2100, and the floor at 0 means rearming never pays gold
    // out.
    const int64_t g = b.guns();
    return std::max<int64_t>(
        0, g * kGunPrice[static_cast<size_t>(type)] - g * kGunPrice[static_cast<size_t>(b.c.cannon)] / 2);
}

Done BuyCannon(Berth& b, int type, bool rearm) {
    if (type < 0 || type >= CannonTypes()) return Refuse("Таких орудий нет");
    if (!Allowed(b.cls(), type))
        return Refuse(fmt::format("Это орудие не встанет на {}", ClassName(b.cls())));
    // Applies to a single gun and to a full rearming alike; types the shop doesn't hold come from
    // CastGun by way of the warehouse.
    if (!InShop(b.harbour, type)) return Refuse("Здесь таких орудий не держат — их льют в мастерской");
    const int price = kGunPrice[static_cast<size_t>(type)];
    if (!rearm) {
        // A ship has one cannon type for all its guns, so a different one can be added only to an
        // empty deck, where the first gun sets the type.
        if (b.guns() > 0 && b.c.cannon != type)
            return Refuse("На борту орудия другого калибра: смените их все или снимите на склад");
        if (b.guns() >= b.slots()) return Refuse("Все места для орудий заняты");
        if (!b.Pay(price)) return Refuse(fmt::format("Не хватает золота: орудие стоит {}", price));
        b.hull().guns += 1;
        b.c.cannon = type;
        return Ok();
    }
    if (b.guns() <= 0) return Refuse("Менять нечего: на борту нет орудий");
    if (b.c.cannon == type) return Refuse("Эти орудия уже стоят");
    const int64_t cost = RearmPrice(b, type);
    if (!b.Pay(cost)) return Refuse(fmt::format("Не хватает золота: перевооружение стоит {}", cost));
    b.c.cannon = type;
    return Ok();
}

// ---- warehouse -------------------------------------------------------------------------------------

Done BuildStore(Berth& b) {
    const int level = b.holding() ? b.holding()->storeLevel : 0;
    // The limit on the number of warehouses applies only to founding a new one; enlarging an
    // existing one is bounded by its top level.
    if (level == 0) {
        int built = 0;
        for (const auto& [port, h] : b.c.estate.ports) built += h.storeLevel > 0 ? 1 : 0;
        if (built >= PortServices::MaxStores)
            return Refuse(fmt::format("Больше {} складов держать нельзя", PortServices::MaxStores));
    } else if (level >= PortServices::MaxStoreLevel()) {
        return Refuse("Склад уже расширен до предела");
    }
    // The level owned now selects the price of the next one.
    const int price = PortServices::StorePrice(level);
    if (!b.Pay(price)) return Refuse(fmt::format("Не хватает золота: нужно {}", price));
    b.holdingMut().storeLevel = level + 1;
    return Ok(true);
}

Done StorePut(Berth& b, int good, int n) {
    if (!b.hasStore()) return Refuse("Склада в этом порту нет");
    if (n <= 0) return Refuse("Не указано количество");
    const int held = Of(b.c.cargo, good);
    if (held <= 0) return Refuse("В трюме этого нет");
    if (b.storeFree() <= 0) return Refuse("Склад полон");
    // Moves as much as request, hold and free space allow. The checks above guarantee at least one
    // unit.
    const int k = std::min({n, held, b.storeFree()});
    Take(b.c.cargo, good, k);
    b.holdingMut().goods[good] += k;
    return Ok(true);
}

Done StoreTake(Berth& b, int good, int n) {
    if (!b.hasStore()) return Refuse("Склада в этом порту нет");
    if (n <= 0) return Refuse("Не указано количество");
    const int stored = b.stored(good);
    if (stored <= 0) return Refuse("На складе этого нет");
    if (b.holdFree() <= 0) return Refuse("Трюм полон");
    // The mirror of StorePut, with the ship's free hold as the limit. A good taken out completely
    // disappears from the warehouse's map.
    const int k = std::min({n, stored, b.holdFree()});
    Take(b.holdingMut().goods, good, k);
    b.c.cargo[good] += k;
    return Ok(true);
}

Done StorePutGuns(Berth& b, int type) {
    if (!b.hasStore()) return Refuse("Склада в этом порту нет");
    if (b.guns() <= 0 || b.c.cannon != type) return Refuse("На корабле нет таких орудий");
    if (b.storeFree() <= 0) return Refuse("Склад полон");
    // Takes off as many guns as there is space for and may leave some mounted. The ship keeps its
    // cannon type even with none left, which is why other handlers look at the type only when guns
    // are aboard.
    const int k = std::min(b.guns(), b.storeFree());
    b.hull().guns -= k;
    b.holdingMut().guns[type] += k;
    return Ok(true);
}

Done StoreTakeGuns(Berth& b, int type) {
    if (!b.hasStore()) return Refuse("Склада в этом порту нет");
    const int stored = b.holding() ? Of(b.holding()->guns, type) : 0;
    // The range is tested before Allowed is called, since that indexes the weight table with the
    // type as it stands.
    if (type < 0 || type >= CannonTypes() || stored <= 0) return Refuse("На складе нет таких орудий");
    if (!Allowed(b.cls(), type))
        return Refuse(fmt::format("Эти орудия не встанут на {}", ClassName(b.cls())));
    if (b.guns() > 0 && b.c.cannon != type)
        return Refuse("На борту орудия другого калибра — сначала снимите их");
    // Mounts what the free slots hold and leaves the rest in the warehouse.
    const int k = std::min(stored, b.slots() - b.guns());
    if (k <= 0) return Refuse("Все места для орудий заняты");
    Take(b.holdingMut().guns, type, k);
    b.hull().guns += k;
    b.c.cannon = type;
    return Ok(true);
}

// ---- bank ------------------------------------------------------------------------------------------

Done Bank(Berth& b, int32_t amount) {
    // A positive amount goes from the purse into this port's deposit, a negative one comes back.
    // Each port keeps its own deposit, and no warehouse is needed.
    if (amount == 0) return Refuse("Не указана сумма");
    const int64_t deposit = b.holding() ? b.holding()->bank : 0;
    if (amount > 0) {
        if (amount > b.c.gold)
            return Refuse(fmt::format("При себе столько нет: {} золота", std::max<int64_t>(0, b.c.gold)));
        // The sum is made in 64 bits, so it can't wrap before being compared with the cap.
        if (deposit + amount > kBankMost) return Refuse("Больше банк на один вклад не примет");
        b.c.gold -= amount;
        b.holdingMut().bank = deposit + amount;
        return Ok();
    }
    // Widened before the sign is turned: the lowest 32-bit value, −2147483648, has no positive
    // counterpart in 32 bits.
    const int64_t want = -static_cast<int64_t>(amount);
    if (want > deposit) return Refuse(fmt::format("На вкладе столько нет: {} золота", deposit));
    b.holdingMut().bank = deposit - want;
    b.c.gold += want;
    return Ok();
}

// ---- shipyard --------------------------------------------------------------------------------------

const Hullwork* HullworkOf(int cls) {
    for (const Hullwork& w : Shipwright())
        if (w.cls == cls) return &w;
    return nullptr;
}

// The pointer leads into the fleet itself, so it must not be kept across adding or removing a
// ship.
FleetShip* FleetOf(Captain& c, int id) {
    for (FleetShip& f : c.estate.fleet)
        if (f.id == id) return &f;
    return nullptr;
}

// Ids travel as 16-bit numbers, so 65535 is the last one handed out. After that the result is 0,
// which elsewhere stands for "no id".
int NewId(Captain& c) {
    return c.estate.nextId <= 0xFFFF ? c.estate.nextId++ : 0;
}

Done OrderShip(Berth& b, int cls) {
    if (!b.harbour || !b.harbour->shipyard) return Refuse("В этом порту нет верфи");
    const Hullwork* w = HullworkOf(cls);
    if (!w) return Refuse("Такой корпус здесь не строят");
    if (!b.hasStore()) return Refuse("Склада здесь нет: верфь берёт материалы с него");
    // Counts the ship being sailed, the fleet and the hulls under construction, so a claim later
    // can't push the captain over the limit.
    if (PortServices::Hulls(b.c) >= PortServices::MaxShips)
        return Refuse(fmt::format("Больше {} кораблей, с заложенными, не держат", PortServices::MaxShips));
    for (const auto& [good, need] : w->parts)
        if (b.stored(good) < need) return Refuse(Short(good, b.stored(good), need, "на складе"));
    // The purse is only compared here, because running out of ids can still refuse the order. Gold
    // and materials are taken after that last check.
    if (b.c.gold < w->gold) return Refuse(fmt::format("Не хватает золота: корпус стоит {}", w->gold));
    const int id = NewId(b.c);
    if (id == 0) return Refuse("Верфь больше не принимает заказов");
    b.Pay(w->gold);
    for (const auto& [good, need] : w->parts) Take(b.holdingMut().goods, good, need);
    // With minuteMs at 60000, a 15-minute hull is ready 900000 ms from now.
    b.c.estate.orders.push_back({id, cls, b.port, b.now + static_cast<int64_t>(w->minutes) * b.minuteMs});
    return Ok(true);
}

Done ClaimShip(Berth& b, int id) {
    auto& orders = b.c.estate.orders;
    const auto it =
        std::find_if(orders.begin(), orders.end(), [&](const ShipOrder& o) { return o.id == id; });
    if (it == orders.end()) return Refuse("Такого заказа нет");
    if (it->port != b.port) return Refuse("Этот корпус строят в другом порту");
    if (b.now < it->readyAtMs)
        return Refuse(fmt::format("Корпус ещё строят: осталось {}", Left(it->readyAtMs - b.now)));
    // A new hull comes bare: no guns, no crew, an empty magazine.
    FleetShip f;
    // The ship keeps the id of its order, so no new one is used up.
    f.id = it->id;
    f.name = PortServices::NewName(b.c, f.id);
    f.cls = it->cls;
    f.port = b.port;
    f.hull.hp = ClassHp(f.cls);
    // Set to 0 explicitly, here and for the crew, because a negative count would be read as a full
    // battery or a full crew.
    f.hull.guns = 0;
    f.hull.crew = 0;
    f.hull.ammo.clear();
    // The order is erased only after its last use, since the iterator is invalid from then on.
    orders.erase(it);
    b.c.estate.fleet.push_back(std::move(f));
    return Ok();
}

Done SwitchShip(Berth& b, int id) {
    FleetShip* f = FleetOf(b.c, id);
    if (!f) return Refuse("Такого корабля во флоте нет");
    if (f->port != b.port) return Refuse("Этот корабль стоит в другом порту");
    // The ship being left is about to become a fleet row, and rows are found by id, so it gets one
    // now if it has none, and a name likewise.
    if (b.c.estate.shipId == 0) b.c.estate.shipId = NewId(b.c);
    if (b.c.estate.shipName.empty()) b.c.estate.shipName = PortServices::NewName(b.c, b.c.estate.shipId);
    // An exchange in place: the current ship is copied out, the chosen one copied in, and the copy
    // then takes over the fleet row. The order matters, since overwriting the row first would lose
    // the chosen ship. Crew, shot and cargo stay with their own hull, and the fleet keeps its
    // size.
    FleetShip now;
    now.id = b.c.estate.shipId;
    now.name = b.c.estate.shipName;
    now.cls = b.c.shipClass;
    now.port = b.port;
    now.cannon = b.c.cannon;
    now.hull = b.c.estate.hull;
    now.cargo = b.c.cargo;
    b.c.estate.shipId = f->id;
    b.c.estate.shipName = f->name;
    b.c.shipClass = f->cls;
    b.c.cannon = f->cannon;
    b.c.estate.hull = f->hull;
    b.c.cargo = f->cargo;
    *f = std::move(now);
    return Ok();
}

Done MoveCrew(Berth& b, int id, int count) {
    FleetShip* f = FleetOf(b.c, id);
    if (!f) return Refuse("Такого корабля во флоте нет");
    if (f->port != b.port) return Refuse("Этот корабль стоит в другом порту");
    if (count == 0) return Refuse("Не указано, сколько людей");
    int& mine = b.hull().crew;
    int& theirs = f->hull.crew;
    // The sign gives the direction: positive sends people to the other ship, negative brings them
    // back.
    if (count > 0) {
        // One person always stays aboard. Sending 20 with 12 aboard and 5 places free on the other
        // ship moves min(20, 11, 5) = 5.
        const int k = std::min({count, mine - 1, PortServices::CrewMax(f->cls) - theirs});
        if (k <= 0)
            return Refuse(mine <= 1 ? "На своём корабле надо оставить хотя бы одного"
                                    : "На том корабле полный экипаж");
        mine -= k;
        theirs += k;
        return Ok();
    }
    const int k = std::min({-count, theirs, PortServices::CrewMax(b.cls()) - mine});
    if (k <= 0) return Refuse(theirs <= 0 ? "На том корабле нет людей" : "На своём корабле полный экипаж");
    theirs -= k;
    mine += k;
    return Ok();
}

// ---- workshop --------------------------------------------------------------------------------------

// Batches of a recipe the warehouse's stock, the purse and the warehouse's room allow.
int CraftCan(const Berth& b, const Recipe& r) {
    // A ceiling on batches in one go, lowered below by each good, the purse and the room.
    int64_t can = 10000;
    for (const auto& [good, need] : r.from) can = std::min<int64_t>(can, b.stored(good) / need);
    // Recipes without a fee skip this step, which would otherwise divide by zero.
    if (r.gold > 0) can = std::min<int64_t>(can, std::max<int64_t>(0, b.c.gold) / r.gold);
    int in = 0;
    for (const auto& [good, need] : r.from) in += need;
    // Used-up goods free their space, so only the net growth needs room. Powder turns 3 units into
    // 4, so 5 free units allow 5 batches; rum turns 3 into 2 and fits even a full warehouse.
    if (r.count > in) can = std::min<int64_t>(can, b.storeFree() / (r.count - in));
    return b.hasStore() ? static_cast<int>(std::max<int64_t>(0, can)) : 0;
}

Done Craft(Berth& b, int index, int count) {
    if (index < 0 || index >= static_cast<int>(Recipes().size())) return Refuse("Такого передела нет");
    if (!b.hasStore()) return Refuse("Склада здесь нет: мастерская берёт сырьё с него");
    if (count <= 0) return Refuse("Не указано количество");
    const Recipe& r = Recipes()[static_cast<size_t>(index)];
    // The same function gives the figure Fill shows, so the number offered and the number made
    // follow one rule.
    const int k = std::min(count, CraftCan(b, r));
    if (k <= 0) {
        // Nothing can be made, so the causes are tried in turn: a missing good, then gold. If
        // neither applies, the lack of room is what remains.
        for (const auto& [good, need] : r.from)
            if (b.stored(good) < need) return Refuse(Short(good, b.stored(good), need, "на складе"));
        if (b.c.gold < r.gold) return Refuse("Не хватает золота");
        return Refuse("Склад полон");
    }
    b.Pay(static_cast<int64_t>(k) * r.gold);
    Holding& h = b.holdingMut();
    for (const auto& [good, need] : r.from) Take(h.goods, good, need * k);
    h.goods[r.out] += r.count * k;
    return Ok(true);
}

int CastGunCan(const Berth& b, int type) {
    if (!b.hasStore()) return 0;
    // Free space is not checked because casting always gains some: even the lightest gun uses 5
    // iron and 3 boards and takes up one unit. With 22 iron, 10 boards and 100 gold, type 0 allows
    // min(4, 3, 6) = 3.
    int64_t can = std::min(b.stored(kIron) / CastIron(type), b.stored(kBoards) / CastBoards(type));
    can = std::min<int64_t>(can, std::max<int64_t>(0, b.c.gold) / CastFee(type));
    return static_cast<int>(std::max<int64_t>(0, can));
}

int CastAmmoCan(const Berth& b, int type) {
    if (!b.hasStore()) return 0;
    const AmmoKind& a = kAmmo[static_cast<size_t>(type)];
    int64_t can = std::min(b.stored(kIron) / a.iron, b.stored(kPowder) / a.powder);
    can = std::min<int64_t>(can, std::max<int64_t>(0, b.c.gold) / AmmoFee(type));
    // Only whole batches count: room for 120 rounds allows two of 50. The floor at 0 on the next
    // line covers a magazine already above its capacity.
    can = std::min<int64_t>(can, (AmmoCap(b.c.shipClass) - AmmoTotal(b.c.estate.hull)) / kAmmoBatch);
    return static_cast<int>(std::max<int64_t>(0, can));
}

// A cast gun goes into the warehouse, to be mounted from there.
Done CastGun(Berth& b, int type, int count) {
    if (type < 0 || type >= CannonTypes()) return Refuse("Таких орудий нет");
    if (!b.hasStore()) return Refuse("Склада здесь нет: литейная берёт сырьё с него");
    if (count <= 0) return Refuse("Не указано количество");
    // Neither the shop's range nor the ship's class matters here. Whether the gun fits is decided
    // by StoreTakeGuns when it is mounted.
    const int k = std::min(count, CastGunCan(b, type));
    if (k <= 0) {
        if (b.stored(kIron) < CastIron(type))
            return Refuse(Short(kIron, b.stored(kIron), CastIron(type), "на складе"));
        if (b.stored(kBoards) < CastBoards(type))
            return Refuse(Short(kBoards, b.stored(kBoards), CastBoards(type), "на складе"));
        return Refuse(fmt::format("Не хватает золота: отливка стоит {}", CastFee(type)));
    }
    b.Pay(static_cast<int64_t>(k) * CastFee(type));
    Holding& h = b.holdingMut();
    Take(h.goods, kIron, CastIron(type) * k);
    Take(h.goods, kBoards, CastBoards(type) * k);
    h.guns[type] += k;
    return Ok(true);
}

// Cast shot goes straight into the ship's magazine.
Done CastAmmo(Berth& b, int type, int count) {
    if (type < 0 || type >= static_cast<int>(kAmmo.size())) return Refuse("Таких ядер нет");
    if (!b.hasStore()) return Refuse("Склада здесь нет: литейная берёт сырьё с него");
    if (count <= 0) return Refuse("Не указано количество");
    const int k = std::min(count, CastAmmoCan(b, type));
    const AmmoKind& a = kAmmo[static_cast<size_t>(type)];
    // Names the first obstacle, with gold last as the only one left after room, iron and powder
    // have passed.
    if (k <= 0) {
        if (AmmoCap(b.cls()) - AmmoTotal(b.hull()) < kAmmoBatch)
            return Refuse(fmt::format("В погребе нет места на партию в {} ядер", kAmmoBatch));
        if (b.stored(kIron) < a.iron) return Refuse(Short(kIron, b.stored(kIron), a.iron, "на складе"));
        if (b.stored(kPowder) < a.powder)
            return Refuse(Short(kPowder, b.stored(kPowder), a.powder, "на складе"));
        return Refuse(fmt::format("Не хватает золота: отливка стоит {}", AmmoFee(type)));
    }
    b.Pay(static_cast<int64_t>(k) * AmmoFee(type));
    Holding& h = b.holdingMut();
    Take(h.goods, kIron, a.iron * k);
    Take(h.goods, kPowder, a.powder * k);
    b.hull().ammo[type] += kAmmoBatch * k;
    return Ok(true);
}

// A null map means there is no stock to compare with, and every part is then reported as 0 in
// hand.
json PartsJson(const Parts& parts, const std::map<int, int>* from) {
    json list = json::array();
    for (const auto& [good, need] : parts)
        list.push_back({{"name", GoodName(good)}, {"need", need}, {"have", from ? Of(*from, good) : 0}});
    return list;
}

// Brings a 64-bit value into the range of a non-negative 32-bit one, so a negative purse or an
// elapsed time is shown as 0.
int Clamp32(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- the service's face --------------------------------------------------------------------------------

PortServices::PortServices(std::map<int, Harbour> harbours, int64_t minuteMs)
    : harbours_(std::move(harbours)), minuteMs_(std::max<int64_t>(1, minuteMs)) {}

std::string PortServices::NewName(const Captain& c, int id) {
    // Mixes the account into the number so that equal ship ids don't give every captain the same
    // one: account 1234 with ship 2 gives 234 × 7 + 2 = 1640.
    return NewShipName(c.estate, static_cast<int>(c.accountId % 1000) * 7 + id);
}
std::string PortServices::ShipTitle(const FleetShip& f) {
    return fmt::format("{} ({})", f.name, ClassName(f.cls));
}
int PortServices::GunPrice(int type) {
    return kGunPrice[static_cast<size_t>(std::clamp(type, 0, static_cast<int>(kGunPrice.size()) - 1))];
}
// A class the shipwright doesn't build has price 0, which here means "not listed" and not "free".
int PortServices::HullPrice(int cls) {
    const Hullwork* w = HullworkOf(cls);
    return w ? w->gold : 0;
}
int PortServices::StoreRoom(const Captain& c, int port) {
    const auto it = c.estate.ports.find(port);
    // −1 says there is no warehouse, which callers can tell apart from a full one with 0 units
    // free.
    if (it == c.estate.ports.end() || it->second.storeLevel <= 0) return -1;
    return std::max(0, StoreCap(it->second.storeLevel) - Units(it->second.goods) - Units(it->second.guns));
}
int PortServices::Hulls(const Captain& c) {
    return 1 + static_cast<int>(c.estate.fleet.size() + c.estate.orders.size());
}
int PortServices::NewFleetId(Captain& c) {
    return NewId(c);
}

int PortServices::StorePrice(int level) {
    return kStoreLevelPrice[static_cast<size_t>(std::clamp(level, 0, MaxStoreLevel() - 1))];
}
// Level 0 is raised to 1 and would report 200 units, so whether a warehouse exists must be checked
// before asking for its capacity.
int PortServices::StoreCap(int level) {
    return kStoreLevelCap[static_cast<size_t>(std::clamp(level, 1, MaxStoreLevel()) - 1)];
}
int PortServices::MaxStoreLevel() {
    return static_cast<int>(kStoreLevelCap.size());
}
int PortServices::CrewMax(int cls) {
    return TableRows::ShipOf(cls).crew;
}
int PortServices::GunSlots(int cls) {
    return TableRows::ShipOf(cls).gunsPerSide * 2;
}
int PortServices::Crew(const Captain& c) {
    const int crew = c.estate.hull.crew;
    // A negative crew stands for "never set" and counts as full. A larger number than the class
    // holds is cut to its maximum.
    return crew < 0 ? CrewMax(c.shipClass) : std::min(crew, CrewMax(c.shipClass));
}
int PortServices::Guns(const Captain& c) {
    const int guns = c.estate.hull.guns;
    return guns < 0 ? GunSlots(c.shipClass) : std::min(guns, GunSlots(c.shipClass));
}
bool PortServices::Repairable(const Captain& c) {
    return !c.estate.hull.wrecked;
}

void PortServices::Board(Captain& c, SimShip& ship) {
    // Replaces the "negative means full" marks with real numbers and brings the rest into range,
    // so handlers can add and subtract directly. The wrecked flag is left as it is.
    const auto concrete = [](Hull& h, int cls) {
        const int full = ClassHp(cls);
        if (h.hp <= 0 || h.hp > full) h.hp = full;  // a hull that sank comes back whole, as at a respawn
        h.guns = h.guns < 0 ? GunSlots(cls) : std::min(h.guns, GunSlots(cls));
        h.crew = h.crew < 0 ? CrewMax(cls) : std::min(h.crew, CrewMax(cls));
        h.ammoType = std::clamp(h.ammoType, 0, static_cast<int>(kAmmo.size()) - 1);
    };
    concrete(c.estate.hull, c.shipClass);
    NameShips(c.estate);
    for (FleetShip& f : c.estate.fleet) {
        // Class and cannon are brought into range first, because the hull's limits are looked up
        // by class on the line after.
        f.cls = ClampCls(f.cls);
        f.cannon = std::clamp(f.cannon, 0, CannonTypes() - 1);
        concrete(f.hull, f.cls);
    }
    Fit(ship, c);
}

void PortServices::Fit(SimShip& ship, const Captain& c) {
    ship.cls = c.shipClass;
    ship.cannon = c.cannon;
    const int guns = Guns(c);
    // An odd gun goes to the port side: 7 guns are split into 4 and 3.
    ship.gunsPort = (guns + 1) / 2;
    ship.gunsStarboard = guns / 2;
    ship.maxHp = ClassHp(c.shipClass);
    ship.ammoType = c.estate.hull.ammoType;
    // The ship knows only the rounds of the loaded kind; the other stocks stay in the estate.
    ship.rounds = Of(c.estate.hull.ammo, ship.ammoType);
    const int hp = c.estate.hull.hp;
    ship.hp = hp <= 0 || hp > ship.maxHp ? ship.maxHp : hp;
}

bool PortServices::Moored(Captain& c, const SimShip& ship) {
    Hull& h = c.estate.hull;
    const Hull before = h;
    // A ship that sank or has no points left doesn't overwrite the recorded points.
    if (ship.hp > 0 && !ship.sinking) h.hp = ship.hp;
    // Below a tenth of full strength the hull is wrecked: with 300 points, 29 is a wreck and 30 is
    // not. The flag is only ever set here; CapitalRepair and Scrap clear it.
    if (ship.hp * 10 < ship.maxHp) h.wrecked = true;
    return h.hp != before.hp || h.wrecked != before.wrecked;
}

std::string PortServices::EmptyMagazine(const Captain& c) {
    const Hull& h = c.estate.hull;
    if (AmmoTotal(h) <= 0) return "Погреб пуст — купите ядра в порту";
    const int type = std::clamp(h.ammoType, 0, static_cast<int>(kAmmo.size()) - 1);
    return fmt::format("{} кончились — в порту зарядите другие", kAmmo[static_cast<size_t>(type)].name);
}

bool PortServices::Fired(Captain& c, const SimShip& ship) {
    Hull& h = c.estate.hull;
    // Nothing is copied when the ship's count is negative, when it belongs to another kind of shot
    // than the estate has loaded, or when both already agree. The result tells whether the estate
    // changed.
    if (ship.rounds < 0 || ship.ammoType != h.ammoType || Of(h.ammo, h.ammoType) == ship.rounds) return false;
    if (ship.rounds > 0) {
        h.ammo[h.ammoType] = ship.rounds;
    } else {
        h.ammo.erase(h.ammoType);
    }
    return true;
}

std::string PortServices::UndockRefusal(const Captain& c) {
    if (c.estate.hull.wrecked) return "Корпус разбит — в море на нём не выйти";
    if (Crew(c) < 1) return "Без команды в море не выйти — переведите людей на борт";
    // An empty string means the ship may sail.
    return {};
}

PortServices::Done PortServices::Command(Captain& c, SimShip& ship, std::span<const uint8_t> p,
                                         int64_t nowMs) const {
    if (ship.dockedAt < 0) return Refuse("Это делают только в порту");
    const auto h = harbours_.find(ship.dockedAt);
    Berth b{c, ship, ship.dockedAt, h == harbours_.end() ? nullptr : &h->second, nowMs, minuteMs_};
    // The hull as it lies now: a repair or a hit since the last command counts.
    if (ship.hp > 0) c.estate.hull.hp = ship.hp;
    // Byte 0 is the command, so p must not be empty, and the arguments begin at 1. Each Wire read
    // moves this position on.
    size_t at = 1;
    Done d;
    switch (p[0]) {
        case C2S_CapitalRepair:
            d = CapitalRepair(b);
            break;
        case C2S_ScrapWreck:
            d = Scrap(b);
            break;
        case C2S_BuyAmmo: {
            // Read in a statement of its own, because C++ doesn't fix the order in which call
            // arguments are evaluated, and two reads in one call could swap the fields.
            const int type = Wire::U8(p, at);
            d = BuyAmmo(b, type, Wire::U16(p, at));
            break;
        }
        case C2S_SetAmmo:
            d = SetAmmo(b, Wire::U8(p, at));
            break;
        case C2S_BuyCannon: {
            const int type = Wire::U8(p, at);
            d = BuyCannon(b, type, Wire::U8(p, at) != 0);
            break;
        }
        case C2S_Store: {
            // All warehouse operations carry the same three fields, used or not. The second is a
            // good for Put and Take and a gun type for PutGuns and TakeGuns.
            const int op = Wire::U8(p, at);
            const int a = Wire::U16(p, at);
            const int n = Wire::U16(p, at);
            switch (op) {
                case StoreOp_State:
                    // Asks only to see the warehouse: nothing is changed, and the reply is marked
                    // quiet.
                    d = Ok(true);
                    d.quiet = true;
                    break;
                case StoreOp_Build:
                    d = BuildStore(b);
                    break;
                case StoreOp_Put:
                    d = StorePut(b, a, n);
                    break;
                case StoreOp_Take:
                    d = StoreTake(b, a, n);
                    break;
                case StoreOp_PutGuns:
                    d = StorePutGuns(b, a);
                    break;
                case StoreOp_TakeGuns:
                    d = StoreTakeGuns(b, a);
                    break;
                default:
                    d = Refuse("Склад такого не делает");
            }
            break;
        }
        case C2S_Bank:
            d = Bank(b, Wire::I32(p, at));
            break;
        case C2S_OrderShip:
            d = OrderShip(b, Wire::U16(p, at));
            break;
        case C2S_ClaimShip:
            d = ClaimShip(b, Wire::U16(p, at));
            break;
        case C2S_SwitchShip:
            d = SwitchShip(b, Wire::U16(p, at));
            break;
        case C2S_MoveCrew: {
            const int id = Wire::U16(p, at);
            d = MoveCrew(b, id, Wire::I16(p, at));
            break;
        }
        case C2S_Craft: {
            const int index = Wire::U8(p, at);
            d = Craft(b, index, Wire::U16(p, at));
            break;
        }
        case C2S_CastGun: {
            const int type = Wire::U8(p, at);
            d = CastGun(b, type, Wire::U16(p, at));
            break;
        }
        case C2S_CastAmmo: {
            const int type = Wire::U8(p, at);
            d = CastAmmo(b, type, Wire::U16(p, at));
            break;
        }
        default:
            d = Refuse("Этой службы в порту нет");
    }
    // A success may have changed class, guns, shot or points, so the live ship is set up again.
    // Its current points went into the estate before the handler ran, so this doesn't undo damage
    // or repair.
    if (d.ok()) Fit(ship, c);
    return d;
}

void PortServices::Fill(json& j, const Captain& cap, const SimShip& ship, int64_t nowMs) const {
    // On copies: the commands' accessors read them, and nothing here may change the originals.
    Captain c = cap;
    SimShip moored = ship;
    const auto hit = harbours_.find(ship.dockedAt);
    const Harbour* harbour = hit == harbours_.end() ? nullptr : &hit->second;
    Berth b{c, moored, ship.dockedAt, harbour, nowMs, minuteMs_};
    const Hull& h = c.estate.hull;
    const int cls = c.shipClass, guns = Guns(c), slots = GunSlots(cls);

    j["wrecked"] = h.wrecked;
    j["crew"] = Crew(c);
    j["crewMax"] = CrewMax(cls);
    // Ordinary repair is zeroed for a wreck, since only a capital repair or scrapping deals with
    // it.
    if (h.wrecked) j["repair"] = {{"hp", 0}, {"cost", 0}};
    if (h.wrecked)
        j["capitalRepair"] = {{"gold", CapitalGold(cls)}, {"parts", PartsJson(CapitalParts(cls), &c.cargo)}};

    json ammo = json::array();
    for (size_t k = 0; k < kAmmo.size(); ++k)
        ammo.push_back({{"type", static_cast<int>(k)},
                        {"name", kAmmo[k].name},
                        {"price", kAmmo[k].price},
                        {"note", kAmmo[k].note},
                        {"held", Of(h.ammo, static_cast<int>(k))}});
    j["ammoType"] = h.ammoType;
    j["ammoTotal"] = AmmoTotal(h);
    j["ammoCap"] = AmmoCap(cls);
    j["ammo"] = ammo;

    json cannons = json::array();
    for (int t = 0; t < CannonTypes(); ++t) {
        const bool allowed = Allowed(cls, t), shop = InShop(harbour, t), owned = t == c.cannon;
        const int price = kGunPrice[static_cast<size_t>(t)];
        // "canAdd" repeats the conditions BuyCannon tests for a single gun, and "rearm" its rules
        // for a full exchange; change them together. A "rearm" of 0 means either that it isn't
        // possible or that the old guns cover the price.
        cannons.push_back(
            {{"type", t},
             {"name", TableRows::Cannons[static_cast<size_t>(t)].name},
             {"price", price},
             {"damage", Combat::BallDamage(t)},
             {"range", static_cast<int>(std::lround(TableRows::Cannons[static_cast<size_t>(t)].range))},
             {"reload", static_cast<float>(Combat::ReloadMs(t)) / 1000.f},
             {"owned", owned},
             {"full", slots},
             {"fits", allowed ? slots - guns : 0},
             {"allowed", allowed},
             {"rearm", allowed && shop && !owned && guns > 0 ? Clamp32(RearmPrice(b, t)) : 0},
             {"inShop", shop},
             {"canAdd", allowed && shop && (guns == 0 || owned) && guns < slots && c.gold >= price}});
    }
    j["guns"] = guns;
    j["gunSlots"] = slots;
    j["gunsPort"] = (guns + 1) / 2;
    j["gunsStarboard"] = guns / 2;
    j["cannons"] = cannons;

    const Holding* here = b.holding();
    // Stands in for the stock when the captain owns nothing here, and must live as long as the
    // reference below that may point to it.
    const std::map<int, int> none;
    const std::map<int, int>& stock = here ? here->goods : none;
    j["hasStore"] = b.hasStore();
    j["bank"] = Clamp32(here ? here->bank : 0);

    const auto portName = [&](int id) {
        const auto it = harbours_.find(id);
        return it == harbours_.end() ? fmt::format("порт №{}", id) : it->second.name;
    };
    // The list of hulls is present only in a port with a shipyard; elsewhere the key is missing,
    // not empty.
    if (harbour && harbour->shipyard) {
        json build = json::array();
        for (const Hullwork& w : Shipwright())
            build.push_back({{"cls", w.cls},
                             {"name", ClassName(w.cls)},
                             {"gold", w.gold},
                             {"minutes", w.minutes},
                             {"parts", PartsJson(w.parts, &stock)}});
        j["build"] = build;
    }
    json orders = json::array();
    for (const ShipOrder& o : c.estate.orders)
        orders.push_back({{"id", o.id},
                          {"name", ClassName(o.cls)},
                          {"portName", portName(o.port)},
                          {"here", o.port == ship.dockedAt},
                          {"leftMs", Clamp32(o.readyAtMs - nowMs)},
                          {"ready", nowMs >= o.readyAtMs}});
    j["orders"] = orders;
    json fleet = json::array(), all = json::array();
    for (const FleetShip& f : c.estate.fleet) {
        const json row = {{"id", f.id},
                          {"cls", f.cls},
                          {"name", PortServices::ShipTitle(f)},
                          {"portName", portName(f.port)},
                          {"here", f.port == ship.dockedAt},
                          {"wrecked", f.hull.wrecked},
                          {"hp", std::max(0, f.hull.hp)},
                          {"maxHp", ClassHp(f.cls)},
                          {"guns", std::max(0, f.hull.guns)},
                          {"gunSlots", GunSlots(f.cls)},
                          {"crew", std::max(0, f.hull.crew)},
                          {"crewMax", CrewMax(f.cls)},
                          {"cargo", Units(f.cargo)},
                          {"cargoCap", CargoCap(f.cls)},
                          {"cannon", TableRows::CannonOf(f.cannon).name}};
        // Ships in this port go into both lists, those elsewhere only into the complete one.
        if (f.port == ship.dockedAt) fleet.push_back(row);
        all.push_back(row);
    }
    j["fleet"] = fleet;
    j["fleetAll"] = all;

    json craft = json::array();
    for (size_t k = 0; k < Recipes().size(); ++k) {
        const Recipe& r = Recipes()[k];
        craft.push_back({{"index", static_cast<int>(k)},
                         {"out", GoodName(r.out)},
                         {"count", r.count},
                         {"gold", r.gold},
                         {"from", PartsJson(r.from, &stock)},
                         {"can", CraftCan(b, r)}});
    }
    j["craft"] = craft;
    json castGuns = json::array(), castAmmo = json::array();
    for (int t = 0; t < CannonTypes(); ++t)
        castGuns.push_back({{"cannon", t},
                            {"name", TableRows::Cannons[static_cast<size_t>(t)].name},
                            {"iron", CastIron(t)},
                            {"boards", CastBoards(t)},
                            {"gold", CastFee(t)},
                            {"buyPrice", kGunPrice[static_cast<size_t>(t)]},
                            {"can", CastGunCan(b, t)}});
    for (size_t k = 0; k < kAmmo.size(); ++k)
        castAmmo.push_back({{"ammo", static_cast<int>(k)},
                            {"name", kAmmo[k].name},
                            {"batch", kAmmoBatch},
                            {"iron", kAmmo[k].iron},
                            {"powder", kAmmo[k].powder},
                            {"gold", AmmoFee(static_cast<int>(k))},
                            {"buyPrice", kAmmoBatch * kAmmo[k].price},
                            {"can", CastAmmoCan(b, static_cast<int>(k))}});
    j["cast"] = {{"iron", Of(stock, kIron)},
                 {"boards", Of(stock, kBoards)},
                 {"powder", Of(stock, kPowder)},
                 {"guns", castGuns},
                 {"ammo", castAmmo}};
}

json PortServices::Store(const Captain& cap, const SimShip& ship) const {
    Captain c = cap;
    SimShip moored = ship;
    // No harbour or time is passed, because the warehouse accessors used here need neither.
    Berth b{c, moored, ship.dockedAt, nullptr, 0, minuteMs_};
    int built = 0;
    for (const auto& [port, h] : c.estate.ports) built += h.storeLevel > 0 ? 1 : 0;
    const Holding* here = b.holding();
    const int level = b.hasStore() ? here->storeLevel : 0;
    json j = {{"exists", level > 0},
              {"canBuild", built < MaxStores},
              {"built", built},
              {"max", MaxStores},
              {"price", StorePrice(0)},
              {"firstCap", StoreCap(1)},
              {"gold", Clamp32(c.gold)},
              {"level", level},
              {"maxLevel", MaxStoreLevel()},
              {"cap", b.storeCap()},
              {"used", b.storeUsed()},
              {"hold", {{"used", Units(c.cargo)}, {"cap", CargoCap(c.shipClass)}}}};
    // Without a warehouse the answer ends with the terms of building one; the stock, guns and
    // upgrade are left out.
    if (level == 0) return j;
    if (level < MaxStoreLevel()) j["upgrade"] = {{"price", StorePrice(level)}, {"cap", StoreCap(level + 1)}};
    // Merges both places so that a good in either gets one row: 30 wood stored and 12 in the hold
    // give {30, 12}, and a side without it stays 0.
    std::map<int, std::pair<int, int>> rows;  // good → stored, held
    for (const auto& [good, n] : here->goods) rows[good].first = n;
    for (const auto& [good, n] : c.cargo)
        if (n > 0) rows[good].second = n;
    json goods = json::array();
    for (const auto& [good, sh] : rows)
        goods.push_back({{"id", good}, {"name", GoodName(good)}, {"stored", sh.first}, {"held", sh.second}});
    j["goods"] = goods;
    json guns = json::array();
    for (const auto& [type, n] : here->guns)
        guns.push_back({{"type", type}, {"name", TableRows::CannonOf(type).name}, {"stored", n}});
    j["guns"] = guns;
    j["onShip"] = {{"type", c.cannon},
                   {"name", TableRows::CannonOf(c.cannon).name},
                   {"guns", Guns(c)},
                   {"slots", GunSlots(c.shipClass)}};
    return j;
}

}  // namespace server
