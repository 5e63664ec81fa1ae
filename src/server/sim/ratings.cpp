// The rankings of captains: sinkings, level, gold earned and goods carried. Sorted from the known
// captains at most every few seconds, whoever asks; each list's top is kept as JSON text, and a captain
// below the top finds his own row after it.
#include <algorithm>

#include "server/sim/society.h"

namespace server {

using json = nlohmann::json;

namespace {

int64_t ValueOf(const KnownCaptain& k, int list) {
    switch (list) {
        case 0:
            return k.kills;
        case 1:
            return k.level;
        case 2:
            return k.earned;
        default:
            return k.traded;
    }
}

json RowOf(int64_t id, const KnownCaptain& k) {
    return {{"id", id},           {"nick", k.nick}, {"level", k.level},   {"kills", k.kills},
            {"deaths", k.deaths}, {"gold", k.gold}, {"earned", k.earned}, {"traded", k.traded}};
}

}  // namespace

void Ratings::Build(const SocietyWorld& w) {
    std::vector<std::pair<int64_t, const KnownCaptain*>> all;
    all.reserve(w.captains.size());
    for (const auto& [id, k] : w.captains) all.emplace_back(id, &k);
    for (int list = 0; list < 4; ++list) {
        const size_t n = std::min(Top, all.size());
        // Highest first; the older account first among equals.
        std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(),
                          [list](const auto& a, const auto& b) {
                              const int64_t va = ValueOf(*a.second, list), vb = ValueOf(*b.second, list);
                              return va != vb ? va > vb : a.first < b.first;
                          });
        lists_[list].clear();
        std::string text;
        for (size_t k = 0; k < n; ++k) {
            lists_[list].push_back(all[k].first);
            if (k > 0) text += ',';
            text += RowOf(all[k].first, *all[k].second).dump();
        }
        texts_[list] = std::move(text);
    }
    built_ = true;
    dirty_ = false;
    ++builds_;
}

std::string Ratings::Message(const SocietyWorld& w, int64_t me, uint64_t steps, int portsTotal,
                             const std::string& brotherhoods) {
    if (!built_ || (dirty_ && steps >= builtAt_ + RebuildSteps)) {
        Build(w);
        builtAt_ = steps;
    }
    static constexpr const char* kNames[4] = {"kills", "level", "gold", "trade"};
    std::string out = "{\"players\":{";
    const auto mine = w.captains.find(me);
    for (int list = 0; list < 4; ++list) {
        if (list > 0) out += ',';
        out += '"';
        out += kNames[list];
        out += "\":[";
        out += texts_[list];
        const auto& ids = lists_[list];
        if (mine != w.captains.end() && std::find(ids.begin(), ids.end(), me) == ids.end()) {
            if (!ids.empty()) out += ',';
            out += RowOf(me, mine->second).dump();
        }
        out += ']';
    }
    out += "},\"brotherhoods\":";
    out += brotherhoods;
    out += ",\"portsTotal\":";
    out += std::to_string(portsTotal);
    out += '}';
    return out;
}

}  // namespace server
