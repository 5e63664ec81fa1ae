// kordavea_worldgen: writes the world file, the game's sea and its islands and ports.
//
// The world is fixed content: the generator is deterministic (seed kSeed = 1707 below, integer
// arithmetic for every stored position) and its output, resources/world.json, is committed.
// Regenerate after changing this file:
//
//   ninja -C build/<dir> kordavea_world          (writes resources/world.json in the source tree)
//   build/<dir>/tools/worldgen/kordavea_worldgen FILE
//
// then run tests/world/world_file_test.cpp (the rules the file must keep).
//
// What it makes: a 25000-unit (17500 m) square sea with kIslands islands, each a union of one to
// five circles with one port. The first island carries the home port, just inside the training
// waters around (6000, 6000), its bay opening towards their centre. Islands keep open sea lanes
// between them, and no bay reaches another island. The islands are placed first (with the first,
// narrow bay rule, so they stay where they always were); then every port gets its harbour: a bay
// cut in from the sea (a funnel of the land model's shape) wide and deep enough for the widest-
// turning ship of the table to come in on deep water and turn inside the coast within docking range,
// a dock at the head of the bay that a pier reaches, a town by the water on firm ground that is
// level once the client levels the town site, and a fort on high ground beside the bay. Depths are
// asked of the terrain as the client draws it.
//
// Every position and radius is a whole number of game units; the metre value beside it is
// units × 0.7 written as an exact decimal (one place), so the two always agree.
//
//   random numbers, constants, names and nations
//   island shape (circles), bay, town, fort and dock search
//   placement of the islands
//   self-check with the land model, JSON output
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "game/rules.h"
#include "game/table_rows.h"
#include "ships/motion.h"
#include "world/island_mesh.h"
#include "world/island_shape.h"
#include "world/land.h"

namespace {

// ---- random numbers, constants, names and nations ----------------------------------------------

constexpr uint64_t kSeed = 1707;

constexpr int kWorld = 25000;       // side of the world, game units
constexpr int kIslands = 28;        // the rules allow 24 to 32
constexpr int kBayLength = 1000;    // every bay, game units (the land model's default)
constexpr int kFirstDockOut = 100;  // the same for placement's bay rule (below)
constexpr int kDockOut = 71;        // dock point: this far out from the bay's apex along its axis (a
                                    // pier of 50 m reaches it from the head of the bay)
constexpr int kEdge = 900;          // sea between an island and the world's edge
constexpr int kLane = 800;          // least sea between two islands' bounding circles
constexpr int kBayClear = 150;      // least sea between a bay and another island's bounding circle
constexpr double kSafeX = 6000, kSafeY = 6000, kSafeR = 2000;  // the training waters
constexpr double kHomeFromSafe = 1300;  // the home port's distance from the training centre
constexpr double kPi = 3.14159265358979323846;

// Town footprint (metres, the harbour plan with the default town scale): rows go back from the
// town centre away from the dock, buildings spread to each side.
constexpr double kTownBack[] = {0, 35, 70};
constexpr double kTownSide[] = {-50, -25, 0, 25, 50};
constexpr float kFlatSpread = 13;  // most height difference across the footprint before levelling
constexpr float kTownFirm = 8;     // least signed distance of every footprint point (firm land)
constexpr float kFortFirm = 25;    // the fort stands this far inside the coast at least
constexpr double kFortFromTown = 110;
constexpr double kFortFromDock = 320;  // the fort guards the harbour
constexpr float kDeep = 8;
constexpr float kTownRadius = 2.5f * 59.5f + 64;  // the levelled town site at the default town scale
constexpr float kLevelSpread = 8;  // most height difference across the levelled footprint, metres  // least
                                   // depth of the approach and of the turning basin, metres
// Bay half-widths (radians, at the outer end; the land model's funnel is 2.1 times as wide at the
// apex) and reaches of the apex inside the coast (metres) that a harbour is tried with.
constexpr double kHalfWidths[] = {0.3, 0.36, 0.42};
constexpr double kApexIn[] = {160, 200, 240, 290, 340};

// splitmix64: small, fast and the same on every platform.
struct Rng {
    uint64_t s;
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
    }
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
};

