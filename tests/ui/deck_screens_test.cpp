// The deck's screens on a bare state: the records, a recording outbox and a fake host, no client, no
// scene. What each row asks for on opening, the close button of a window without its body, the world
// map's course buttons, the settings window's choices, and the reset of the whole deck.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/own_state.h"
#include "net/protocol.h"
#include "net/received_state.h"
#include "ships/steering_state.h"
#include "support/fake_host.h"
#include "support/gui_frames.h"
#include "ui/deck.h"
#include "ui/ui_state.h"
#include "world/world_builder.h"

namespace {

namespace gui = plat::gui;
using plat::Key;
using Bytes = std::vector<uint8_t>;

using test::FakeHost;

class DeckScreens : public GuiFrames {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        frame.uiScale = 1;
        frame.uiW = width;
        frame.uiH = height;
        savedPorts = WorldBuilder::Ports;
        WorldBuilder::Ports = {{7, "Лебяжья Гавань", 2000, 500, 0, 0}, {2, "Белозорск", 9000, 3000, 0, 0}};
    }
    void TearDown() override {
        WorldBuilder::Ports = savedPorts;
        GuiFrames::TearDown();
    }
    void Pass() {
        Frame([this] {
            gui::SetScale(1);
            frame.uiAreas.clear();  // as the client's pass does
            deck.Draw(DeckLayer::Windows, c);
            deck.Draw(DeckLayer::Top, c);
            if (extra && extra->open) extra->Draw(c);
        });
    }
    // Clicks the nth widget with that caption, which must be there and enabled.
    void Press(std::string_view caption, int nth = 0) {
        const auto w = gui::FindWidget(caption, nth);
        ASSERT_TRUE(w) << caption;
        ASSERT_TRUE(w->enabled) << caption;
        const float x = w->pixels.x + w->pixels.w / 2, y = w->pixels.y + w->pixels.h / 2;
        for (bool down : {false, true, false}) {
            Mouse(x, y, down);
            Pass();
        }
        Mouse(-1, -1, false);
    }

    Screen* extra = nullptr;  // a screen drawn after the deck's
    ReceivedState recv;
    OwnState own;
    DockState dock;
    SteeringState steer;
    std::map<uint32_t, glm::vec2> wrecks;
    std::vector<std::pair<Bytes, std::string>> sent;
    Outbox out{[this](Outbox::Packet p, const std::string& what) {
        sent.emplace_back(Bytes(p.begin(), p.end()), what);
    }};
    GuiFrame frame;
    ScreenUi ui{frame};
    FakeHost host;
    ScreenContext c{recv, own, dock, steer, wrecks, out, ui, host};
    Deck deck;
    std::vector<WorldBuilder::PortRef> savedPorts;
};

TEST_F(DeckScreens, EachRowAsksForItsStateOnOpeningOnly) {
    const struct {
        Key key;
        std::vector<std::pair<Bytes, std::string>> onOpen;
    } cases[] = {
        {Key::B, {{{11, 0, 2, 0, '{', '}'}, "братство"}}},
        {Key::C, {{{13}, "состояние капитана"}}},
        {Key::K, {{{36}, "карта мира"}}},
        {Key::L, {{{32, 0, 0, 0}, "дипломатия"}}},
        {Key::N, {{{41, 0}, "награда за вход"}}},
        {Key::O, {{{16, 0, 2, 0, '{', '}'}, "осада"}}},
        {Key::P, {{{17}, "рейтинг"}, {{37, 0, 0, 0, 0, 0, 0}, "почта"}}},
        {Key::F1, {}},
    };
    ASSERT_EQ(std::size(cases), Deck::Rows.size()) << "every row has its case";
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.key));
        sent.clear();
        deck.Toggle(static_cast<int>(k.key), c);
        EXPECT_TRUE(deck.IsOpen(k.key));
        EXPECT_TRUE(deck.BigWindow());
        EXPECT_EQ(sent, k.onOpen);
        sent.clear();
        deck.Toggle(static_cast<int>(k.key), c);
        EXPECT_FALSE(deck.IsOpen(k.key));
        EXPECT_FALSE(deck.BigWindow());
        EXPECT_TRUE(sent.empty()) << "closing sends nothing";
    }
    deck.Toggle(static_cast<int>(Key::Z), c);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(deck.Find(static_cast<int>(Key::Z)));
    EXPECT_FALSE(deck.IsOpen(Key::Z));
}

