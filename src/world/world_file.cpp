// The world file's mapping, the tolerant reader, and the land and ports made from it.
#include "world/world_file.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/json_text.h"

// A word's position here is the nation number NationId returns, so reordering the list renumbers
// the nations. Index 0 also serves as the answer for an unknown word.
const std::vector<std::string> WorldFile::NationWords = {"Нейтрал",   "Испания", "Англия",    "Франция",
                                                         "Голландия", "Пираты",  "Португалия"};

// The listed field names are the JSON keys. An absent key takes the value of a default-constructed
// record, but a value of the wrong type throws, and List then drops the whole record: one blob
// with a string for x costs its entire island.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(WorldFile::Port, id, name, nation, x, z, xUnits, yUnits,
                                                shipyard)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(WorldFile::Blob, x, z, r, xUnits, yUnits, rUnits)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(WorldFile::Island, portId, portName, cx, cz, radius, cxUnits,
                                                cyUnits, radiusUnits, bayAngle, bayHalfWidth, dockX, dockZ,
                                                townX, townZ, fortX, fortZ, blobs)

namespace {

using json = nlohmann::json;

void Tell(const WorldFile::Say& say, const std::string& line) {
    // Read's callbacks default to empty, and calling an empty std::function throws.
    if (say) say(line);
}

// An integer key given as a number the int cannot hold would be converted out of range.
void CheckInt(const json& j, const char* key) {
    const auto it = j.find(key);
    // Absent keys and values stored as integers or other types are left to the conversion in List.
    if (it == j.end() || !it->is_number_float()) return;
    const double v = it->get<double>();
    // Written as a negated range test so that NaN throws too. 2.7 passes and converts to 2, while
    // 3e9 throws.
    if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
        throw std::out_of_range(fmt::format("{} = {} вне целых", key, v));
}

// JSON has no infinity, yet a number like 1e39 fits the parsed double and overflows a float, hence
// the check after conversion.
bool Finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

bool FiniteIsland(const WorldFile::Island& i) {
    if (!Finite({i.cx, i.cz, i.radius, i.cxUnits, i.cyUnits, i.radiusUnits, i.bayAngle, i.bayHalfWidth,
                 i.dockX, i.dockZ, i.townX, i.townZ, i.fortX, i.fortZ}))
        return false;
    // One bad blob fails the whole island, so no island is kept with part of its shape gone.
    for (const auto& b : i.blobs)
        if (!Finite({b.x, b.z, b.r, b.xUnits, b.yUnits, b.rUnits})) return false;
    return true;
}

bool FinitePort(const WorldFile::Port& p) {
    return Finite({p.x, p.z, p.xUnits, p.yUnits});
}

// No radius may be negative: such a circle has no land, and the island would silently vanish.
bool NonNegativeRadii(const WorldFile::Island& i) {
    // Zero passes. NaN would pass too, since it compares false, which is why FiniteIsland is a
    // separate test.
    if (i.radius < 0 || i.radiusUnits < 0) return false;
    for (const auto& b : i.blobs)
        if (b.r < 0 || b.rUnits < 0) return false;
    return true;
}

enum class Sign { Any, NonNegative };

// On entry out holds the fallback, and it is written only once every check has passed. With
// bayLength at 1000, a file value of -5 draws a warning and leaves 1000; an absent key leaves it
// silently.
template <class T>
void Scalar(const json& j, const char* key, T& out, const WorldFile::Say& warn, Sign sign = Sign::Any) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    try {
        const T v = it->get<T>();
        // Thrown inside the try, so a non-finite value ends in the same warning and fallback as
        // one of the wrong type.
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(v)) throw std::out_of_range("не число");
        if (sign == Sign::NonNegative && v < 0) {
            Tell(warn, fmt::format("world.json: поле {} отрицательно ({}) — беру {}", key, v, out));
            return;
        }
        out = v;
    } catch (const std::exception&) {
        Tell(warn, fmt::format("world.json: поле {} не того вида — беру {}", key, out));
    }
}

// Every element of key that maps onto T; the others are skipped with a warning.
template <class T>
std::vector<T> List(const json& j, const char* key, const char* what, const WorldFile::Say& warn) {
    std::vector<T> out;
    const auto it = j.find(key);
    if (it == j.end()) return out;
    // Unlike an absent key, which gives an empty list silently, a key of another type is reported.
    if (!it->is_array()) {
        Tell(warn, fmt::format("world.json: {} — не список, {} нет", key, what));
        return out;
    }
    out.reserve(it->size());
    for (size_t i = 0; i < it->size(); ++i) {
        const json& e = (*it)[i];
        // The try sits inside the loop so that a bad element costs only itself. The number in the
        // warning is its position in the file, counted from 0.
        try {
            if (!e.is_object()) throw std::invalid_argument("не объект");
            // Both keys are checked whichever record T is; the one a record lacks passes.
            CheckInt(e, "id");
            CheckInt(e, "portId");
            out.push_back(e.get<T>());
        } catch (const std::exception& ex) {
            Tell(warn, fmt::format("world.json: {} №{} испорчен и пропущен: {}", key, i, ex.what()));
        }
    }
    return out;
}

}  // namespace

