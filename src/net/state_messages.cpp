// The state messages: the JSON-framed records of the player's economic and social state, the
// docking message, and the lookups the screens use over that state.
//
//   framing ............ the JSON text of a payload
//   port ............... port state (11), port result (12), docking (13), warehouse (27)
//   brotherhood ........ state (14), result (15)
//   captain ............ captain state (16) with the gap-filling of partial messages
//   world .............. forts (18), ports overview (22), world map (33)
//   plain records ...... sieges, rating, tavern, governor, diplomacy, auction, social, production
//   results ............ siege event (21), refusals
//   daily .............. daily reward (36) and its hint
//   lookups ............ PortName; GoodName, FortShare (over ReceivedState, net/received_state.cpp)
//
// A mapping that throws (malformed JSON, a value of the wrong type) leaves the stored record as it
// was: every handler maps first and assigns after.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

#include "client/sea_client.h"
#include "net/records/json_records.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/utf8.h"
#include "ships/paint.h"
#include "world/world_builder.h"

namespace {

// ---- framing ---------------------------------------------------------------------------------------

// A JSON-framed payload: a uint16 byte length, then the UTF-8 text.
std::string JsonText(Packet p, size_t& at) {
    return Wire::Str16(p, at);
}

template <typename T>
std::optional<T> Record(Packet p, size_t& at) {
    return MapJson<T>(JsonText(p, at));
}

}  // namespace

// ---- port ------------------------------------------------------------------------------------------

void SeaClient::ReadPortState(Packet p, size_t& at) {
    const std::string text = JsonText(p, at);
    dock.portState = MapJson<PortStateMsg>(text);
    const std::optional<PortStateMsg>& ps = dock.portState;
    if (!ps || !ps->goods || ps->goods->empty()) {
        // Stored all the same (the window hides without goods), but a server-side format change
        // must show in the log.
        plat::log::Warn("Состояние порта разобрано пустым. Первые знаки: " +
                        std::string(plat::utf8::FirstChars(text, 200)));
        return;
    }
    own.myGold = ps->gold;
    own.myGuns = ps->guns;
    own.myGunSlots = ps->gunSlots;
    own.myGunsPort = ps->gunsPort;
    own.myGunsStarboard = ps->gunsStarboard;
    LearnGoodNames(*ps->goods);
    if (ps->cannons) {
        const auto owned = std::find_if(ps->cannons->begin(), ps->cannons->end(),
                                        [](const CannonRow& c) { return c.owned; });
        if (owned != ps->cannons->end()) own.myCannon = owned->type;
    }
}

void SeaClient::ReadPortResult(Packet p, size_t& at) {
    const std::optional<PortResultMsg> r = Record<PortResultMsg>(p, at);
    if (!r) return;
    if (r->tutorial) tutorial.Start();
    if (!r->ok) {
        if (!r->error.empty()) {
            dock.portError = r->error;
            dock.portErrorAt = plat::Time::time();
            plat::log::Info("Порт отказал: " + r->error);
        }
    } else {
        NoteTrade(dock.tradeWaiting);
    }
    dock.tradeWaiting = 0;
}

void SeaClient::ReadDocked(Packet p, size_t& at) {
    const int id = Wire::I16(p, at);
    if (id < 0) {
        // Any negative id means the ship has left port; kept as −1, the one value "at sea" has.
        dock.dockedAt = -1;
        dock.dockedName.clear();
        dock.portState.reset();
        LeaveTown();
        plat::log::Info("Отшвартовались");
        return;
    }
    dock.dockedAt = id;
    dock.dockedName = PortName(id);
    own.mySpeed = 0;
    steer.sailWanted = 1;
    steer.pending.clear();  // the server has stopped the ship: nothing left to reconcile
    steer.autoOn = false;
    PlayAt(SeaSound::Bell(), own.myX, own.myY, 0.8f);
    EnterTown();
    plat::log::Info("Пришвартовались: " + dock.dockedName);
}

