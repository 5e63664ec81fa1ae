#pragma once
// The ports' markets: the goods, each port's stock and prices, trade, and the slow return of stock
// to its normal level. Pure rules, no sessions or wire.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace server {

struct Good {
    int id = 0;
    std::string name;
    int basePrice = 0;  // gold a unit at normal stock, before the port's role
    int normalStock = 0;
};

// What a port makes of a good: it produces it (cheap, plentiful), demands it (dear, scarce) or
// merely trades it.
enum class GoodRole { Trades, Produces, Demands };

struct Market {
    struct Lot {
        int stock = 0;
        int normal = 0;
        GoodRole role = GoodRole::Trades;
    };
    std::map<int, Lot> lots;  // good id → lot

    // A unit's price at a given stock: dearer when the stock is below normal, cheaper above it.
    // sell: what the port asks of a buyer; buy: what it pays a seller (always less than sell).
    static int SellPrice(const Good& g, const Lot& lot, int stock);
    static int BuyPrice(const Good& g, const Lot& lot, int stock);
    // A tenth of the way back to normal stock (at least one unit) for every good.
    void Recover();
};

// The goods every port trades, by id.
const std::vector<Good>& Goods();
const Good* FindGood(int id);
// A good's name for a message, or the fallback for an id the table does not hold.
inline const char* GoodNameOf(int id, const char* fallback = "товар") {
    const Good* g = FindGood(id);
    return g ? g->name.c_str() : fallback;
}
// The market a port opens with: deterministic from its id.
Market MarketFor(int portId);
const char* RoleWord(GoodRole role);

// The outcome of one trade request against a market and a captain's purse and hold.
struct TradeOutcome {
    bool ok = false;
    std::string error;  // the refusal shown to the player
    int quantity = 0;   // units bought (positive) or sold (negative)
    int64_t gold = 0;   // change of the captain's gold
};

// qty > 0 buys from the port, qty < 0 sells to it; a partial fill is done when stock, gold or hold
// space run short (with at least one unit), otherwise refused.
TradeOutcome Trade(Market& market, int goodId, int qty, int64_t gold, int held, int cargoFree);

}  // namespace server
