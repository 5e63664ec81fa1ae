// The tavern, auction, residence, architect and dyeworks tabs drawn in the port window from full
// fixture states, on a 1280 × 800 desktop and on a 720 × 1280 phone (dpi 320, touch): every text fits
// its cell or button, no two texts overlap, at the top of the body and scrolled to its end; and a floor
// of hundreds of lots scrolls to its last. With KORDAVEA_GUI_SHOTS=DIR each view is also written there
// as a PNG (the GUI rasterised in software), to be looked at.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/own_state.h"
#include "net/received_state.h"
#include "net/records/json_records.h"
#include "platform/gui_backend.h"
#include "platform/screenshot.h"
#include "ships/steering_state.h"
#include "support/fake_host.h"
#include "support/gui_frames.h"
#include "ui/port/auction.h"
#include "ui/port/governor.h"
#include "ui/port/port_window.h"
#include "ui/screen_fit.h"
#include "ui/ui_state.h"

namespace gui = plat::gui;

// Records are written with designated initializers that leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr const char* kTavern = R"({"crew":52,"crewMax":80,"hirePrice":14,
  "contract":{"title":"Сахар в Гавану","detail":"40 бочек сахара до послезавтрашнего полудня","reward":1200},
  "canDeliver":false,"rumors":["В Гаване ждут серебряный флот","У мыса Горн видели чёрный флаг"]})";
constexpr const char* kGovernor = R"({"exists":true,"nationName":"Англия","rep":120,"repLabel":"уважают",
  "need":100,"canEnlist":true,"serving":true,"discount":10,"sellBonus":2.5,
  "flag":{"kind":1,"own":"Англия","mayPirate":true,"pirateRep":-100},
  "bh":{"name":"Вольные","tag":"ВЛ","nationName":"Англия","mine":true},
  "contract":{"title":"Конвой в Порт-Ройал","detail":"довести два галеона","reward":2500,"done":false}})";
constexpr const char* kProduction = R"({"gold":5400,"licences":1,"slots":2,"max":5,"licencePrice":4000,
  "licenceRep":50,"rep":60,"victuals":12,"settled":"За сутки на склад легло 24 бочки рома",
  "buildings":[{"id":1,"name":"Винокурня","level":2,"here":true,"perHour":6,"goldPerUnit":11,"upgrade":800},
    {"id":2,"name":"Лесопилка","level":1,"here":false,"portName":"Гавана","perHour":3,"goldPerUnit":9,"upgrade":400}],
  "canBuild":[{"good":14,"name":"Сахароварня","material":"тростник","cost":600},
    {"good":3,"name":"Пивоварня","material":"ячмень","cost":500,"already":true}]})";
constexpr const char* kAuction = R"({"port":"Тортуга","gold":2000,"feePercent":5,"hasStore":true,
  "lots":[{"id":1,"title":"Ром ×20","detail":"со склада Тортуги","price":500,"side":0,"seller":"Кэп Флинт"},
    {"id":2,"title":"Пушки 12 фн ×4","price":900,"side":1,"seller":"Барон"},
    {"id":3,"title":"Бриг «Удача»","detail":"бриг, 14 орудий, корпус 90%","price":8000,"side":0,"seller":"Я","mine":true}],
  "cargo":[{"good":2,"name":"Ром","qty":40},{"good":5,"name":"Сахар","qty":12}],
  "ships":[{"id":7,"name":"Ласточка","detail":"шлюп, 8 орудий"}],
  "orderGoods":[{"good":2,"name":"Ром","min":9}],"orderGuns":[{"cannon":3,"name":"Каронада","min":150}],
  "orderShips":[{"cls":2,"name":"Фрегат","min":9000}]})";

struct Screen {
    const char* name;
    int w, h;
    float dpi;
    bool touch;
};
constexpr Screen kScreens[] = {{"desktop", 1280, 800, 96, false}, {"phone", 720, 1280, 320, true}};