bool WorldFile::Read(const std::string& text, WorldData& out, const Say& warn, const Say& error) {
    // Cleared first, so a failed read leaves a default world rather than the previous one.
    out = WorldData{};
    json j;
    try {
        j = plat::ParseJsonText(text);
    } catch (const std::exception& e) {
        Tell(error, fmt::format("world.json не читается как JSON — мира не будет: {}", e.what()));
        return false;
    }
    if (!j.is_object()) {
        Tell(error, "world.json: ожидался объект JSON — мира не будет");
        return false;
    }
    // From here on nothing makes the read fail: an empty object still returns true, with default
    // values and no ports or islands.
    Scalar(j, "worldSize", out.worldSize, warn, Sign::NonNegative);
    Scalar(j, "worldSizeUnits", out.worldSizeUnits, warn, Sign::NonNegative);
    Scalar(j, "scale", out.scale, warn);
    Scalar(j, "bayLength", out.bayLength, warn, Sign::NonNegative);
    auto ports = List<Port>(j, "ports", "портов", warn);
    out.ports.reserve(ports.size());
    for (auto& port : ports) {
        // A port at a place that is no number would put its ships nowhere.
        if (!FinitePort(port)) {
            Tell(warn, fmt::format("world.json: у порта {} негодные числа — пропущен", port.name));
            continue;
        }
        out.ports.push_back(std::move(port));
    }
    // Islands are not matched against the ports kept above, so one whose port was skipped still
    // stays as land.
    auto islands = List<Island>(j, "islands", "островов", warn);
    out.islands.reserve(islands.size());
    for (auto& island : islands) {
        if (!FiniteIsland(island)) {
            Tell(warn, fmt::format("world.json: у острова {} негодные числа — пропущен", island.portName));
            continue;
        }
        if (!NonNegativeRadii(island)) {
            Tell(warn,
                 fmt::format("world.json: у острова {} отрицательный радиус — пропущен", island.portName));
            continue;
        }
        out.islands.push_back(std::move(island));
    }
    return true;
}

// Positions and radii come from the game-unit twins, not the metre fields; the bay's angle and
// half-width are copied unchanged.
Land WorldFile::LandOf(const WorldData& w) {
    Land land;
    land.bayLength = w.bayLength;
    std::vector<Land::Island>& islands = land.islands;
    islands.reserve(w.islands.size());
    for (const Island& i : w.islands) {
        Land::Island li;
        li.portId = i.portId;
        li.cx = i.cxUnits;
        li.cy = i.cyUnits;
        li.radius = i.radiusUnits;
        li.bayAngle = i.bayAngle;
        li.bayHalfWidth = i.bayHalfWidth;
        // An island without a matching port keeps the default port point of Land::Island.
        if (const Port* p = Find(w.ports, i.portId)) {
            li.portX = p->xUnits;
            li.portY = p->yUnits;
        }
        li.blobs.reserve(i.blobs.size());
        for (const Blob& b : i.blobs) li.blobs.push_back({b.xUnits, b.yUnits, b.rUnits});
        islands.push_back(std::move(li));
    }
    return land;
}

std::vector<WorldFile::PortRef> WorldFile::PortsOf(const WorldData& w) {
    std::vector<PortRef> refs(w.ports.size());
    for (size_t k = 0; k < w.ports.size(); ++k) {
        const Port& p = w.ports[k];
        PortRef& r = refs[k];
        r.id = p.id;
        r.name = p.name;
        r.nation = NationId(p.nation);
        r.shipyard = p.shipyard;
        // The port's own point is the fallback dock, overwritten below if an island carries this
        // port.
        r.x = r.dockX = p.xUnits;
        r.y = r.dockY = p.yUnits;
        for (const Island& i : w.islands)
            if (i.portId == p.id) {
                // The dock has no game-unit twin, so metres are converted here at 0.7 m per unit:
                // 70 m becomes about 100 units. The metre z axis becomes y.
                r.dockX = i.dockX / 0.7f;
                r.dockY = i.dockZ / 0.7f;
                // The first island with this port id wins.
                break;
            }
    }
    return refs;
}

// The pointer refers into the given vector, so it lasts only until that vector is changed or
// destroyed. With duplicate ids the first port is returned.
const WorldFile::Port* WorldFile::Find(const std::vector<Port>& ports, int id) {
    for (const Port& p : ports)
        if (p.id == id) return &p;
    return nullptr;
}

int WorldFile::NationId(const std::string& word) {
    if (word.empty()) return 0;
    // The match is exact, including letter case.
    for (size_t i = 0; i < NationWords.size(); ++i)
        if (NationWords[i] == word) return static_cast<int>(i);
    return 0;
}
