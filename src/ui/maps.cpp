// The minimap and the land under both maps (the world map is a window of the deck, ui/world_map.cpp,
// and asks the client for the land through DrawLand).
//
//   DrawMinimap ....... the HUD's square: land, ports, allies, wrecks, the own ship
//   land: DrawIslands, IslandTexture, IslandPixels
//
// The land is drawn once per world build into one texture that both maps stretch over their square;
// only islands too small for it to show are drawn as dots on top.
#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "ui/world_map.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace gui = plat::gui;

namespace {

constexpr gui::Color IslandColor{0.25f, 0.34f, 0.18f, 1};
constexpr gui::Color PortDot{0.85f, 0.78f, 0.45f, 1};
constexpr gui::Color AllyDot{0.45f, 0.95f, 0.5f, 1};
constexpr gui::Color WreckDot{0.7f, 0.66f, 0.55f, 1};
constexpr gui::Color White{1, 1, 1, 1};

}  // namespace

// ---- the maps ------------------------------------------------------------------------------------

void SeaClient::DrawMinimap() {
    if (!win.showMinimap) return;
    const HudBox& b = frame.hud.minimap;
    if (b.Empty()) return;
    const gui::Rect box{b.x, b.y, b.w, b.h};
    Panel(box);
    if (!WorldMapScreen::WorldSized(own.worldSize)) return;
    DrawIslands(box, 2);
    for (const WorldBuilder::PortRef& p : WorldBuilder::Ports) Mark(box, p.x, p.y, 5, PortDot);
    for (const glm::vec2& a : recv.allies) Mark(box, a.x, a.y, 4, AllyDot);
    for (const auto& [id, w] : combat.wrecks) Mark(box, w.x, w.y, 3, WreckDot);
    Mark(box, own.myX, own.myY, 7, White);
    Mark(box, own.myX + 900 * std::cos(own.myHeading), own.myY + 900 * std::sin(own.myHeading), 4, White);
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
    if (!WorldMapScreen::WorldSized(worldSize)) return px;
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