TEST_F(DeckScreens, AnUnbuiltWindowClosesByItsButton) {
    // Every row has its body now; the frame that stands in for one not built yet, on two rows' sizes.
    for (const Key key : {Key::O, Key::B}) {
        const DeckRow& row = *Deck::RowOf(static_cast<int>(key));
        SCOPED_TRACE(std::string(row.title));
        UnbuiltScreen screen(row, [](Outbox& o) { o.Request(C2S_Rating); });
        extra = &screen;
        screen.open = true;
        screen.OnOpen(c);
        ASSERT_EQ(sent.size(), 1u) << "it asks on opening";
        EXPECT_EQ(sent[0].first, Bytes{C2S_Rating});
        sent.clear();
        Pass();
        EXPECT_TRUE(gui::TextDrawn(UnbuiltScreen::Line));
        EXPECT_TRUE(gui::TextDrawn(row.title));
        ASSERT_EQ(frame.uiAreas.size(), 1u) << "its frame claims the clicks";
        EXPECT_FLOAT_EQ(frame.uiAreas[0].w, row.w);
        Press(row.close);
        EXPECT_FALSE(screen.open);
        Pass();
        EXPECT_FALSE(gui::TextDrawn(UnbuiltScreen::Line));
        extra = nullptr;
    }
}

TEST_F(DeckScreens, WorldMapCourseButtonsAskTheHost) {
    own.worldSize = 25000;
    deck.Toggle(static_cast<int>(Key::K), c);
    Pass();
    Pass();  // the list's layout is measured in the first pass
    EXPECT_EQ(host.landDots, std::vector<float>({3, 3}))
        << "the land under the map, its islands as dots of 3";
    Press("Идти", 1);
    EXPECT_EQ(host.calls, std::vector<std::string>{"курс Белозорск 9000,3000"});

    // The course the host set shows as "идём" on its row; pressing it gives the course up.
    steer.autoOn = true;
    steer.autoX = 9000;
    steer.autoY = 3000;
    Pass();
    ASSERT_TRUE(gui::FindWidget("идём"));
    EXPECT_FALSE(gui::FindWidget("Идти", 1));
    Press("идём");
    EXPECT_EQ(host.calls.back(), "отмена");

    // Moored, no course can be set.
    host.calls.clear();
    dock.dockedAt = 7;
    Pass();
    const auto go = gui::FindWidget("Идти");
    ASSERT_TRUE(go);
    EXPECT_FALSE(go->enabled);
    Press("Закрыть (K)");
    EXPECT_FALSE(deck.IsOpen(Key::K));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(DeckScreens, SettingsChoicesGoToTheHost) {
    deck.Toggle(static_cast<int>(Key::F1), c);
    Pass();
    Pass();  // flexible space settles after one pass
    Press("Сверху");
    Press("Показывать миникарту");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"вид 2", "миникарта выкл"}));
    EXPECT_EQ(host.choices.view, 2);
    EXPECT_TRUE(deck.IsOpen(Key::F1));
    Press("Выйти из учётки");
    EXPECT_EQ(host.calls.back(), "выход");
    EXPECT_FALSE(deck.IsOpen(Key::F1)) << "signing out closes the window";

    deck.Toggle(static_cast<int>(Key::F1), c);
    Pass();
    Pass();
    Press("Пройти обучение заново");
    EXPECT_EQ(host.calls.back(), "обучение");
    EXPECT_FALSE(deck.IsOpen(Key::F1));
}

TEST_F(DeckScreens, ResetClosesEveryWindow) {
    for (const DeckRow& row : Deck::Rows) deck.Toggle(static_cast<int>(row.key), c);
    ASSERT_TRUE(deck.BigWindow());
    deck.Reset();
    EXPECT_FALSE(deck.BigWindow());
    for (const DeckRow& row : Deck::Rows) EXPECT_FALSE(deck.IsOpen(row.key)) << row.title;
    sent.clear();
    Pass();
    EXPECT_EQ(frame.uiAreas.size(), 0u) << "nothing drawn";
    EXPECT_TRUE(sent.empty());
}

}  // namespace