// Invented harbour names in the manner of the Russian sea towns of the age of sail.
const char* const kHomeName = "Лебяжья Гавань";
const char* const kNames[] = {
    "Белозорск",       "Святоозёрск",        "Корабельная Слобода",
    "Соляной Мыс",     "Янтарная Губа",      "Медвежий Рог",
    "Ветрогорск",      "Тихомирово",         "Николо-Морской",
    "Рыбацкий Посад",  "Дубовая Бухта",      "Бурунск",
    "Кречетов Острог", "Парусное",           "Вольная Губа",
    "Черноскальск",    "Андреевская Гавань", "Сторожевой Мыс",
    "Туманово",        "Шхерный Посад",      "Волнорезово",
    "Гремучий Острог", "Китобойск",          "Смоляное",
    "Пушкарёво",       "Ладейная Губа",      "Троицкая Бухта",
    "Якорный Посад",   "Морошкино",          "Покровская Гавань",
    "Кормчий Мыс",     "Ясноборск",
};
static_assert(std::size(kNames) >= kIslands - 1);

// Nation spheres: a port takes the nation whose seat is nearest (game units). Index = nation id.
struct Sphere {
    const char* word;
    double x, y;
};
const Sphere kSpheres[] = {
    {"Испания", 17500, 6000},    {"Англия", 3500, 20500},  {"Франция", 9000, 15500},
    {"Голландия", 19500, 21000}, {"Пираты", 21500, 11500}, {"Португалия", 10000, 5000},
};
const char* const kNeutral = "Нейтрал";
constexpr int kExtraNeutral = 3;  // neutral ports besides the home port

// Metres of a whole number of units, as the nearest double to the exact decimal u × 0.7.
double M(int units) {
    return static_cast<double>(static_cast<int64_t>(units) * 7) / 10.0;
}
int U(double units) {
    return static_cast<int>(std::lround(units));
}

// ---- island shape, bay, town, fort and dock --------------------------------------------------------

struct Blob {
    int x, y, r;  // game units
};

struct Island {
    int cx = 0, cy = 0, radius = 0;
    std::vector<Blob> blobs;
    double bayAngle = 0, bayHalfWidth = 0;
    int portX = 0, portY = 0, dockX = 0, dockY = 0, townX = 0, townY = 0, fortX = 0, fortY = 0;
    int id = 0;
    std::string name, nation;
    bool shipyard = false;
};

IslandShape::Circles CirclesOf(const Island& is) {
    IslandShape::Circles c;
    for (const Blob& b : is.blobs)
        c.push_back({static_cast<float>(M(b.x)), static_cast<float>(M(b.y)), static_cast<float>(M(b.r))});
    return c;
}

// One to five overlapping circles within radius r of (cx, cy); the first is the largest.
void MakeBlobs(Island& is, Rng& rng, int r) {
    is.blobs.clear();
    const int k = 1 + rng.Int(0, 4);
    const int r0 = U(r * rng.Uniform(0.55, 0.72));
    is.blobs.push_back({is.cx, is.cy, r0});
    for (int i = 1; i < k; ++i) {
        const int ri = U(r * rng.Uniform(0.3, 0.5));
        const double a = rng.Uniform(0, 2 * kPi);
        // Overlapping the main circle keeps the island one piece of land.
        const double dmax = std::min<double>(r - ri, r0 + 0.45 * ri);
        const double d = rng.Uniform(0.4 * dmax, dmax);
        is.blobs.push_back({is.cx + U(d * std::cos(a)), is.cy + U(d * std::sin(a)), ri});
    }
    double reach = 0;
    for (const Blob& b : is.blobs) reach = std::max(reach, std::hypot(b.x - is.cx, b.y - is.cy) + b.r);
    is.radius = static_cast<int>(std::ceil(reach));
}

double Funnel(double halfWidth, double d, double length) {
    return (1 + 1.1 * (1 - d / length)) * halfWidth;
}

// Does the bay (game units) come within `clear` of the circle? Sampled every 20 units.
bool BayNear(double ax, double ay, double angle, double halfWidth, double cx, double cy, double r) {
    if (std::hypot(cx - ax, cy - ay) > kBayLength + r) return false;
    for (double d = 0; d <= kBayLength; d += 20) {
        const double f = Funnel(halfWidth, d, kBayLength);
        const int n = std::max(1, static_cast<int>(std::ceil(2 * d * std::sin(f) / 20)));
        for (int i = 0; i <= n; ++i) {
            const double a = angle - f + 2 * f * i / n;
            if (std::hypot(ax + d * std::cos(a) - cx, ay + d * std::sin(a) - cy) < r) return true;
        }
    }
    return false;
}

