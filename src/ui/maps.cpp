// The two maps of the whole sea and the world map's port list.
//
//   DrawMinimap ....... the HUD's square: land, ports, allies, wrecks, the own ship
//   DrawWorldMap ...... the full window: the same with port names, the autopilot target and the list
//   DrawPortList ...... every port of the world description, in its order, with a course button
//   PortRow, Names .... what a list row says, from the records the client holds
//   land: DrawIslands, IslandTexture, IslandPixels
//
// The land is drawn once per world build into one texture that both maps stretch over their square;
// only islands too small for it to show are drawn as dots on top.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace gui = plat::gui;

namespace {

constexpr gui::Color IslandColor{0.25f, 0.34f, 0.18f, 1};
constexpr gui::Color PortDot{0.85f, 0.78f, 0.45f, 1};
constexpr gui::Color AllyDot{0.45f, 0.95f, 0.5f, 1};
constexpr gui::Color WreckDot{0.7f, 0.66f, 0.55f, 1};
constexpr gui::Color White{1, 1, 1, 1};
constexpr gui::Color SeaColor{0.06f, 0.13f, 0.2f, 0.95f};
constexpr gui::Color FortStrong{1, 1, 1, 1};
constexpr gui::Color FortWorn{0.95f, 0.85f, 0.35f, 1};
constexpr gui::Color FortWeak{0.95f, 0.45f, 0.35f, 1};
constexpr gui::Color SurplusColor{0.65f, 0.95f, 0.65f, 1};
constexpr gui::Color DeficitColor{1, 0.85f, 0.6f, 1};

// A welcome with a world size of 0 or no number would map every dot to infinity: such a map stays empty.
bool WorldSized(float worldSize) {
    return std::isfinite(worldSize) && worldSize > 0;
}

// Nearest integer, halves to even (the default rounding mode).
long long Even(double v) {
    return std::isfinite(v) && std::fabs(v) < 1e18 ? static_cast<long long>(std::nearbyint(v)) : 0;
}

// The default label size, or a smaller one for a long name, so that it keeps out of the next column.
float FitFont(std::string_view text, float width) {
    for (float size : {gui::kDefaultFontSize, 12.0f, 11.0f})
        if (gui::CalcSize(text, size).x <= width) return size;
    return 10;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& s : parts) {
        if (!out.empty()) out += ", ";
        out += s;
    }
    return out;
}

}  // namespace

// ---- the maps ------------------------------------------------------------------------------------

void SeaClient::DrawMinimap() {
    if (!win.showMinimap) return;
    const HudBox& b = frame.hud.minimap;
    if (b.Empty()) return;
    const gui::Rect box{b.x, b.y, b.w, b.h};
    Panel(box);
    if (!WorldSized(own.worldSize)) return;
    DrawIslands(box, 2);
    for (const WorldBuilder::PortRef& p : WorldBuilder::Ports) Mark(box, p.x, p.y, 5, PortDot);
    for (const glm::vec2& a : recv.allies) Mark(box, a.x, a.y, 4, AllyDot);
    for (const auto& [id, w] : combat.wrecks) Mark(box, w.x, w.y, 3, WreckDot);
    Mark(box, own.myX, own.myY, 7, White);
    Mark(box, own.myX + 900 * std::cos(own.myHeading), own.myY + 900 * std::sin(own.myHeading), 4, White);
}

float SeaClient::MapSize(float vw, float vh) {
    return std::min(vh - 80, 0.52f * vw);
}

void SeaClient::DrawWorldMap() {
    if (!win.mapOpen) return;
    const float V = Vw(), H = Vh();
    const float S = MapSize(V, H);
    Panel({20, 16, V - 50, S + 48});
    gui::Label({30, 22, 400, 22}, "Карта мира");
    if (gui::Button({V - 140, 20, 110, 24}, "Закрыть (K)")) win.mapOpen = false;

    const gui::Rect box{30, 50, S, S};
    Fill(box, SeaColor);
    if (WorldSized(own.worldSize)) DrawWorldDots(box);
    DrawPortList({S + 50, 50, V - S - 80, S});
}

