// The committed world file keeps the rules the game relies on, asked of the land model and the
// island shape the client builds from it: docks in open water of their bays, towns and forts on
// land, bays that open to the sea and cut no other island, sea lanes between islands, one port per
// island, and metres that are exactly game units × 0.7; and harbours a ship of the line can use:
// a deep approach on the drawn terrain, room to turn inside the bay, a pier that reaches the dock
// and a town by the water.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "game/rules.h"
#include "game/table_rows.h"
#include "ships/motion.h"
#include "world/island_mesh.h"
#include "world/island_shape.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {

// Metres written beside game units must equal units × 0.7 to within a micrometre (the file writes
// them as exact decimals; only the parse to double rounds).
constexpr double kMetreTolerance = 1e-6;
constexpr float kSafeX = 6000, kSafeY = 6000, kSafeR = 2000;  // the training waters
constexpr float kLane = 600;    // least open sea between the coasts of two islands, game units
constexpr float kFirm = 20;     // towns and forts stand at least this far inside a coast
constexpr float kTownFlat = 8;  // most height difference across a levelled town footprint, metres
constexpr float kDeep = 8;      // least drawn depth of an approach and a turning basin, metres
constexpr float kPierLongest = 4 * 6 * 2.5f;  // PierStep × PierMax × the default townScale, metres
constexpr float kTownToShore = 130;           // most distance from the town centre to the pier's root

// The widest-turning class of the ship table (the ship of the line): the circle its centre runs at
// full rudder and its hull radius, game units.
struct Turning {
    float radius = 0, hull = 0;
};
Turning WidestTurn() {
    Turning t;
    for (const TableRows::Ship& d : TableRows::Ships) {
        const float r =
            Motion::TurnRadius({d.maxSpeed, d.accel, d.decel, d.maxTurnRate, d.radius}, WindFactors{});
        if (r > t.radius) t = {r, d.radius};
    }
    return t;
}

std::string ReadWorldFile() {
    std::ifstream in(std::string(KORDAVEA_SOURCE_DIR) + "/resources/world.json", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WorldFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        text_ = ReadWorldFile();
        json_ = nlohmann::json::parse(text_, nullptr, false);
        read_ = WorldBuilder::Read(text_, world_);
        // The terrain as the client draws it, with the builder's default settings.
        const WorldBuilder::ShapeSettings shape = WorldBuilder().Shape();
        surfaces_.clear();
        for (const auto& is : world_.islands) {
            const IslandShape::Circles circles = WorldBuilder::Circles(is);
            const IslandShape::Bay bay = WorldBuilder::BayOf(world_, is, PortOf(is));
            const auto profile = WorldBuilder::ProfileFor(shape, is, circles, bay);
            surfaces_.push_back(IslandMesh::MakeTerrain(is.cx, is.cz, circles, bay, profile).surface);
        }
    }
    // The drawn height at a point (metres), the deep floor where no island's mesh reaches.
    static float Drawn(float x, float z) {
        for (const auto& s : surfaces_)
            if (auto h = s.HeightAt(x, z)) return *h;
        return -IslandShape::Default().seabed;
    }

    void SetUp() override {
        ASSERT_FALSE(text_.empty()) << "resources/world.json is missing";
        ASSERT_FALSE(json_.is_discarded()) << "resources/world.json is not JSON";
        ASSERT_TRUE(read_);
        saved_ = WorldLand::Get();
        WorldBuilder::FillLand(world_);
        ASSERT_EQ(WorldLand::Get().islands.size(), world_.islands.size());
    }
    void TearDown() override { WorldLand::Set(saved_); }

    static const WorldBuilder::Port* PortOf(const WorldBuilder::Island& is) {
        return WorldBuilder::Find(world_.ports, is.portId);
    }
    static bool InAnyBay(float x, float y) {
        for (const Land::Island& li : WorldLand::Get().islands)
            if (WorldLand::Get().InBay(li, x, y)) return true;
        return false;
    }

    static inline std::string text_;
    static inline nlohmann::json json_;
    static inline WorldBuilder::WorldData world_;
    static inline bool read_ = false;
    static inline std::vector<IslandMesh::Surface> surfaces_;
    Land saved_;
};

