// The governor's residence: a nation's service for a captain in its good books, its favour in the
// nation's markets, crown contracts against the pirates, and the flag locker. The colours shown
// are the names record's nation: the own flag is the nation served (or the home port's without a
// service), the merchant pennant and no colours hide it until the ship's first volley, and the
// black flag, raised once for good, sets the captain at odds with every nation.
#include <fmt/format.h>

#include <algorithm>

#include "server/sim/town_services.h"
#include "world/world_file.h"

namespace server {

namespace {

using json = nlohmann::json;

// An index outside the word table is clamped to its nearest end, so a stray nation number still
// yields a name: -1 gives the first word.
const std::string& NationName(int n) {
    const auto& w = WorldFile::NationWords;
    return w[static_cast<size_t>(std::clamp(n, 0, static_cast<int>(w.size()) - 1))];
}

// The bands are tested from the lowest up, so each line relies on the ones before it: -50 is an
// enemy, -49 only distrusted, 0 indifferent. The "respect" band starts at NeedRep, the same
// threshold Enlist tests, so label and eligibility move together.
const char* RepLabel(int rep) {
    if (rep <= -50) return "враг";
    if (rep < 0) return "недоверие";
    if (rep < Governor::NeedRep) return "безразличие";
    if (rep < 60) return "уважение";
    return "почёт";
}

// Shared by the offer State shows and the contract Take creates, so a captain gets the terms he
// was shown.
constexpr int kCrownNeed = 3;
constexpr int64_t kCrownReward = 1500;
constexpr int kCrownRep = 10;

// An offer not yet taken has no progress to report, so its detail is a hint instead of a count.
// "done" uses the same sunk-against-need test by which Deliver accepts the contract.
json CrownJson(const CrownContract& k, bool taken) {
    json j = {
        {"title", fmt::format("Потопить {} пиратских кораблей", k.need)},
        {"detail", taken ? fmt::format("потоплено {} из {}", k.sunk, k.need) : "пираты у берегов державы"},
        {"reward", k.reward},
        {"done", k.sunk >= k.need}};
    return j;
}

}  // namespace

namespace Governor {

// Nation numbers of zero and below count as free ports. The pirates' nation has a positive number,
// so it has to be excluded by name.
bool HasGovernor(const TownPort& p) {
    return p.nation > 0 && p.nation != Town::BlackFlagNation;
}

// Builds the residence's view without changing the captain. The flag block is made first because
// both replies carry it: the flag can be changed in a port without a governor too.
json State(const TownEnv& env, const Captain& c) {
    const TownCaptain& t = c.town;
    const int shown = t.serving >= 0 ? t.serving : env.homeNation;
    // A pirate reports kind 2 whatever t.flag holds, since raising the black flag leaves that
    // field as it was.
    json flag = {{"kind", t.pirate ? 2 : t.flag},
                 {"own", shown > 0 ? NationName(shown) : std::string()},
                 {"pirate", t.pirate},
                 {"mayPirate", !t.pirate && t.serving < 0},
                 {"pirateRep", Town::PirateRep}};
    const TownPort* here = env.Port(env.dockedAt);
    if (!here || !HasGovernor(*here))
        return {
            {"exists", false},
            {"why", here && here->nation == Town::BlackFlagNation ? "Пиратская стоянка: здесь не присягают"
                                                                  : "Вольный порт: губернатора здесь нет"},
            {"flag", flag}};
    const int nation = here->nation;
    const int rep = Town::Rep(t, nation);
    const bool serving = t.serving == nation;
    // canEnlist repeats the refusals of GovOp_Enlist in Do; change the two together, or the client
    // will offer a service that is then refused.
    json j = {{"exists", true},
              {"flag", flag},
              {"nationName", NationName(nation)},
              {"rep", rep},
              {"repLabel", RepLabel(rep)},
              {"need", NeedRep},
              {"canEnlist", !t.pirate && t.serving < 0 && rep >= NeedRep},
              {"serving", serving},
              {"servingOther", t.serving >= 0 && !serving ? NationName(t.serving) : std::string()},
              {"discount", Discount},
              {"sellBonus", SellBonus}};
    // A contract in hand is shown at any governor's, though Deliver accepts it only in a port of
    // its own nation. A new one is offered only to a captain who serves here and has none.
    if (t.crown) {
        j["contract"] = CrownJson(*t.crown, true);
    } else if (serving) {
        j["offer"] = CrownJson({nation, kCrownNeed, 0, kCrownReward}, false);
    }
    return j;
}

// Works in two stages: the first switch holds what any port allows, the second what needs a
// governor. Each case makes its checks before its first write, so a refusal leaves the captain
// unchanged. Done(true) is returned only by Deliver, the one operation here that moves gold.
TownReply Do(const TownEnv& env, Captain& c, int op, int arg) {
    TownCaptain& t = c.town;
    if (env.dockedAt < 0) return TownReply::Refuse("Губернатор принимает в порту");
    const TownPort* here = env.Port(env.dockedAt);
    const bool governor = here && HasGovernor(*here);
    // The reply for operations that change the flag or the service, as opposed to those that touch
    // only the contract.
    const auto looks = [] {
        TownReply r = TownReply::Done(false);
        r.looks = true;
        return r;
    };
    switch (op) {
        case GovOp_State:
            return TownReply::Done(false);
        case GovOp_SetFlag:
            if (arg < 0 || arg > 2) return TownReply::Refuse("Такого флага в рундуке нет");
            if (t.pirate) return TownReply::Refuse("Под чёрным флагом других не поднимают");
            if (t.flag == arg) return TownReply::Refuse("Этот флаг уже поднят");
            t.flag = arg;
            return looks();
        case GovOp_Pirate:
            if (t.pirate) return TownReply::Refuse("Чёрный флаг уже поднят");
            if (t.serving >= 0) return TownReply::Refuse("Сначала сложите флаг державы, которой служите");
            t.pirate = true;
            t.crown.reset();
            // Overwrites the standing with each nation instead of lowering it, so earlier favour
            // is lost. Counting starts at 1 because 0 is no nation, and the pirates' own entry is
            // left alone.
            for (int n = 1; n < static_cast<int>(WorldFile::NationWords.size()); ++n)
                if (n != Town::BlackFlagNation) t.rep[n] = Town::PirateRep;
            return looks();
        case GovOp_EnlistBh:
        case GovOp_ResignBh:
            return TownReply::Refuse("Братств на учебном сервере нет");
        // Operations not handled above go on to the governor's switch, whose own default refuses
        // unknown ones.
        default:
            break;
    }
    // Past this check here is not null, which the read of its nation depends on.
    if (!governor) return TownReply::Refuse("Губернатора здесь нет");
    const int nation = here->nation;
    switch (op) {
        case GovOp_Enlist:
            if (t.pirate) return TownReply::Refuse("Пирату на службу не поступить");
            if (t.serving == nation) return TownReply::Refuse("Вы уже служите здесь");
            if (t.serving >= 0)
                return TownReply::Refuse(
                    fmt::format("Вы уже служите: {}. Сложите флаг", NationName(t.serving)));
            if (Town::Rep(t, nation) < NeedRep)
                return TownReply::Refuse(
                    fmt::format("Для службы нужно отношение {}, у вас {}", NeedRep, Town::Rep(t, nation)));
            // Standing is a threshold, not a price: enlisting takes nothing from it.
            t.serving = nation;
            return looks();
        // Service can be laid down only before a governor of the nation served, and the black flag
        // is refused until that is done.
        case GovOp_Resign:
            if (t.serving != nation) return TownReply::Refuse("Вы не служите этой державе");
            t.serving = -1;
            t.crown.reset();  // the crown's errand goes with its service
            return looks();
        case GovOp_Take:
            if (t.serving != nation)
                return TownReply::Refuse("Поручения короны — только для тех, кто служит");
            if (t.crown) return TownReply::Refuse("Сначала закончите взятое поручение короны");
            // The terms are copied into the contract, so a later change of the need or reward
            // constants affects only contracts taken after it. The standing gained is not copied:
            // Deliver reads it from kCrownRep.
            t.crown = CrownContract{nation, kCrownNeed, 0, kCrownReward};
            return TownReply::Done(false);
        case GovOp_Deliver:
            if (!t.crown) return TownReply::Refuse("Поручения короны нет — сдавать нечего");
            if (t.crown->nation != nation) return TownReply::Refuse("Это поручение другой державы");
            if (t.crown->sunk < t.crown->need)
                return TownReply::Refuse(
                    fmt::format("Поручение не выполнено: потоплено {} из {}", t.crown->sunk, t.crown->need));
            // The reward must be read before the reset below, which destroys the contract. Once
            // that is empty, Take can be used again, so contracts may be repeated without limit.
            c.gold += t.crown->reward;
            Town::AddRep(t, nation, kCrownRep);
            t.crown.reset();
            ++t.crownsDone;
            return TownReply::Done(true);
        default:
            return TownReply::Refuse("Губернатор такого не делает");
    }
}

// Adjusts a trade's signed sum, negative for a purchase and positive for a sale, when the captain
// serves the nation of the port he is in; otherwise it returns the sum unchanged.
int64_t TradeGold(const TownEnv& env, const Captain& c, int64_t gold) {
    const TownPort* here = env.Port(env.dockedAt);
    // The test for a negative serving comes before the comparison, so a captain in no service
    // never matches a port by an equal negative number.
    if (!here || c.town.serving < 0 || c.town.serving != here->nation || gold == 0) return gold;
    // The sum is negated to take the percentage of a positive amount, which is then added back
    // towards zero: with a Discount of 10, -200 becomes -200 + 20 = -180.
    if (gold < 0) return gold + (-gold * Discount) / 100;  // a purchase: less to pay
    // The bonus is computed in double and the cast drops its fraction: with a SellBonus of 5, a
    // sale of 105 earns 5.25, cut to 5, and returns 110.
    return gold + static_cast<int64_t>(static_cast<double>(gold) * SellBonus / 100);
}

}  // namespace Governor

}  // namespace server
