// The captain's career: experience by sinkings, sales and contracts, the levels and their skill
// points, the skills and what they add, the achievements, the relations with the nations, and the
// rules of a new name.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/utf8.h"
#include "server/sim/game.h"
#include "server/sim/society.h"
#include "server/text_rules.h"
#include "world/world_file.h"

namespace server {

using json = nlohmann::json;

// The award's total gold is not in this object; each achievement entry carries its own gold
// instead.
json Award::ToJson() const {
    return {{"xp", xp}, {"levelUp", levelUp}, {"achievements", achievements}};
}

namespace Career {

namespace {

// A skill: what it adds per rank, in percent, and how many ranks it has.
struct Skill {
    int id;
    int branch;  // 0 combat, 1 sea and trade, 2 production
    const char* name;
    const char* desc;
    int perRank;
    int maxRank;
};

// These numbers are the keys of the captain's skills map and go into the saved JSON. Renumbering
// would move saved ranks to another skill, and FromJson drops an id that kSkills lacks.
enum SkillId { kPrize = 1, kHunter = 2, kTrader = 3, kLedger = 4, kContracts = 5, kLuck = 6 };

constexpr Skill kSkills[] = {
    {kPrize, 0, "Призовая команда", "добыча с потопленного корабля", 5, 5},
    {kHunter, 0, "Охотник", "опыт за потопления", 10, 5},
    {kTrader, 1, "Торговец", "выручка с продажи товара", 1, 5},
    {kLedger, 1, "Счетовод", "опыт за торговлю", 10, 5},
    {kContracts, 2, "Подрядчик", "опыт за исполненные контракты", 10, 5},
    {kLuck, 2, "Удача", "золото награды за вход", 10, 3},
};

const Skill* SkillById(int id) {
    for (const Skill& s : kSkills)
        if (s.id == id) return &s;
    return nullptr;
}

// Looks up with find, so asking about an untrained skill gives 0 and adds no entry to the map.
int Rank(const Captain& c, int id) {
    const auto it = c.career.skills.find(id);
    return it == c.career.skills.end() ? 0 : it->second;
}

// Percent added by a skill: rank times perRank, and 0 for an unknown id. The clamp matters because
// a loaded rank has no upper limit: a saved rank of 9 in kHunter counts as 5 and gives 50, not 90.
int Bonus(const Captain& c, int id) {
    const Skill* s = SkillById(id);
    return s ? s->perRank * std::clamp(Rank(c, id), 0, s->maxRank) : 0;
}

// Whole-number division drops the fraction, so small sums may gain nothing: 19 with 5 percent
// stays 19 (95 / 100 is 0), while 20 becomes 21.
int64_t WithBonus(int64_t v, int percent) {
    return v + v * percent / 100;
}

// An achievement: its condition on the captain and its reward.
struct Achievement {
    int id;
    const char* name;
    const char* desc;
    int64_t xp, gold;
    // Reads the captain as he is at the moment of the check, so counters must be raised before
    // CheckAchievements runs.
    bool (*met)(const Captain&);
};

// Trade's and contracts' own are experience only: a sale or a contract pays what it says.
const Achievement kAchievements[] = {
    {1, "Первая победа", "потопить корабль", 50, 100, [](const Captain& c) { return c.career.kills >= 1; }},
    {2, "Гроза морей", "потопить десять кораблей", 200, 500,
     [](const Captain& c) { return c.career.kills >= 10; }},
    {3, "Первая сделка", "продать товар на рынке", 20, 0,
     [](const Captain& c) { return c.career.traded >= 1; }},
    {4, "Купец", "продать тысячу единиц товара", 150, 0,
     [](const Captain& c) { return c.career.traded >= 1000; }},
    {5, "Слово купца", "исполнить контракт", 50, 0, [](const Captain& c) { return c.career.contracts >= 1; }},
    {6, "Бывалый", "достичь пятого уровня", 0, 500, [](const Captain& c) { return LevelOf(c.xp) >= 5; }},
    {7, "Верность", "брать награду за вход семь дней подряд", 100, 200,
     [](const Captain& c) { return c.career.dailyStreak >= 7; }},
};

// The tests run from the lowest standing up, so each needs only its upper bound: -50 is still in
// the lowest band, 0 to 29 in the middle one, and 70 opens the top.
const char* RepLabel(int rep) {
    if (rep <= -50) return "враг";
    if (rep < 0) return "недоверие";
    if (rep < 30) return "безразличие";
    if (rep < 70) return "уважение";
    return "почёт";
}

}  // namespace

// levelPaid is the highest level whose points were already given. Only the difference is paid, so
// a jump from 2 to 5 pays three levels at once, and a repeated call pays nothing.
bool PayLevels(Captain& c) {
    const int level = LevelOf(c.xp);
    if (level <= c.career.levelPaid) return false;
    c.career.points += (level - c.career.levelPaid) * PointsPerLevel;
    c.career.levelPaid = level;
    return true;
}

void CheckAchievements(Captain& c, Award& award) {
    // A reward's experience may meet another's condition: until nothing new (each is earned once).
    for (bool more = true; more;) {
        more = false;
        for (const Achievement& a : kAchievements) {
            // An id in the set is never paid again. This also ends the outer loop: each further
            // pass needs a new id, and the list is finite.
            if (c.career.achievements.count(a.id) || !a.met(c)) continue;
            c.career.achievements.insert(a.id);
            c.gold += a.gold;
            award.gold += a.gold;
            award.achievements.push_back(
                {{"name", a.name}, {"desc", a.desc}, {"got", true}, {"xp", a.xp}, {"gold", a.gold}});
            if (a.xp > 0) {
                const int before = LevelOf(c.xp);
                c.xp += a.xp;
                award.xp += a.xp;
                if (LevelOf(c.xp) > before) award.levelUp = LevelOf(c.xp);
            }
            more = true;
        }
    }
    // Pays the points for levels that the rewards brought. A level already reported in the award
    // is kept; otherwise the current one is reported, which covers levels that were reached
    // earlier but not yet paid.
    if (PayLevels(c) && award.levelUp == 0) award.levelUp = LevelOf(c.xp);
}

// Adds experience with the bonus of the skill that belongs to its source; negative amounts count
// as 0. Callers raise their counters first, because the achievements are checked at the end of
// this call.
void AddXp(Captain& c, int64_t xp, Source why, Award& award) {
    int bonus = 0;
    if (why == Source::Sinking) bonus = Bonus(c, kHunter);
    if (why == Source::Trade) bonus = Bonus(c, kLedger);
    if (why == Source::Contract) bonus = Bonus(c, kContracts);
    xp = WithBonus(std::max<int64_t>(0, xp), bonus);
    const int before = LevelOf(c.xp);
    c.xp += xp;
    award.xp += xp;
    if (const int after = LevelOf(c.xp); after > before) award.levelUp = after;
    PayLevels(c);
    CheckAchievements(c, award);
}

// The prize and its bonus are only counted as earned here, not put into the captain's gold;
// bonusGold hands the extra back to the caller. With kPrize at rank 3, a prize of 320 gives 320 *
// 15 / 100 = 48. A sunk class of 2 gives 60 experience, or 72 with kHunter at rank 2.
Award Sank(Captain& c, int sunkClass, int64_t prize, int64_t& bonusGold) {
    Award a;
    ++c.career.kills;
    bonusGold = prize * Bonus(c, kPrize) / 100;
    c.career.earned += prize + bonusGold;
    // A bigger hull is worth more: 20 for a sloop, 20 more for each class above it.
    AddXp(c, 20 * (std::clamp(sunkClass, 0, 20) + 1), Source::Sinking, a);
    return a;
}

void Lost(Captain& c) {
    ++c.career.deaths;
}

// A zero or negative sum comes back unchanged. At rank 5, 1000 becomes 1050.
int64_t SaleGold(const Captain& c, int64_t gold) {
    return gold > 0 ? WithBonus(gold, Bonus(c, kTrader)) : gold;
}

// Gold is counted as passed, without the kTrader bonus, which SaleGold works out separately. For
// 250 gold the base is 2 experience, and kLedger at rank 5 makes it 3.
Award Sold(Captain& c, int units, int64_t gold) {
    Award a;
    c.career.traded += std::max(0, units);
    c.career.earned += std::max<int64_t>(0, gold);
    // A point for every hundred gold taken, at least one.
    AddXp(c, std::max<int64_t>(1, gold / 100), Source::Trade, a);
    return a;
}

// Delivered units count as traded, so a contract can also meet the sale achievements. A reward of
// 1000 gives 50 + 20 = 70 experience, or 84 with kContracts at rank 2.
Award Delivered(Captain& c, int64_t reward, int units) {
    Award a;
    ++c.career.contracts;
    c.career.earned += std::max<int64_t>(0, reward);
    c.career.traded += std::max(0, units);
    AddXp(c, 50 + std::max<int64_t>(0, reward) / 50, Source::Contract, a);
    return a;
}

// True only on the first visit; a repeated port leaves the set as it was.
bool Visited(CareerState& k, int port) {
    return k.ports.insert(port).second;
}

int64_t DailyGold(const Captain& c, int64_t gold) {
    return WithBonus(gold, Bonus(c, kLuck));
}

SocietyReply Spend(Captain& c, int skill) {
    const Skill* s = SkillById(skill);
    if (!s) return SocietyReply::Refuse("Нет такого навыка");
    // Points still owed for reached levels are paid before the balance is checked, or the captain
    // could be refused points he has earned.
    PayLevels(c);
    if (c.career.points <= 0) return SocietyReply::Refuse("Свободных очков нет — они приходят с уровнем");
    // Creates the entry at rank 0 if it is missing. It comes after the skill and points checks, so
    // those refusals leave no empty entry behind.
    int& rank = c.career.skills[skill];
    if (rank >= s->maxRank) return SocietyReply::Refuse(fmt::format("«{}» уже в полную силу", s->name));
    ++rank;
    --c.career.points;
    return SocietyReply::Done();
}

void Fill(json& j, const Captain& c, int portsTotal, int64_t msAtSeaNow) {
    const CareerState& k = c.career;
    json skills = json::array();
    int spent = 0;
    for (const Skill& s : kSkills) {
        // The same clamp as in Bonus, so the percent shown is the percent applied.
        const int rank = std::clamp(Rank(c, s.id), 0, s.maxRank);
        spent += rank;
        skills.push_back({{"id", s.id},
                          {"branch", s.branch},
                          {"name", s.name},
                          {"desc", s.desc},
                          {"rank", rank},
                          {"maxRank", s.maxRank},
                          {"bonus", rank * s.perRank}});
    }
    json achievements = json::array();
    for (const Achievement& a : kAchievements)
        achievements.push_back({{"name", a.name},
                                {"desc", a.desc},
                                {"got", k.achievements.count(a.id) > 0},
                                {"xp", a.xp},
                                {"gold", a.gold}});
    json reputation = json::array();
    const auto& nations = WorldFile::NationWords;
    // Starts at 1, so nation 0 gets no entry.
    for (int n = 1; n < static_cast<int>(nations.size()); ++n) {
        if (n == Town::BlackFlagNation) continue;
        const int rep = Town::Rep(c.town, n);
        // Docking is never refused here for standing: no nation's ports are closed to the captain.
        reputation.push_back({{"id", n},
                              {"nation", nations[static_cast<size_t>(n)]},
                              {"value", rep},
                              {"label", RepLabel(rep)},
                              {"hostile", false}});
    }
    // Time passed in by the caller is added for display only, in whole seconds: 59999 ms adds 59.
    // The stored seconds do not change.
    const int64_t seconds = k.seconds + std::max<int64_t>(0, msAtSeaNow) / 1000;
    constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
    // The stored total is 64-bit; what is sent stops at the 32-bit maximum instead of wrapping.
    j["goldEarned"] = std::clamp<int64_t>(k.earned, 0, kIntMax);
    j["tokens"] = k.tokens;
    j["kills"] = k.kills;
    j["deaths"] = k.deaths;
    j["streak"] = k.dailyStreak;
    j["goodsTraded"] = std::clamp<int64_t>(k.traded, 0, kIntMax);
    j["portsVisited"] = static_cast<int>(k.ports.size());
    j["portsTotal"] = portsTotal;
    j["hours"] = fmt::format("{:.1f}", static_cast<double>(seconds) / 3600.0);
    j["renameCost"] = RenameCost;
    j["skillPoints"] = k.points;
    j["spent"] = spent;
    j["skills"] = skills;
    j["achievements"] = achievements;
    j["reputation"] = reputation;
}

KnownCaptain KnownOf(const Captain& c) {
    // The values are matched by position, so their order must follow the fields of KnownCaptain;
    // swapping two integers would still compile.
    return {c.nick, LevelOf(c.xp), c.career.kills, c.career.deaths, c.gold, c.career.earned, c.career.traded};
}

// An empty result means the name is accepted; otherwise it is the text shown to the player.
std::string NameRefusal(const std::string& nick) {
    if (const auto fault = TextRules::CheckName(nick); fault != TextRules::NameFault::None)
        return fmt::format("Имя не принято: в нём {}", TextRules::FaultWords(fault));
    // Counts characters, not bytes: a Cyrillic letter takes two bytes in UTF-8, so 16 of them are
    // 32 bytes and still fit.
    const size_t chars = plat::utf8::Chars(nick);
    if (chars < 3 || chars > 16) return "Имя капитана — от 3 до 16 знаков.";
    return {};
}

// Every refusal returns before the captain is touched, so a failed rename costs nothing. The world
// is const here, so its index by name is not updated by this call.
SocietyReply Rename(Captain& c, const std::string& typed, const SocietyWorld& w, const Renamer& store) {
    std::string name = typed;
    // Only spaces at the ends are trimmed. A name of nothing but spaces becomes empty and is
    // refused for its length.
    if (const auto a = name.find_first_not_of(' '); a != std::string::npos)
        name = name.substr(a, name.find_last_not_of(' ') - a + 1);
    else
        name.clear();
    if (std::string why = NameRefusal(name); !why.empty()) return SocietyReply::Refuse(std::move(why));
    const std::string key = NameKey(name);
    if (key == NameKey(c.nick)) return SocietyReply::Refuse("Это и так ваше имя");
    if (c.gold < RenameCost)
        return SocietyReply::Refuse(fmt::format("Не хватает золота: новое имя стоит {}", RenameCost));
    // An entry under the same key is no obstacle if it belongs to this very account.
    if (const auto it = w.byName.find(key); it != w.byName.end() && it->second != c.accountId)
        return SocietyReply::Refuse("Такое имя капитана уже занято.");
    // The store gets the gold left after the price, so name and payment can be saved together. It
    // can still answer Taken after the lookup above has passed. Without a store the change is made
    // in memory only.
    if (store) switch (store(c.accountId, name, c.gold - RenameCost)) {
            case Renamed::Ok:
                break;
            case Renamed::Taken:
                return SocietyReply::Refuse("Такое имя капитана уже занято.");
            case Renamed::Failed:
                return SocietyReply::Refuse("Сервер не смог сохранить — попробуйте позже.");
        }
    c.nick = name;
    c.gold -= RenameCost;
    return SocietyReply::Done();
}

// Uniqueness rests on this form: both the comparison with the old name and the lookup in byName
// use it, so both sides must be built the same way.
std::string NameKey(const std::string& nick) {
    return TextRules::FoldCase(nick);
}

json ToJson(const CareerState& k) {
    json skills = json::object();
    // JSON object keys are strings, so the ids are written as text and FromJson turns them back
    // into numbers.
    for (const auto& [id, rank] : k.skills) skills[std::to_string(id)] = rank;
    return {{"kills", k.kills},
            {"deaths", k.deaths},
            {"earned", k.earned},
            {"traded", k.traded},
            {"contracts", k.contracts},
            {"seconds", k.seconds},
            {"ports", k.ports},
            {"skills", skills},
            {"levelPaid", k.levelPaid},
            {"points", k.points},
            {"achievements", k.achievements},
            {"tokens", k.tokens},
            {"dailyDay", k.dailyDay},
            {"dailyStreak", k.dailyStreak}};
}

// Never throws on broken text: parsing without exceptions yields a value that is not an object,
// and the default state is returned. A missing field or one of the wrong type keeps its default.
CareerState FromJson(const std::string& text) {
    CareerState k;
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return k;
    const auto num = [&](const char* key, auto& v) {
        const auto it = j.find(key);
        if (it != j.end() && it->is_number_integer()) v = it->get<std::decay_t<decltype(v)>>();
    };
    num("kills", k.kills);
    num("deaths", k.deaths);
    num("earned", k.earned);
    num("traded", k.traded);
    num("contracts", k.contracts);
    num("seconds", k.seconds);
    num("levelPaid", k.levelPaid);
    num("points", k.points);
    num("tokens", k.tokens);
    num("dailyDay", k.dailyDay);
    num("dailyStreak", k.dailyStreak);
    const auto ints = [&](const char* key, std::set<int>& out) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_array()) return;
        for (const auto& v : *it)
            if (v.is_number_integer()) out.insert(v.get<int>());
    };
    ints("ports", k.ports);
    ints("achievements", k.achievements);
    // A key that is not a number reads as 0, which no skill has, so it is dropped like any unknown
    // id. Negative ranks become 0; ranks above the maximum are kept and clamped where they are
    // used.
    if (const auto it = j.find("skills"); it != j.end() && it->is_object())
        for (auto s = it->begin(); s != it->end(); ++s)
            if (s.value().is_number_integer() && SkillById(std::atoi(s.key().c_str())))
                k.skills[std::atoi(s.key().c_str())] = std::max(0, s.value().get<int>());
    // Level 1 counts as already paid: with a saved 0, a captain at level 3 is owed points for two
    // levels, not three.
    k.levelPaid = std::max(1, k.levelPaid);
    k.points = std::max(0, k.points);
    return k;
}

}  // namespace Career

}  // namespace server