void SeaClient::DrawWorldDots(const gui::Rect& box) {
    DrawIslands(box, 3);
    for (const auto& [id, w] : combat.wrecks) Mark(box, w.x, w.y, 4, WreckDot);
    for (const glm::vec2& a : recv.allies) Mark(box, a.x, a.y, 6, Good);
    const auto at = [&](float gx, float gy) {
        return glm::vec2{box.x + box.w * gx / own.worldSize, box.y + box.h * gy / own.worldSize};
    };
    for (const WorldBuilder::PortRef& p : WorldBuilder::Ports) {
        Mark(box, p.x, p.y, 8, Gold);
        const glm::vec2 m = at(p.x, p.y);
        Text({m.x + 7, m.y - 9, 150, 18}, p.name, White, 11, gui::Anchor::UpperLeft);
    }
    Mark(box, own.myX, own.myY, 10, White);
    Mark(box, own.myX + 1100 * std::cos(own.myHeading), own.myY + 1100 * std::sin(own.myHeading), 5, White);
    if (steer.autoOn) {
        Mark(box, steer.autoX, steer.autoY, 9, Gold);
        const glm::vec2 m = at(steer.autoX, steer.autoY);
        // A course for a port would print over the port's name: it goes under the name instead.
        const bool onPort =
            std::any_of(WorldBuilder::Ports.begin(), WorldBuilder::Ports.end(), [&](const auto& p) {
                return std::fabs(p.x - steer.autoX) <= 1 && std::fabs(p.y - steer.autoY) <= 1;
            });
        Text({m.x + 8, onPort ? m.y + 5 : m.y - 9, 120, 18}, "курс", Gold, 11, gui::Anchor::UpperLeft);
    }
}

// ---- the port list -------------------------------------------------------------------------------

void SeaClient::DrawPortList(const gui::Rect& area) {
    gui::BeginArea(area);
    win.mapListScroll = gui::BeginScrollView(win.mapListScroll);
    const bool enabled = gui::Enabled();
    for (const WorldBuilder::PortRef& p : WorldBuilder::Ports) {
        const PortLine row = PortRow(p.id, p.name, p.x, p.y);
        gui::BeginHorizontal();
        gui::Label(row.name, {.width = 130, .size = FitFont(row.name, 126)});
        gui::Label(row.owner, {.width = 130, .size = FitFont(row.owner, 126)});
        gui::Label(row.distance, {.width = 80});
        gui::SetEnabled(enabled && dock.dockedAt < 0);
        const bool pressed = gui::Button(row.going ? "идём" : "Идти", {.width = 70});
        gui::SetEnabled(enabled);
        gui::EndHorizontal();
        if (pressed && row.going) {
            steer.autoOn = false;
            Say("Курс отменён");
        } else if (pressed) {
            SetWaypoint(p.x, p.y, p.name);
        }

        // Holdings and the fort under the row: the four columns above fill a narrow list already.
        if (row.store || row.fleet > 0 || !row.fort.empty()) {
            gui::BeginHorizontal();
            if (row.store) gui::Label("склад", {.width = 50, .color = Good});
            if (row.fleet > 0) gui::Label(fmt::format("флот {}", row.fleet), {.width = 65, .color = Good});
            if (!row.fort.empty()) gui::Label(row.fort, {.width = 110, .color = row.fortColor});
            gui::EndHorizontal();
        }
        if (!row.surplus.empty()) gui::Label("    в избытке: " + row.surplus, {.color = SurplusColor});
        if (!row.deficit.empty()) gui::Label("    не хватает: " + row.deficit, {.color = DeficitColor});
        if (!row.siege.empty()) gui::Label(row.siege, {.color = Warn});
    }
    gui::EndScrollView();
    gui::EndArea();
}

PortLine SeaClient::PortRow(int id, const std::string& name, float x, float y) const {
    PortLine row;
    row.id = id;
    row.name = name;
    const auto map = recv.mapPorts.find(id);
    const MapPort* mp = map != recv.mapPorts.end() ? &map->second : nullptr;
    const auto brief = recv.overview.find(id);
    const PortBrief2* pb = brief != recv.overview.end() ? &brief->second : nullptr;

    row.owner = mp ? mp->owner : pb ? pb->owner : "—";
    row.distance = fmt::format("{} ед.", Even(std::hypot(double(x) - own.myX, double(y) - own.myY)));
    row.going = steer.autoOn && std::fabs(steer.autoX - x) <= 1 && std::fabs(steer.autoY - y) <= 1;
    if (mp) {
        row.store = mp->store;
        row.fleet = mp->fleet;
    }

    const float share = FortShare(id);
    if (share >= 0) {
        const auto fort = recv.forts.find(id);
        const int level = fort != recv.forts.end() ? fort->second.level : 0;
        row.fort = fmt::format("форт {0} · {1}%", level, Even(double(share) * 100));
        row.fortColor = share > 0.66f ? FortStrong : share > 0.25f ? FortWorn : FortWeak;
    }

    // Goods field by field: the world map's names, else the overview's ids by their names.
    if (mp && mp->surplus)
        row.surplus = Joined(*mp->surplus);
    else if (pb && pb->surplus)
        row.surplus = Names(*pb->surplus);
    if (mp && mp->deficit)
        row.deficit = Joined(*mp->deficit);
    else if (pb && pb->deficit)
        row.deficit = Names(*pb->deficit);

    if (mp && mp->windowOpen) {
        row.siege = "    осадное окно ОТКРЫТО";
        if (mp->taxPercent > 0) row.siege += fmt::format(", пошлина {}%", Even(mp->taxPercent));
    }
    return row;
}