bool BayNearAny(const Island& is, const std::vector<Island>& others) {
    for (const Island& o : others)
        if (BayNear(is.portX, is.portY, is.bayAngle, is.bayHalfWidth, o.cx, o.cy, o.radius + kBayClear))
            return true;
    return false;
}

bool InWorld(double x, double y, double margin) {
    return x >= margin && y >= margin && x <= kWorld - margin && y <= kWorld - margin;
}

struct Harbour {
    double score = 1e9;
    double angle = 0, halfWidth = 0;
    int portX = 0, portY = 0, dockX = 0, dockY = 0, townX = 0, townY = 0, fortX = 0, fortY = 0;
};

// The widest-turning class of the ship table (the ship of the line): the circle its centre runs at
// full rudder and its hull radius, game units.
struct Turning {
    double radius = 0, hull = 0;
};
Turning WidestTurn() {
    Turning t;
    for (const TableRows::Ship& d : TableRows::Ships) {
        const MotionClass cls{d.maxSpeed, d.accel, d.decel, d.maxTurnRate, d.radius};
        const double r = Motion::TurnRadius(cls, WindFactors{});
        if (r > t.radius) t = {r, d.radius};
    }
    return t;
}
// Asked once the ship table (another file's static) exists.
const Turning& Turn() {
    static const Turning t = WidestTurn();
    return t;
}

// Samples of a disc: its centre and rings at a third, two thirds and its rim.
template <class F>
bool AllOverDisc(double x, double y, double r, F&& ok) {
    if (!ok(x, y)) return false;
    for (double f : {1.0 / 3, 2.0 / 3, 1.0}) {
        const int n = std::max(8, static_cast<int>(std::ceil(2 * kPi * r * f / 12)));
        for (int i = 0; i < n; ++i) {
            const double a = 2 * kPi * i / n;
            if (!ok(x + r * f * std::cos(a), y + r * f * std::sin(a))) return false;
        }
    }
    return true;
}

// The outermost coast along the ray from the island's centre: its distance, or −1 where the ray
// finds no land.
double OuterCoast(const Island& is, const IslandShape::Circles& circles, double ux, double uy) {
    const double cx = M(is.cx), cy = M(is.cy);
    double coast = -1;
    for (double t = 0; t <= M(is.radius) + 4; t += 2)
        if (IslandShape::Depth(static_cast<float>(cx + ux * t), static_cast<float>(cy + uy * t), circles) > 0)
            coast = t;
    return coast;
}

// The bay opens to the sea: its axis from `from` beyond the port and its outer end are open water,
// inside the world.
bool OpensToSea(const Harbour& h, const IslandShape::Circles& circles, double from) {
    const double ux = std::cos(h.angle), uy = std::sin(h.angle);
    const double px = M(h.portX), py = M(h.portY), length = M(kBayLength);
    auto depth = [&](double x, double y) {
        return IslandShape::Depth(static_cast<float>(x), static_cast<float>(y), circles);
    };
    for (double t = from; t <= length + 80; t += 10)
        if (depth(px + ux * t, py + uy * t) > -5) return false;
    for (int i = -3; i <= 3; ++i) {
        const double a = h.angle + h.halfWidth * i / 3.0;
        for (double t : {length, length + 80})
            if (depth(px + std::cos(a) * t, py + std::sin(a) * t) > -25) return false;
    }
    return InWorld(h.portX + ux * (kBayLength + 400), h.portY + uy * (kBayLength + 400), 300);
}

// The town footprint as the harbour plan lays it out from the town's stored (whole-unit) point,
// facing the dock: false when any of it is not firm land, else the lowest and highest ground.
template <class Firm, class Height>
bool Footprint(const Harbour& h, int townX, int townY, Firm&& firm, Height&& height, float& lo, float& hi) {
    const double tx = M(townX), ty = M(townY);
    double wx = M(h.dockX) - tx, wy = M(h.dockY) - ty;
    const double len = std::hypot(wx, wy);
    wx /= len, wy /= len;
    lo = 1e9f, hi = -1e9f;
    bool ok = true;
    for (double row : kTownBack)
        for (double side : kTownSide) {
            const double x = tx - wx * row - wy * side, y = ty - wy * row + wx * side;
            if (firm(x, y) < kTownFirm) ok = false;
            const float hh = height(x, y);
            lo = std::min(lo, hh);
            hi = std::max(hi, hh);
        }
    return ok;
}

