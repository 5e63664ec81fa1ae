// The dyeworks tab on a bare state, in real GUI passes: the price of every changed part, the total
// from Paint.Cost, the colour cells and patterns setting the draft through the host, the paint
// command's bytes and the return to the confirmed livery.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/received_state.h"
#include "ships/paint.h"
#include "ships/steering_state.h"
#include "support/fake_host.h"
#include "support/gui_frames.h"
#include "ui/port/dyeworks.h"
#include "ui/ui_state.h"

namespace gui = plat::gui;

// Records are written with designated initializers that leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Bytes = std::vector<uint8_t>;

class Dyeworks : public GuiFrames {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        frame.uiW = width;
        frame.uiH = height;
        host.own = &own;
        own.myGold = 100000;
    }
    std::function<void()> Pass(float rowW = 602) {
        return [this, rowW] {
            gui::SetScale(1);
            tab.rowW = rowW;
            gui::BeginArea({10, 10, rowW + 18, 780});
            tab.scroll = gui::BeginScrollView(tab.scroll);
            tab.Draw(c);
            gui::EndScrollView();
            gui::EndArea();
        };
    }
    bool Press(std::string_view caption, int nth = 0, float rowW = 602) {
        const auto pass = Pass(rowW);
        Frames(2, pass);
        const auto w = gui::FindWidget(caption, nth);
        if (!w) return false;
        bool unused = false;
        Click(w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, pass, unused);
        return true;
    }
    // The texts of the price column, by part: the last label of each part's row.
    std::vector<std::string> Prices() {
        std::vector<std::string> out;
        for (int part = 0; part < Paint::Parts; ++part) {
            const std::string_view name = Paint::PartNames[static_cast<size_t>(part)];
            float y = -1;
            std::string last;
            for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
                const gui::DrawnText t = gui::DrawnTextAt(i);
                if (t.text == name && !t.widget) y = t.pixels.y;
                if (y >= 0 && !t.widget && std::abs(t.pixels.y - y) < 2 && t.text != name) last = t.text;
            }
            out.push_back(last);
        }
        return out;
    }

    ReceivedState recv;
    OwnState own;
    DockState dock;
    SteeringState steer;
    std::vector<std::pair<Bytes, std::string>> sent;
    Outbox out{[this](Outbox::Packet p, const std::string& what) {
        sent.push_back({Bytes(p.begin(), p.end()), what});
    }};
    GuiFrame frame;
    ScreenUi ui{frame};
    test::FakeHost host;
    std::map<uint32_t, glm::vec2> wrecks;
    ScreenContext c{recv, own, dock, steer, wrecks, out, ui, host};
    DyeworksScreen tab;
};

TEST(DyeworksCode, SetPartAndSetPatternKeepTheRest) {
    const struct {
        const char* from;
        int part, color;
        const char* to;
    } parts[] = {
        {"0000000", 0, 3, "3000000"}, {"5130a02", 3, 10, "513aa02"}, {"5130a02", 4, 0, "5130002"},
        {"", 4, 7, "0000700"},        {"5130a02", 2, 99, "51a0a02"},  // clamped into the dyes
    };
    for (const auto& k : parts) EXPECT_EQ(DyeworksScreen::SetPart(k.from, k.part, k.color), k.to) << k.from;
    EXPECT_EQ(DyeworksScreen::SetPattern("5130a02", 4), "5130a04");
    EXPECT_EQ(DyeworksScreen::SetPattern("5130a02", 0), "5130a00");
    EXPECT_EQ(DyeworksScreen::SetPattern("5130a02", 9), "5130a05");
}

// Each part shows its price where its colour differs from the confirmed livery; the total is
// Paint.Cost, and paying needs that much gold.
TEST_F(Dyeworks, PricesFollowTheDraftAgainstTheConfirmedLivery) {
    recv.captain.emplace().shipClass = 2;
    const int cls = 2;
    const struct {
        const char *mine, *draft;
        int64_t gold;
    } cases[] = {
        {"0000000", "0000000", 100000},  // nothing changed
        {"0000000", "3000000", 100000},  // the hull
        {"5130a02", "5130a02", 100000},
        {"5130a02", "5130a04", 100000},  // the pattern alone: every part "—", still a price
        {"5130a02", "1130a02", 0},       // one part, no gold to pay
        {"0000000", "a1234a3", 100000},  // everything
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.mine << " → " << k.draft);
        own.myPaint = k.mine, own.paintDraft = k.draft, own.myGold = k.gold;
        Frames(2, Pass());
        std::vector<std::string> want;
        for (int part = 0; part < Paint::Parts; ++part)
            want.push_back(Paint::At(k.mine, part) == Paint::At(k.draft, part)
                               ? "—"
                               : std::to_string(Paint::PartCost(cls, part)));
        EXPECT_EQ(Prices(), want);
        const int due = Paint::Cost(cls, k.mine, k.draft);
        EXPECT_EQ(gui::TextDrawn("Ничего не изменилось"), due <= 0);
        if (due > 0) {
            EXPECT_TRUE(gui::TextDrawn(fmt::format("К оплате: {}   (при себе {})", due, k.gold)));
            const auto pay = gui::FindWidget("Покрасить");
            ASSERT_TRUE(pay);
            EXPECT_EQ(pay->enabled, k.gold >= due);
        } else {
            EXPECT_FALSE(gui::FindWidget("Покрасить"));
        }
    }
    EXPECT_TRUE(gui::TextDrawn("Бочонок краски кроет 125 кв. м; работа артели — вчетверо от её цены."));
}

