// The maps: what each port row of the world map's list says from the records the client holds, the
// list's course buttons, the map's size, and the land texture under both maps.
#include <gtest/gtest.h>
#include <imgui.h>

#include <limits>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "support/gui_frames.h"
#include "ui/world_map.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {

namespace gui = plat::gui;

// Four ports in the world description's order (not by id), the own ship at the origin.
std::vector<WorldBuilder::PortRef> FixturePorts() {
    return {{7, "Лебяжья Гавань", 2.5f, 0, 0, 0},
            {2, "Белозорск", 0, 3.5f, 0, 0},
            {5, "Тиманово", 300, 400, 0, 0},
            {3, "Пушкарёво", 1.5f, 0, 0, 0}};
}

FortInfo Fort(int id, int level, float hp, float maxHp) {
    FortInfo f;
    f.id = id;
    f.level = level;
    f.hp = hp;
    f.maxHp = maxHp;
    return f;
}

// Records as the three messages leave them.
void FillRecords(SeaClient& c) {
    c.recv.goodNames = {{1, "Ром"}, {2, "Сукно"}};

    MapPort a;
    a.id = 7;
    a.owner = "Испания";
    a.surplus = std::vector<std::string>{"Ром", "Сахар"};  // no deficit: the overview's is used
    a.store = true;
    a.fleet = 3;
    a.windowOpen = true;
    a.taxPercent = 12.5f;
    c.recv.mapPorts[7] = a;
    MapPort d;
    d.id = 3;
    d.surplus = std::vector<std::string>{};  // sent empty: no fallback to the overview
    d.windowOpen = true;
    c.recv.mapPorts[3] = d;

    PortBrief2 pa;
    pa.id = 7;
    pa.owner = "Англия";  // the world map's owner wins
    pa.surplus = std::vector<int>{2};
    pa.deficit = std::vector<int>{2, 9};
    c.recv.overview[7] = pa;
    PortBrief2 pb;
    pb.id = 2;
    pb.owner = "Голландия";
    pb.surplus = std::vector<int>{9, 1};
    c.recv.overview[2] = pb;
    PortBrief2 pd;
    pd.id = 3;
    pd.owner = "Франция";
    pd.surplus = std::vector<int>{1};
    c.recv.overview[3] = pd;

    c.recv.forts[7] = Fort(7, 2, 67, 100);
    c.recv.forts[2] = Fort(2, 1, 26, 100);
    c.recv.forts[5] = Fort(5, 3, 10, 0);  // no maximum: no share known
    c.recv.forts[3] = Fort(3, 1, 25, 100);
}