TEST_F(WorldFile, SizeAndIslandCount) {
    EXPECT_EQ(world_.worldSizeUnits, 25000);
    EXPECT_EQ(world_.worldSize, 17500);
    EXPECT_GE(world_.islands.size(), 24u);
    EXPECT_LE(world_.islands.size(), 32u);
    EXPECT_EQ(world_.ports.size(), world_.islands.size()) << "one port per island";
    EXPECT_GT(world_.bayLength, 0);
    // Every record survived the reader: nothing was skipped as malformed.
    EXPECT_EQ(world_.islands.size(), json_["islands"].size());
    EXPECT_EQ(world_.ports.size(), json_["ports"].size());
}

// Read straight from the JSON text in doubles, so the reader's floats do not hide a wrong value.
TEST_F(WorldFile, MetresAreGameUnitsTimesSevenTenths) {
    auto same = [](const nlohmann::json& rec, const char* metres, const char* units,
                   const std::string& where) {
        ASSERT_TRUE(rec.contains(metres) && rec.contains(units)) << where << " " << metres;
        const double m = rec[metres].get<double>(), u = rec[units].get<double>();
        EXPECT_NEAR(m, u * 0.7, kMetreTolerance) << where << ": " << metres << " vs " << units;
    };
    const std::pair<const char*, const char*> portKeys[] = {{"x", "xUnits"}, {"z", "yUnits"}};
    const std::pair<const char*, const char*> islandKeys[] = {
        {"cx", "cxUnits"}, {"cz", "cyUnits"}, {"radius", "radiusUnits"}};
    const std::pair<const char*, const char*> blobKeys[] = {
        {"x", "xUnits"}, {"z", "yUnits"}, {"r", "rUnits"}};
    same(json_, "worldSize", "worldSizeUnits", "world");
    for (const auto& p : json_["ports"])
        for (auto [m, u] : portKeys) same(p, m, u, "port " + p["name"].get<std::string>());
    for (const auto& is : json_["islands"]) {
        const std::string name = is["portName"].get<std::string>();
        for (auto [m, u] : islandKeys) same(is, m, u, "island " + name);
        for (const auto& b : is["blobs"])
            for (auto [m, u] : blobKeys) same(b, m, u, "blob of " + name);
        // The metre-only points lie on the game-unit grid too, inside the world.
        for (const char* key : {"dockX", "dockZ", "townX", "townZ", "fortX", "fortZ"}) {
            const double m = is[key].get<double>();
            EXPECT_NEAR(m / 0.7, std::round(m / 0.7), 1e-6) << name << " " << key;
            EXPECT_GT(m, 0) << name << " " << key;
            EXPECT_LT(m, 17500) << name << " " << key;
        }
    }
}

TEST_F(WorldFile, IdsUniqueAndEveryIslandCarriesItsOwnPort) {
    std::set<int> ids;
    std::set<std::string> names;
    for (const auto& p : world_.ports) {
        EXPECT_TRUE(ids.insert(p.id).second) << "port id " << p.id << " twice";
        EXPECT_FALSE(p.name.empty());
        EXPECT_TRUE(names.insert(p.name).second) << p.name << " twice";
        EXPECT_NE(std::find(WorldBuilder::NationWords.begin(), WorldBuilder::NationWords.end(), p.nation),
                  WorldBuilder::NationWords.end())
            << p.name << ": nation «" << p.nation << "» is not in the nation table";
    }
    std::map<int, int> carried;
    for (size_t i = 0; i < world_.islands.size(); ++i) {
        const auto& is = world_.islands[i];
        const WorldBuilder::Port* port = PortOf(is);
        ASSERT_NE(port, nullptr) << is.portName << ": port " << is.portId << " missing";
        EXPECT_EQ(port->name, is.portName);
        ++carried[is.portId];
        ASSERT_FALSE(is.blobs.empty()) << is.portName;
        // The port point (the bay's apex) is on its own island, and the bounding circle holds every blob.
        bool onIsland = false;
        for (const auto& b : is.blobs) {
            onIsland |= std::hypot(port->xUnits - b.xUnits, port->yUnits - b.yUnits) < b.rUnits;
            EXPECT_LE(std::hypot(b.xUnits - is.cxUnits, b.yUnits - is.cyUnits) + b.rUnits,
                      is.radiusUnits + 0.5f)
                << is.portName;
        }
        EXPECT_TRUE(onIsland) << is.portName << ": the port point is not on its island";
        EXPECT_EQ(WorldLand::Get().islands[i].portX, port->xUnits);
    }
    for (const auto& p : world_.ports)
        EXPECT_EQ(carried[p.id], 1) << p.name << " is on " << carried[p.id] << " islands";

    int neutral = 0, yards = 0;
    for (const auto& p : world_.ports) {
        neutral += WorldBuilder::NationId(p.nation) == 0;
        yards += p.shipyard;
    }
    EXPECT_GE(neutral, 2);
    EXPECT_LE(neutral, static_cast<int>(world_.ports.size()) / 4);
    EXPECT_GT(yards, 0);
    EXPECT_LT(yards, static_cast<int>(world_.ports.size()));
}