void SeaClient::ReadStore(Packet p, size_t& at) {
    dock.storeState = Record<StoreMsg>(p, at);
}

// ---- brotherhood -------------------------------------------------------------------------------------

void SeaClient::ReadBhState(Packet p, size_t& at) {
    recv.bhState = Record<BhStateMsg>(p, at);
    // Repeated with every state that still carries the invitation.
    if (recv.bhState && recv.bhState->invite && !recv.bhState->invite->name.empty())
        Say("Приглашение в «" + recv.bhState->invite->name + "» от " + recv.bhState->invite->from);
}

void SeaClient::ReadBhResult(Packet p, size_t& at) {
    if (const std::optional<PortResultMsg> r = Record<PortResultMsg>(p, at)) NoteRefusal(*r);
}

// ---- captain ---------------------------------------------------------------------------------------

void SeaClient::ReadCaptain(Packet p, size_t& at) {
    std::optional<CaptainMsg> msg = Record<CaptainMsg>(p, at);
    if (!msg) return;  // the old record stays
    const bool sides = msg->gunsPort && msg->gunsStarboard;
    if (recv.captain) {
        // The server sends partial captain states: what a message leaves out keeps its last value.
        const CaptainMsg& old = *recv.captain;
        if (!msg->crew) msg->crew = old.crew;
        if (!msg->guns) msg->guns = old.guns;
        if (!msg->gunsPort) msg->gunsPort = old.gunsPort;
        if (!msg->gunsStarboard) msg->gunsStarboard = old.gunsStarboard;
        if (!msg->reputation || msg->reputation->empty()) msg->reputation = old.reputation;
        if (msg->renameCost == 0) msg->renameCost = old.renameCost;
        if (msg->bhId == 0) msg->bhId = old.bhId;
        if (msg->paint.empty()) msg->paint = old.paint;
    }
    recv.captain = std::move(msg);
    const CaptainMsg& c = *recv.captain;
    if (!c.nick.empty()) own.myNick = c.nick;
    own.myLevel = c.level;
    own.myXpCur = c.xpCur;
    own.myXpNeed = c.xpNeed;
    own.myXpRatio = c.xpRatio;
    own.myGold = c.gold;
    own.myTokens = c.tokens;
    if (c.crew) {
        own.myCrew = c.crew->now;
        own.myCrewMax = c.crew->max;
    }
    if (c.guns) {
        own.myGuns = c.guns->now;
        own.myGunSlots = c.guns->max;
    }
    // At sea before any port state the sides come from here, or the salvo panel would say "no guns";
    // only a message that gives them, so a later port state's are not undone by an older record.
    if (sides) {
        own.myGunsPort = std::max(0, *c.gunsPort);
        own.myGunsStarboard = std::max(0, *c.gunsStarboard);
    }
    own.myPaint = Paint::Clean(c.paint);
    // A draft in progress on the dyeworks tab is not overwritten.
    if (portDeck.portTab != TabPaint) own.paintDraft = own.myPaint;
    DressMyShip();
}

// ---- world -------------------------------------------------------------------------------------------

void SeaClient::ReadForts(Packet p, size_t& at) {
    const std::optional<FortsWrap> w = MapWrapped<FortsWrap>(JsonText(p, at));
    if (!w || !w->items) return;
    recv.forts.clear();
    for (const FortInfo& f : *w->items) {
        recv.forts[f.id] = f;
        WorldBuilder::SetFort(f.id, f.level);
    }
    // Also after an empty list: a fort with an owning brotherhood flies the pirate flag, another
    // its nation, a port without a fort the nation of the world description.
    RaiseFlags();
}

void SeaClient::ReadOverview(Packet p, size_t& at) {
    const std::optional<OverviewWrap> w = MapWrapped<OverviewWrap>(JsonText(p, at));
    if (!w || !w->items) return;
    recv.overview.clear();
    for (const PortBrief2& b : *w->items) recv.overview[b.id] = b;
}