// The fort: the highest firm ground beside the bay within reach inside the port, each of edges off
// the bay's side, clear of the town and at most fromDock from the dock. false when none fits.
template <class Firm, class Height>
bool PlaceFort(Harbour& h, double reach, const double (&edges)[3], double fromDock, Firm&& firm,
               Height&& height) {
    const double ux = std::cos(h.angle), uy = std::sin(h.angle), vx = -uy, vy = ux;
    const double px = M(h.portX), py = M(h.portY), length = M(kBayLength);
    double bestFort = -1e9;
    for (double frac : {0.4, 0.7, 1.0}) {
        const double d = frac * reach;
        const double half = d * std::tan(Funnel(h.halfWidth, d, length));
        for (int side : {-1, 1})
            for (double e : edges) {
                const double fx = px + ux * d + vx * side * (half + e),
                             fy = py + uy * d + vy * side * (half + e);
                if (firm(fx, fy) < kFortFirm) continue;
                if (std::hypot(fx - M(h.townX), fy - M(h.townY)) < kFortFromTown) continue;
                if (std::hypot(fx - M(h.dockX), fy - M(h.dockY)) > fromDock) continue;
                const double s = height(fx, fy) - 0.2 * e;
                if (s <= bestFort) continue;
                bestFort = s;
                h.fortX = U(fx / 0.7);
                h.fortY = U(fy / 0.7);
            }
    }
    return bestFort >= -1e8;
}

// Tries a bay along one direction with its apex apexIn inside the coast; the harbour and its score
// (lower is better), or nothing.
std::optional<Harbour> TryHarbour(const Island& is, const IslandShape::Circles& circles, double angle,
                                  double halfWidth, double apexIn) {
    const double cx = M(is.cx), cy = M(is.cy);
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double vx = -uy, vy = ux;
    auto depth = [&](double x, double y) {
        return IslandShape::Depth(static_cast<float>(x), static_cast<float>(y), circles);
    };
    // The apex lies apexIn inside the outermost coast, on firm land.
    const double coast = OuterCoast(is, circles, ux, uy);
    if (coast < 0) return std::nullopt;
    const double apexT = coast - apexIn;
    if (apexT < 0 || depth(cx + ux * apexT, cy + uy * apexT) < 40) return std::nullopt;

    Harbour h;
    h.angle = angle;
    h.halfWidth = halfWidth;
    h.portX = U((cx + ux * apexT) / 0.7);
    h.portY = U((cy + uy * apexT) / 0.7);
    h.dockX = U(h.portX + ux * kDockOut);
    h.dockY = U(h.portY + uy * kDockOut);
    const double px = M(h.portX), py = M(h.portY), length = M(kBayLength);
    const IslandShape::Bay bay{static_cast<float>(px), static_cast<float>(py), static_cast<float>(angle),
                               static_cast<float>(halfWidth), static_cast<float>(length)};
    auto firm = [&](double x, double y) {
        return IslandShape::Signed(static_cast<float>(x), static_cast<float>(y), circles, bay, 0);
    };
    IslandShape::Profile flat = IslandShape::Default();
    auto height = [&](double x, double y) {
        return IslandShape::Height(static_cast<float>(x), static_cast<float>(y), circles, bay, flat);
    };
    auto water = [&](double x, double y) { return firm(x, y) < 0; };
    if (!OpensToSea(h, circles, apexIn + 10)) return std::nullopt;

    // Depth is asked of the terrain as it will be drawn: flat facets on the mesher's grid.
    IslandShape::Profile drawnProfile = IslandShape::Default();
    IslandShape::Grid grid = IslandShape::Mesh(circles, bay, drawnProfile);
    const IslandMesh::Surface drawn = IslandMesh::Surface::Of(grid);
    auto deep = [&](double x, double y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return drawn.HeightOr(fx, fy, IslandShape::Height(fx, fy, circles, bay, drawnProfile)) <= -kDeep;
    };

    // The turning basin: the nearest point of the axis, inside the coast, where the widest-turning
    // ship can come about: its centre's circle on deep water, its hull on water all round, and the
    // whole turn within docking range of the dock.
    const Turning& ship = Turn();
    const double turn = M(1) * ship.radius, reach = M(1) * (ship.radius + ship.hull);
    const double dockRange = M(1) * Rules::DockRadius;
    const double dockT = std::hypot(M(h.dockX) - px, M(h.dockY) - py);
    double basinT = -1;
    for (double t = 40; t <= apexIn; t += 10) {
        const double bx = px + ux * t, by = py + uy * t;
        if (t - dockT + turn > dockRange - 20) break;
        if (AllOverDisc(bx, by, reach, water) && AllOverDisc(bx, by, turn, deep)) {
            basinT = t;
            break;
        }
    }
    if (basinT < 0) return std::nullopt;
    // The approach: from the basin out past the bay's mouth, a hull's breadth of deep water.
    const double hull = M(1) * ship.hull;
    for (double t = basinT; t <= length + 80; t += 10)
        for (double side : {-hull, 0.0, hull}) {
            const double x = px + ux * t + vx * side, y = py + uy * t + vy * side;
            if (!deep(x, y)) return std::nullopt;
        }

    // Town: behind the apex, where the whole footprint is firm land, level once the town site is
    // levelled as the client will (the ground the buildings stand on); the nearest to the water that
    // is level enough. The footprint faces the dock from the town's stored (whole-unit) point, as
    // the harbour plan will lay it out.
    double bestTown = 1e9, spread = 1e9;
    for (double back : {55.0, 70.0, 85.0, 100.0, 120.0, 145.0}) {
        const int townX = U((px - ux * back) / 0.7), townY = U((py - uy * back) / 0.7);
        const double tx = M(townX), ty = M(townY);
        const IslandShape::Profile site = IslandShape::WithTown(
            flat, static_cast<float>(tx), static_cast<float>(ty), kTownRadius, circles, bay);
        float lo = 0, hi = 0;
        const bool ok = Footprint(
            h, townX, townY, firm,
            [&](double x, double y) {
                return IslandShape::Height(static_cast<float>(x), static_cast<float>(y), circles, bay, site);
            },
            lo, hi);
        const double score = (hi - lo) + 0.1 * back;
        if (!ok || hi - lo > kLevelSpread || score >= bestTown) continue;
        bestTown = score;
        spread = hi - lo;
        h.townX = townX;
        h.townY = townY;
    }
    if (spread > kLevelSpread) return std::nullopt;

    // Fort: the highest firm ground beside the bay, clear of the town, guarding the harbour.
    if (!PlaceFort(h, apexIn, {40.0, 65.0, 90.0}, kFortFromDock, firm, height)) return std::nullopt;
    // A level town near the water, and a basin near the dock.
    h.score = bestTown + 0.05 * basinT;
    return h;
}

