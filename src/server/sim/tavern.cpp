// The tavern: sailors for hire up to the ship's complement, and carrying contracts. A contract
// loads the shipper's goods into the hold (they are not the captain's to sell), to be handed in
// at its port before its deadline for the reward, once; abandoned, the goods go back to the
// shipper and nothing is paid.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "server/sim/market.h"
#include "server/sim/town_services.h"

namespace server {

namespace {

using json = nlohmann::json;

// The contract this port's shipper offers the captain now: to another port, of a good it needs,
// about a quarter of the hold. Deterministic, and another one after every contract done.
std::optional<CarryContract> Offer(const TownEnv& env, const TownCaptain& t) {
    const TownPort* here = env.Port(env.dockedAt);
    if (!here || !env.ports || env.ports->size() < 2) return std::nullopt;
    std::vector<const TownPort*> others;
    for (const auto& p : *env.ports)
        if (p.id != here->id) others.push_back(&p);
    const size_t pick = static_cast<size_t>(t.contractsDone + here->id) % others.size();
    const TownPort& to = *others[pick];
    int good = Goods()[static_cast<size_t>(t.contractsDone) % Goods().size()].id;
    if (env.markets)
        if (const auto m = env.markets->find(to.id); m != env.markets->end())
            for (const auto& [g, lot] : m->second.lots)
                if (lot.role == GoodRole::Demands) {
                    good = g;
                    if ((t.contractsDone & 1) == 0) break;
                }
    CarryContract c;
    c.good = good;
    c.qty = std::clamp(env.cargoCap / 4, 5, 60);
    c.from = here->id;
    c.to = to.id;
    const double distance = std::hypot(to.x - here->x, to.y - here->y);
    const Good* g = FindGood(good);
    c.reward =
        static_cast<int64_t>(c.qty) * (g ? g->basePrice : 10) / 2 + static_cast<int64_t>(distance / 20);
    // Time for a slow ship there and back, and never under a quarter of an hour.
    c.deadline = env.now + std::max<int64_t>(900, static_cast<int64_t>(distance / 4));
    return c;
}

json ContractJson(const TownEnv& env, const CarryContract& c, bool taken) {
    const TownPort* to = env.Port(c.to);
    const int64_t left = std::max<int64_t>(0, c.deadline - env.now);
    std::string detail =
        fmt::format("{} ед. «{}» в {}", c.qty, GoodNameOf(c.good, "груз"), to ? to->name : "?");
    if (taken)
        detail += left > 0 ? fmt::format(", осталось {} мин.", (left + 59) / 60) : ", срок вышел";
    else
        detail += fmt::format(", срок {} мин.", (c.deadline - env.now + 59) / 60);
    return {{"kind", "carry"},
            {"title", fmt::format("Доставить {} в {}", GoodNameOf(c.good, "груз"), to ? to->name : "?")},
            {"detail", detail},
            {"reward", c.reward},
            {"done", false}};
}

}  // namespace

namespace Tavern {

json State(const TownEnv& env, const Captain& c) {
    const TownCaptain& t = c.town;
    json j = {
        {"gold", std::clamp<int64_t>(c.gold, 0, INT32_MAX)},
        {"crew", Town::CrewNow(c.estate.hull.crew, env.crewMax)},
        {"crewMax", env.crewMax},
        {"hirePrice", HirePrice},
        {"canDeliver", t.contract && t.contract->to == env.dockedAt && env.now <= t.contract->deadline}};
    if (t.contract) {
        j["contract"] = ContractJson(env, *t.contract, true);
    } else if (const auto offer = Offer(env, t)) {
        j["offer"] = ContractJson(env, *offer, false);
    }
    // What the sailors talk of: the goods other ports are short of.
    json rumors = json::array();
    if (env.ports && env.markets)
        for (const auto& p : *env.ports) {
            if (p.id == env.dockedAt || rumors.size() >= 3) continue;
            const auto m = env.markets->find(p.id);
            if (m == env.markets->end()) continue;
            for (const auto& [g, lot] : m->second.lots)
                if (lot.role == GoodRole::Demands && lot.stock < lot.normal) {
                    rumors.push_back(fmt::format("В {} не хватает: {}", p.name, GoodNameOf(g, "груз")));
                    break;
                }
        }
    if (!rumors.empty()) j["rumors"] = rumors;
    return j;
}

TownReply Do(const TownEnv& env, Captain& c, int op, int arg) {
    TownCaptain& t = c.town;
    if (env.dockedAt < 0) return TownReply::Refuse("Таверна — в порту");
    switch (op) {
        case TavernOp_State:
            return TownReply::Done(false);
        case TavernOp_Hire: {
            const int missing = std::max(0, env.crewMax - Town::CrewNow(c.estate.hull.crew, env.crewMax));
            if (missing == 0) return TownReply::Refuse("Экипаж и так полный");
            if (arg <= 0) return TownReply::Refuse("Сколько нанять? Ни одного не просили");
            const int n = std::min(arg, missing);
            const int64_t cost = static_cast<int64_t>(n) * HirePrice;
            if (c.gold < cost)
                return TownReply::Refuse(fmt::format("Не хватает золота: {} матросов стоят {}", n, cost));
            c.gold -= cost;
            const int now = Town::CrewNow(c.estate.hull.crew, env.crewMax) + n;
            c.estate.hull.crew = now >= env.crewMax ? -1 : now;
            TownReply r = TownReply::Done(true);
            r.card = true;
            return r;
        }
        case TavernOp_Take: {
            if (t.contract) return TownReply::Refuse("Сначала закончите взятое поручение");
            const auto offer = Offer(env, t);
            if (!offer) return TownReply::Refuse("Поручений сейчас нет");
            if (env.cargoCap - env.cargoUsed < offer->qty)
                return TownReply::Refuse(
                    fmt::format("В трюме нет места под груз поручения: нужно {} мест", offer->qty));
            t.contract = offer;
            return TownReply::Done(true);
        }
        case TavernOp_Abandon:
            if (!t.contract) return TownReply::Refuse("Поручения нет — отказываться не от чего");
            t.contract.reset();  // the shipper takes the goods back, and pays nothing
            ++t.contractsDone;
            return TownReply::Done(true);
        case TavernOp_Deliver: {
            if (!t.contract) return TownReply::Refuse("Поручения нет — сдавать нечего");
            if (t.contract->to != env.dockedAt) {
                const TownPort* to = env.Port(t.contract->to);
                return TownReply::Refuse(
                    fmt::format("Груз ждут в {}, не здесь", to ? to->name : "другом порту"));
            }
            if (env.now > t.contract->deadline)
                return TownReply::Refuse("Срок поручения вышел: груз не примут, откажитесь от него");
            c.gold += t.contract->reward;
            if (const TownPort* to = env.Port(t.contract->to)) Town::AddRep(t, to->nation, 2);
            t.contract.reset();
            ++t.contractsDone;
            return TownReply::Done(true);
        }
        default:
            return TownReply::Refuse("Таверна такого не делает");
    }
}

}  // namespace Tavern

}  // namespace server
