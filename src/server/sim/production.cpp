// The architect: licences (each a place for a building, dearer one after another and asking more
// standing with the port's nation), buildings that make a good the port produces, upgrades and
// demolition. A building works whole hours, each eating its level in victuals from the captain's
// store of its port and putting its output there; without victuals it stands. The hours are
// counted when the captain's state is next read, so a building works while its owner is away.
#include <fmt/format.h>

#include <algorithm>

#include "server/sim/market.h"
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

bool Run(const TownEnv& env, TownCaptain& t) {
    const int64_t hour = std::max(1, env.hourSeconds);
    std::map<int, int> made;
    for (Building& b : t.buildings) {
        if (env.now < b.since) b.since = env.now;  // a clock set back does not stop a building for good
        int64_t hours = (env.now - b.since) / hour;
        if (hours <= 0) continue;
        if (hours > MaxCatchUpHours) {
            b.since = env.now - MaxCatchUpHours * hour;
            hours = MaxCatchUpHours;
        }
        auto& store = t.store[b.port];
        int64_t worked = 0;
        for (; worked < hours; ++worked) {
            int& victuals = store[Town::VictualsGood];
            if (victuals < b.level) break;
            victuals -= b.level;
            store[b.good] += PerHour(b.level);
            made[b.good] += PerHour(b.level);
        }
        // Hours without victuals are lost, not owed: the count starts again now.
        b.since = worked < hours ? env.now : b.since + worked * hour;
        std::erase_if(store, [](const auto& g) { return g.second <= 0; });
    }
    if (made.empty()) return false;
    std::string line = "Здания сделали:";
    bool first = true;
    for (const auto& [g, q] : made) {
        line += fmt::format("{} {} — {}", first ? "" : ",", GoodNameOf(g), q);
        first = false;
    }
    t.produced = line;
    return true;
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
    if (const auto s = t.store.find(env.dockedAt); s != t.store.end())
        if (const auto v = s->second.find(Town::VictualsGood); v != s->second.end()) victuals = v->second;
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
            if (c.gold < BuildCost)
                return TownReply::Refuse(fmt::format("Постройка стоит {} золота", BuildCost));
            c.gold -= BuildCost;
            t.buildings.push_back({t.nextBuilding++, env.dockedAt, arg, 1, env.now});
            return TownReply::Done(true);
        }
        case ProdOp_Upgrade: {
            Building* b = Find(t, arg);
            if (!b) return TownReply::Refuse("Такого здания у вас нет");
            if (b->port != env.dockedAt) return TownReply::Refuse("Расширяют здание в его порту");
            const int64_t price = UpgradePrice(b->level);
            if (price <= 0) return TownReply::Refuse("Здание уже у предела");
            if (c.gold < price) return TownReply::Refuse(fmt::format("Расширение стоит {} золота", price));
            Run(env, t);  // the hours so far count at the old level
            c.gold -= price;
            ++b->level;
            return TownReply::Done(true);
        }
        case ProdOp_Demolish: {
            Building* b = Find(t, arg);
            if (!b) return TownReply::Refuse("Такого здания у вас нет");
            if (b->port != env.dockedAt) return TownReply::Refuse("Сносят здание в его порту");
            Run(env, t);
            std::erase_if(t.buildings, [&](const Building& x) { return x.id == arg; });
            return TownReply::Done(true);
        }
        default:
            return TownReply::Refuse("Архитектор такого не делает");
    }
}

}  // namespace Production

}  // namespace server