class PortTabsLook : public GuiFrames, public testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override {
        const Screen& s = GetParam();
        width = s.w;
        height = s.h;
        GuiFrames::SetUp();
        frame.uiScale = ScreenFit::Scale(s.w, s.h, s.dpi, s.touch);
        frame.uiW = s.w;
        frame.uiH = s.h;
        dock.dockedAt = 3;
        PortStateMsg& ps = dock.portState.emplace();
        ps.port.emplace().name = "Тортуга";
        ps.gold = 5400, ps.cargoUsed = 12, ps.cargoCap = 60, ps.hp = 96, ps.maxHp = 120;
        ps.goods.emplace();
        recv.tavernState = MapJson<TavernMsg>(kTavern);
        recv.govState = MapJson<GovernorMsg>(kGovernor);
        recv.prodState = MapJson<ProductionMsg>(kProduction);
        recv.auctionState = MapJson<AuctionMsg>(kAuction);
        recv.captain.emplace().shipClass = 1;
        own.myGold = 5400;
        own.myPaint = "5130a02";
        own.paintDraft = "5730a04";
        host.own = &own;
    }
    void Pass() {
        gui::SetScale(frame.uiScale);
        frame.uiAreas.clear();
        deck.Draw(c);
    }
    // Draws the tab settled, checks every text of the window and writes the picture when asked.
    void Look(const std::string& name) {
        Frames(3, [this] { Pass(); });
        gui::Rect win;
        ASSERT_TRUE(deck.Place(dock, ui.Vw(), ui.Vh(), win));
        const float s = frame.uiScale;
        const float right = (win.x + win.w) * s, bottom = (win.y + win.h - 8) * s;
        std::vector<gui::DrawnText> texts;
        for (size_t i = 0; i < gui::DrawnTextCount(); ++i) texts.push_back(gui::DrawnTextAt(i));
        ASSERT_GT(texts.size(), 5u);
        const float line = gui::LineHeight() * s;
        for (const gui::DrawnText& t : texts) {
            SCOPED_TRACE(std::string(t.text));
            EXPECT_LE(t.pixels.x + t.pixels.w, right + 0.5f) << "past the window's edge";
            if (t.pixels.y + t.pixels.h > bottom) continue;  // cut by the view's lower edge
            const float need = gui::CalcSize(t.text).x * s;
            if (t.widget) {
                EXPECT_LE(need, t.pixels.w - 4 * s) << "the caption does not fit its button";
            } else if (t.pixels.h < 1.6f * line) {
                EXPECT_LE(need, t.pixels.w + 2 * s) << "the text runs out of its cell";  // glyph rounding
            }
        }
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j) {
                const gui::Rect &a = texts[i].pixels, &b = texts[j].pixels;
                const float ox = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
                const float oy = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
                EXPECT_FALSE(ox > 1 && oy > 1)
                    << "«" << texts[i].text << "» overlaps «" << texts[j].text << "»";
            }
        if (const char* dir = std::getenv("KORDAVEA_GUI_SHOTS")) {
            std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 40);
            plat::gui::detail::Rasterize(ImGui::GetDrawData(), width, height, rgba);
            std::string error;
            plat::shot::WritePng(std::string(dir) + "/" + name + "-" + GetParam().name + ".png", width,
                                 height, rgba, error);
        }
    }
    void Tab(int tab, const std::string& name) {
        deck.OpenTab(tab, c);
        Look(name);
        deck.Tab(tab).scroll = {0, 100000};  // to the end of the body
        Look(name + "-end");
    }

    ReceivedState recv;
    OwnState own;
    DockState dock;
    SteeringState steer;
    Outbox out;
    GuiFrame frame;
    ScreenUi ui{frame};
    test::FakeHost host;
    std::map<uint32_t, glm::vec2> wrecks;
    ScreenContext c{recv, own, dock, steer, wrecks, out, ui, host};
    PortDeck deck;
};

