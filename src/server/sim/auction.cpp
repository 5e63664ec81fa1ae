// The auction of a port, between the captains of the server: lots of goods from the seller's store
// in the port (the goods leave the store for the lot), orders for goods with the price paid in
// advance (the gold leaves the purse for the order), a fee in percent of the price paid on placing
// and never returned. Buying a lot and filling an order each move the gold and the goods once: the
// lot is gone in the same step, and what reaches a captain who is not at sea is owed to them and
// handed over when they join.
#include <fmt/format.h>

#include <algorithm>

#include "server/sim/market.h"
#include "server/sim/town_services.h"

namespace server {

namespace {

using json = nlohmann::json;

// The lowest price a unit may be ordered at: half of what it is worth at normal stock.
int MinUnitPrice(const Good& g) {
    return std::max(1, g.basePrice / 2);
}

int& Held(TownCaptain& t, int port, int good) {
    return t.store[port][good];
}

int LotsOf(const TownWorld& w, int64_t owner, int port) {
    int n = 0;
    for (const auto& [id, lot] : w.lots) n += lot.owner == owner && lot.port == port ? 1 : 0;
    return n;
}

// Gold or goods for a captain: into the session's captain when at sea, else owed.
void Hand(const TownEnv& env, TownWorld& w, TownChanges& ch, TownReply& r, int64_t account, int port,
          int good, int qty, int64_t gold) {
    if (Captain* other = env.online ? env.online(account) : nullptr) {
        other->gold += gold;
        if (qty > 0) Held(other->town, port, good) += qty;
        r.others.push_back(account);
        return;
    }
    Owed o{w.nextOwed++, account, port, good, qty, gold};
    w.owed[o.id] = o;
    ch.owed.push_back(o);
}

void Gone(TownWorld& w, TownChanges& ch, int id) {
    w.lots.erase(id);
    ch.lotsGone.push_back(id);
}

}  // namespace

namespace Auction {

int64_t Fee(int64_t price) {
    return (std::max<int64_t>(0, price) * FeePercent + 99) / 100;
}

json State(const TownEnv& env, const Captain& c, const TownWorld& world) {
    const TownPort* here = env.Port(env.dockedAt);
    json lots = json::array(), cargo = json::array(), orderGoods = json::array();
    for (const auto& [id, lot] : world.lots) {
        if (lot.port != env.dockedAt) continue;
        lots.push_back({{"id", lot.id},
                        {"kind", 0},
                        {"title", fmt::format("{} × {}", GoodNameOf(lot.good), lot.qty)},
                        {"detail", lot.side == 1 ? fmt::format("плачу {} зол. за {} ед., деньги вперёд",
                                                               lot.price, lot.qty)
                                                 : std::string()},
                        {"price", std::clamp<int64_t>(lot.price, 0, INT32_MAX)},
                        {"side", lot.side},
                        {"seller", lot.ownerNick},
                        {"mine", lot.owner == c.accountId}});
    }
    if (const auto s = c.town.store.find(env.dockedAt); s != c.town.store.end())
        for (const auto& [g, q] : s->second)
            if (q > 0) cargo.push_back({{"good", g}, {"name", GoodNameOf(g)}, {"qty", q}});
    for (const Good& g : Goods())
        orderGoods.push_back({{"good", g.id}, {"name", g.name}, {"min", MinUnitPrice(g)}});
    return {{"port", here ? here->name : std::string()},
            {"gold", std::clamp<int64_t>(c.gold, 0, INT32_MAX)},
            {"feePercent", FeePercent},
            {"hasStore", true},
            {"lots", lots},
            {"cargo", cargo},
            {"ships", json::array()},
            {"orderGoods", orderGoods}};
}

TownReply Do(const TownEnv& env, Captain& c, TownWorld& w, TownChanges& ch, int op, int a, int n,
             int64_t price) {
    if (env.dockedAt < 0) return TownReply::Refuse("Торг — в порту");
    const int port = env.dockedAt;
    const auto lotHere = [&](int id) -> AuctionLot* {
        const auto it = w.lots.find(id);
        return it == w.lots.end() || it->second.port != port ? nullptr : &it->second;
    };
    switch (op) {
        case AuctionOp_State:
            return TownReply::Done(false);
        case AuctionOp_ListGoods:
        case AuctionOp_OrderGoods: {
            const Good* g = FindGood(a);
            if (!g) return TownReply::Refuse("Такого товара на торге нет");
            if (n <= 0) return TownReply::Refuse("Сколько? Нужно хотя бы одну единицу");
            if (price <= 0 || price > MaxPrice) return TownReply::Refuse("Назначьте цену от 1 золотого");
            if (LotsOf(w, c.accountId, port) >= MaxLots)
                return TownReply::Refuse(fmt::format("Не больше {} лотов и заказов в одном порту", MaxLots));
            const int64_t fee = Fee(price);
            AuctionLot lot{w.nextLot, port, op == AuctionOp_OrderGoods ? 1 : 0, c.accountId, c.nick, a,
                           n,         price};
            if (lot.side == 0) {
                int& held = Held(c.town, port, a);
                if (held < n) {
                    const int have = held;
                    if (held == 0) c.town.store[port].erase(a);
                    return TownReply::Refuse(fmt::format("На складе здесь {} ед., не {}", have, n));
                }
                if (c.gold < fee) return TownReply::Refuse(fmt::format("Сбор за лот — {} золота", fee));
                c.gold -= fee;
                held -= n;
                if (held == 0) c.town.store[port].erase(a);
            } else {
                if (price < static_cast<int64_t>(MinUnitPrice(*g)) * n)
                    return TownReply::Refuse(
                        fmt::format("Дешевле {} за единицу не заказывают", MinUnitPrice(*g)));
                if (c.gold < price + fee)
                    return TownReply::Refuse(
                        fmt::format("Заказ с вашим сбором стоит {} золота", price + fee));
                c.gold -= price + fee;  // the price waits in the order for whoever fills it
            }
            ++w.nextLot;
            w.lots[lot.id] = lot;
            ch.lots.push_back(lot);
            return TownReply::Done(true);
        }
        case AuctionOp_Buy: {
            AuctionLot* lot = lotHere(a);
            if (!lot || lot->side != 0)
                return TownReply::Refuse("Этого лота больше нет — его уже купили или сняли");
            if (lot->owner == c.accountId) return TownReply::Refuse("Свой лот не купить — его можно снять");
            if (c.gold < lot->price) return TownReply::Refuse(fmt::format("Лот стоит {} золота", lot->price));
            TownReply r = TownReply::Done(true);
            c.gold -= lot->price;
            Held(c.town, port, lot->good) += lot->qty;
            Hand(env, w, ch, r, lot->owner, port, 0, 0, lot->price);
            Gone(w, ch, lot->id);
            return r;
        }
        case AuctionOp_Fill: {
            AuctionLot* lot = lotHere(a);
            if (!lot || lot->side != 1)
                return TownReply::Refuse("Этого заказа больше нет — его уже исполнили или сняли");
            if (lot->owner == c.accountId)
                return TownReply::Refuse("Свой заказ не исполнить — его можно снять");
            int& held = Held(c.town, port, lot->good);
            if (held < lot->qty) {
                const int have = held;
                if (held == 0) c.town.store[port].erase(lot->good);
                return TownReply::Refuse(
                    fmt::format("Для заказа нужно {} ед. на складе здесь, у вас {}", lot->qty, have));
            }
            TownReply r = TownReply::Done(true);
            held -= lot->qty;
            if (held == 0) c.town.store[port].erase(lot->good);
            c.gold += lot->price;
            Hand(env, w, ch, r, lot->owner, port, lot->good, lot->qty, 0);
            Gone(w, ch, lot->id);
            return r;
        }
        case AuctionOp_Cancel: {
            AuctionLot* lot = lotHere(a);
            if (!lot) return TownReply::Refuse("Такого лота здесь нет");
            if (lot->owner != c.accountId) return TownReply::Refuse("Снять можно только свой лот");
            if (lot->side == 0)
                Held(c.town, port, lot->good) += lot->qty;
            else
                c.gold += lot->price;  // the fee stays with the house
            Gone(w, ch, lot->id);
            return TownReply::Done(true);
        }
        case AuctionOp_ListShip:
        case AuctionOp_OrderGun:
        case AuctionOp_OrderShip:
            return TownReply::Refuse(
                "На этом торге корабли и орудия не продают и не заказывают — только товары");
        default:
            return TownReply::Refuse("Торг такого не знает");
    }
}

bool Collect(Captain& c, TownWorld& w, TownChanges& ch) {
    bool any = false;
    for (auto it = w.owed.begin(); it != w.owed.end();) {
        if (it->second.account != c.accountId) {
            ++it;
            continue;
        }
        c.gold += it->second.gold;
        if (it->second.qty > 0) Held(c.town, it->second.port, it->second.good) += it->second.qty;
        ch.owedGone.push_back(it->first);
        it = w.owed.erase(it);
        any = true;
    }
    return any;
}

}  // namespace Auction

}  // namespace server