// Picks the island's harbour: the best among the directions, widths and reaches that work, its bay
// clear of every other island. fixedAngle: the only direction allowed (the home port).
bool ChooseHarbour(Island& is, Rng& rng, const std::vector<Island>& others,
                   std::optional<double> fixedAngle) {
    const IslandShape::Circles circles = CirclesOf(is);
    const double offset = rng.Uniform(0, 2 * kPi);
    std::optional<Harbour> best;
    const int tries = fixedAngle ? 1 : 36;
    for (int i = 0; i < tries; ++i) {
        double angle = fixedAngle ? *fixedAngle : offset + 2 * kPi * i / tries;
        angle = std::remainder(angle, 2 * kPi);
        angle = std::round(angle * 1e6) / 1e6;
        for (double halfWidth : kHalfWidths)
            for (double apexIn : kApexIn) {
                auto h = TryHarbour(is, circles, angle, halfWidth, apexIn);
                if (!h || (best && h->score >= best->score)) continue;
                Island probe = is;
                probe.portX = h->portX;
                probe.portY = h->portY;
                probe.bayAngle = angle;
                probe.bayHalfWidth = halfWidth;
                if (BayNearAny(probe, others)) continue;
                best = h;
            }
    }
    if (!best) return false;
    is.bayAngle = best->angle;
    is.bayHalfWidth = best->halfWidth;
    is.portX = best->portX;
    is.portY = best->portY;
    is.dockX = best->dockX;
    is.dockY = best->dockY;
    is.townX = best->townX;
    is.townY = best->townY;
    is.fortX = best->fortX;
    is.fortY = best->fortY;
    return true;
}

