/*
 * Turns a captain's property into one JSON text and back, and gives the ships their names. Writing
 * and reading are built from matching pairs of helpers, so a key renamed in one has to be renamed
 * in the other. Reading is lenient: a missing or damaged field falls back to a default, and a
 * broken list entry is skipped without losing the rest. Once everything is read, EstateOf raises
 * the id counter above the ids in use and then names the ships, which needs both the whole fleet
 * and its ids.
 */
#include "server/sim/estate.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <set>

namespace server {

namespace {

using json = nlohmann::json;

// Counts of zero or less are left out, and the keys become strings as JSON objects require: {0:
// 100, 3: 0} is written as {"0": 100}.
json Counts(const std::map<int, int>& m) {
    json j = json::object();
    for (const auto& [k, v] : m)
        if (v > 0) j[std::to_string(k)] = v;
    return j;
}

// Only positive whole counts under numeric keys: a damaged text never yields a negative stock.
std::map<int, int> CountsOf(const json& j) {
    std::map<int, int> m;
    if (!j.is_object()) return m;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it.value().is_number_integer()) continue;
        try {
            const int v = it.value().get<int>();
            // A key that does not start with a number makes stoi throw; only that entry is lost
            // and the loop goes on.
            if (v > 0) m[std::stoi(it.key())] = v;
        } catch (const std::exception&) {
        }
    }
    return m;
}

// Reads one field, giving the fallback both when it is missing and when it has the wrong type. T
// follows from the fallback, so a 64-bit field needs Get<int64_t> spelled out: a plain 0 would
// read it as an int.
template <class T>
T Get(const json& j, const char* key, T fallback) {
    const auto it = j.find(key);
    if (it == j.end()) return fallback;
    try {
        return it->get<T>();
    } catch (const std::exception&) {
        return fallback;
    }
}

json HullJson(const Hull& h) {
    return {{"hp", h.hp},     {"wrecked", h.wrecked},   {"guns", h.guns},
            {"crew", h.crew}, {"ammoType", h.ammoType}, {"ammo", Counts(h.ammo)}};
}

// The fallbacks are Hull's own defaults, so a field missing from the text keeps the −1 that means
// whole, fully armed or fully manned.
Hull HullOf(const json& j) {
    Hull h;
    if (!j.is_object()) return h;
    h.hp = Get(j, "hp", h.hp);
    h.wrecked = Get(j, "wrecked", h.wrecked);
    h.guns = Get(j, "guns", h.guns);
    h.crew = Get(j, "crew", h.crew);
    h.ammoType = Get(j, "ammoType", h.ammoType);
    // A missing "ammo" leaves the new captain's rounds, while an empty object empties the
    // magazine. Since Counts drops zeros, a magazine shot empty is stored as {} and stays empty
    // after loading.
    if (const auto it = j.find("ammo"); it != j.end()) h.ammo = CountsOf(*it);
    return h;
}

// Names sailors would give a ship; a fleet draws from them in turn.
constexpr std::array<const char*, 48> kShipNames = {
    "Надежда",     "Паллада",      "Орёл",
    "Нева",        "Диана",        "Аврора",
    "Слава",       "Победа",       "Смелый",
    "Верный",      "Быстрый",      "Гром",
    "Полтава",     "Азов",         "Рюрик",
    "Восток",      "Мирный",       "Кречет",
    "Сокол",       "Ястреб",       "Беркут",
    "Чайка",       "Буревестник",  "Отважный",
    "Грозный",     "Вихрь",        "Шторм",
    "Стрела",      "Мария",        "Екатерина",
    "Святой Пётр", "Святой Павел", "Три Святителя",
    "Благодать",   "Удача",        "Дельфин",
    "Кит",         "Нептун",       "Меркурий",
    "Юнона",       "Ладога",       "Двина",
    "Онега",       "Волга",        "Двенадцать Апостолов",
    "Светлана",    "Заря",         "Северная Звезда",
};

json ShipJson(const FleetShip& f) {
    return {{"id", f.id},
            {"name", f.name},
            {"cls", f.cls},
            {"port", f.port},
            {"cannon", f.cannon},
            {"hull", HullJson(f.hull)},
            {"cargo", Counts(f.cargo)}};
}

FleetShip ShipOf(const json& f) {
    FleetShip s;
    s.id = Get(f, "id", 0);
    s.name = Get(f, "name", std::string());
    s.cls = Get(f, "cls", 0);
    s.port = Get(f, "port", -1);
    s.cannon = Get(f, "cannon", 0);
    if (const auto h = f.find("hull"); h != f.end()) s.hull = HullOf(*h);
    if (const auto c = f.find("cargo"); c != f.end()) s.cargo = CountsOf(*c);
    return s;
}

}  // namespace

std::string FleetShipText(const FleetShip& f) {
    return ShipJson(f).dump();
}

// Only the outer shape is checked: any JSON object gives a ship, with defaults for the fields it
// lacks.
std::optional<FleetShip> FleetShipOf(const std::string& text) {
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    return ShipOf(j);
}

