// Ports held by brotherhoods and the sieges that take them: a brotherhood at war with a port's holder
// (or free of the port's nation's enemies) declares a siege for a window of time from its treasury; its
// members and allies join and land their men from ships moored at the port or near it; when the
// garrison's infantry is gone the besiegers take the port, its fort and its bank, and choose a spoil.
// A held port is fortified with the treasury's gold, taxes the trade in its market into its own bank,
// is collected from by its holders, and costs an upkeep every hour.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "net/protocol.h"
#include "server/sim/brotherhood.h"
#include "server/sim/game.h"
#include "world/world_file.h"

namespace server::Sieges {

using json = nlohmann::json;

namespace {

// The order is a contract: State sends this list, and the claim sends back an index into it. In
// Do, 0 moves the port's bank, 1 pays the ransom and anything left raises the fort, so a new or
// moved entry needs its branch there.
const std::vector<std::string>& Spoils() {
    static const std::vector<std::string> kSpoils = {"Банк порта в казну", "Выкуп гарнизона", "Пушки в форт"};
    return kSpoils;
}

int64_t Number(const json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return -1;
    // An unsigned value is capped before the cast: one past the range of int64_t would otherwise
    // come out negative.
    if (it->is_number_unsigned())
        return static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT32_MAX));
    return it->get<int64_t>();
}

// Clamping first keeps the narrowing to int from wrapping a huge id round to that of a real port;
// below zero all becomes −1.
int PortIdOf(const json& body) {
    return static_cast<int>(std::clamp<int64_t>(Number(body, "portId"), -1, INT32_MAX));
}

// The holder's tag and name when a brotherhood holds the port and is still known; otherwise the
// word for the port's nation, its index clamped into the table.
std::string OwnerName(const GuildWorld& w, const TownPort& p, const HeldPort& h) {
    if (h.owner)
        if (const auto b = w.bhs.find(h.owner); b != w.bhs.end())
            return "[" + b->second.tag + "] " + b->second.name;
    const auto& words = WorldFile::NationWords;
    return words[static_cast<size_t>(std::clamp(p.nation, 0, static_cast<int>(words.size()) - 1))];
}

// Appends the members to those to be told. An id with no brotherhood, as the 0 of an unheld port
// normally is, adds no one, so callers pass the owner unchecked.
void TellBh(const GuildWorld& w, int bh, TownReply& r) {
    if (const auto it = w.bhs.find(bh); it != w.bhs.end())
        for (const auto& [a, rank] : it->second.members) r.others.push_back(a);
}

// The siege the captain takes part in.
Siege* SiegeOf(GuildWorld& w, int64_t account) {
    // A won siege no longer counts, so its captains are free to join another while the spoil is
    // still unchosen.
    for (auto& [port, s] : w.sieges)
        if (s.outcome == 0 && s.party.count(account)) return &s;
    return nullptr;
}

// Hands the port over but keeps the siege's entry, now with outcome 1: Claim finds the victory
// through it, and Why refuses a new siege while it stands. The port's bank is left as it is, for
// the spoil or a later collection.
void Won(GuildWorld& w, Siege& s, int64_t nowMs) {
    HeldPort& h = Held(w, s.port);
    h.owner = s.bh;
    // Collecting is allowed from this moment, while the first upkeep falls due only an hour later.
    h.collectAtMs = nowMs;
    h.upkeepAtMs = nowMs + HourMs;
    h.immuneUntilMs = nowMs + ImmuneMs;
    h.tax = std::clamp(h.tax, 0, TaxMax);
    w.dirtyPorts.insert(s.port);
    if (auto b = w.bhs.find(s.bh); b != w.bhs.end()) {
        ++b->second.siegesWon;
        w.dirtyBhs.insert(s.bh);
    }
    s.outcome = 1;
    s.claimUntilMs = nowMs + ClaimMs;
    // The entry outlives the fight, so the captains and their boat timers are dropped here and not
    // with it.
    s.party.clear();
    s.boatsAtMs.clear();
    w.dirtySieges.insert(s.port);
}

}  // namespace