void SeaClient::ReadWorldMap(Packet p, size_t& at) {
    const std::optional<MapMsg> m = Record<MapMsg>(p, at);
    if (!m || !m->ports) return;
    recv.mapPorts.clear();
    for (const MapPort& port : *m->ports) recv.mapPorts[port.id] = port;
}

// ---- plain records: stored as they come, none included (the screen then waits) --------------------

void SeaClient::ReadSiege(Packet p, size_t& at) {
    recv.siegeState = Record<SiegeMsg>(p, at);
}

void SeaClient::ReadRating(Packet p, size_t& at) {
    recv.ratingState = Record<RatingMsg>(p, at);
}

void SeaClient::ReadTavern(Packet p, size_t& at) {
    recv.tavernState = Record<TavernMsg>(p, at);
}

void SeaClient::ReadGovernor(Packet p, size_t& at) {
    recv.govState = Record<GovernorMsg>(p, at);
}

void SeaClient::ReadDiplomacy(Packet p, size_t& at) {
    recv.diploState = Record<DiplomacyMsg>(p, at);
}

void SeaClient::ReadAuction(Packet p, size_t& at) {
    recv.auctionState = Record<AuctionMsg>(p, at);
}

void SeaClient::ReadSocial(Packet p, size_t& at) {
    recv.socialState = Record<SocialMsg>(p, at);
}

void SeaClient::ReadProduction(Packet p, size_t& at) {
    recv.prodState = Record<ProductionMsg>(p, at);
}

// ---- results ---------------------------------------------------------------------------------------

void SeaClient::ReadSiegeEvent(Packet p, size_t& at) {
    const std::optional<SiegeEventMsg> e = Record<SiegeEventMsg>(p, at);
    if (e && e->result) NoteRefusal(*e->result);
}

void SeaClient::NoteRefusal(const PortResultMsg& result) {
    if (result.ok || result.error.empty()) return;
    dock.portError = result.error;
    dock.portErrorAt = plat::Time::time();
}

// ---- daily -------------------------------------------------------------------------------------------

void SeaClient::ReadDaily(Packet p, size_t& at) {
    recv.dailyState = Record<DailyMsg>(p, at);
    // Said once per run: dailySaid is never cleared while the client lives.
    if (recv.dailyState && recv.dailyState->can && !win.dailySaid) {
        win.dailySaid = true;
        Say("Награда за вход ждёт — клавиша N");
    }
}

// ---- lookups -----------------------------------------------------------------------------------------

std::string SeaClient::PortName(int id) {
    for (const WorldBuilder::PortRef& port : WorldBuilder::Ports)
        if (port.id == id) return port.name;
    return fmt::format("порт №{}", id);
}

void SeaClient::LearnGoodNames(const std::vector<GoodRow>& goods) {
    auto& names = recv.goodNames;
    size_t fresh = 0;
    for (const GoodRow& g : goods) fresh += !g.name.empty() && !names.count(g.id);
    if (names.size() + fresh > MaxGoods) {
        // No room: the names this port state does not list make way for those it does.
        std::vector<int> listed;
        listed.reserve(goods.size());
        for (const GoodRow& g : goods)
            if (!g.name.empty()) listed.push_back(g.id);
        std::sort(listed.begin(), listed.end());
        std::erase_if(
            names, [&](const auto& n) { return !std::binary_search(listed.begin(), listed.end(), n.first); });
    }
    for (const GoodRow& g : goods) {
        if (g.name.empty()) continue;
        const auto it = names.find(g.id);
        if (it != names.end()) {
            it->second = g.name;
        } else if (names.size() < MaxGoods) {
            names.emplace(g.id, g.name);
        }
    }
}

std::string SeaClient::GoodName(int id) const {
    return recv.GoodName(id);
}

float SeaClient::FortShare(int portId) const {
    return recv.FortShare(portId);
}
