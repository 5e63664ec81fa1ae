// The world map window (K) and its port list.
//
//   OnOpen, Draw ...... the world map record asked for; the frame, the map and the list
//   DrawDots .......... the land (the client's texture), wrecks, allies, ports with names, own ship, course
//   DrawPortList ...... every port of the world description, in its order, with a course button
//   PortRow, Names .... what a list row says, from the records the client holds
#include "ui/world_map.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/received_state.h"
#include "ships/steering_state.h"
#include "world/world_builder.h"

namespace gui = plat::gui;

namespace {

constexpr gui::Color White{1, 1, 1, 1};
constexpr gui::Color WreckDot{0.7f, 0.66f, 0.55f, 1};
constexpr gui::Color SeaColor{0.06f, 0.13f, 0.2f, 0.95f};
constexpr gui::Color FortStrong{1, 1, 1, 1};
constexpr gui::Color FortWorn{0.95f, 0.85f, 0.35f, 1};
constexpr gui::Color FortWeak{0.95f, 0.45f, 0.35f, 1};
constexpr gui::Color SurplusColor{0.65f, 0.95f, 0.65f, 1};
constexpr gui::Color DeficitColor{1, 0.85f, 0.6f, 1};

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

// A dot of the given size centred on game point (gx, gy) mapped into box.
void Mark(ScreenContext& c, const gui::Rect& box, float gx, float gy, float size, gui::Color color) {
    const float cx = box.x + box.w * gx / c.own.worldSize, cy = box.y + box.h * gy / c.own.worldSize;
    gui::DrawTexture({cx - size / 2, cy - size / 2, size, size}, c.ui.Round(), color);
}

}  // namespace

void WorldMapScreen::OnOpen(ScreenContext& c) {
    c.out.Request(C2S_WorldMap);
}

float WorldMapScreen::MapSize(float vw, float vh) {
    return std::min(vh - 80, 0.52f * vw);
}

void WorldMapScreen::Draw(ScreenContext& c) {
    const float V = c.ui.Vw(), H = c.ui.Vh();
    const float S = MapSize(V, H);
    c.ui.Panel({20, 16, V - 50, S + 48});
    gui::Label({30, 22, 400, 22}, "Карта мира");
    if (gui::Button({V - 140, 20, 110, 24}, ScreenUi::Keyless("Закрыть (K)"))) open = false;

    const gui::Rect box{30, 50, S, S};
    c.ui.Fill(box, SeaColor);
    if (WorldSized(c.own.worldSize)) DrawDots(c, box);
    DrawPortList(c, {S + 50, 50, V - S - 80, S});
}

void WorldMapScreen::DrawDots(ScreenContext& c, const gui::Rect& box) {
    const OwnState& own = c.own;
    const SteeringState& steer = c.steer;
    c.host.DrawLand(box, 3);
    for (const auto& [id, w] : c.wrecks) Mark(c, box, w.x, w.y, 4, WreckDot);
    for (const glm::vec2& a : c.recv.allies) Mark(c, box, a.x, a.y, 6, ScreenUi::Good);
    const auto at = [&](float gx, float gy) {
        return glm::vec2{box.x + box.w * gx / own.worldSize, box.y + box.h * gy / own.worldSize};
    };
    for (const WorldBuilder::PortRef& p : WorldBuilder::Ports) {
        Mark(c, box, p.x, p.y, 8, ScreenUi::Gold);
        const glm::vec2 m = at(p.x, p.y);
        ScreenUi::Text({m.x + 7, m.y - 9, 150, 18}, p.name, White, 11, gui::Anchor::UpperLeft);
    }
    Mark(c, box, own.myX, own.myY, 10, White);
    Mark(c, box, own.myX + 1100 * std::cos(own.myHeading), own.myY + 1100 * std::sin(own.myHeading), 5,
         White);
    if (steer.autoOn) {
        Mark(c, box, steer.autoX, steer.autoY, 9, ScreenUi::Gold);
        const glm::vec2 m = at(steer.autoX, steer.autoY);
        // A course for a port would print over the port's name: it goes under the name instead.
        const bool onPort =
            std::any_of(WorldBuilder::Ports.begin(), WorldBuilder::Ports.end(), [&](const auto& p) {
                return std::fabs(p.x - steer.autoX) <= 1 && std::fabs(p.y - steer.autoY) <= 1;
            });
        ScreenUi::Text({m.x + 8, onPort ? m.y + 5 : m.y - 9, 120, 18}, "курс", ScreenUi::Gold, 11,
                       gui::Anchor::UpperLeft);
    }
}