TEST_F(WorldFile, DocksLieInOpenWaterInsideTheirBays) {
    for (size_t i = 0; i < world_.islands.size(); ++i) {
        const auto& is = world_.islands[i];
        const float x = is.dockX / 0.7f, y = is.dockZ / 0.7f;
        EXPECT_FALSE(WorldLand::Get().IsLand(x, y, 0)) << is.portName;
        EXPECT_TRUE(WorldLand::Get().InBay(WorldLand::Get().islands[i], x, y))
            << is.portName << ": the dock is outside its bay";
        // Near enough to the port point for a short pier.
        const WorldBuilder::Port* port = PortOf(is);
        EXPECT_LT(std::hypot(x - port->xUnits, y - port->yUnits), 200) << is.portName;
    }
}

TEST_F(WorldFile, TownsAndFortsStandOnFirmLandByTheirBay) {
    for (size_t i = 0; i < world_.islands.size(); ++i) {
        const auto& is = world_.islands[i];
        const WorldBuilder::Port* port = PortOf(is);
        const float tx = is.townX / 0.7f, ty = is.townZ / 0.7f, fx = is.fortX / 0.7f, fy = is.fortZ / 0.7f;
        EXPECT_TRUE(WorldLand::Get().IsLand(tx, ty, -kFirm)) << is.portName << ": town";
        EXPECT_TRUE(WorldLand::Get().IsLand(fx, fy, -kFirm)) << is.portName << ": fort";
        EXPECT_FALSE(InAnyBay(tx, ty)) << is.portName;
        EXPECT_FALSE(InAnyBay(fx, fy)) << is.portName;
        // The town lies inland behind the bay's apex, the fort beside the bay.
        const float ax = std::cos(is.bayAngle), ay = std::sin(is.bayAngle);
        EXPECT_LT((tx - port->xUnits) * ax + (ty - port->yUnits) * ay, 0)
            << is.portName << ": town out to sea";
        EXPECT_LT(std::hypot(tx - port->xUnits, ty - port->yUnits), 300) << is.portName;
        EXPECT_LT(std::hypot(fx - is.dockX / 0.7f, fy - is.dockZ / 0.7f), 500) << is.portName;
    }
}

// The harbour plan puts three rows of buildings behind the town centre, 50 m to each side: that
// footprint is firm (no building needs pushing ashore) and, once the client levels the town site,
// level ground above the water.
TEST_F(WorldFile, TownSitesAreFirmAndLevel) {
    const WorldBuilder::ShapeSettings shape = WorldBuilder().Shape();
    for (const auto& is : world_.islands) {
        const IslandShape::Circles circles = WorldBuilder::Circles(is);
        const IslandShape::Bay bay = WorldBuilder::BayOf(world_, is, PortOf(is));
        const IslandShape::Profile profile = WorldBuilder::ProfileFor(shape, is, circles, bay);
        float wx = is.dockX - is.townX, wy = is.dockZ - is.townZ;
        const float len = std::hypot(wx, wy);
        ASSERT_GT(len, 1) << is.portName;
        wx /= len, wy /= len;
        float lo = 1e9f, hi = -1e9f;
        for (float row : {0.0f, 35.0f, 70.0f})
            for (float side : {-50.0f, -25.0f, 0.0f, 25.0f, 50.0f}) {
                const float x = is.townX - wx * row - wy * side, y = is.townZ - wy * row + wx * side;
                EXPECT_GE(IslandShape::Signed(x, y, circles, bay, 0), 6) << is.portName << " row " << row;
                const float h = IslandShape::Height(x, y, circles, bay, profile);
                lo = std::min(lo, h);
                hi = std::max(hi, h);
            }
        EXPECT_LE(hi - lo, kTownFlat) << is.portName;
        EXPECT_GT(lo, 2) << is.portName;
    }
}

