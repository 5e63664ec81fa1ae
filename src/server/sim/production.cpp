// The architect: licences (each a place for a building, dearer one after another and asking more
// standing with the port's nation), buildings that make a good the port produces, upgrades and
// demolition. A building works whole hours out of the captain's warehouse in its port: each hour eats
// its level in victuals there and puts its output there, as much as the warehouse has room for.
// Without victuals, without a warehouse or with the warehouse full it stands, and those hours are
// lost. The hours are counted when the captain's state is next read, so a building works while its
// owner is away.
#include <fmt/format.h>

#include <algorithm>

#include "server/sim/market.h"
#include "server/sim/port_services.h"
#include "server/sim/town_services.h"

namespace server {

namespace {

using json = nlohmann::json;

// The goods a port produces: what a building there may make.
std::vector<int> ProducedAt(const TownEnv& env, int port) {
    std::vector<int> out;
    if (!env.markets) return out;
    if (const auto m = env.markets->find(port); m != env.markets->end())
        for (const auto& [g, lot] : m->second.lots)
            if (lot.role == GoodRole::Produces) out.push_back(g);
    return out;
}

int NationAt(const TownEnv& env) {
    const TownPort* p = env.Port(env.dockedAt);
    return p ? p->nation : 0;
}

Building* Find(TownCaptain& t, int id) {
    for (auto& b : t.buildings)
        if (b.id == id) return &b;
    return nullptr;
}

int Units(const std::map<int, int>& m) {
    int64_t n = 0;
    for (const auto& [k, v] : m) n += std::max(0, v);
    return static_cast<int>(std::min<int64_t>(n, INT32_MAX));
}

// The captain's warehouse in a port; null where none is built.
Holding* WarehouseAt(Captain& c, int port) {
    const auto it = c.estate.ports.find(port);
    return it == c.estate.ports.end() || it->second.storeLevel <= 0 ? nullptr : &it->second;
}

// Units the warehouse still has room for: goods and guns both take room.
int Room(const Holding& h) {
    return std::max(0, PortServices::StoreCap(h.storeLevel) - Units(h.goods) - Units(h.guns));
}

}  // namespace

namespace Production {

int64_t LicencePrice(int licences) {
    return licences >= MaxLicences ? 0 : 2000 * static_cast<int64_t>(licences + 1);
}
int LicenceRep(int licences) {
    return 10 * licences;
}
int PerHour(int level) {
    return 10 * std::clamp(level, 1, MaxLevel);
}
int64_t UpgradePrice(int level) {
    return level >= MaxLevel ? 0 : 1000 * static_cast<int64_t>(level);
}

bool Run(const TownEnv& env, Captain& c) {
    TownCaptain& t = c.town;
    const int64_t hour = std::max<int64_t>(1, env.hourMs);
    std::map<int, int> made;
    std::vector<std::string> full;
    for (Building& b : t.buildings) {
        if (env.nowMs < b.sinceMs)
            b.sinceMs = env.nowMs;  // a clock set back does not stop a building for good
        int64_t hours = (env.nowMs - b.sinceMs) / hour;
        if (hours <= 0) continue;
        if (hours > MaxCatchUpHours) {
            b.sinceMs = env.nowMs - MaxCatchUpHours * hour;
            hours = MaxCatchUpHours;
        }
        Holding* store = WarehouseAt(c, b.port);
        int64_t worked = 0;
        bool cut = !store;
        for (; store && worked < hours; ++worked) {
            const auto victuals = store->goods.find(Town::VictualsGood);
            if (victuals == store->goods.end() || victuals->second < b.level) break;
            // The hour's victuals make room before its output needs it.
            const int room = Room(*store) + b.level;
            const int n = std::min(PerHour(b.level), room);
            if (n <= 0) {
                cut = true;
                break;
            }
            victuals->second -= b.level;
            store->goods[b.good] += n;
            made[b.good] += n;
            if (n < PerHour(b.level)) {
                cut = true;
                ++worked;
                break;
            }
        }
        if (store) std::erase_if(store->goods, [](const auto& g) { return g.second <= 0; });
        // Hours standing are lost, not owed: the count starts again now.
        b.sinceMs = worked < hours ? env.nowMs : b.sinceMs + worked * hour;
        // A full warehouse is told once, until the building has worked a whole hour again.
        if (cut && !b.full) {
            const TownPort* p = env.Port(b.port);
            const std::string port = p ? p->name : fmt::format("№{}", b.port);
            full.push_back(
                store ? fmt::format("склад в порту {} полон — {} не помещается", port, GoodNameOf(b.good))
                      : fmt::format("в порту {} нет склада — {} некуда класть", port, GoodNameOf(b.good)));
        }
        if (cut) {
            b.full = true;
        } else if (worked > 0) {
            b.full = false;
        }
    }
    if (made.empty() && full.empty()) return false;
    std::string line;
    if (!made.empty()) {
        line = "Здания сделали:";
        bool first = true;
        for (const auto& [g, q] : made) {
            line += fmt::format("{} {} — {}", first ? "" : ",", GoodNameOf(g), q);
            first = false;
        }
    }
    for (const std::string& f : full) line += (line.empty() ? "Здания встали: " : "; ") + f;
    // Not yet seen: said together, within the length of a line on the screen.
    if (!t.produced.empty() && t.produced.size() + line.size() < 600) line = t.produced + ". " + line;
    t.produced = line;
    return true;
}

bool FoldStore(Captain& c) {
    bool moved = false;
    for (auto& [port, goods] : c.town.store) {
        Holding* h = WarehouseAt(c, port);
        if (!h) continue;
        for (auto& [good, q] : goods) {
            const int n = std::min(std::max(0, q), Room(*h));
            if (n <= 0) continue;
            h->goods[good] += n;
            q -= n;
            moved = true;
        }
        std::erase_if(goods, [](const auto& g) { return g.second <= 0; });
    }
    std::erase_if(c.town.store, [](const auto& p) { return p.second.empty(); });
    return moved;
}

json State(const TownEnv& env, Captain& c) {
    TownCaptain& t = c.town;
    const int nation = NationAt(env);
    json buildings = json::array(), canBuild = json::array();
    for (const Building& b : t.buildings) {
        const TownPort* p = env.Port(b.port);
        int perUnit = 0;
        if (env.markets)
            if (const auto m = env.markets->find(b.port); m != env.markets->end())
                if (const auto lot = m->second.lots.find(b.good); lot != m->second.lots.end())
                    if (const Good* g = FindGood(b.good))
                        perUnit = Market::BuyPrice(*g, lot->second, lot->second.stock);
        buildings.push_back({{"id", b.id},
                             {"good", b.good},
                             {"name", fmt::format("Мануфактура: {}", GoodNameOf(b.good))},
                             {"level", b.level},
                             {"here", b.port == env.dockedAt},
                             {"portName", p ? p->name : std::string()},
                             {"perHour", PerHour(b.level)},
                             {"goldPerUnit", perUnit},
                             {"upgrade", UpgradePrice(b.level)}});
    }
    for (const int g : ProducedAt(env, env.dockedAt)) {
        const bool already = std::any_of(t.buildings.begin(), t.buildings.end(), [&](const Building& b) {
            return b.port == env.dockedAt && b.good == g;
        });
        canBuild.push_back({{"good", g},
                            {"name", fmt::format("Мануфактура: {}", GoodNameOf(g))},
                            {"material", fmt::format("на провианте")},
                            {"cost", BuildCost},
                            {"already", already}});
    }
    int victuals = 0;
    if (const Holding* h = WarehouseAt(c, env.dockedAt))
        if (const auto v = h->goods.find(Town::VictualsGood); v != h->goods.end()) victuals = v->second;
    const TownPort* here = env.Port(env.dockedAt);
    json j = {{"port", here ? here->name : std::string()},
              {"gold", std::clamp<int64_t>(c.gold, 0, INT32_MAX)},
              {"licences", t.licences},
              {"slots", t.licences},
              {"max", MaxLicences},
              {"licencePrice", LicencePrice(t.licences)},
              {"licenceRep", LicenceRep(t.licences)},
              {"rep", Town::Rep(t, nation)},
              {"victuals", victuals},
              {"settled", t.produced},
              {"buildings", buildings},
              {"canBuild", canBuild}};
    t.produced.clear();
    return j;
}

TownReply Do(const TownEnv& env, Captain& c, int op, int arg) {
    TownCaptain& t = c.town;
    if (env.dockedAt < 0) return TownReply::Refuse("Архитектор — в порту");
    switch (op) {
        case ProdOp_State:
            return TownReply::Done(false);
        case ProdOp_Licence: {
            const int64_t price = LicencePrice(t.licences);
            if (price <= 0) return TownReply::Refuse("Больше лицензий не дают");
            const int rep = Town::Rep(t, NationAt(env));
            if (rep < LicenceRep(t.licences))
                return TownReply::Refuse(
                    fmt::format("Для лицензии нужно отношение {}, у вас {}", LicenceRep(t.licences), rep));
            if (c.gold < price) return TownReply::Refuse(fmt::format("Лицензия стоит {} золота", price));
            c.gold -= price;
            ++t.licences;
            return TownReply::Done(true);
        }
        case ProdOp_Build: {
            const auto goods = ProducedAt(env, env.dockedAt);
            if (std::find(goods.begin(), goods.end(), arg) == goods.end())
                return TownReply::Refuse("Этот порт такого не производит");
            if (static_cast<int>(t.buildings.size()) >= t.licences)
                return TownReply::Refuse("Нет свободного места: купите лицензию");
            for (const Building& b : t.buildings)
                if (b.port == env.dockedAt && b.good == arg)
                    return TownReply::Refuse("Такое здание здесь уже есть");
            if (!WarehouseAt(c, env.dockedAt))
                return TownReply::Refuse(
                    "Сначала постройте склад: здание берёт провиант со склада и кладёт товар туда");
            if (c.gold < BuildCost)
                return TownReply::Refuse(fmt::format("Постройка стоит {} золота", BuildCost));
            c.gold -= BuildCost;
            t.buildings.push_back({t.nextBuilding++, env.dockedAt, arg, 1, env.nowMs});
            return TownReply::Done(true);
        }
        case ProdOp_Upgrade: {
            Building* b = Find(t, arg);
            if (!b) return TownReply::Refuse("Такого здания у вас нет");
            if (b->port != env.dockedAt) return TownReply::Refuse("Расширяют здание в его порту");
            const int64_t price = UpgradePrice(b->level);
            if (price <= 0) return TownReply::Refuse("Здание уже у предела");
            if (c.gold < price) return TownReply::Refuse(fmt::format("Расширение стоит {} золота", price));
            Run(env, c);  // the hours so far count at the old level
            c.gold -= price;
            ++b->level;
            return TownReply::Done(true);
        }
        case ProdOp_Demolish: {
            Building* b = Find(t, arg);
            if (!b) return TownReply::Refuse("Такого здания у вас нет");
            if (b->port != env.dockedAt) return TownReply::Refuse("Сносят здание в его порту");
            Run(env, c);
            std::erase_if(t.buildings, [&](const Building& x) { return x.id == arg; });
            return TownReply::Done(true);
        }
        default:
            return TownReply::Refuse("Архитектор такого не делает");
    }
}

}  // namespace Production

}  // namespace server