TEST_P(PortTabsLook, Tavern) {
    Tab(7, "tavern");
}
TEST_P(PortTabsLook, Residence) {
    Tab(9, "residence");
    static_cast<GovernorScreen&>(deck.Tab(9)).locker.pirateAsked = true;
    deck.Tab(9).scroll = {};
    Look("residence-black-flag");
}
TEST_P(PortTabsLook, Architect) {
    Tab(10, "architect");
}
TEST_P(PortTabsLook, Auction) {
    auto& auction = static_cast<AuctionScreen&>(deck.Tab(8));
    for (int sub = 0; sub < 3; ++sub) {
        SCOPED_TRACE(sub);
        auction.auctionTab = sub;
        Tab(8, "auction-" + std::to_string(sub));
    }
}
TEST_P(PortTabsLook, Dyeworks) {
    Tab(12, "dyeworks");
}

// Hundreds of lots: the floor scrolls to the last one.
TEST_P(PortTabsLook, AFloorOfHundredsOfLotsScrollsToTheEnd) {
    auto& lots = recv.auctionState->lots.emplace();
    for (int i = 0; i < 400; ++i)
        lots.push_back({.id = i,
                        .title = "Лот №" + std::to_string(i),
                        .price = 10 + i,
                        .side = i % 3 == 0,
                        .seller = "Кэп"});
    deck.OpenTab(8, c);
    Frames(3, [this] { Pass(); });
    EXPECT_TRUE(gui::TextDrawn("Лот №0"));
    EXPECT_FALSE(gui::TextDrawn("Лот №399"));
    deck.Tab(8).scroll = {0, 1e7f};
    Frames(3, [this] { Pass(); });
    EXPECT_TRUE(gui::TextDrawn("Лот №399"));
    EXPECT_FALSE(gui::TextDrawn("Лот №0"));
}

// Only the rows near the view are drawn, and the rows left out keep their place: a lot drawn at two
// scroll positions moves by exactly their difference, and the next lot follows at the same pitch.
TEST_P(PortTabsLook, ALongFloorDrawsOnlyNearTheViewAndKeepsEveryRowInPlace) {
    auto& lots = recv.auctionState->lots.emplace();
    for (int i = 0; i < 400; ++i)
        lots.push_back({.id = i,
                        .title = "Лот №" + std::to_string(i),
                        .detail = i % 3 ? "" : "подробно",
                        .price = i,
                        .side = i % 2,
                        .seller = "Кэп"});
    deck.OpenTab(8, c);
    const auto at = [&](float scroll) {
        deck.Tab(8).scroll = {0, scroll};
        Frames(2, [this] { Pass(); });
        std::map<int, float> ys;  // lot → its title's top, pixels
        size_t count = 0;
        for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
            const gui::DrawnText t = gui::DrawnTextAt(i);
            if (t.text.rfind("Лот №", 0) == 0)
                ys[std::stoi(std::string(t.text.substr(std::string("Лот №").size())))] = t.pixels.y;
            ++count;
        }
        EXPECT_LT(count, 400u) << "every row drawn";
        return ys;
    };
    Frames(2, [this] { Pass(); });  // the body's height is known from here on
    const float s = frame.uiScale;
    for (const float from : {0.0f, 900.0f, 5000.0f}) {
        SCOPED_TRACE(from);
        const auto a = at(from), b = at(from + 300);
        ASSERT_FALSE(a.empty());
        int common = 0;
        for (const auto& [lot, y] : a) {
            const auto it = b.find(lot);
            if (it == b.end() || y < 130 * s || it->second < 130 * s) continue;  // cut by the view's top
            EXPECT_NEAR(it->second, y - 300 * s, 1.0f) << "lot " << lot;
            ++common;
        }
        EXPECT_GT(common, 0);
        // Three lots repeat one pattern of heights (a detail on every third).
        std::optional<float> pitch;
        for (const auto& [lot, y] : a)
            if (a.count(lot + 3) && y > 130 * s) {
                const float p = a.at(lot + 3) - y;
                if (pitch) {
                    EXPECT_NEAR(p, *pitch, 1.0f) << "lot " << lot;
                }
                pitch = p;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PortTabsLook, testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