bool NameTaken(const Estate& e, const std::string& name) {
    if (e.shipName == name) return true;
    for (const FleetShip& f : e.fleet)
        if (f.name == name) return true;
    return false;
}

// Walks the list from the seed's place, wrapping at the end, and takes the first free name. Seed
// 50 starts at 50 % 48 = 2, "Орёл"; if every name is taken, the second round tries "Орёл 2" and so
// on. It ends because an estate holds finitely many names.
std::string NewShipName(const Estate& e, int seed) {
    const size_t n = kShipNames.size();
    // Widened to 64 bits before the sign is turned, since the smallest int has no positive
    // counterpart.
    const size_t start = static_cast<size_t>(seed < 0 ? -static_cast<int64_t>(seed) : seed) % n;
    for (int round = 1;; ++round)
        for (size_t k = 0; k < n; ++k) {
            const char* base = kShipNames[(start + k) % n];
            const std::string name = round == 1 ? std::string(base) : fmt::format("{} {}", base, round);
            if (!NameTaken(e, name)) return name;
        }
}

// The sailed ship goes first and the fleet follows in order, so of two ships with one name the
// earlier keeps it. NewShipName also sees the ships not reached yet: in a fleet of "Нева", "Нева",
// "Орёл", the second with id 50 finds "Орёл" and "Нева" taken and becomes "Диана".
void NameShips(Estate& e) {
    std::set<std::string> seen;
    const auto fix = [&](std::string& name, int seed) {
        if (name.empty() || seen.count(name)) {
            name.clear();
            name = NewShipName(e, seed);
        }
        seen.insert(name);
    };
    fix(e.shipName, e.shipId);
    for (FleetShip& f : e.fleet) fix(f.name, f.id);
}

std::string EstateText(const Estate& e) {
    json fleet = json::array(), orders = json::array(), ports = json::object();
    for (const FleetShip& f : e.fleet) fleet.push_back(ShipJson(f));
    for (const ShipOrder& o : e.orders)
        orders.push_back({{"id", o.id}, {"cls", o.cls}, {"port", o.port}, {"readyAt", o.readyAtMs}});
    for (const auto& [port, h] : e.ports)
        ports[std::to_string(port)] = {
            {"bank", h.bank}, {"store", h.storeLevel}, {"goods", Counts(h.goods)}, {"guns", Counts(h.guns)}};
    return json{{"hull", HullJson(e.hull)}, {"shipId", e.shipId}, {"shipName", e.shipName}, {"fleet", fleet},
                {"orders", orders},         {"ports", ports},     {"nextId", e.nextId}}
        .dump();
}

Estate EstateOf(const std::string& text) {
    Estate e;
    const json j = json::parse(text, nullptr, false);
    // Returned before NameShips runs, so this estate's sailed ship has no name yet.
    if (!j.is_object()) return e;
    if (const auto it = j.find("hull"); it != j.end()) e.hull = HullOf(*it);
    e.shipId = Get(j, "shipId", 0);
    e.shipName = Get(j, "shipName", std::string());
    e.nextId = std::max(1, Get(j, "nextId", 1));
    if (const auto it = j.find("fleet"); it != j.end() && it->is_array())
        for (const json& f : *it)
            if (f.is_object()) e.fleet.push_back(ShipOf(f));
    if (const auto it = j.find("orders"); it != j.end() && it->is_array())
        for (const json& o : *it) {
            if (!o.is_object()) continue;
            e.orders.push_back(
                {Get(o, "id", 0), Get(o, "cls", 0), Get(o, "port", -1), Get<int64_t>(o, "readyAt", 0)});
        }
    if (const auto it = j.find("ports"); it != j.end() && it->is_object())
        for (auto p = it->begin(); p != it->end(); ++p) {
            if (!p.value().is_object()) continue;
            int port = 0;
            try {
                port = std::stoi(p.key());
            } catch (const std::exception&) {
                continue;
            }
            Holding h;
            h.bank = std::max<int64_t>(0, Get<int64_t>(p.value(), "bank", 0));
            h.storeLevel = std::max(0, Get(p.value(), "store", 0));
            if (const auto g = p.value().find("goods"); g != p.value().end()) h.goods = CountsOf(*g);
            if (const auto g = p.value().find("guns"); g != p.value().end()) h.guns = CountsOf(*g);
            e.ports[port] = std::move(h);
        }
    // Ships and orders share one numbering, so the counter must lie above each id in use, whatever
    // was stored: nextId 3 beside a ship with id 7 becomes 8. Otherwise a new order could get the
    // number of an existing ship.
    for (const FleetShip& f : e.fleet) e.nextId = std::max(e.nextId, f.id + 1);
    for (const ShipOrder& o : e.orders) e.nextId = std::max(e.nextId, o.id + 1);
    e.nextId = std::max(e.nextId, e.shipId + 1);
    NameShips(e);
    return e;
}

}  // namespace server