// ---- placement's bay rule ----
// The islands were placed with the first, narrow bay rule, and they stay where it put them: the
// world's circles, ports and nations are shared with the server. So placement still accepts an
// island when a bay of that rule fits, measured with the shape as it was then (the bay turning land
// into water of the same depth); the harbour each port gets is chosen afterwards (ChooseHarbour).
//
// Tries the first rule's bay along one direction; the harbour and its score, or nothing.
std::optional<Harbour> FirstBay(const Island& is, const IslandShape::Circles& circles, double angle,
                                double halfWidth, double apexDepth) {
    const double cx = M(is.cx), cy = M(is.cy);
    const double ux = std::cos(angle), uy = std::sin(angle);
    auto depth = [&](double x, double y) {
        return IslandShape::Depth(static_cast<float>(x), static_cast<float>(y), circles);
    };
    // The outermost coast along the ray, then inwards to the apex depth.
    const double coast = OuterCoast(is, circles, ux, uy);
    if (coast < 0) return std::nullopt;
    double apexT = -1;
    for (double t = coast; t >= 0; t -= 2)
        if (depth(cx + ux * t, cy + uy * t) >= apexDepth) {
            apexT = t;
            break;
        }
    if (apexT < 0) return std::nullopt;

    Harbour h;
    h.angle = angle;
    h.halfWidth = halfWidth;
    h.portX = U((cx + ux * apexT) / 0.7);
    h.portY = U((cy + uy * apexT) / 0.7);
    h.dockX = U(h.portX + ux * kFirstDockOut);
    h.dockY = U(h.portY + uy * kFirstDockOut);
    const double px = M(h.portX), py = M(h.portY), length = M(kBayLength);
    const IslandShape::Bay bay{static_cast<float>(px), static_cast<float>(py), static_cast<float>(angle),
                               static_cast<float>(halfWidth), static_cast<float>(length)};
    auto firm = [&](double x, double y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        const float s = IslandShape::Depth(fx, fy, circles);
        return s > 0 && IslandShape::BaySlack(bay, fx, fy) > 0 ? -s : s;
    };
    // Only firm land outside the bay is measured, where the shape then was that of the bare circles.
    IslandShape::Profile flat = IslandShape::Default();
    auto height = [&](double x, double y) {
        return IslandShape::Height(static_cast<float>(x), static_cast<float>(y), circles, IslandShape::Bay{},
                                   flat);
    };

    const double inland = coast - apexT;
    if (!OpensToSea(h, circles, inland + 10)) return std::nullopt;

    // Town: behind the apex, where the whole footprint is firm, level land. The footprint faces the
    // dock from the town's stored (whole-unit) point, as the harbour plan will lay it out.
    double bestSpread = 1e9;
    for (double back : {70.0, 90.0, 110.0, 140.0}) {
        const int townX = U((px - ux * back) / 0.7), townY = U((py - uy * back) / 0.7);
        float lo = 0, hi = 0;
        const bool ok = Footprint(h, townX, townY, firm, height, lo, hi);
        if (!ok || hi - lo > kFlatSpread || hi - lo >= bestSpread) continue;
        bestSpread = hi - lo;
        h.townX = townX;
        h.townY = townY;
    }
    if (bestSpread > kFlatSpread) return std::nullopt;

    // Fort: the highest firm ground beside the bay, clear of the town.
    if (!PlaceFort(h, inland, {30.0, 55.0, 80.0}, std::numeric_limits<double>::infinity(), firm, height))
        return std::nullopt;
    h.score = bestSpread;
    return h;
}

// Whether the first rule finds the island a bay, and that bay (placement keeps other islands out of
// it). fixedAngle: the only direction allowed (the home port).
bool Admit(Island& is, Rng& rng, const std::vector<Island>& others, std::optional<double> fixedAngle) {
    const IslandShape::Circles circles = CirclesOf(is);
    const double halfWidth = std::round(rng.Uniform(0.2, 0.27) * 1e6) / 1e6;
    const double apexDepth = rng.Uniform(100, 160);
    const double offset = rng.Uniform(0, 2 * kPi);
    std::optional<Harbour> best;
    const int tries = fixedAngle ? 1 : 36;
    for (int i = 0; i < tries; ++i) {
        double angle = fixedAngle ? *fixedAngle : offset + 2 * kPi * i / tries;
        angle = std::remainder(angle, 2 * kPi);
        angle = std::round(angle * 1e6) / 1e6;
        auto h = FirstBay(is, circles, angle, halfWidth, apexDepth);
        if (!h) continue;
        Island probe = is;
        probe.portX = h->portX;
        probe.portY = h->portY;
        probe.bayAngle = angle;
        probe.bayHalfWidth = halfWidth;
        if (BayNearAny(probe, others)) continue;
        if (!best || h->score < best->score) best = h;
    }
    if (!best) return false;
    is.bayAngle = best->angle;
    is.bayHalfWidth = halfWidth;
    is.portX = best->portX;
    is.portY = best->portY;
    is.dockX = best->dockX;
    is.dockY = best->dockY;
    is.townX = best->townX;
    is.townY = best->townY;
    is.fortX = best->fortX;
    is.fortY = best->fortY;
    return true;
}

