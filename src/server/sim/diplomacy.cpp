// The political standings: between the nations (fixed by the age), the nations' opinion of a
// brotherhood (its members' reputation), and the stance of each brotherhood towards another — peace,
// war or alliance — changed by declaring war, offering and accepting peace or alliance, or breaking an
// alliance. A stance changed holds for an hour; war costs the declaring treasury.
#include <algorithm>

#include <fmt/format.h>

#include "net/protocol.h"
#include "server/sim/brotherhood.h"
#include "server/sim/game.h"
#include "world/world_file.h"

namespace server::Diplomacy {

using json = nlohmann::json;

namespace {

// Table answers for this nation before it looks at its rows, so the rows hold no pair with it.
constexpr int kPirates = Town::BlackFlagNation;

const char* StanceName(int stance) {
    switch (stance) {
        case 1:
            return "война";
        case 2:
            return "союз";
        default:
            return "мир";
    }
}

// The standings of the age between the crowns (indexes 1…6 of the nation words; 0 is no nation).
int Table(int a, int b) {
    // Checked before the lookup, and the same towards every other nation. Two equal nations don't
    // get here through NationStanding, which answers 100 for them first.
    if (a == kPirates || b == kPirates) return -90;
    // Keys must have the smaller number first, because the lookup goes through PairOf: a row
    // written {3, 1} would not be found, and the pair would count as 0.
    static const std::map<std::pair<int, int>, int> kTable = {
        {{1, 2}, -60}, {{1, 3}, 20}, {{1, 4}, -30}, {{1, 6}, 55}, {{2, 3}, -55},
        {{2, 4}, 45},  {{2, 6}, 30}, {{3, 4}, 10},  {{3, 6}, 0},  {{4, 6}, -10},
    };
    const auto it = kTable.find(PairOf(a, b));
    return it == kTable.end() ? 0 : it->second;
}

// The stored row of the pair in either order, or nullptr when the two have had no dealings;
// callers read that as peace with no offer.
Relation* Find(GuildWorld& w, int a, int b) {
    const auto it = w.relations.find(PairOf(a, b));
    return it == w.relations.end() ? nullptr : &it->second;
}

// Writes one step of diplomacy. With `changed` false only the offer is recorded: `stance` is
// ignored and changedMs stays, so making an offer does not restart the cooldown.
void Set(GuildWorld& w, int a, int b, int stance, int offerBy, int64_t nowMs, bool changed) {
    Relation& r = w.relations[PairOf(a, b)];
    if (changed) {
        r.stance = stance;
        r.changedMs = nowMs;
    }
    // A pair has one offer slot, written on each call. Steps that change the stance pass 0 here,
    // so an offer made under the old stance cannot be accepted under the new one.
    r.offerBy = offerBy;
    w.dirtyRelations.insert(PairOf(a, b));
}

// Adds the accounts of both brotherhoods' members to the reply, the acting captain included; the
// caller leaves that session out when it sends the news.
void Tell(const GuildWorld& w, int a, int b, TownReply& r) {
    for (const int id : {a, b})
        if (const auto it = w.bhs.find(id); it != w.bhs.end())
            for (const auto& [account, rank] : it->second.members) r.others.push_back(account);
}

// The refusal text while the pair's last change is too fresh, or an empty string when a new step
// may be taken. No row, or changedMs of 0, means nothing has to cool.
std::string Cooling(const Relation* r, int64_t nowMs) {
    if (!r || r->changedMs == 0 || nowMs - r->changedMs >= CooldownMs) return {};
    // Rounded up to whole minutes, so the text does not promise 0 while time is left: 1 ms left
    // gives 1, 60'000 ms gives 1, 60'001 ms gives 2.
    const int64_t minutes = (CooldownMs - (nowMs - r->changedMs) + 59'999) / 60'000;
    return fmt::format("Отношения менялись недавно — снова можно через {} мин", minutes);
}

}  // namespace

// The one key for a pair whichever side asks: (7, 3) and (3, 7) both give {3, 7}. Each lookup and
// write of relations has to go through it, or a pair could get two rows that disagree.
std::pair<int, int> PairOf(int a, int b) {
    return a < b ? std::pair{a, b} : std::pair{b, a};
}

int Stance(const GuildWorld& w, int a, int b) {
    const auto it = w.relations.find(PairOf(a, b));
    return it == w.relations.end() ? 0 : it->second.stance;
}

// The order of the checks matters: equal numbers give 100 even for 0 or the pirates, and only then
// does a missing nation give 0.
int NationStanding(int a, int b) {
    if (a == b) return 100;
    if (a <= 0 || b <= 0) return 0;
    return Table(a, b);
}
bool NationsAtWar(int a, int b) {
    return a != b && a > 0 && b > 0 && NationStanding(a, b) <= WarBelow;
}

// Checks the captain's right to act, reads the pair's stance and open offer, then lets each step
// test them before it writes through Set. A refusal returns a fresh reply, so the member list
// gathered in `done` is dropped and nobody else is told.
TownReply Do(GuildWorld& w, const GuildEnv& env, const Captain& me, int op, int target) {
    // Asking for the state needs no brotherhood or rank, so it is answered before those checks.
    if (op == DiploOp_State) return TownReply::Done(false);
    const Brotherhood* mine = w.Of(me.accountId);
    if (!mine) return TownReply::Refuse("Дипломатию ведёт братство — вы не в братстве");
    if (w.RankOf(me.accountId) < MinRank) return TownReply::Refuse("Дипломатию ведёт помощник и выше");
    if (target == mine->id || !w.bhs.count(target)) return TownReply::Refuse("Такого братства нет");
    const int us = mine->id;
    Relation* r = Find(w, us, target);
    const int stance = r ? r->stance : 0;
    const int offer = r ? r->offerBy : 0;
    TownReply done = TownReply::Done(false);
    Tell(w, us, target, done);
    switch (op) {
        case DiploOp_DeclareWar: {
            if (stance == 1) return TownReply::Refuse("Война уже идёт");
            if (stance == 2) return TownReply::Refuse("Сначала разорвите союз");
            // Accepting peace and breaking an alliance both restart the clock, so a war on a
            // recent enemy or ally has to wait out CooldownMs.
            if (std::string why = Cooling(r, env.nowMs); !why.empty())
                return TownReply::Refuse(std::move(why));
            Brotherhood& b = w.bhs.at(us);
            if (b.treasury < WarCost)
                return TownReply::Refuse(fmt::format("Объявление войны стоит {} золота из казны", WarCost));
            // Paid from the brotherhood's treasury, not the captain's purse, which is why the
            // brotherhood's row is marked as changed. The payment comes after the last refusal, so
            // a refused declaration costs nothing.
            b.treasury -= WarCost;
            w.dirtyBhs.insert(us);
            Set(w, us, target, 1, 0, env.nowMs, true);
            return done;
        }
        // Peace is not held back by Cooling, neither the offer nor its acceptance: a war may end
        // as soon as both sides agree.
        case DiploOp_OfferPeace:
            if (stance != 1) return TownReply::Refuse("Войны нет — мир предлагать незачем");
            if (offer == us) return TownReply::Refuse("Мир уже предложен, ждём ответа");
            if (offer == target) return TownReply::Refuse("Они уже предложили мир — примите его");
            Set(w, us, target, 1, us, env.nowMs, false);
            return done;
        case DiploOp_AcceptPeace:
            // The offer must come from the other side, so a brotherhood cannot accept its own. The
            // slot does not say what was offered; the stance does: during war it is peace, during
            // peace an alliance.
            if (stance != 1 || offer != target) return TownReply::Refuse("Мира никто не предлагал");
            Set(w, us, target, 0, 0, env.nowMs, true);
            return done;
        case DiploOp_OfferAlly:
            if (stance != 0)
                return TownReply::Refuse(stance == 1 ? "Сначала заключите мир" : "Союз уже заключён");
            if (offer == us) return TownReply::Refuse("Союз уже предложен, ждём ответа");
            if (offer == target) return TownReply::Refuse("Они уже предложили союз — примите его");
            if (std::string why = Cooling(r, env.nowMs); !why.empty())
                return TownReply::Refuse(std::move(why));
            Set(w, us, target, 0, us, env.nowMs, false);
            return done;
        case DiploOp_AcceptAlly:
            // The cooldown was checked when the offer was made and needs no second look: a stance
            // change in between would have cleared the offer.
            if (stance != 0 || offer != target) return TownReply::Refuse("Союза никто не предлагал");
            Set(w, us, target, 2, 0, env.nowMs, true);
            return done;
        // One side is enough to end an alliance, without an offer or a cooldown.
        case DiploOp_BreakAlly:
            if (stance != 2) return TownReply::Refuse("Союза нет");
            Set(w, us, target, 0, 0, env.nowMs, true);
            return done;
        default:
            return TownReply::Refuse("Такого шага в дипломатии нет");
    }
}

json State(const GuildWorld& w, const GuildEnv& env, const Captain& me) {
    (void)env;
    const auto& words = WorldFile::NationWords;
    const int count = static_cast<int>(words.size());
    json nations = json::array(), bhs = json::array(), my = json::array();
    // Starts at 1 to pass over the word for no nation, and b runs above a so each pair is listed
    // once: six nations make 15 pairs.
    for (int a = 1; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            nations.push_back({{"a", words[static_cast<size_t>(a)]},
                               {"b", words[static_cast<size_t>(b)]},
                               {"value", NationStanding(a, b)},
                               {"war", NationsAtWar(a, b)}});
    const Brotherhood* mine = w.Of(me.accountId);
    if (mine) {
        for (int n = 1; n < count; ++n) {
            int64_t sum = 0;
            for (const auto& [account, rep] : mine->rep)
                if (const auto it = rep.find(n); it != rep.end()) sum += it->second;
            // Divided by all members, so one without a reputation entry counts as 0: entries of 60
            // and 30 among three members give 90 / 3 = 30.
            const int64_t avg = mine->members.empty() ? 0 : sum / static_cast<int64_t>(mine->members.size());
            my.push_back(
                {{"nation", words[static_cast<size_t>(n)]}, {"value", std::clamp<int64_t>(avg, -100, 100)}});
        }
        for (const auto& [id, b] : w.bhs) {
            if (id == mine->id) continue;
            const auto it = w.relations.find(PairOf(mine->id, id));
            const int stance = it == w.relations.end() ? 0 : it->second.stance;
            const int offer = it == w.relations.end() ? 0 : it->second.offerBy;
            bhs.push_back({{"id", id},
                           {"name", b.name},
                           {"tag", b.tag},
                           {"stance", stance},
                           {"stanceName", StanceName(stance)},
                           {"offerFromThem", offer == id ? 1 : 0},
                           {"offerFromUs", offer == mine->id ? 1 : 0}});
        }
    }
    // Uses the same rank as Do, so the client offers the steps only to captains whom Do would not
    // refuse for their rank.
    return {{"nations", nations},
            {"brotherhoods", bhs},
            {"myNations", my},
            {"canAct", mine && w.RankOf(me.accountId) >= MinRank}};
}

// Drops every relation of the brotherhood, on whichever side of the key it stands.
void Forget(GuildWorld& w, int bh) {
    for (auto it = w.relations.begin(); it != w.relations.end();)
        if (it->first.first == bh || it->first.second == bh) {
            // The key is copied before the erase, which destroys the entry it lives in.
            w.dirtyRelations.insert(it->first);
            it = w.relations.erase(it);
        } else {
            ++it;
        }
}

json ToJson(const Relation& r) {
    return {{"stance", r.stance}, {"offerBy", r.offerBy}, {"changedMs", r.changedMs}};
}
// Text that does not parse, or is not an object, gives a default relation. A missing field takes
// 0, but one of the wrong type throws and resets the whole relation, so a half-read row is not
// kept.
Relation RelationFromJson(const std::string& text) {
    Relation r;
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return r;
    try {
        r.stance = std::clamp(j.value("stance", 0), 0, 2);
        r.offerBy = j.value("offerBy", 0);
        r.changedMs = j.value("changedMs", int64_t{0});
    } catch (const json::exception&) {
        r = Relation{};
    }
    return r;
}

}  // namespace server::Diplomacy