bool SameColor(gui::Color a, gui::Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(MapsPortList, RowsFallBackFieldByField) {
    SeaClient c;
    FillRecords(c);
    const gui::Color white{1, 1, 1, 1}, worn{0.95f, 0.85f, 0.35f, 1}, weak{0.95f, 0.45f, 0.35f, 1};
    const struct {
        const char *owner, *distance;
        bool store;
        int fleet;
        const char* fort;
        gui::Color fortColor;
        const char *surplus, *deficit, *siege;
    } want[] = {
        // 2.5 and 3.5 round to the even neighbour, 1.5 to 2.
        {"Испания", "2 ед.", true, 3, "форт 2 · 67%", white, "Ром, Сахар", "Сукно, №9",
         "    осадное окно ОТКРЫТО, пошлина 12%"},
        {"Голландия", "4 ед.", false, 0, "форт 1 · 26%", worn, "№9, Ром", "", ""},
        {"—", "500 ед.", false, 0, "", white, "", "", ""},
        {"", "2 ед.", false, 0, "форт 1 · 25%", weak, "", "", "    осадное окно ОТКРЫТО"},
    };
    const auto ports = FixturePorts();
    for (size_t k = 0; k < ports.size(); ++k) {
        const auto& p = ports[k];
        const auto& w = want[k];
        SCOPED_TRACE(p.name);
        const PortLine row = WorldMapScreen::PortRow(c.Screens(), p.id, p.name, p.x, p.y);
        EXPECT_EQ(row.name, p.name);
        EXPECT_EQ(row.owner, w.owner);
        EXPECT_EQ(row.distance, w.distance);
        EXPECT_EQ(row.store, w.store);
        EXPECT_EQ(row.fleet, w.fleet);
        EXPECT_EQ(row.fort, w.fort);
        if (*w.fort) {
            EXPECT_TRUE(SameColor(row.fortColor, w.fortColor));
        }
        EXPECT_EQ(row.surplus, w.surplus);
        EXPECT_EQ(row.deficit, w.deficit);
        EXPECT_EQ(row.siege, w.siege);
        EXPECT_FALSE(row.going);
    }
    EXPECT_EQ(WorldMapScreen::Names(c.recv, {}), "");
    EXPECT_EQ(WorldMapScreen::Names(c.recv, {2}), "Сукно");
}

TEST(MapsPortList, MapSizeFollowsTheScreen) {
    const struct { float vw, vh, size; } cases[] = {{1280, 800, 665.6f}, {1000, 500, 420}, {800, 1280, 416}};
    for (const auto& k : cases)
        EXPECT_FLOAT_EQ(WorldMapScreen::MapSize(k.vw, k.vh), k.size) << k.vw << "×" << k.vh;
}

// The world map open on a 1280 × 800 screen at scale 1, over the fixture's ports and records.
class WorldMapGui : public GuiFrames {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        savedPorts = WorldBuilder::Ports;
        savedLand = WorldLand::Get();
        WorldBuilder::Ports = FixturePorts();
        client.frame.uiScale = 1;
        client.frame.uiW = width;
        client.frame.uiH = height;
        client.deck.At(plat::Key::K).open = true;
        FillRecords(client);
    }
    void TearDown() override {
        WorldBuilder::Ports = savedPorts;
        WorldLand::Set(savedLand);
        GuiFrames::TearDown();
    }
    void Draw() {
        Frame([&] {
            gui::SetScale(1);
            client.DrawMinimap();
            client.DrawWorldMap();
        });
    }
    // Clicks the nth widget with that caption, which must be there and enabled.
    void Press(std::string_view caption, int nth) {
        const auto w = gui::FindWidget(caption, nth);
        ASSERT_TRUE(w) << caption;
        ASSERT_TRUE(w->enabled) << caption;
        const float x = w->pixels.x + w->pixels.w / 2, y = w->pixels.y + w->pixels.h / 2;
        for (bool down : {false, true, false}) {
            Mouse(x, y, down);
            Draw();
        }
        Mouse(-1, -1, false);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
            const auto t = gui::DrawnTextAt(i);
            for (const auto& p : FixturePorts())
                if (t.text == p.name && t.pixels.x > 700) out.emplace_back(t.text);  // the list's column
        }
        return out;
    }
    SeaClient client;
    std::vector<WorldBuilder::PortRef> savedPorts;
    Land savedLand;
};

TEST_F(WorldMapGui, ListsPortsInTheWorldOrderWithTheirLines) {
    Draw();
    Draw();  // the layout of the list is measured in the first pass
    EXPECT_EQ(Names(), (std::vector<std::string>{"Лебяжья Гавань", "Белозорск", "Тиманово", "Пушкарёво"}));
    for (const char* text :
         {"Карта мира", "Закрыть (K)", "Испания", "—", "500 ед.", "склад", "флот 3", "форт 2 · 67%",
          "    в избытке: Ром, Сахар", "    не хватает: Сукно, №9", "    осадное окно ОТКРЫТО, пошлина 12%"})
        EXPECT_TRUE(gui::TextDrawn(text)) << text;
    EXPECT_FALSE(gui::TextDrawn("курс"));
    const auto close = gui::FindWidget("Закрыть (K)");
    ASSERT_TRUE(close);
    EXPECT_FLOAT_EQ(close->pixels.x, 1280 - 140);
    Press("Закрыть (K)", 0);
    EXPECT_FALSE(client.IsOpen(plat::Key::K));
}

