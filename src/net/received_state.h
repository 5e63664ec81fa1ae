#pragma once
// Received world and social state: every record the server sends, replaced whole by the next
// message of its kind, and the good names. Lives for the session: a reconnection keeps the last
// records until the server sends them again; only the allies' places go with the stay (ResetStay).
#include <glm/vec2.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/records/auction_records.h"
#include "net/records/brotherhood_records.h"
#include "net/records/captain_records.h"
#include "net/records/diplomacy_records.h"
#include "net/records/map_records.h"
#include "net/records/people_records.h"
#include "net/records/tavern_records.h"

struct ReceivedState {
    int onlinePlayers = 0, onlineBots = 0;
    std::vector<glm::vec2> allies;  // game units
    // The JSON-framed state records (net/state_messages.cpp); none until their first message.
    std::map<int, PortBrief2> overview;  // port id → brief, rebuilt whole by each overview
    std::map<int, MapPort> mapPorts;     // port id → world-map entry, rebuilt whole
    std::map<int, FortInfo> forts;       // port id → fort, rebuilt whole
    std::optional<DailyMsg> dailyState;
    std::optional<ProductionMsg> prodState;
    std::optional<DiplomacyMsg> diploState;
    std::optional<GovernorMsg> govState;
    std::optional<RatingMsg> ratingState;
    std::optional<SocialMsg> socialState;
    std::optional<SiegeMsg> siegeState;
    std::optional<AuctionMsg> auctionState;
    std::optional<TavernMsg> tavernState;
    std::optional<CaptainMsg> captain;  // gaps of partial messages are filled from the previous one
    std::optional<BhStateMsg> bhState;
    std::map<int, std::string> goodNames;  // good id → name, learned from the port states (at most MaxGoods)

    // The name learned from the port states, else "№" + id.
    std::string GoodName(int id) const;
    // The fort's hp / maxHp in 0…1; −1 without a fort record or with maxHp ≤ 0.
    float FortShare(int portId) const;
};