void Move(Island& is, int dx, int dy) {
    is.cx += dx;
    is.cy += dy;
    for (Blob& b : is.blobs) {
        b.x += dx;
        b.y += dy;
    }
    for (int* p : {&is.portX, &is.dockX, &is.townX, &is.fortX}) *p += dx;
    for (int* p : {&is.portY, &is.dockY, &is.townY, &is.fortY}) *p += dy;
}

// ---- placement ------------------------------------------------------------------------------------

// The home island: its bay opens north, towards the training centre, and its port lies
// kHomeFromSafe south of it. The shape is made near there, then moved to put the port in place.
Island MakeHome(Rng& rng) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        Island is;
        is.cx = U(kSafeX);
        is.cy = U(kSafeY - kHomeFromSafe - 700);
        MakeBlobs(is, rng, 1100);
        if (is.blobs.size() < 3) continue;  // a many-lobed island for the first harbour
        if (!Admit(is, rng, {}, kPi / 2)) continue;
        Move(is, U(kSafeX) - is.portX, U(kSafeY - kHomeFromSafe) - is.portY);
        return is;
    }
    std::fprintf(stderr, "kordavea_worldgen: no home island fits\n");
    std::exit(1);
}

bool Fits(const Island& is, const std::vector<Island>& placed) {
    if (!InWorld(is.cx, is.cy, kEdge + is.radius)) return false;
    if (std::hypot(is.cx - kSafeX, is.cy - kSafeY) < kSafeR + 300 + is.radius) return false;
    for (const Island& o : placed) {
        if (std::hypot(is.cx - o.cx, is.cy - o.cy) < is.radius + o.radius + kLane) return false;
        if (BayNear(o.portX, o.portY, o.bayAngle, o.bayHalfWidth, is.cx, is.cy, is.radius + kBayClear))
            return false;
    }
    return true;
}

std::vector<Island> Place(Rng& rng) {
    std::vector<Island> placed{MakeHome(rng)};
    for (int attempt = 0; attempt < 200000 && static_cast<int>(placed.size()) < kIslands; ++attempt) {
        Island is;
        const int r = rng.Int(650, 1500);
        is.cx = rng.Int(kEdge + r, kWorld - kEdge - r);
        is.cy = rng.Int(kEdge + r, kWorld - kEdge - r);
        MakeBlobs(is, rng, r);
        if (!Fits(is, placed)) continue;
        if (!Admit(is, rng, placed, std::nullopt)) continue;
        placed.push_back(std::move(is));
    }
    if (static_cast<int>(placed.size()) < kIslands) {
        std::fprintf(stderr, "kordavea_worldgen: only %zu islands fit\n", placed.size());
        std::exit(1);
    }
    return placed;
}

void NameAndFlag(std::vector<Island>& islands, Rng& rng) {
    for (size_t i = 0; i < islands.size(); ++i) {
        Island& is = islands[i];
        is.id = static_cast<int>(i) + 1;
        is.name = i == 0 ? kHomeName : kNames[i - 1];
        double best = 1e18;
        for (const Sphere& s : kSpheres) {
            const double d = std::hypot(is.portX - s.x, is.portY - s.y);
            if (d < best) {
                best = d;
                is.nation = s.word;
            }
        }
        is.shipyard = rng.Uniform(0, 1) < 0.3;
    }
    // The home port is neutral and builds ships: a new captain starts there.
    islands[0].nation = kNeutral;
    islands[0].shipyard = true;
    for (int n = 0; n < kExtraNeutral;) {
        Island& is = islands[rng.Int(1, static_cast<int>(islands.size()) - 1)];
        if (is.nation == kNeutral) continue;
        is.nation = kNeutral;
        ++n;
    }
    // Every nation's port nearest its seat has a shipyard.
    for (const Sphere& s : kSpheres) {
        Island* seat = nullptr;
        double best = 1e18;
        for (Island& is : islands)
            if (is.nation == s.word && std::hypot(is.portX - s.x, is.portY - s.y) < best) {
                best = std::hypot(is.portX - s.x, is.portY - s.y);
                seat = &is;
            }
        if (seat) seat->shipyard = true;
    }
}

// ---- self-check, output ---------------------------------------------------------------------------

