// The harbour town's plan: building slots, the pier and the fort.
#include "world/harbour.h"

#include <algorithm>
#include <cmath>

namespace {
// Lays out a harbour town as a flat list of spots, without touching the scene. The unit vector
// from town to dock is found first, and rows, columns, inland shifts and pier are all measured
// along it or across it. Buildings start on a regular grid and are then pulled back from the
// water, the pier grows from the shore towards the dock, and the fort comes last at the point the
// caller gives.
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
}

const std::array<Harbour::Slot, 12> Harbour::Town = {
    S("Market", 0, "Рынок", 0, 0),
    S("Tavern", 7, "Таверна", 0, 1),
    S("Warehouse", 4, "Склад", 0, 2),
    S("Shipyard", 5, "Верфь", 0, 3),
    S("Armory", 2, "Оружейная", 1, 0),
    S("Magazine", 1, "Погреб", 1, 1),
    S("Auction", 8, "Аукцион", 1, 2),
    S("Workshop", 6, "Мастерская", 1, 3),
    S("Bank", 11, "Банк", 2, 0),
    S("Governor", 9, "Резиденция", 2, 1),
    S("Architect", 10, "Архитектор", 2, 2),
    S("Dyeworks", 12, "Красильня", 2, 3),
};

float Harbour::FacingDegrees(float dx, float dy) {
    // The angle is zero along +y and grows towards −x, so (0, 1) gives 0, (−1, 0) gives 90 and (1,
    // 0) gives −90.
    if (dx == 0 && dy == 0) return 0;
    return static_cast<float>(std::atan2(-dx, dy) * kDegreesPerRadian);
}

void Harbour::DockDirection(float townX, float townY, float dockX, float dockY, float bayAngle, float& wx,
                            float& wy) {
    const float dx = dockX - townX, dy = dockY - townY;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Under one metre the difference is too short to give a dependable direction, and at zero it
    // would divide by zero, so the bay angle, in radians, decides.
    if (len < 1) {
        wx = std::cos(bayAngle);
        wy = std::sin(bayAngle);
    } else {
        wx = dx / len;
        wy = dy / len;
    }
}

void Harbour::Ashore(Spot& spot, float wx, float wy, const IslandShape::Circles& circles,
                     const IslandShape::Bay& bay) {
    if (circles.empty()) return;
    for (int i = 0; i < 8; ++i) {
        // The test comes before each step, so a spot already at 6 or more stays put. After the
        // eighth step the spot is kept wherever it is.
        if (IslandShape::Signed(spot.x, spot.y, circles, bay, 0) >= 6) return;
        spot.x -= 8 * wx;
        spot.y -= 8 * wy;
    }
}

std::vector<Harbour::Spot> Harbour::Plan(float townX, float townY, float dockX, float dockY, float fortX,
                                         float fortY, float bayAngle, bool shipyard, float townScale,
                                         const IslandShape::Circles& circles, const IslandShape::Bay& bay) {
    float wx = 0, wy = 0;
    DockDirection(townX, townY, dockX, dockY, bayAngle, wx, wy);
    // The row direction is the dock direction turned a quarter, so buildings in a row stand side
    // by side facing the dock.
    const float vx = -wy, vy = wx;

    int perRow[8] = {};
    for (const Slot& s : Town)
        if (s.row >= 0 && s.row < 8) ++perRow[s.row];

    std::vector<Spot> out;
    out.reserve(Town.size() + 8);
    const float step = Step * townScale, back = Back * townScale;
    for (const Slot& s : Town) {
        const int count = s.row >= 0 && s.row < 8 ? perRow[s.row] : 1;
        // Centres the row on the town point: four columns give −1.5, −0.5, 0.5 and 1.5, which at
        // scale 1 is −19.5 to 19.5 m.
        const float b = static_cast<float>(s.col) - static_cast<float>(count - 1) / 2;
        Spot spot;
        spot.model = s.model;
        spot.tab = s.tab;
        spot.name = s.name;
        spot.x = townX + step * b * vx - back * static_cast<float>(s.row) * wx;
        spot.y = townY + step * b * vy - back * static_cast<float>(s.row) * wy;
        spot.dirX = wx;
        spot.dirY = wy;
        Ashore(spot, wx, wy, circles, bay);
        // Without a shipyard a plain house takes the slot, already moved ashore. Its tab of −1
        // keeps it from becoming a door.
        if (s.model == "Shipyard" && !shipyard) {
            spot.model = "HouseSmall";
            spot.tab = -1;
            spot.name.clear();
        }
        out.push_back(std::move(spot));
    }

    // The pier's root: the first point on land walking from the dock back towards the town.
    const float section = PierStep * townScale;
    float rootX = dockX - 4 * section * wx, rootY = dockY - 4 * section * wy;
    if (!circles.empty()) {
        float px = dockX, py = dockY;
        const float half = section / 2;
        bool found = false;
        // Walks in half sections, at most 48 of them, which is 96 m at scale 1.
        for (int i = 0; i < 48 && !found; ++i) {
            if (IslandShape::Signed(px, py, circles, bay, 0) > 0) {
                found = true;
                break;
            }
            px -= half * wx;
            py -= half * wy;
        }
        rootX = px;
        rootY = py;
    }
    float pX = dockX - rootX, pY = dockY - rootY;
    float length = std::sqrt(pX * pX + pY * pY);
    const float longest = section * PierMax;
    // Shortening keeps the root and pulls in the outer end, so a long pier stops before the dock.
    // With 40 m to cover at scale 1, the vector shrinks by 24 / 40.
    if (length > longest && length > 0.01f) {
        pX *= longest / length;
        pY *= longest / length;
        length = longest;
    }
    const int n = section > 0 ? static_cast<int>(length / section) : 0;
    // Sections are spread evenly so that both ends are occupied: 14 m with 4 m sections gives n =
    // 3 and four sections. The minimum of two keeps count − 1 from being zero below.
    const int count = std::max(2, n + 1);
    for (int i = 0; i < count; ++i) {
        Spot spot;
        spot.model = "PierSection";
        const float f = static_cast<float>(i) / static_cast<float>(count - 1);
        spot.x = rootX + pX * f;
        spot.y = rootY + pY * f;
        spot.dirX = wx;
        spot.dirY = wy;
        spot.onPier = true;
        if (i == count / 2) {
            spot.tab = ShipTab;
            spot.name = ShipDoorName;
        }
        out.push_back(std::move(spot));
    }

    Spot fort;
    // BuildHarbour recognises this name and loads a model by fort level instead.
    fort.model = "Fort";
    fort.x = fortX;
    fort.y = fortY;
    fort.dirX = std::cos(bayAngle);
    fort.dirY = std::sin(bayAngle);
    out.push_back(std::move(fort));
    return out;
}
