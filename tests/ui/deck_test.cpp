// The career and social windows in whole GUI passes of a client at sea: each opens by its key and by
// its top-bar button into a drawn frame with its title, close button and its line of no state yet,
// hides the tutorial card as a full window does, and gives the card back when it closes.
#include <gtest/gtest.h>

#include <imgui.h>
#include <cmath>

#include <optional>
#include <string>

#include "client/sea_client.h"
#include "platform/input.h"
#include "platform/time.h"
#include "support/gui_frames.h"

namespace {

namespace gui = plat::gui;
using plat::Key;

constexpr std::string_view kClosed = "Эта служба пока закрыта";

// A label (not a widget) of the last pass that is exactly s, drawn in c.
std::optional<gui::DrawnText> Label(std::string_view s, gui::Color c) {
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
        const gui::DrawnText t = gui::DrawnTextAt(i);
        if (t.text == s && !t.widget && std::fabs(t.color.r - c.r) < 0.01f &&
            std::fabs(t.color.g - c.g) < 0.01f && std::fabs(t.color.b - c.b) < 0.01f)
            return t;
    }
    return std::nullopt;
}

struct Case {
    Key key;
    const char* bar;                   // its top-bar button
    const char* title;                 // the frame's title
    const char* close;                 // its close button
    float w, h;                        // the frame's size
    std::string_view empty = kClosed;  // what it says before any state of its own has come
};

// Each window: its key, bar button, title, close caption and size.
const Case kCases[] = {
    {Key::C, "Капитан", "Капитан", "Закрыть (C)", 720, 520, "Спрашиваем сервер…"},
    {Key::B, "Братство", "Братство", "Закрыть (B)", 560, 430, "Состояние ещё не пришло"},
    {Key::L, "Дипло", "Дипломатия", "Закрыть (L)", 640, 440, "Состояние ещё не пришло"},
    {Key::O, "Осады", "Осады", "Закрыть (O)", 700, 470, "Состояние ещё не пришло"},
    {Key::P, "Люди", "Люди", "Закрыть (P)", 700, 470, "Таблицы ещё не пришли"},
    {Key::N, "Награда", "Награда за вход", "Закрыть (N)", 560, 420, "Состояние ещё не пришло"},
};

class Deck : public GuiFrames {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        plat::Screen::Set(width, height, 96);
        c.account.screen = Screen_::Playing;
        c.own.myId = 7;
        c.sendTap = [](Packet, const std::string&) {};
        c.tutorial.Restart();  // a new captain: the card shows its first step
    }
    void Pass() {
        Frame([this] { c.OnGUIBody(); });
    }
    void Key(plat::Key k) {
        plat::Input::State().NewFrame();
        plat::Input::State().down[static_cast<size_t>(k)] = true;
        c.HotKeys();
        plat::Input::State().NewFrame();
    }
    void Press(const char* caption) {
        const auto w = gui::FindWidget(caption);
        ASSERT_TRUE(w) << caption;
        bool unused = false;
        Click(
            w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, [this] { c.OnGUIBody(); }, unused);
        Mouse(-1, -1, false);
    }
    SeaClient c;
};

TEST_F(Deck, EveryWindowOpensDrawnAndClosingBringsTheCardBack) {
    for (const Case& k : kCases) {
        for (const bool byBar : {false, true}) {
            SCOPED_TRACE(std::string(k.title) + (byBar ? ", the bar button" : ", the key"));
            Pass();
            ASSERT_TRUE(gui::TextDrawn("1 / 9")) << "the card before";
            ASSERT_FALSE(gui::FindWidget(k.close));

            if (byBar) {
                Press(k.bar);
            } else {
                Key(k.key);
            }
            Pass();
            EXPECT_TRUE(Label(k.title, SeaClient::Gold));
            EXPECT_TRUE(Label(k.empty, SeaClient::Dim));
            EXPECT_FALSE(gui::TextDrawn("1 / 9")) << "a full window hides the card";
            const auto close = gui::FindWidget(k.close);
            ASSERT_TRUE(close);
            // The frame is centred at its own size: the button ends 12 inside its right edge.
            EXPECT_NEAR(close->pixels.x + close->pixels.w, (width + k.w) / 2 - 12, 1);
            EXPECT_LT(close->pixels.y, (height - k.h) / 2 + 40);
            EXPECT_GT(close->pixels.y, (height - k.h) / 2);

            // Closed by its button after the key, by its key after the bar button.
            if (byBar) {
                Key(k.key);
            } else {
                Press(k.close);
            }
            Pass();
            EXPECT_FALSE(gui::FindWidget(k.close));
            EXPECT_FALSE(gui::TextDrawn(k.empty));
            EXPECT_TRUE(gui::TextDrawn("1 / 9")) << "the card is back";
        }
    }
}

// The captain book is titled with the captain's name once it is known.
TEST_F(Deck, CaptainBookTitledWithTheName) {
    c.own.myNick = "Дрейк";
    c.Toggle(static_cast<int>(Key::C));
    Pass();
    EXPECT_TRUE(Label("Дрейк", SeaClient::Gold));
    EXPECT_FALSE(Label("Капитан", SeaClient::Gold));
}

// On a phone held upright every window fits the screen, its close button inside it, captioned
// without the key a touch screen does not have.
TEST_F(Deck, WindowsFitAPhoneHeldUpright) {
    width = 720;
    height = 1280;
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    plat::Screen::Set(width, height, 320);
    plat::Input::State().touchSupported = true;
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.title);
        c.Toggle(static_cast<int>(k.key));
        Pass();
        EXPECT_FALSE(gui::FindWidget(k.close)) << "a key hint on a touch screen";
        const auto close = gui::FindWidget(ScreenUi::WithoutKey(k.close));
        ASSERT_TRUE(close);
        EXPECT_EQ(close->text, "Закрыть");
        EXPECT_GT(close->pixels.x, 0);
        EXPECT_LE(close->pixels.x + close->pixels.w, width - 12 * c.frame.uiScale + 1);
        EXPECT_TRUE(gui::TextDrawn(k.empty));
        c.Toggle(static_cast<int>(k.key));
    }
}

}  // namespace