// The generator's promises, asked of the land model the game uses.
bool Check(const std::vector<Island>& islands) {
    Land land;
    for (const Island& is : islands) {
        Land::Island li;
        li.portId = is.id;
        li.cx = static_cast<float>(is.cx);
        li.cy = static_cast<float>(is.cy);
        li.radius = static_cast<float>(is.radius);
        li.bayAngle = static_cast<float>(is.bayAngle);
        li.bayHalfWidth = static_cast<float>(is.bayHalfWidth);
        li.portX = static_cast<float>(is.portX);
        li.portY = static_cast<float>(is.portY);
        for (const Blob& b : is.blobs)
            li.blobs.push_back({static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.r)});
        land.islands.push_back(std::move(li));
    }
    land.bayLength = kBayLength;
    bool ok = true;
    for (size_t i = 0; i < islands.size(); ++i) {
        const Island& is = islands[i];
        auto fail = [&](const char* what) {
            std::fprintf(stderr, "kordavea_worldgen: %s: %s\n", is.name.c_str(), what);
            ok = false;
        };
        if (land.IsLand(is.dockX, is.dockY, 0) || !land.InBay(land.islands[i], is.dockX, is.dockY))
            fail("dock not in open water of its bay");
        if (!land.IsLand(is.townX, is.townY, -20)) fail("town not on land");
        if (!land.IsLand(is.fortX, is.fortY, -20)) fail("fort not on land");
    }
    return ok;
}

nlohmann::ordered_json ToJson(const std::vector<Island>& islands) {
    using nlohmann::ordered_json;
    ordered_json ports = ordered_json::array(), isl = ordered_json::array();
    for (const Island& is : islands) {
        ports.push_back({{"id", is.id},
                         {"name", is.name},
                         {"nation", is.nation},
                         {"x", M(is.portX)},
                         {"z", M(is.portY)},
                         {"xUnits", is.portX},
                         {"yUnits", is.portY},
                         {"shipyard", is.shipyard}});
        ordered_json blobs = ordered_json::array();
        for (const Blob& b : is.blobs)
            blobs.push_back({{"x", M(b.x)},
                             {"z", M(b.y)},
                             {"r", M(b.r)},
                             {"xUnits", b.x},
                             {"yUnits", b.y},
                             {"rUnits", b.r}});
        isl.push_back({{"portId", is.id},
                       {"portName", is.name},
                       {"cx", M(is.cx)},
                       {"cz", M(is.cy)},
                       {"radius", M(is.radius)},
                       {"cxUnits", is.cx},
                       {"cyUnits", is.cy},
                       {"radiusUnits", is.radius},
                       {"bayAngle", is.bayAngle},
                       {"bayHalfWidth", is.bayHalfWidth},
                       {"dockX", M(is.dockX)},
                       {"dockZ", M(is.dockY)},
                       {"townX", M(is.townX)},
                       {"townZ", M(is.townY)},
                       {"fortX", M(is.fortX)},
                       {"fortZ", M(is.fortY)},
                       {"blobs", blobs}});
    }
    return {{"worldSize", M(kWorld)},  {"worldSizeUnits", kWorld}, {"scale", 0.7},
            {"bayLength", kBayLength}, {"ports", ports},           {"islands", isl}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: kordavea_worldgen FILE  (writes the world file, e.g. resources/world.json)\n");
        return 2;
    }
    Rng rng{kSeed};
    std::vector<Island> islands = Place(rng);
    NameAndFlag(islands, rng);
    // Every port's harbour, chosen with all islands in place, on a generator of its own so that
    // placement's draws stay as they were.
    Rng harbourRng{kSeed * 31 + 7};
    for (size_t i = 0; i < islands.size(); ++i) {
        std::vector<Island> others;
        for (size_t j = 0; j < islands.size(); ++j)
            if (j != i) others.push_back(islands[j]);
        const std::optional<double> fixed = i == 0 ? std::optional<double>(kPi / 2) : std::nullopt;
        if (!ChooseHarbour(islands[i], harbourRng, others, fixed)) {
            std::fprintf(stderr, "kordavea_worldgen: %s: no harbour fits\n", islands[i].name.c_str());
            return 1;
        }
    }
    if (!Check(islands)) return 1;

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << ToJson(islands).dump(1) << '\n';
    if (!out) {
        std::fprintf(stderr, "kordavea_worldgen: cannot write %s\n", argv[1]);
        return 1;
    }
    size_t blobs = 0;
    for (const Island& is : islands) blobs += is.blobs.size();
    std::printf("%s: %zu islands, %zu circles, seed %llu\n", argv[1], islands.size(), blobs,
                static_cast<unsigned long long>(kSeed));
    return 0;
}