std::string SeaClient::Names(const std::vector<int>& ids) const {
    std::string out;
    for (int id : ids) {
        if (!out.empty()) out += ", ";
        out += GoodName(id);
    }
    return out;
}

// ---- the land ------------------------------------------------------------------------------------

void SeaClient::DrawIslands(const gui::Rect& box, float minSize) {
    gui::DrawTexture(box, IslandTexture(), White);
    // The texture draws an island as large as it is; one under the least dot size would vanish.
    const float across = 2 * box.w / own.worldSize;
    for (const Land::Island& island : WorldLand::Get().islands)
        for (const Land::Blob& b : island.blobs)
            if (across * b.r < minSize) Mark(box, b.x, b.y, minSize, IslandColor);
}

plat::Texture& SeaClient::IslandTexture() {
    if (maps.islands && maps.islandsLand == WorldLand::Builds() && maps.islandsWorld == own.worldSize)
        return *maps.islands;
    const int n = MapState::IslandTexels;
    const std::vector<uint8_t> px = IslandPixels(n, own.worldSize);
    if (maps.islands)
        maps.islands->SetPixels(px.data());
    else
        maps.islands = plat::Texture::Create(n, n, px.data(), true);
    maps.islandsLand = WorldLand::Builds();
    maps.islandsWorld = own.worldSize;
    ++maps.islandDraws;
    return *maps.islands;
}

std::vector<uint8_t> SeaClient::IslandPixels(int n, float worldSize) {
    std::vector<uint8_t> px(size_t(n) * size_t(n) * 4);
    const auto channel = [](float c) { return static_cast<uint8_t>(std::lround(c * 255)); };
    const uint8_t r = channel(IslandColor.r), g = channel(IslandColor.g), b = channel(IslandColor.b);
    for (size_t k = 0; k < px.size(); k += 4) {
        // The land colour under transparent texels too, so filtering leaves no dark rim.
        px[k] = r;
        px[k + 1] = g;
        px[k + 2] = b;
    }
    if (!WorldSized(worldSize)) return px;
    const float perUnit = float(n) / worldSize;
    // The islands whose bays can reach a blob: mostly its own, often none.
    std::vector<const Land::Island*> bays;
    for (const Land::Island& island : WorldLand::Get().islands) {
        for (const Land::Blob& blob : island.blobs) {
            bays.clear();
            for (const Land::Island& other : WorldLand::Get().islands) {
                const float reach = WorldLand::Get().bayLength + blob.r + 2 / perUnit;
                const float dx = other.portX - blob.x, dy = other.portY - blob.y;
                if (dx * dx + dy * dy <= reach * reach) bays.push_back(&other);
            }
            const auto inBay = [&](float x, float y) {
                return std::any_of(bays.begin(), bays.end(),
                                   [&](const Land::Island* i) { return WorldLand::Get().InBay(*i, x, y); });
            };
            const float cx = blob.x * perUnit, cy = blob.y * perUnit, rad = blob.r * perUnit;
            const int i0 = std::max(0, int(std::floor(cx - rad - 1))),
                      i1 = std::min(n - 1, int(cx + rad + 1));
            const int j0 = std::max(0, int(std::floor(cy - rad - 1))),
                      j1 = std::min(n - 1, int(cy + rad + 1));
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    // Coverage of the texel by the circle, a one-texel ramp across its edge.
                    const float d = std::hypot(float(i) + 0.5f - cx, float(j) + 0.5f - cy);
                    const float cover = std::clamp(rad - d + 0.5f, 0.0f, 1.0f);
                    uint8_t& alpha = px[(size_t(j) * size_t(n) + size_t(i)) * 4 + 3];
                    const auto a = static_cast<uint8_t>(std::lround(cover * 255));
                    if (a <= alpha) continue;
                    // The bays are water: four samples inside the texel soften their sides too.
                    int water = 0;
                    for (const float oy : {0.25f, 0.75f})
                        for (const float ox : {0.25f, 0.75f})
                            water += inBay((float(i) + ox) / perUnit, (float(j) + oy) / perUnit) ? 1 : 0;
                    const auto land = static_cast<uint8_t>(std::lround(cover * 255 * float(4 - water) / 4));
                    alpha = std::max(alpha, land);
                }
            }
        }
    }
    return px;
}
