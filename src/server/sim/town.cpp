// The town services' shared pieces: the crew, the flag shown, reputation, and the captain's part
// stored as one JSON text.
#include "server/sim/town.h"

#include <algorithm>

#include "server/sim/game.h"
#include "ships/paint.h"

namespace server {

// Linear search. The result is null when the port list is absent or no port has the id, as with
// the default dockedAt of −1 when no port uses that id, so callers test it. The pointer leads into
// the ports vector and lasts only as long as that vector is left unchanged.
const TownPort* TownEnv::Port(int id) const {
    if (!ports) return nullptr;
    for (const auto& p : *ports)
        if (p.id == id) return &p;
    return nullptr;
}

namespace Town {

int CrewNow(int crew, int crewMax) {
    // A negative crew follows crewMax, so a full ship stays full if the limit changes. A stored
    // count is capped instead: 80 aboard with a crewMax of 50 counts as 50.
    return crew < 0 ? crewMax : std::min(crew, crewMax);
}

int ContractCargo(const TownCaptain& t) {
    return t.contract ? t.contract->qty : 0;
}

// The order of the tests is the precedence: the black flag overrides the chosen flag, and the
// nation served replaces the home nation only under own colours (flag 0).
int ShownNation(const TownCaptain& t, int homeNation) {
    if (t.pirate) return BlackFlagNation;
    switch (t.flag) {
        case 1:
            return PennantNation;
        case 2:
            return 0;
        default:
            return t.serving >= 0 ? t.serving : homeNation;
    }
}

int Rep(const TownCaptain& t, int nation) {
    // Looked up with find, since operator[] would not compile on a const map and would add an
    // entry for each nation asked about.
    const auto it = t.rep.find(nation);
    return it == t.rep.end() ? 0 : it->second;
}

void AddRep(TownCaptain& t, int nation, int delta) {
    // Keeps reputation within −1000 to 1000: 999 plus 3 is stored as 1000. A nation without an
    // entry starts from 0 and gains one here.
    t.rep[nation] = std::clamp(Rep(t, nation) + delta, -1000, 1000);
}

bool PirateSunk(TownCaptain& t, int nations) {
    if (t.pirate) return false;  // one of their own
    // nations is an exclusive bound, and index 0 gets nothing. With nations at 6, indices 1 to 4
    // gain 3 each and 5, the black flag, is skipped.
    for (int n = 1; n < nations; ++n)
        if (n != BlackFlagNation) AddRep(t, n, 3);
    // The count stops at need, so further sinkings leave a completed contract at, say, 5 of 5. The
    // reward is not paid here.
    if (t.crown) t.crown->sunk = std::min(t.crown->need, t.crown->sunk + 1);
    return true;
}

bool Fired(TownCaptain& t) {
    // A pirate's flag value is left alone, because ShownNation ignores it while pirate is set.
    if (t.pirate || t.flag == 0) return false;
    t.flag = 0;
    return true;
}

using json = nlohmann::json;

json ToJson(const TownCaptain& t) {
    json rep = json::object(), store = json::object(), buildings = json::array();
    // JSON object keys must be strings, so ids are written as decimal text and turned back by Key
    // on loading.
    for (const auto& [n, r] : t.rep) rep[std::to_string(n)] = r;
    for (const auto& [port, goods] : t.store) {
        json g = json::object();
        for (const auto& [good, q] : goods)
            if (q > 0) g[std::to_string(good)] = q;
        // A port whose goods are all at zero is left out, so emptied stores do not pile up in the
        // saved text.
        if (!g.empty()) store[std::to_string(port)] = g;
    }
    for (const auto& b : t.buildings)
        buildings.push_back({{"id", b.id},
                             {"port", b.port},
                             {"good", b.good},
                             {"level", b.level},
                             {"sinceMs", b.sinceMs},
                             {"full", b.full}});
    json j = {{"paint", t.paint},
              {"flag", t.flag},
              {"pirate", t.pirate},
              {"serving", t.serving},
              {"rep", rep},
              {"done", t.contractsDone},
              {"crownsDone", t.crownsDone},
              {"licences", t.licences},
              {"buildings", buildings},
              {"nextBuilding", t.nextBuilding},
              {"store", store},
              {"produced", t.produced}};
    // The key is written only while a contract is held; FromJson takes its absence to mean there
    // is none. The crown contract below works the same way.
    if (t.contract)
        j["contract"] = {{"good", t.contract->good},     {"qty", t.contract->qty},
                         {"from", t.contract->from},     {"to", t.contract->to},
                         {"reward", t.contract->reward}, {"deadline", t.contract->deadline}};
    if (t.crown)
        j["crown"] = {{"nation", t.crown->nation},
                      {"need", t.crown->need},
                      {"sunk", t.crown->sunk},
                      {"reward", t.crown->reward}};
    return j;
}

namespace {
// A missing key or a value of the wrong type yields the fallback, so one damaged field does not
// lose the rest of the captain.
template <typename T>
T Get(const json& j, const char* key, T fallback) {
    const auto it = j.find(key);
    if (it == j.end()) return fallback;
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        return fallback;
    }
}
// Text that does not start with a number, or is out of int's range, becomes −1 instead of throwing
// out of the load.
int Key(const std::string& k) {
    try {
        return std::stoi(k);
    } catch (const std::exception&) {
        return -1;
    }
}
}  // namespace

TownCaptain FromJson(const std::string& text) {
    TownCaptain t;
    // With exceptions turned off, broken or empty text parses to a discarded value, which is not
    // an object, so the captain comes back with defaults.
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return t;
    t.paint = Paint::Clean(Get<std::string>(j, "paint", Paint::None));
    t.flag = std::clamp(Get(j, "flag", 0), 0, 2);
    t.pirate = Get(j, "pirate", false);
    t.serving = Get(j, "serving", -1);
    t.contractsDone = Get(j, "done", 0);
    t.crownsDone = Get(j, "crownsDone", 0);
    t.licences = std::max(0, Get(j, "licences", 0));
    t.nextBuilding = std::max(1, Get(j, "nextBuilding", 1));
    t.produced = Get<std::string>(j, "produced", "");
    if (const auto it = j.find("rep"); it != j.end() && it->is_object())
        for (auto r = it->begin(); r != it->end(); ++r)
            if (r.value().is_number_integer()) t.rep[Key(r.key())] = r.value().get<int>();
    if (const auto it = j.find("store"); it != j.end() && it->is_object())
        for (auto p = it->begin(); p != it->end(); ++p)
            if (p.value().is_object())
                for (auto g = p.value().begin(); g != p.value().end(); ++g)
                    if (g.value().is_number_integer() && g.value().get<int>() > 0)
                        t.store[Key(p.key())][Key(g.key())] = g.value().get<int>();
    if (const auto it = j.find("buildings"); it != j.end() && it->is_array())
        for (const auto& b : *it)
            if (b.is_object()) {
                // Stored before the hour was counted in milliseconds: the start in seconds. A damaged
                // start is kept within the clock's years, so no count of hours overflows.
                constexpr int64_t kMostMs = 1'000'000'000'000'000;
                // An old start of 1,700,000,000 seconds becomes 1,700,000,000,000 ms. The seconds
                // are clamped before the multiplication, so the product cannot overflow.
                const int64_t since =
                    b.contains("sinceMs")
                        ? std::clamp<int64_t>(Get<int64_t>(b, "sinceMs", 0), 0, kMostMs)
                        : std::clamp<int64_t>(Get<int64_t>(b, "since", 0), 0, kMostMs / 1000) * 1000;
                t.buildings.push_back({Get(b, "id", 0), Get(b, "port", 0), Get(b, "good", 0),
                                       std::max(1, Get(b, "level", 1)), since, Get(b, "full", false)});
            }
    // The values fill CarryContract by position, so their order must match its fields; swapping
    // two of the ints would still compile. A missing deadline becomes 0, which Tavern::Do treats
    // as expired: delivery is refused, but the contract can still be abandoned.
    if (const auto it = j.find("contract"); it != j.end() && it->is_object())
        t.contract = CarryContract{Get(*it, "good", 0),
                                   Get(*it, "qty", 0),
                                   Get(*it, "from", -1),
                                   Get(*it, "to", -1),
                                   Get<int64_t>(*it, "reward", 0),
                                   Get<int64_t>(*it, "deadline", 0)};
    if (const auto it = j.find("crown"); it != j.end() && it->is_object())
        t.crown = CrownContract{Get(*it, "nation", 0), Get(*it, "need", 0), Get(*it, "sunk", 0),
                                Get<int64_t>(*it, "reward", 0)};
    return t;
}

}  // namespace Town

}  // namespace server