// Makes the port's record if there is none, so it is for callers about to change it; they add the
// port to dirtyPorts themselves. Code that only looks uses HeldOrDefault.
HeldPort& Held(GuildWorld& w, int port) {
    auto [it, made] = w.ports.try_emplace(port);
    if (made) it->second.port = port;
    return it->second;
}
// A copy, with the defaults for a port that has no record. Changing it changes nothing in the
// world, and looking adds no rows.
HeldPort HeldOrDefault(const GuildWorld& w, int port) {
    if (const auto it = w.ports.find(port); it != w.ports.end()) return it->second;
    HeldPort h;
    h.port = port;
    return h;
}
// Priced by the level being reached: going from 2 to 3 costs 6000.
int64_t FortifyCost(int nextLevel) {
    return 2000 * static_cast<int64_t>(nextLevel);
}
// Half the crew, rounded down: 45 men give a party of 22. Both the landing and the figure shown in
// State come from here, so they agree.
int PartyOf(int crew) {
    return std::max(0, crew / 2);
}

// An empty string means the siege may be declared. Do and State share this, so the reason shown is
// the one that refuses. With bh 0, a captain in no brotherhood, the tests that need a brotherhood
// are skipped and only the port's own obstacles are reported.
std::string Why(const GuildWorld& w, const GuildEnv& env, int bh, int port) {
    const TownPort* p = env.Port(port);
    if (!p) return "Такого порта нет";
    const HeldPort h = HeldOrDefault(w, port);
    // Any entry blocks, also a won siege whose spoil is still to be chosen.
    if (w.sieges.count(port)) return "Порт уже в осаде";
    if (bh && h.owner == bh) return "Порт и так ваш";
    // Minutes are rounded up: 61,000 ms left gives (61,000 + 59,999) / 60,000 = 2, and a single
    // millisecond still shows 1 rather than 0.
    if (h.immuneUntilMs > env.nowMs)
        return fmt::format("После осады порт под защитой ещё {} мин",
                           (h.immuneUntilMs - env.nowMs + 59'999) / 60'000);
    // For a held port only the stance between the two brotherhoods counts (1 is war); the port's
    // nation matters just while no one holds it.
    if (h.owner) {
        if (bh && Diplomacy::Stance(w, bh, h.owner) != 1)
            return "Осаждают только порт братства, с которым война";
        return {};
    }
    if (p->nation == 0) return "Нейтральный порт не осаждают";
    // A brotherhood with a negative nation skips this test, so it may besiege any unheld port that
    // is not neutral.
    if (bh)
        if (const auto b = w.bhs.find(bh); b != w.bhs.end() && b->second.nation >= 0 &&
                                           !Diplomacy::NationsAtWar(b->second.nation, p->nation))
            return "Ваша держава не воюет с этим портом";
    return {};
}

// Each command makes all its checks before its first change, so a refusal leaves the world as it
// was. A change is followed by a mark in the dirty sets and by the accounts to tell in
// out.town.others; keep both when adding a command.
Reply Do(GuildWorld& w, const GuildEnv& env, Captain& me, const Boat& boat, int op, const json& bodyIn) {
    static const json kEmpty = json::object();
    // Anything but an object is read as one without fields, so Number gives −1 for whatever is
    // asked of it.
    const json& body = bodyIn.is_object() ? bodyIn : kEmpty;
    Reply out;
    auto refuse = [&](std::string why) {
        out.town = TownReply::Refuse(std::move(why));
        return out;
    };
    // Answered before the brotherhood is looked at: a captain without one may ask as well.
    if (op == SiegeOp_State) {
        out.town = TownReply::Done(false);
        return out;
    }
    Brotherhood* mine = w.Of(me.accountId);
    const int rank = w.RankOf(me.accountId);
    const int64_t now = env.nowMs;
    switch (op) {
        case SiegeOp_Declare: {
            if (!mine) return refuse("Осаду объявляет братство — вы не в братстве");
            if (rank < MinRank) return refuse("Объявлять осаду может помощник и выше");
            const int port = PortIdOf(body);
            if (std::string why = Why(w, env, mine->id, port); !why.empty()) return refuse(std::move(why));
            if (mine->treasury < DeclareCost)
                return refuse(fmt::format("Объявление осады стоит {} золота из казны", DeclareCost));
            mine->treasury -= DeclareCost;
            w.dirtyBhs.insert(mine->id);
            const HeldPort h = HeldOrDefault(w, port);
            // Why has already refused a port with an entry, so this adds a new one and overwrites
            // no siege in progress.
            Siege& s = w.sieges[port];
            s = Siege{};
            s.port = port;
            s.bh = mine->id;
            s.startMs = now;
            s.endMs = now + WindowMs;
            // Strength is fixed at the declaration from the level of that moment, counting at
            // least 1. Level 3 gives three times MenPerLevel; fortifying during the siege raises
            // the port's level but not these figures.
            s.menMax = s.men = MenPerLevel * std::max(1, h.level);
            s.fortMaxHp = s.fortHp = FortHpPerLevel * std::max(1, h.level);
            // The declaring captain is a besieger at once; the other members have to join.
            s.party[me.accountId] = 1;
            w.dirtySieges.insert(port);
            out.town = TownReply::Done(false);
            TellBh(w, mine->id, out.town);
            // An unheld port has owner 0 and so no one to warn.
            TellBh(w, h.owner, out.town);
            out.forts = true;
            return out;
        }
        case SiegeOp_Join: {
            if (!mine) return refuse("В осаде участвуют братства — вы не в братстве");
            const auto it = w.sieges.find(PortIdOf(body));
            if (it == w.sieges.end() || it->second.outcome != 0) return refuse("Этот порт не в осаде");
            Siege& s = it->second;
            if (SiegeOf(w, me.accountId)) return refuse("Вы уже в осаде");
            const int owner = HeldOrDefault(w, s.port).owner;
            int side = 0;
            // Side 1 attacks, side 2 defends; stance 2 is an alliance. The besiegers are tested
            // first, so a brotherhood allied with both ends up attacking. A port without an owner
            // has no side 2 to join.
            if (mine->id == s.bh || Diplomacy::Stance(w, mine->id, s.bh) == 2)
                side = 1;
            else if (owner && (mine->id == owner || Diplomacy::Stance(w, mine->id, owner) == 2))
                side = 2;
            if (!side) return refuse("Вступить может братство осаждающих, защитников или их союзники");
            s.party[me.accountId] = side;
            w.dirtySieges.insert(s.port);
            out.town = TownReply::Done(false);
            return out;
        }
        case SiegeOp_Land: {
            Siege* s = SiegeOf(w, me.accountId);
            if (!s) return refuse("Вы не участвуете в осаде");
            if (now > s->endMs) return refuse("Время осады вышло");
            const TownPort* p = env.Port(s->port);
            // An unknown port is put 1e9 units away, so the distance test fails and only being
            // docked there could pass.
            const float dx = p ? boat.x - p->x : 1e9f, dy = p ? boat.y - p->y : 0.f;
            // Written as a negated "within" and not as "farther than": a position that is not a
            // number fails the comparison and is refused.
            if (boat.dockedAt != s->port && !(dx * dx + dy * dy <= LandingRadius * LandingRadius))
                return refuse("Высадиться можно только у осаждённого порта");
            if (const auto b = s->boatsAtMs.find(me.accountId); b != s->boatsAtMs.end() && b->second > now)
                return refuse("Шлюпки ещё не готовы");
            const int party = PartyOf(boat.crew);
            if (party < MinParty)
                return refuse(fmt::format("Для десанта нужно хотя бы {} человек", MinParty));
            // The wait is counted for each captain separately, and for defenders as well as
            // attackers.
            s->boatsAtMs[me.accountId] = now + BoatsMs;
            w.dirtySieges.insert(s->port);
            out.town = TownReply::Done(false);
            TellBh(w, s->bh, out.town);
            // The owner is read before Won can change it, so that the losing brotherhood also
            // hears of the landing that took its port.
            const int owner = HeldOrDefault(w, s->port).owner;
            TellBh(w, owner, out.town);
            // Defenders refill the garrison up to its starting strength: with 90 of 100 men, a
            // party of 25 brings it to 100, not 115.
            if (s->party[me.accountId] == 2) {
                s->men = std::min(s->menMax, s->men + party);
                return out;
            }
            // Each man landed removes one defender: a party of 25 against 60 leaves 35, and
            // against 10 leaves 0. The landed total counts the whole party even so. At 0 the port
            // falls at once, without waiting for the window to end.
            s->landed += party;
            s->men = std::max(0, s->men - party);
            if (s->men == 0) {
                Won(w, *s, now);
                out.forts = true;
            }
            return out;
        }
        case SiegeOp_Claim: {
            if (!mine) return refuse("Вы не в братстве");
            if (rank < MinRank) return refuse("Награду выбирает помощник и выше");
            // With several victories waiting, the last one the loop meets is taken; a further
            // claim then finds the next, since the entry is erased below.
            Siege* won = nullptr;
            for (auto& [port, s] : w.sieges)
                if (s.bh == mine->id && s.outcome == 1 && s.claimUntilMs > now) won = &s;
            if (!won) return refuse("Выбирать нечего: победы нет или срок вышел");
            const int64_t k = Number(body, "spoil");
            if (k < 0 || k >= static_cast<int64_t>(Spoils().size())) return refuse("Такой награды нет");
            HeldPort& h = Held(w, won->port);
            if (k == 0) {
                // The sum is capped at TreasuryMax, and the port's bank is emptied in any case.
                mine->treasury = std::min(Brotherhoods::TreasuryMax, mine->treasury + h.treasury);
                h.treasury = 0;
            } else if (k == 1) {
                // The ransom is new gold, 1000 a level (3000 at level 3); the port's bank is not
                // touched.
                mine->treasury = std::min(Brotherhoods::TreasuryMax, mine->treasury + 1000 * h.level);
            } else {
                // Forts counts four guns a level, so one level more is what adds the guns, and
                // garrison and fort hits with them. At MaxLevel nothing is gained.
                h.level = std::min(MaxLevel, h.level + 1);
                out.forts = true;
            }
            w.dirtyBhs.insert(mine->id);
            w.dirtyPorts.insert(won->port);
            w.dirtySieges.insert(won->port);
            // Erasing allows one spoil for each victory. It comes after the last use of won, which
            // points into the map and is dead from here on.
            w.sieges.erase(won->port);
            out.town = TownReply::Done(false);
            TellBh(w, mine->id, out.town);
            return out;
        }
        case SiegeOp_Fortify:
        case SiegeOp_Collect:
        case SiegeOp_SetTax: {
            if (!mine) return refuse("Вы не в братстве");
            const int port = PortIdOf(body);
            // Looked up without Held: a port with no record has no holder, and asking must not
            // create one.
            const auto it = w.ports.find(port);
            if (it == w.ports.end() || it->second.owner != mine->id)
                return refuse("Это не порт вашего братства");
            if (rank < 1) return refuse("Портом распоряжается помощник и выше");
            HeldPort& h = it->second;
            if (op == SiegeOp_Fortify) {
                if (h.level >= MaxLevel) return refuse("Укрепления на пределе");
                const int64_t cost = FortifyCost(h.level + 1);
                if (mine->treasury < cost)
                    return refuse(fmt::format("Укрепить стоит {} золота из казны", cost));
                mine->treasury -= cost;
                ++h.level;
                out.forts = true;
            } else if (op == SiegeOp_Collect) {
                if (h.collectAtMs > now) return refuse("Обоз ещё не готов");
                if (h.treasury <= 0) return refuse("Банк порта пуст");
                // All or nothing: a bank that would not fit stays in the port whole. Refusals come
                // before the timer is set, so they cost no waiting.
                if (mine->treasury + h.treasury > Brotherhoods::TreasuryMax) return refuse("Казна полна");
                mine->treasury += h.treasury;
                h.treasury = 0;
                h.collectAtMs = now + CollectMs;
            } else {
                // A missing percent comes as −1 and is refused, not taken for a duty of 0.
                const int64_t p = Number(body, "percent");
                if (p < 0 || p > TaxMax) return refuse(fmt::format("Пошлина — от 0 до {}%", TaxMax));
                h.tax = static_cast<int>(p);
            }
            w.dirtyBhs.insert(mine->id);
            w.dirtyPorts.insert(port);
            out.town = TownReply::Done(false);
            TellBh(w, mine->id, out.town);
            return out;
        }
        default:
            return refuse("Такого дела в осадах нет");
    }
}

// One captain's view of all ports and sieges, built without changing the world. Times go out as
// milliseconds left, not as clock times.
json State(const GuildWorld& w, const GuildEnv& env, const Captain& me, const Boat& boat) {
    const Brotherhood* mine = w.Of(me.accountId);
    const int bh = mine ? mine->id : 0;
    const int64_t now = env.nowMs;
    int held = 0;
    // The test of bh matters: unheld ports have owner 0, and a captain without a brotherhood would
    // otherwise count them all as his.
    for (const auto& [id, h] : w.ports)
        if (bh && h.owner == bh) ++held;
    json ports = json::array(), sieges = json::array();
    if (env.ports)
        for (const TownPort& p : *env.ports) {
            const HeldPort h = HeldOrDefault(w, p.id);
            // 0 says there is no next level, and the cost is then sent as 0 too.
            const int next = h.level < MaxLevel ? h.level + 1 : 0;
            const auto s = w.sieges.find(p.id);
            // The reason in "why" covers the port and the brotherhoods only; rank and treasury are
            // tested in Do when the siege is declared.
            ports.push_back(
                {{"id", p.id},
                 {"name", p.name},
                 {"owner", OwnerName(w, p, h)},
                 {"mine", bh && h.owner == bh},
                 {"level", h.level},
                 {"garrison", json::array()},
                 {"garrisonHp", s != w.sieges.end() ? s->second.fortHp : FortHpPerLevel * h.level},
                 {"garrisonNpc", h.owner == 0},
                 {"treasury", std::clamp<int64_t>(h.treasury, 0, INT32_MAX)},
                 {"taxPercent", h.tax},
                 {"taxMax", TaxMax},
                 {"collectInMs", std::max<int64_t>(0, h.collectAtMs - now)},
                 {"windowOpen", true},
                 {"windowMsLeft", 0},
                 {"immuneMsLeft", std::max<int64_t>(0, h.immuneUntilMs - now)},
                 {"underSiege", s != w.sieges.end() && s->second.outcome == 0},
                 {"why", Why(w, env, bh, p.id)},
                 {"nextLevel", next},
                 {"fortifyCost", next ? FortifyCost(next) : 0}});
        }
    // Won sieges are listed too until claimed or expired, with msLeft then running to the end of
    // the claim. The landing's percent is the share of the garrison gone: 225 left of 300 gives
    // 25.
    for (const auto& [port, s] : w.sieges) {
        const TownPort* p = env.Port(port);
        const auto b = w.bhs.find(s.bh);
        if (!p || b == w.bhs.end()) continue;
        const auto side = s.party.find(me.accountId);
        const auto boats = s.boatsAtMs.find(me.accountId);
        sieges.push_back({{"portId", port},
                          {"portName", p->name},
                          {"tag", b->second.tag},
                          {"name", b->second.name},
                          {"phase", s.outcome == 0 ? 0 : 1},
                          {"phaseName", s.outcome == 0 ? "штурм" : "победа"},
                          {"msLeft", std::max<int64_t>(0, (s.outcome == 0 ? s.endMs : s.claimUntilMs) - now)},
                          {"level", HeldOrDefault(w, port).level},
                          {"garrisonLeft", 0},
                          {"garrisonTotal", 0},
                          {"fortHp", s.fortHp},
                          {"fortMaxHp", s.fortMaxHp},
                          {"landingPct", s.menMax > 0 ? 100 * (s.menMax - s.men) / s.menMax : 0},
                          {"garrisonMen", s.men},
                          {"garrisonMenMax", s.menMax},
                          {"landReadyInMs", boats == s.boatsAtMs.end() ? 0 : boats->second - now},
                          {"myParty", PartyOf(boat.crew)},
                          {"mySide", side == s.party.end() ? 0 : side->second},
                          {"mine", bh == s.bh},
                          {"outcome", s.outcome},
                          {"claimMsLeft", s.outcome == 1 ? std::max<int64_t>(0, s.claimUntilMs - now) : 0}});
    }
    return {{"cost", DeclareCost},
            {"treasury", mine ? mine->treasury : 0},
            {"myBh", bh},
            {"myRank", std::max(0, w.RankOf(me.accountId))},
            {"minRank", MinRank},
            {"maxLevel", MaxLevel},
            {"myPorts", held},
            {"upkeep", UpkeepPerPort * held},
            {"income", 0},
            {"spoils", Spoils()},
            {"landingRadius", LandingRadius},
            {"ports", ports},
            {"sieges", sieges}};
}

// Ends what has run out and charges upkeep. Returns true when a siege ended with the port still
// held, as Forts then reads differently; others is replaced, not added to.
bool Step(GuildWorld& w, const GuildEnv& env, std::vector<int64_t>& others) {
    bool forts = false;
    const int64_t now = env.nowMs;
    TownReply tell;
    for (auto it = w.sieges.begin(); it != w.sieges.end();) {
        Siege& s = it->second;
        const bool over = s.outcome == 0 ? now >= s.endMs : now >= s.claimUntilMs;
        if (!over) {
            ++it;
            continue;
        }
        // A won siege whose claim ran out skips this: Won already gave the immunity, and Forts has
        // shown the port as not besieged since then.
        if (s.outcome == 0) {  // held: the port rests a while
            HeldPort& h = Held(w, s.port);
            h.immuneUntilMs = now + ImmuneMs;
            w.dirtyPorts.insert(s.port);
            TellBh(w, h.owner, tell);
            forts = true;
        }
        TellBh(w, s.bh, tell);
        // Marked before the erase, which ends the life of s; the iterator it returns is the next
        // siege, so the loop steps forward itself only for those kept.
        w.dirtySieges.insert(it->first);
        it = w.sieges.erase(it);
    }
    for (auto& [id, h] : w.ports) {
        if (!h.owner || h.upkeepAtMs > now) continue;
        const auto b = w.bhs.find(h.owner);
        if (b == w.bhs.end()) continue;
        // Hours missed while the server was down are paid on its return, never below nothing.
        int hours = 0;
        // The due time moves in whole hours and keeps its minute: due at 10:00 and now 12:30
        // charges 10, 11 and 12, three hours, and leaves 13:00. One call charges at most a year;
        // anything beyond stays due for the next.
        while (h.upkeepAtMs <= now && hours < 24 * 365) {
            h.upkeepAtMs += HourMs;
            ++hours;
        }
        // What the treasury cannot cover is dropped: no debt is kept, and the port stays with its
        // holder.
        b->second.treasury = std::max<int64_t>(0, b->second.treasury - UpkeepPerPort * hours);
        w.dirtyBhs.insert(h.owner);
        w.dirtyPorts.insert(id);
        TellBh(w, h.owner, tell);
    }
    others = std::move(tell.others);
    return forts;
}

// The sign of gold does not matter, so either direction of trade is taxed. At 5%, 1250 gold gives
// 62, rounded down, and a deal of 19 gives nothing and marks nothing. The bank stops at INT32_MAX,
// the limit HeldFromJson also applies.
void Taxed(GuildWorld& w, int port, int64_t gold) {
    const auto it = w.ports.find(port);
    if (it == w.ports.end() || !it->second.owner || it->second.tax <= 0 || gold == 0) return;
    const int64_t tax = std::abs(gold) * it->second.tax / 100;
    if (tax <= 0) return;
    it->second.treasury = std::min<int64_t>(INT32_MAX, it->second.treasury + tax);
    w.dirtyPorts.insert(port);
}

json Forts(const GuildWorld& w, const GuildEnv& env) {
    json out = json::array();
    if (!env.ports) return out;
    for (const TownPort& p : *env.ports) {
        const HeldPort h = HeldOrDefault(w, p.id);
        const auto s = w.sieges.find(p.id);
        // An owner whose brotherhood is not found is sent as 0 with empty names, as if no one held
        // the port.
        const auto b = h.owner ? w.bhs.find(h.owner) : w.bhs.end();
        // Only an undecided siege supplies its own hits and men. Otherwise the figures come from
        // the level at full strength, so damage does not outlast a siege.
        const bool under = s != w.sieges.end() && s->second.outcome == 0;
        const int maxHp = FortHpPerLevel * h.level;
        out.push_back({{"id", p.id},
                       {"nation", p.nation},
                       {"x", p.x},
                       {"y", p.y},
                       {"hp", under ? s->second.fortHp : maxHp},
                       {"maxHp", under ? s->second.fortMaxHp : maxHp},
                       {"siege", under},
                       {"level", h.level},
                       {"guns", 4 * h.level},
                       {"ownerBh", b != w.bhs.end() ? h.owner : 0},
                       {"ownerTag", b != w.bhs.end() ? b->second.tag : std::string()},
                       {"ownerName", b != w.bhs.end() ? b->second.name : std::string()},
                       {"crew", under ? s->second.men : MenPerLevel * h.level}});
    }
    return out;
}

// Frees the ports of a brotherhood, keeping their level and bank, and drops the sieges it
// declared; sieges by others against its ports go on. bh must not be 0: that matches every unheld
// port and would give them all immunity.
void Forget(GuildWorld& w, int bh, int64_t nowMs) {
    for (auto& [id, h] : w.ports)
        if (h.owner == bh) {
            h.owner = 0;
            h.immuneUntilMs = nowMs + ImmuneMs;
            w.dirtyPorts.insert(id);
        }
    for (auto it = w.sieges.begin(); it != w.sieges.end();)
        if (it->second.bh == bh) {
            w.dirtySieges.insert(it->first);
            it = w.sieges.erase(it);
        } else {
            ++it;
        }
}

// The keys are those HeldFromJson reads. One renamed on this side alone would load as its default
// without an error.
json ToJson(const HeldPort& p) {
    return {{"port", p.port},
            {"owner", p.owner},
            {"level", p.level},
            {"treasury", p.treasury},
            {"tax", p.tax},
            {"collectAtMs", p.collectAtMs},
            {"upkeepAtMs", p.upkeepAtMs},
            {"immuneUntilMs", p.immuneUntilMs}};
}
// Port −1 is the sign of a row that could not be read, so the caller must test it before using the
// rest. A missing field takes its default (level 1, tax 5) and numbers out of range are clamped.
HeldPort HeldFromJson(const std::string& text) {
    HeldPort p;
    p.port = -1;
    // With exceptions off, broken text gives a discarded value, which is not an object and so
    // leaves by the next line.
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return p;
    try {
        p.port = j.value("port", -1);
        p.owner = j.value("owner", 0);
        p.level = std::clamp(j.value("level", 1), 1, MaxLevel);
        p.treasury = std::clamp<int64_t>(j.value("treasury", int64_t{0}), 0, INT32_MAX);
        p.tax = std::clamp(j.value("tax", 5), 0, TaxMax);
        p.collectAtMs = j.value("collectAtMs", int64_t{0});
        p.upkeepAtMs = j.value("upkeepAtMs", int64_t{0});
        p.immuneUntilMs = j.value("immuneUntilMs", int64_t{0});
    } catch (const json::exception&) {
        // A field of the wrong type throws halfway through, with some fields already filled;
        // resetting the port marks the whole row as unread.
        p.port = -1;
    }
    return p;
}

json ToJson(const Siege& s) {
    // Both maps are written as arrays of pairs, such as [account, side], because the keys of a
    // JSON object have to be strings and these are numbers.
    json party = json::array(), boats = json::array();
    for (const auto& [a, side] : s.party) party.push_back({a, side});
    for (const auto& [a, at] : s.boatsAtMs) boats.push_back({a, at});
    return {{"port", s.port},
            {"bh", s.bh},
            {"startMs", s.startMs},
            {"endMs", s.endMs},
            {"party", party},
            {"boats", boats},
            {"men", s.men},
            {"menMax", s.menMax},
            {"landed", s.landed},
            {"fortHp", s.fortHp},
            {"fortMaxHp", s.fortMaxHp},
            {"outcome", s.outcome},
            {"claimUntilMs", s.claimUntilMs}};
}
// Fails the same way as HeldFromJson, with port −1. A pair too short in party or boats throws from
// at() and rejects the whole siege, not just that captain.
Siege SiegeFromJson(const std::string& text) {
    Siege s;
    s.port = -1;
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return s;
    try {
        s.port = j.value("port", -1);
        s.bh = j.value("bh", 0);
        s.startMs = j.value("startMs", int64_t{0});
        s.endMs = j.value("endMs", int64_t{0});
        for (const auto& p : j.value("party", json::array()))
            s.party[p.at(0).get<int64_t>()] = p.at(1).get<int>();
        for (const auto& b : j.value("boats", json::array()))
            s.boatsAtMs[b.at(0).get<int64_t>()] = b.at(1).get<int64_t>();
        // The maximum is read first and held at 0 or more, as it bounds the next clamp, which is
        // undefined when its upper limit is below its lower. The fort's hits follow the same
        // order.
        s.menMax = std::max(0, j.value("menMax", 0));
        s.men = std::clamp(j.value("men", 0), 0, s.menMax);
        s.landed = j.value("landed", 0);
        s.fortMaxHp = std::max(0, j.value("fortMaxHp", 0));
        s.fortHp = std::clamp(j.value("fortHp", 0), 0, s.fortMaxHp);
        s.outcome = std::clamp(j.value("outcome", 0), 0, 1);
        s.claimUntilMs = j.value("claimUntilMs", int64_t{0});
    } catch (const json::exception&) {
        s.port = -1;
    }
    return s;
}

}  // namespace server::Sieges