// A bay is water wherever it reaches, even across another island, so it must stay clear of them.
TEST_F(WorldFile, BaysOpenToTheSeaAndCutNoOtherIsland) {
    const float L = WorldLand::Get().bayLength;
    for (size_t i = 0; i < WorldLand::Get().islands.size(); ++i) {
        const Land::Island& bayIsland = WorldLand::Get().islands[i];
        const float ax = std::cos(bayIsland.bayAngle), ay = std::sin(bayIsland.bayAngle);
        // Beyond the mouth lies open sea, even for a padded hull.
        for (float beyond : {10.0f, 100.0f, 300.0f})
            EXPECT_FALSE(WorldLand::Get().IsLand(bayIsland.portX + ax * (L + beyond),
                                                 bayIsland.portY + ay * (L + beyond), 40))
                << world_.islands[i].portName << ": the bay's mouth is blocked " << beyond << " out";
        // Its own land: the bay cuts into it (the apex side of the funnel was land before the cut).
        const float inX = bayIsland.portX + ax * 30, inY = bayIsland.portY + ay * 30;
        bool ownLand = false;
        for (const auto& b : bayIsland.blobs) ownLand |= std::hypot(inX - b.x, inY - b.y) < b.r;
        EXPECT_TRUE(ownLand) << world_.islands[i].portName << ": the bay does not cut into its island";

        for (size_t j = 0; j < WorldLand::Get().islands.size(); ++j) {
            if (j == i) continue;
            const Land::Island& other = WorldLand::Get().islands[j];
            if (std::hypot(other.cx - bayIsland.portX, other.cy - bayIsland.portY) > L + other.radius)
                continue;
            for (const auto& b : other.blobs)
                for (float y = b.y - b.r; y <= b.y + b.r; y += 10)
                    for (float x = b.x - b.r; x <= b.x + b.r; x += 10)
                        if (std::hypot(x - b.x, y - b.y) < b.r) {
                            ASSERT_FALSE(WorldLand::Get().InBay(bayIsland, x, y))
                                << "the bay of " << world_.islands[i].portName << " cuts "
                                << world_.islands[j].portName << " at " << x << ", " << y;
                        }
        }
    }
}

TEST_F(WorldFile, IslandsKeepOpenSeaLanesAndStayInTheWorld) {
    const auto& isl = WorldLand::Get().islands;
    for (size_t i = 0; i < isl.size(); ++i) {
        for (const auto& b : isl[i].blobs) {
            EXPECT_GE(std::min(b.x, b.y) - b.r, 500) << world_.islands[i].portName << " at the world's edge";
            EXPECT_LE(std::max(b.x, b.y) + b.r, 25000 - 500)
                << world_.islands[i].portName << " at the world's edge";
        }
        for (size_t j = i + 1; j < isl.size(); ++j)
            for (const auto& a : isl[i].blobs)
                for (const auto& b : isl[j].blobs)
                    EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y) - a.r - b.r, kLane)
                        << world_.islands[i].portName << " and " << world_.islands[j].portName;
    }
}

// Every points of a disc (game units) on a few rings passes ok.
template <class F>
bool AllOverDisc(float x, float y, float r, F&& ok) {
    if (!ok(x, y)) return false;
    for (float f : {0.25f, 0.5f, 0.75f, 1.0f})
        for (int i = 0; i < 48; ++i) {
            const float a = 6.2831855f * static_cast<float>(i) / 48;
            if (!ok(x + r * f * std::cos(a), y + r * f * std::sin(a))) return false;
        }
    return true;
}