TEST_F(WorldMapGui, GoSetsTheCourseAndGoingCancelsIt) {
    Draw();
    Draw();            // the layout of the list is measured in the first pass
    Press("Идти", 1);  // Белозорск, the second row
    EXPECT_TRUE(client.steer.autoOn);
    EXPECT_FLOAT_EQ(client.steer.autoX, 0);
    EXPECT_FLOAT_EQ(client.steer.autoY, 3.5f);
    ASSERT_FALSE(client.status.log.empty());
    EXPECT_EQ(client.status.log.back(), "Курс на Белозорск. Любое движение руля отменит");
    Draw();
    EXPECT_TRUE(gui::TextDrawn("курс"));
    const auto going = gui::FindWidget("идём");
    ASSERT_TRUE(going);
    EXPECT_FALSE(gui::FindWidget("идём", 1));
    EXPECT_TRUE(gui::FindWidget("Идти", 2));  // the three other rows
    EXPECT_FALSE(gui::FindWidget("Идти", 3));
    Press("идём", 0);
    EXPECT_FALSE(client.steer.autoOn);
    EXPECT_EQ(client.status.log.back(), "Курс отменён");
    Draw();
    EXPECT_FALSE(gui::FindWidget("идём"));
    EXPECT_FALSE(gui::TextDrawn("курс"));
}

TEST_F(WorldMapGui, CourseButtonsAreDisabledWhileDocked) {
    client.dock.dockedAt = 7;
    Draw();
    Draw();
    for (int nth = 0; nth < 4; ++nth) {
        const auto w = gui::FindWidget("Идти", nth);
        ASSERT_TRUE(w) << nth;
        EXPECT_FALSE(w->enabled) << nth;
    }
    const auto w = gui::FindWidget("Идти", 0);
    for (bool down : {false, true, false}) {
        Mouse(w->pixels.x + 5, w->pixels.y + 5, down);
        Draw();
    }
    EXPECT_FALSE(client.steer.autoOn);
    EXPECT_TRUE(gui::FindWidget("Закрыть (K)")->enabled);  // the rest of the window is not
}

// Islands: one large with a bay, one tiny, in the standard world.
void FixtureLand() {
    Land::Island big;
    big.portId = 7;
    big.cx = 5000;
    big.cy = 5000;
    big.radius = 1000;
    big.bayAngle = 0;  // the bay opens east, its apex at the centre
    big.bayHalfWidth = 0.4f;
    big.portX = 5000;
    big.portY = 5000;
    big.blobs = {{5000, 5000, 1000}};
    Land::Island tiny;
    tiny.cx = 20000;
    tiny.cy = 12500;
    tiny.radius = 10;
    tiny.blobs = {{20000, 12500, 10}};
    WorldLand::Set(Land{{big, tiny}});
}

TEST_F(WorldMapGui, IslandTextureIsDrawnOncePerWorldBuild) {
    FixtureLand();
    client.frame.hud.minimap = {12, 100, 200, 200};
    Draw();
    Draw();
    Draw();
    EXPECT_EQ(client.maps.islandDraws, 1);
    ASSERT_TRUE(client.maps.islands);
    const plat::Texture* first = client.maps.islands.get();

    WorldLand::Set(WorldLand::Get());  // the world is built again
    Draw();
    Draw();
    EXPECT_EQ(client.maps.islandDraws, 2);
    EXPECT_EQ(client.maps.islands.get(), first);  // the same texture, new pixels
    client.own.worldSize = 30000;                 // the welcome's world is another size
    Draw();
    EXPECT_EQ(client.maps.islandDraws, 3);
}

