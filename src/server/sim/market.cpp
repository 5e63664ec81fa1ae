/*
 * Prices goods by the port's role and its stock, settles trades one unit at a time and lets stock
 * drift back to normal. MarketFor opens a market with each lot at its normal stock; Trade then
 * moves the stock, which changes the next unit's price until Recover has closed the gap. Trade
 * alters only the market: purse and hold arrive as plain numbers, and the outcome carries the
 * changes to make to them.
 */
#include "server/sim/market.h"

#include <algorithm>
#include <cmath>

namespace server {

const std::vector<Good>& Goods() {
    static const std::vector<Good> goods = {
        {1, "Ром", 24, 120},    {2, "Сахар", 16, 160},    {3, "Табак", 30, 100}, {4, "Хлопок", 14, 180},
        {5, "Кофе", 36, 90},    {6, "Пряности", 60, 60},  {7, "Ткани", 42, 80},  {8, "Древесина", 10, 220},
        {9, "Железо", 28, 110}, {10, "Провиант", 8, 260},
    };
    return goods;
}

// The pointer leads into the static list, so it stays valid for the life of the program; an
// unknown id gives null.
const Good* FindGood(int id) {
    for (const Good& g : Goods())
        if (g.id == id) return &g;
    return nullptr;
}

const char* RoleWord(GoodRole role) {
    switch (role) {
        case GoodRole::Produces:
            return "produces";
        case GoodRole::Demands:
            return "demands";
        default:
            return "trades";
    }
}

namespace {

float RoleFactor(GoodRole role) {
    switch (role) {
        case GoodRole::Produces:
            return 0.7f;
        case GoodRole::Demands:
            return 1.45f;
        default:
            return 1.0f;
    }
}

// The unit value at a stock: the scarcer, the dearer, within half to double the base.
double UnitValue(const Good& g, const Market::Lot& lot, int stock) {
    const double normal = std::max(1, lot.normal);
    // The root softens the clamped ratio, so stock moves a price only between about 0.71 and 1.41
    // times. With normal 160 and stock 40 the ratio 4 is cut to 2, a factor of 1.41. An empty lot
    // counts as one unit, which avoids dividing by zero.
    const double scarcity = std::clamp(normal / std::max(1, stock), 0.5, 2.0);
    return g.basePrice * RoleFactor(lot.role) * std::sqrt(scarcity);
}

}  // namespace

int Market::SellPrice(const Good& g, const Lot& lot, int stock) {
    // The floor of 2 leaves room for a buy price of at least 1 below it.
    return std::max(2, static_cast<int>(std::lround(UnitValue(g, lot, stock) * 1.1)));
}

int Market::BuyPrice(const Good& g, const Lot& lot, int stock) {
    // Rounding can make both prices equal on cheap goods: a unit value of 3.96 rounds to 4 either
    // way, and the cap lowers the buy price to 3, so buying and reselling at one stock level never
    // pays.
    return std::min(SellPrice(g, lot, stock) - 1,
                    std::max(1, static_cast<int>(std::lround(UnitValue(g, lot, stock) * 0.9))));
}

void Market::Recover() {
    for (auto& [id, lot] : lots) {
        const int gap = lot.normal - lot.stock;
        if (gap == 0) continue;
        // A gap of 25 closes by 2, a gap of 5 by 1; the minimum of one lets small gaps close at
        // all.
        const int step = std::max(1, std::abs(gap) / 10);
        lot.stock += gap > 0 ? std::min(step, gap) : -std::min(step, -gap);
    }
}

Market MarketFor(int portId) {
    Market m;
    const auto& goods = Goods();
    const int n = static_cast<int>(goods.size());
    // Each port produces two goods and demands two others, spread around the list by its id.
    const unsigned h = static_cast<unsigned>(portId) * 2654435761u;
    // Port 1 gets p1 = 1, p2 = 4, d1 = 7 and d2 = 9. With ten goods the offsets 0, 3, 5 or 6, and
    // 8 never meet, so no good gets two roles.
    const int p1 = static_cast<int>(h % static_cast<unsigned>(n));
    const int p2 = (p1 + 3) % n;
    const int d1 = (p1 + 5 + static_cast<int>((h >> 8) % 2)) % n;
    const int d2 = (p1 + 8) % n;
    for (int k = 0; k < n; ++k) {
        Market::Lot lot;
        lot.role = (k == p1 || k == p2)   ? GoodRole::Produces
                   : (k == d1 || k == d2) ? GoodRole::Demands
                                          : GoodRole::Trades;
        const int base = goods[static_cast<size_t>(k)].normalStock;
        lot.normal = lot.role == GoodRole::Produces  ? base * 2
                     : lot.role == GoodRole::Demands ? base / 3
                                                     : base;
        lot.stock = lot.normal;
        m.lots[goods[static_cast<size_t>(k)].id] = lot;
    }
    return m;
}

TradeOutcome Trade(Market& market, int goodId, int qty, int64_t gold, int held, int cargoFree) {
    TradeOutcome out;
    const Good* good = FindGood(goodId);
    const auto it = market.lots.find(goodId);
    if (!good || it == market.lots.end()) {
        out.error = "Этим товаром здесь не торгуют";
        return out;
    }
    if (qty == 0) {
        out.error = "Не указано количество";
        return out;
    }
    Market::Lot& lot = it->second;
    if (qty > 0) {
        // Unit by unit, so a large purchase pays the rising price.
        const int want = std::min(qty, 10000);
        // Stock is reduced only after the loop, so each price is taken at the stock less the units
        // already counted.
        int got = 0;
        int64_t cost = 0;
        while (got < want && lot.stock - got > 0 && got < cargoFree) {
            const int price = Market::SellPrice(*good, lot, lot.stock - got);
            if (gold - cost < price) break;
            cost += price;
            ++got;
        }
        if (got == 0) {
            out.error = lot.stock <= 0   ? "Товар в порту кончился"
                        : cargoFree <= 0 ? "Трюм полон"
                                         : "Не хватает золота";
            return out;
        }
        lot.stock -= got;
        out.ok = true;
        out.quantity = got;
        out.gold = -cost;
        return out;
    }
    // Widened before negating, since the lowest int has no positive counterpart; the units held
    // then bound the loop below.
    const int want = static_cast<int>(std::min<int64_t>(-static_cast<int64_t>(qty), held));
    if (want <= 0) {
        out.error = "В трюме нет этого товара";
        return out;
    }
    int64_t income = 0;
    for (int k = 0; k < want; ++k) income += Market::BuyPrice(*good, lot, lot.stock + k);
    lot.stock += want;
    out.ok = true;
    out.quantity = -want;
    out.gold = income;
    return out;
}

}  // namespace server