// ---- the port list -------------------------------------------------------------------------------

void WorldMapScreen::DrawPortList(ScreenContext& c, const gui::Rect& area) {
    gui::BeginArea(area);
    listScroll_ = gui::BeginScrollView(listScroll_);
    const bool enabled = gui::Enabled();
    for (const WorldBuilder::PortRef& p : WorldBuilder::Ports) {
        const PortLine row = PortRow(c, p.id, p.name, p.x, p.y);
        gui::BeginHorizontal();
        gui::Label(row.name, {.width = 130, .size = FitFont(row.name, 126)});
        gui::Label(row.owner, {.width = 130, .size = FitFont(row.owner, 126)});
        gui::Label(row.distance, {.width = 80});
        gui::SetEnabled(enabled && c.dock.dockedAt < 0);
        const bool pressed = gui::Button(row.going ? "идём" : "Идти", {.width = 70});
        gui::SetEnabled(enabled);
        gui::EndHorizontal();
        if (pressed && row.going) {
            c.host.CancelCourse();
        } else if (pressed) {
            c.host.SetCourse(p.x, p.y, p.name);
        }

        // Holdings and the fort under the row: the four columns above fill a narrow list already.
        if (row.store || row.fleet > 0 || !row.fort.empty()) {
            gui::BeginHorizontal();
            if (row.store) gui::Label("склад", {.width = 50, .color = ScreenUi::Good});
            if (row.fleet > 0)
                gui::Label(fmt::format("флот {}", row.fleet), {.width = 65, .color = ScreenUi::Good});
            if (!row.fort.empty()) gui::Label(row.fort, {.width = 110, .color = row.fortColor});
            gui::EndHorizontal();
        }
        if (!row.surplus.empty()) gui::Label("    в избытке: " + row.surplus, {.color = SurplusColor});
        if (!row.deficit.empty()) gui::Label("    не хватает: " + row.deficit, {.color = DeficitColor});
        if (!row.siege.empty()) gui::Label(row.siege, {.color = ScreenUi::Warn});
    }
    gui::EndScrollView();
    gui::EndArea();
}

PortLine WorldMapScreen::PortRow(const ScreenContext& c, int id, const std::string& name, float x, float y) {
    const ReceivedState& recv = c.recv;
    PortLine row;
    row.id = id;
    row.name = name;
    const auto map = recv.mapPorts.find(id);
    const MapPort* mp = map != recv.mapPorts.end() ? &map->second : nullptr;
    const auto brief = recv.overview.find(id);
    const PortBrief2* pb = brief != recv.overview.end() ? &brief->second : nullptr;

    row.owner = mp ? mp->owner : pb ? pb->owner : "—";
    row.distance = fmt::format("{} ед.", Even(std::hypot(double(x) - c.own.myX, double(y) - c.own.myY)));
    row.going = c.steer.autoOn && std::fabs(c.steer.autoX - x) <= 1 && std::fabs(c.steer.autoY - y) <= 1;
    if (mp) {
        row.store = mp->store;
        row.fleet = mp->fleet;
    }

    const float share = recv.FortShare(id);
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
        row.surplus = Names(recv, *pb->surplus);
    if (mp && mp->deficit)
        row.deficit = Joined(*mp->deficit);
    else if (pb && pb->deficit)
        row.deficit = Names(recv, *pb->deficit);

    if (mp && mp->windowOpen) {
        row.siege = "    осадное окно ОТКРЫТО";
        if (mp->taxPercent > 0) row.siege += fmt::format(", пошлина {}%", Even(mp->taxPercent));
    }
    return row;
}

std::string WorldMapScreen::Names(const ReceivedState& recv, const std::vector<int>& ids) {
    std::string out;
    for (int id : ids) {
        if (!out.empty()) out += ", ";
        out += recv.GoodName(id);
    }
    return out;
}

bool WorldMapScreen::WorldSized(float worldSize) {
    return std::isfinite(worldSize) && worldSize > 0;
}