// Without a captain message the prices are those of class 0.
TEST_F(Dyeworks, PricesWithoutACaptainAreOfTheFirstClass) {
    own.paintDraft = "3000000";
    Frames(2, Pass());
    EXPECT_EQ(Prices()[0], std::to_string(Paint::PartCost(0, 0)));
    EXPECT_TRUE(gui::TextDrawn(fmt::format("К оплате: {}", Paint::Cost(0, "0000000", "3000000"))));
}

TEST_F(Dyeworks, CellsAndPatternsSetTheDraftAndPaintingSendsIt) {
    // Every part's own colour is marked; the unpainted column says "снять" elsewhere.
    own.myPaint = own.paintDraft = "0000000";
    Frames(2, Pass());
    for (int part = 0; part < Paint::Parts; ++part) EXPECT_TRUE(gui::FindWidget("[ ]", part)) << part;
    EXPECT_FALSE(gui::FindWidget("снять"));
    EXPECT_FALSE(gui::FindWidget("[ ]", Paint::Parts));

    // The lids' colour 3 (the third unmarked cell of the third row), then the sails' pattern.
    ASSERT_TRUE(Press(" ", 2 * Paint::Colors + 2));
    ASSERT_EQ(host.drafts.size(), 1u);
    EXPECT_EQ(host.drafts[0], "0030000");
    EXPECT_EQ(own.paintDraft, "0030000");
    Frames(2, Pass());
    EXPECT_TRUE(gui::FindWidget("снять")) << "the part painted can go back to wood";
    ASSERT_TRUE(Press("Череп"));
    EXPECT_EQ(host.drafts.back(), "0030005");
    // Back to the wood: the price of that part goes, the pattern's stays.
    ASSERT_TRUE(Press("снять"));
    EXPECT_EQ(host.drafts.back(), "0000005");
    Frames(2, Pass());
    EXPECT_EQ(Prices(), std::vector<std::string>(Paint::Parts, "—"));
    EXPECT_TRUE(gui::FindWidget("Покрасить"));

    // Paying sends the draft as it stands; nothing changes here until the captain message says so.
    sent.clear();
    ASSERT_TRUE(Press("Покрасить"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, (Bytes{C2S_Paint, 7, '0', '0', '0', '0', '0', '0', '5'}));
    EXPECT_EQ(sent[0].second, "покраска");
    EXPECT_EQ(own.myPaint, "0000000");
    ASSERT_TRUE(Press("Сбросить"));
    EXPECT_EQ(host.drafts.back(), "0000000");
    Frames(2, Pass());
    EXPECT_TRUE(gui::TextDrawn("Ничего не изменилось"));
}

// On a narrow window a part's name and price share a line above its cells; nothing passes the row.
TEST_F(Dyeworks, NarrowRowsKeepEveryCellInside) {
    own.paintDraft = "3000004";
    for (const float rowW : {602.0f, 425.0f}) {
        SCOPED_TRACE(rowW);
        Frames(2, Pass(rowW));
        const float right = 10 + rowW + 18;
        for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
            const gui::DrawnText t = gui::DrawnTextAt(i);
            if (t.widget) {
                EXPECT_LE(t.pixels.x + t.pixels.w, right) << t.text;
            }
        }
        const auto hull = gui::FindWidget("[ ]", 0);
        ASSERT_TRUE(hull);
        float nameY = -1;
        for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
            if (gui::DrawnTextAt(i).text == "Борт") nameY = gui::DrawnTextAt(i).pixels.y;
        }
        EXPECT_EQ(hull->pixels.y > nameY + 10, rowW < DyeworksScreen::PartRowNeeds);
        EXPECT_EQ(Prices()[0], std::to_string(Paint::PartCost(0, 0)));
    }
}

}  // namespace