// A ship of the line comes in from the open sea along the bay on deep water (no bar where the bay
// crosses the coast), and inside the coast, within docking range, finds a basin to come about in:
// the circle its centre runs on deep water, its hull on water all round, the bay at least as wide.
TEST_F(WorldFile, ShipOfTheLineComesInOnDeepWaterAndTurnsInsideTheBay) {
    const Turning turn = WidestTurn();
    ASSERT_GT(turn.radius, 100) << "the ship of the line turns on a wide circle";
    const float dockRange = Rules::DockRadius, L = WorldLand::Get().bayLength;
    auto water = [](float x, float y) { return !WorldLand::Get().IsLand(x, y, 0); };
    auto deep = [](float x, float y) { return Drawn(x * 0.7f, y * 0.7f) <= -kDeep; };
    for (size_t i = 0; i < world_.islands.size(); ++i) {
        const auto& is = world_.islands[i];
        const Land::Island& li = WorldLand::Get().islands[i];
        const float ax = std::cos(li.bayAngle), ay = std::sin(li.bayAngle);
        const float dx = is.dockX / 0.7f, dy = is.dockZ / 0.7f;
        float basin = -1;
        for (float t = 20; t < dockRange; t += 10) {
            const float bx = li.portX + ax * t, by = li.portY + ay * t;
            if (std::hypot(bx - dx, by - dy) + turn.radius > dockRange) break;
            if (AllOverDisc(bx, by, turn.radius + turn.hull, water) &&
                AllOverDisc(bx, by, turn.radius, deep)) {
                basin = t;
                break;
            }
        }
        ASSERT_GT(basin, 0) << is.portName << ": no room to turn a ship of the line within docking range";
        // The basin is in the bay, inside the coast, and the bay there is wider than the turn.
        const float bx = li.portX + ax * basin, by = li.portY + ay * basin;
        bool inside = false;
        for (const auto& b : li.blobs) inside |= std::hypot(bx - b.x, by - b.y) < b.r;
        EXPECT_TRUE(inside) << is.portName << ": the ship turns outside the coast, not in its bay (" << basin
                            << " units from the port point)";
        const float funnel = li.bayHalfWidth * (1 + 1.1f * (1 - basin / L));
        EXPECT_GE(2 * basin * std::sin(funnel), 2 * turn.radius)
            << is.portName << ": the bay is narrower than the turn";
        // The approach: a hull's breadth of deep water from the basin out past the bay's mouth.
        for (float t = basin; t <= L + 150; t += 10)
            for (float side : {-turn.hull, 0.0f, turn.hull}) {
                const float x = li.portX + ax * t - ay * side, y = li.portY + ay * t + ax * side;
                ASSERT_TRUE(water(x, y) && deep(x, y))
                    << is.portName << ": the approach is " << -Drawn(x * 0.7f, y * 0.7f) << " m deep " << t
                    << " units out, " << side << " off the axis";
            }
    }
}

// The pier (the harbour plan walks from the dock towards the town to the first land) reaches the
// dock without being cut short, stands in water, and the town stands by it: a harbour, not a town
// up the hill behind a cove.
TEST_F(WorldFile, PiersReachTheirDocksAndTownsStandByTheWater) {
    for (const auto& is : world_.islands) {
        const IslandShape::Circles circles = WorldBuilder::Circles(is);
        const IslandShape::Bay bay = WorldBuilder::BayOf(world_, is, PortOf(is));
        float wx = is.dockX - is.townX, wy = is.dockZ - is.townZ;
        const float len = std::hypot(wx, wy);
        ASSERT_GT(len, 1) << is.portName;
        wx /= len, wy /= len;
        float pier = -1;
        for (int k = 0; k < 48; ++k) {
            const float t = 5.0f * static_cast<float>(k);
            if (IslandShape::Signed(is.dockX - wx * t, is.dockZ - wy * t, circles, bay, 0) > 0) {
                pier = t;
                break;
            }
        }
        ASSERT_GT(pier, 0) << is.portName << ": the pier finds no shore";
        EXPECT_LE(pier, kPierLongest) << is.portName << ": the pier stops short of the dock";
        EXPECT_LE(Drawn(is.dockX, is.dockZ), -1) << is.portName << ": the dock is not in the water";
        EXPECT_LE(len - pier, kTownToShore) << is.portName << ": the town is far from its pier";
    }
}

TEST_F(WorldFile, HomePortLiesJustInsideTheTrainingWaters) {
    auto fromSafe = [](float x, float y) { return std::hypot(x - kSafeX, y - kSafeY); };
    EXPECT_FALSE(WorldLand::Get().IsLand(kSafeX, kSafeY, 100)) << "the training waters' centre is open sea";
    int inside = 0;
    for (const auto& is : world_.islands) {
        const WorldBuilder::Port* port = PortOf(is);
        if (fromSafe(port->xUnits, port->yUnits) >= kSafeR) continue;
        ++inside;
        EXPECT_EQ(&is, &world_.islands.front()) << "the home port's island comes first";
        EXPECT_GT(fromSafe(port->xUnits, port->yUnits), kSafeR / 2) << "near the edge, leaving open water";
        EXPECT_LT(fromSafe(is.dockX / 0.7f, is.dockZ / 0.7f), kSafeR) << "its dock too";
        // The bay opens into the training waters.
        const float L = WorldLand::Get().bayLength;
        EXPECT_LT(
            fromSafe(port->xUnits + std::cos(is.bayAngle) * L, port->yUnits + std::sin(is.bayAngle) * L),
            fromSafe(port->xUnits, port->yUnits));
    }
    EXPECT_EQ(inside, 1) << "one home port in the training waters";
}

}  // namespace