TEST(MapsLand, IslandPixelsShowLandAndBaysAsWater) {
    const Land saved = WorldLand::Get();
    FixtureLand();
    const int n = 250;  // 100 world units a texel
    const auto px = SeaClient::IslandPixels(n, 25000);
    WorldLand::Set(saved);
    ASSERT_EQ(px.size(), size_t(n) * n * 4);
    const auto alpha = [&](float gx, float gy) {
        return px[(size_t(gy / 100) * n + size_t(gx / 100)) * 4 + 3];
    };
    EXPECT_EQ(alpha(5000 - 500, 5000), 255);  // inland, west of the bay
    EXPECT_EQ(alpha(5000, 5000 - 700), 255);
    EXPECT_EQ(alpha(5000 + 500, 5000), 0);   // in the bay
    EXPECT_EQ(alpha(5000 - 1300, 5000), 0);  // sea
    EXPECT_EQ(alpha(15000, 15000), 0);
    EXPECT_LT(alpha(20000, 12500), 64);  // the tiny island is a faint speck only: the maps dot it
    // The land colour under every texel, so that filtering leaves no dark rim.
    EXPECT_EQ(px[0], 64);
    EXPECT_EQ(px[1], 87);
    EXPECT_EQ(px[2], 46);
}

// The tiny island shows as a dot of the least size on each map: 2 units on the minimap, 3 on the
// world map, centred on its mapped point; the large one is left to the texture.
TEST_F(WorldMapGui, TinyIslandStillShowsAsADot) {
    FixtureLand();
    client.frame.hud.minimap = {12, 100, 200, 200};
    Draw();
    const auto quadAt = [](float cx, float cy, float size) {
        const ImDrawData* dd = ImGui::GetDrawData();
        for (int l = 0; l < dd->CmdListsCount; ++l) {
            const ImVector<ImDrawVert>& v = dd->CmdLists[l]->VtxBuffer;
            for (int k = 0; k + 2 < v.Size; ++k)
                if (std::abs(v[k].pos.x - (cx - size / 2)) < 0.01f &&
                    std::abs(v[k].pos.y - (cy - size / 2)) < 0.01f &&
                    std::abs(v[k + 2].pos.x - (cx + size / 2)) < 0.01f &&
                    std::abs(v[k + 2].pos.y - (cy + size / 2)) < 0.01f)
                    return true;
        }
        return false;
    };
    EXPECT_TRUE(quadAt(12 + 200 * 0.8f, 100 + 200 * 0.5f, 2)) << "minimap";
    const float s = WorldMapScreen::MapSize(1280, 800);
    EXPECT_TRUE(quadAt(30 + s * 0.8f, 50 + s * 0.5f, 3)) << "world map";
    EXPECT_FALSE(quadAt(12 + 200 * 0.2f, 100 + 200 * 0.2f, 2)) << "the large island is no dot";
}

TEST_F(WorldMapGui, MinimapOnlyInItsBoxAndWhenWanted) {
    client.deck.At(plat::Key::K).open = false;
    const auto claimed = [&] { return client.frame.uiAreas.size(); };
    client.frame.hud.minimap = {};
    Draw();
    EXPECT_EQ(claimed(), 0u) << "an empty box draws nothing";
    client.frame.hud.minimap = {12, 100, 200, 200};
    client.win.showMinimap = false;
    Draw();
    EXPECT_EQ(claimed(), 0u) << "the player has hidden it";
    client.win.showMinimap = true;
    Draw();
    ASSERT_EQ(claimed(), 1u);
    EXPECT_FLOAT_EQ(client.frame.uiAreas[0].x, 12);
    EXPECT_FLOAT_EQ(client.frame.uiAreas[0].w, 200);
    EXPECT_TRUE(client.maps.islands);

    // A welcome without a usable world size: the panels stand, nothing is mapped into them.
    for (float size : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SeaClient c;
        c.frame.uiScale = 1;
        c.frame.uiW = width;
        c.frame.uiH = height;
        c.own.worldSize = size;
        c.frame.hud.minimap = {12, 100, 200, 200};
        c.deck.At(plat::Key::K).open = true;
        Frame([&] {
            gui::SetScale(1);
            c.DrawMinimap();
            c.DrawWorldMap();
        });
        EXPECT_EQ(c.frame.uiAreas.size(), 2u) << size;
        EXPECT_FALSE(c.maps.islands) << size;
    }
}

}  // namespace
