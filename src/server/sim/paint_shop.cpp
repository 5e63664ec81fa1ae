// The dyeworks: a new livery, checked and priced by the one rule the client's dyeworks shows
// (Paint::Cost on the captain's hull class), paid once and shown to everyone in the names record.
#include <fmt/format.h>

#include "server/sim/town_services.h"
#include "ships/paint.h"

namespace server {

namespace PaintShop {

TownReply Do(const TownEnv& env, Captain& c, const std::string& code) {
    if (env.dockedAt < 0) return TownReply::Refuse("Красят в порту");
    // Only a code as the client sends it: seven characters, every one in range.
    if (code.size() != Paint::Len || Paint::Clean(code) != code)
        return TownReply::Refuse("Краска не по образцу: семь знаков, цвета 0–a, рисунок 0–5");
    const int cost = Paint::Cost(env.shipClass, c.town.paint, code);
    if (cost <= 0) return TownReply::Refuse("Ничего не изменилось — красить нечего");
    if (c.gold < cost) return TownReply::Refuse(fmt::format("Покраска стоит {} золота", cost));
    c.gold -= cost;
    c.town.paint = code;
    TownReply r = TownReply::Done(true);
    r.looks = r.card = true;
    return r;
}

}  // namespace PaintShop

}  // namespace server
