// The HUD's controls in real GUI passes: the chat line and its keys, the sunk panel, the touch rudder
// and sail buttons, the town's building names and the phone's portrait hint.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/websocket.h"
#include "support/gui_frames.h"
#include "support/playing_client.h"
#include "support/sea_peer.h"
#include "world/world_builder.h"

namespace gui = plat::gui;
using plat::Key;

namespace {

// The boxes of a 923 × 415 phone at sea, as the layout places them.
void PhoneBoxes(Hud& h) {
    // The same figures as the landscape phone example in tests/ui/hud_layout_test.cpp. They are
    // written in by hand, so a change to the layout does not reach these tests by itself.
    h.rudderL = {18, 325.38f, 72, 72};
    h.rudderR = {100, 325.38f, 72, 72};
    h.sailUp = {717.08f, 269.38f, 60, 60};
    h.sailDown = {717.08f, 337.38f, 60, 60};
    h.sailLabel = {720.69f, 249.38f, 52.78f, 18};
    h.chat = {18, 287.38f, 72, 30};
}

class HudControls : public GuiFrames, public test::PlayingClient {
  protected:
    void SetUp() override {
        GuiFrames::SetUp();
        plat::Screen::Set(width, height, 96);
        NeverOpenConnection();
        client.frame.uiScale = 1;
        client.frame.uiW = width;
        client.frame.uiH = height;
        client.frame.hud.chat = {12, 560, 430, 28};  // the desktop chat line
    }
    void TearDown() override {
        client.conn.ws.reset();
        GuiFrames::TearDown();
    }
    static void Key(plat::Key k, bool down) { plat::Input::State().down[static_cast<size_t>(k)] = down; }
    static void Touchscreen() { plat::Input::State().touchSupported = true; }
    // Presses and releases the widget with this caption, drawn by body.
    void Press(const std::string& caption, const std::function<void()>& body) {
        Frame(body);
        const auto w = gui::FindWidget(caption);
        ASSERT_TRUE(w) << caption;
        bool unused = false;
        Click(w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, body, unused);
    }
};

// Each row sets the chat's state and the focus, lets a few passes settle, holds the key for
// exactly one pass and then checks the chat, the packet and the focus.
TEST_F(HudControls, EnterOpensTheChatOnlyWithoutAnotherFieldAndSendsAndCloses) {
    std::string other;  // another window's field, drawn after the chat
    const auto body = [&] {
        client.DrawChat();
        gui::TextField({300, 100, 200, 20}, other, 20, "mail");
    };
    // The third row is the one that guards typing: Enter pressed while "mail" has the keyboard
    // must neither open the chat nor send anything.
    const struct {
        const char* name;
        bool open;
        bool otherFocused;
        plat::Key key;
        bool openAfter;
        bool sends;
    } cases[] = {
        {"closed, Enter opens", false, false, Key::Return, true, false},
        {"closed, keypad Enter opens", false, false, Key::KeypadEnter, true, false},
        {"closed, Enter typed in another field", false, true, Key::Return, false, false},
        {"open, Enter sends and closes", true, false, Key::Return, false, true},
        {"open, keypad Enter sends and closes", true, false, Key::KeypadEnter, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        sent.clear();
        client.win.chatOpen = k.open;
        client.win.chatFocus = k.open;
        // The spaces around the text are there to be trimmed: the packet is expected to hold "на
        // абордаж" without them.
        client.win.chatText = k.open ? "  на абордаж  " : "";
        // A null name drops the focus left over from the previous row, so a closed chat starts
        // with nothing focused.
        gui::FocusControl(k.otherFocused ? "mail" : nullptr);
        Frames(3, body);
        EXPECT_EQ(gui::FocusedControl(), k.otherFocused ? "mail" : k.open ? "chat" : "");
        EXPECT_EQ(gui::TextDrawn("Enter — чат"), !k.open);

        Key(k.key, true);
        Frame(body);
        // Released before the later passes, so the same press cannot act a second time on the chat
        // it has just opened or closed.
        Key(k.key, false);
        EXPECT_EQ(client.win.chatOpen, k.openAfter);
        if (k.sends) {
            // An ASSERT rather than an EXPECT, because sent[0] is read next and an empty vector
            // has no such element.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].bytes[0], C2S_Chat);
            // Byte 0 is the command and the text is read from byte 2 to the end; byte 1 is left
            // unchecked here.
            EXPECT_EQ(std::string(sent[0].bytes.begin() + 2, sent[0].bytes.end()), "на абордаж");
            EXPECT_TRUE(client.win.chatText.empty());
        } else {
            EXPECT_TRUE(sent.empty());
        }
        Frames(2, body);
        // Opened: the field has the keyboard; sent: nothing has it any more.
        EXPECT_EQ(gui::FocusedControl(), k.openAfter ? "chat" : k.otherFocused ? "mail" : "");
    }
}

// Unlike Enter, Escape is handled here by UpdateBody and not in a GUI pass. The drawing afterwards
// only has to give up the keyboard and show the closed line again.
TEST_F(HudControls, EscapeClearsAndClosesTheChatAndTakesTheFocus) {
    client.account.screen = Screen_::Playing;
    client.win.chatOpen = true;
    client.win.chatFocus = true;
    const auto body = [&] { client.DrawChat(); };
    Frames(3, body);
    // Set after the first passes, so the chat already has the focus and holds an unsent text when
    // Escape arrives.
    client.win.chatText = "полуфраза";
    ASSERT_EQ(gui::FocusedControl(), "chat");

    Key(Key::Escape, true);
    client.UpdateBody();
    Key(Key::Escape, false);
    EXPECT_FALSE(client.win.chatOpen);
    EXPECT_TRUE(client.win.chatText.empty());
    Frame(body);
    EXPECT_EQ(gui::FocusedControl(), "");
    EXPECT_TRUE(gui::TextDrawn("Enter — чат"));
    EXPECT_TRUE(sent.empty());
}

// On a touchscreen the chat is a button. Opened, it offers › to send and × to close, and the test
// goes through both ways out.
TEST_F(HudControls, TouchChatButtonOpensAndItsButtonsSendOrClose) {
    Touchscreen();
    PhoneBoxes(client.frame.hud);
    const auto body = [&] { client.DrawChat(); };
    Press("Чат", body);
    EXPECT_TRUE(client.win.chatOpen);

    // Opened, the layout moves the box to the top and makes it taller.
    client.frame.hud.chat = {190, 70, 460, 40};
    // The text is put straight into the client's state; no typing is simulated.
    client.win.chatText = "курс на норд";
    Press("›", body);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes[0], C2S_Chat);
    EXPECT_FALSE(client.win.chatOpen);
    EXPECT_TRUE(client.win.chatText.empty());

    // Reopened by setting the flag, not by the button. sent still holds the first packet, so a
    // size of 1 below means × added none.
    client.win.chatOpen = true;
    client.win.chatText = "не то";
    Press("×", body);
    EXPECT_FALSE(client.win.chatOpen);
    EXPECT_EQ(sent.size(), 1u);  // closing sends nothing
}

// The arrows move sailWanted by one step within 0..4. At the ends the press changes nothing: ▲ at
// 4 stays 4 and ▼ at 0 stays 0.
TEST_F(HudControls, SailButtonsStayWithinTheFiveSettings) {
    Touchscreen();
    PhoneBoxes(client.frame.hud);
    const auto body = [&] { client.DrawTouchControls(); };
    const struct {
        int from;
        const char* button;
        int to;
    } cases[] = {{4, "▲", 4}, {3, "▲", 4}, {1, "▲", 2}, {0, "▼", 0}, {1, "▼", 0}, {4, "▼", 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.from) + k.button);
        client.steer.sailWanted = k.from;
        Press(k.button, body);
        EXPECT_EQ(client.steer.sailWanted, k.to);
    }
    // The last row left sailWanted at 3 as well, so the wanted and the actual setting agree when
    // the label for setting 3 is checked.
    client.steer.sail = 3;
    Frame(body);
    EXPECT_TRUE(gui::TextDrawn("Средний"));
}

TEST_F(HudControls, RudderButtonsSteerWhileHeldAndOnlyAtSea) {
    Touchscreen();
    PhoneBoxes(client.frame.hud);
    const auto body = [&] { client.DrawTouchControls(); };
    const HudBox& l = client.frame.hud.rudderL;
    const HudBox& r = client.frame.hud.rudderR;
    // One pass with the button up comes first, so that the next pass sees a fresh press inside the
    // box. The same is done before the right button is tried.
    Mouse(l.x + 30, l.y + 30, false);
    Frame(body);
    for (int i = 0; i < 3; ++i) {  // every pass while held
        Mouse(l.x + 30, l.y + 30, true);
        Frame(body);
        EXPECT_EQ(client.steer.touchRudder, -1);
    }
    // Letting go must bring the rudder back to 0 in the very next pass.
    Mouse(l.x + 30, l.y + 30, false);
    Frame(body);
    EXPECT_EQ(client.steer.touchRudder, 0);
    Mouse(r.x + 30, r.y + 30, false);
    Frame(body);
    Mouse(r.x + 30, r.y + 30, true);
    Frame(body);
    EXPECT_EQ(client.steer.touchRudder, 1);
    EXPECT_FLOAT_EQ(client.RudderIn(), 1);  // what the next fixed step steers with

    // Held on, but docked, in the town view, sunk, without touch or without the box: no rudder.
    const struct {
        const char* name;
        void (*set)(SeaClient&);
    } off[] = {
        {"docked", [](SeaClient& c) { c.dock.dockedAt = 2; }},
        {"town view", [](SeaClient& c) { c.dock.townView = true; }},
        {"sunk", [](SeaClient& c) { c.own.amSunk = true; }},
        {"no touchscreen", [](SeaClient&) { plat::Input::State().touchSupported = false; }},
        {"no box", [](SeaClient& c) { c.frame.hud.rudderL = {}; }},
    };
    // Each row gets a new client, so no state carries over from the row before. Touch support is
    // shared input state, so it is switched on again each time, and k.set comes after it so that a
    // row can switch it off.
    for (const auto& k : off) {
        SCOPED_TRACE(k.name);
        SeaClient c;
        c.frame.uiScale = 1;
        c.frame.uiW = width;
        c.frame.uiH = height;
        PhoneBoxes(c.frame.hud);
        Touchscreen();
        k.set(c);
        // A rudder left over from an earlier pass: drawing must reset it to 0, not merely leave it
        // alone.
        c.steer.touchRudder = 1;
        Frame([&] { c.DrawTouchControls(); });
        EXPECT_EQ(c.steer.touchRudder, 0);
        // Looks for the right button even in the "no box" row, where only rudderL was emptied: one
        // missing box takes both buttons away.
        EXPECT_FALSE(gui::FindWidget("▶"));
    }
}

TEST_F(HudControls, SunkPanelSendsTheRespawnRequest) {
    const auto body = [&] { client.DrawSunk(); };
    Frame(body);
    // While the ship is afloat the same call must draw nothing of the panel.
    EXPECT_FALSE(gui::TextDrawn("Корабль потоплен"));
    client.own.amSunk = true;
    Frame(body);
    EXPECT_TRUE(gui::TextDrawn("Корабль потоплен"));
    EXPECT_TRUE(gui::TextDrawn("шлюп выдаётся даром"));
    const auto button = gui::FindWidget("Выйти в море");
    ASSERT_TRUE(button);
    // Centred: (Vw / 2 − 160 + 60, Vh / 2 − 60 + 70) on an 800 × 600 screen at scale 1.
    EXPECT_FLOAT_EQ(button->pixels.x, 300);
    EXPECT_FLOAT_EQ(button->pixels.y, 310);
    Press("Выйти в море", body);
    ASSERT_EQ(sent.size(), 1u);
    // The request is the command byte alone, with no payload.
    EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>{C2S_Respawn});
}

// The sinking message names the sinker: the panel says who it was, as named when the ship went down,
// and keeps its button inside; a sinking without a known sinker shows the plain panel.
TEST_F(HudControls, SunkPanelNamesTheSinker) {
    const auto body = [&] { client.DrawSunk(); };
    client.own.myId = 1;
    client.shipsState.shipNames[78].nick = "Соколов 1";
    const struct {
        uint32_t by;
        const char* named;
        float buttonY;
    } cases[] = {{78, "Потопил: Соколов 1", 320}, {0, "", 310}, {1, "", 310}};
    for (const auto& k : cases) {
        client.own.amSunk = false;
        PacketWriter w(S2C_Sink);
        w.U32(1).U32(k.by).U32(0).U16(0);
        Receive(w);
        ASSERT_TRUE(client.own.amSunk);
        Frame(body);
        Frame(body);
        EXPECT_EQ(gui::TextDrawn("Потопил"), *k.named != 0) << k.by;
        if (*k.named) {
            EXPECT_TRUE(gui::TextDrawn(k.named)) << k.by;
        }
        const auto button = gui::FindWidget("Выйти в море");
        ASSERT_TRUE(button) << k.by;
        EXPECT_FLOAT_EQ(button->pixels.y, k.buttonY) << k.by;
    }
    // The name stays when the sinker's ship is gone from the names by the time the panel is drawn.
    PacketWriter w(S2C_Sink);
    w.U32(1).U32(78).U32(0).U16(0);
    Receive(w);
    client.shipsState.shipNames.clear();
    Frame(body);
    EXPECT_TRUE(gui::TextDrawn("Потопил: Соколов 1"));
}

// Another ship's hull shows under its name while it is within gun range or was hit in the last
// seconds (its hull fell from one snapshot to the next), in the status bar's colours; a sinking ship
// or one far off and unhurt shows none.
TEST_F(HudControls, HullBarsUnderTheNamesOfShipsInRangeOrLatelyHit) {
    plat::Scene& scene = plat::Scene::Active();
    auto* cam = scene.CreateObject("Камера")->AddComponent<plat::Camera>();
    cam->SetPixelSize(width, height);  // at the origin, looking along +z
    const auto savedCannons = SeaClient::Cannons;
    SeaClient::Cannons = {CannonDef{}};
    SeaClient::Cannons[0].range = 400;
    AtSea(7, 0, 0);
    client.own.myCannon = 0;
    const auto snapshot = [&](float x, uint16_t hp, uint8_t flags = 0) {
        test::SeaShip other{5, x, 0, 0, 0, 0, flags};
        other.hp = hp;
        Receive(test::SnapshotOf(0, {{7, 0, 0, 0, 0, 0, 0}, other}));
        ShipView& v = client.shipsState.ships.at(5);
        v.atX = x;                                    // where the frame would have drawn it
        v.label->transform.SetPosition({0, 0, 100});  // its name in the middle of the screen
    };
    const gui::Color none{0, 0, 0, 0};
    const auto bar = [&](float ratio) {
        const gui::Rect r{width / 2.0f - SeaClient::HullBarW / 2, height / 2.0f + 3,
                          SeaClient::HullBarW * ratio, SeaClient::HullBarH};
        return FillOver(r).value_or(none);
    };
    const auto same = [](gui::Color a, gui::Color b) {
        return std::fabs(a.r - b.r) < 0.01f && std::fabs(a.g - b.g) < 0.01f && std::fabs(a.b - b.b) < 0.01f &&
               std::fabs(a.a - b.a) < 0.01f;
    };
    const auto body = [&] { client.DrawHullBars(); };

    snapshot(1000, 100);  // far and whole
    Frame(body);
    EXPECT_TRUE(same(bar(1), none)) << "far off and unhurt";
    snapshot(1000, 80);  // hit since the last snapshot
    Frame(body);
    EXPECT_TRUE(same(bar(0.8f), SeaClient::Good)) << "lately hit, far off";
    snapshot(1000, 30);
    Frame(body);
    EXPECT_TRUE(same(bar(0.3f), SeaClient::Warn)) << "low: the warning colour";
    snapshot(1000, 30, SeaClient::FlagSinking);
    Frame(body);
    EXPECT_TRUE(same(bar(0.3f), none)) << "sinking";
    client.shipsState.ships.at(5).hitAt = -1;
    snapshot(300, 90);  // within range, not hit since (the hull did not fall)
    client.shipsState.ships.at(5).hitAt = -1;
    Frame(body);
    EXPECT_TRUE(same(bar(0.9f), SeaClient::Good)) << "within gun range";
    snapshot(1000, 90);
    client.shipsState.ships.at(5).hitAt = -1;
    Frame(body);
    EXPECT_TRUE(same(bar(0.9f), none)) << "out of range again";
    SeaClient::Cannons = savedCannons;
}

TEST_F(HudControls, TownLabelsNameTheDockedPortsBuildingsInFrontOfTheCamera) {
    plat::Scene& scene = plat::Scene::Active();
    auto* cam = scene.CreateObject("Камера")->AddComponent<plat::Camera>();
    cam->SetPixelSize(width, height);
    // The camera at the origin looks along +z; each door stands 26 below the point labelled.
    auto door = [&](const char* name, int port, glm::vec3 at) {
        plat::GameObject* go = scene.CreateObject(name);
        go->transform.SetPosition(at - glm::vec3(0, 26, 0));
        WorldBuilder::Doors.push_back({port, 0, name, go});
    };
    WorldBuilder::Doors.clear();
    door("Рынок", 3, {0, 0, 100});
    door("Верфь", 3, {0, 0, -100});   // behind the camera
    door("Таверна", 4, {0, 0, 100});  // another port's
    WorldBuilder::Doors.push_back({3, 0, "", scene.CreateObject("безымянный")});
    client.dock.dockedAt = 3;
    client.dock.townView = true;
    client.dock.hoverDoor = "Рынок";
    client.frame.hud.hint = {243.4f, 66, 313.2f, 18};
    const auto body = [&] { client.DrawTownLabels(); };

    Frame(body);
    bool market = false;
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
        const auto d = gui::DrawnTextAt(i);
        if (d.text != "Рынок") continue;
        market = true;
        EXPECT_NEAR(d.pixels.x + d.pixels.w / 2, width / 2.0f, 1);  // centred on the projected point
        EXPECT_NEAR(d.pixels.y + d.pixels.h / 2, height / 2.0f, 1);
    }
    EXPECT_TRUE(market);
    EXPECT_FALSE(gui::TextDrawn("Верфь"));
    EXPECT_FALSE(gui::TextDrawn("Таверна"));
    EXPECT_TRUE(gui::TextDrawn("Гавань: нажмите по зданию. E — отшвартоваться"));

    // A window drawn under them (the port window) is not written over; near it the names stay.
    const float cx = width / 2.0f, cy = height / 2.0f;
    const auto claimed = [&](std::vector<gui::Rect> areas) {
        return [&, areas] {
            client.frame.uiAreas = areas;
            client.DrawTownLabels();
        };
    };
    Frame(claimed({{cx + 50, cy - 40, 200, 80}}));  // inside the label's box, clear of its text
    EXPECT_TRUE(gui::TextDrawn("Рынок"));
    Frame(claimed({{cx - 5, cy + 5, 300, 200}}));
    EXPECT_FALSE(gui::TextDrawn("Рынок"));
    EXPECT_TRUE(gui::TextDrawn("Гавань: нажмите по зданию. E — отшвартоваться"));
    Frame(claimed({{500, 48, 660, 470}}));  // over the hint's right end
    EXPECT_TRUE(gui::TextDrawn("Рынок"));
    EXPECT_FALSE(gui::TextDrawn("Гавань"));
    client.frame.uiAreas.clear();

    client.deck.At(plat::Key::K).open = true;  // a full window hides them
    Frame(body);
    EXPECT_FALSE(gui::TextDrawn("Рынок"));
    client.deck.At(plat::Key::K).open = false;
    client.dock.townView = false;
    Frame(body);
    EXPECT_FALSE(gui::TextDrawn("Рынок"));

    WorldBuilder::Doors.clear();
    scene.Clear();
}

TEST_F(HudControls, PortraitHintOnlyOnAPhoneInPortraitWithThePortWindowOpen) {
    client.frame.hud.topBottom = 167;
    const struct {
        const char* name;
        bool touch;
        int w, h;
        float dpi;
        int portTab, dockedAt;
        bool shown;
    } cases[] = {
        {"phone, portrait, port window", true, 1080, 2400, 400, 0, 2, true},
        {"landscape", true, 2400, 1080, 400, 0, 2, false},
        {"tablet", true, 1080, 2400, 200, 0, 2, false},
        {"desktop", false, 1080, 2400, 400, 0, 2, false},
        {"port window closed", true, 1080, 2400, 400, -1, 2, false},
        {"at sea", true, 1080, 2400, 400, 0, -1, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        plat::Input::State().touchSupported = k.touch;
        plat::Screen::Set(k.w, k.h, k.dpi);
        client.frame.uiW = k.w;
        client.frame.uiH = k.h;
        client.portDeck.portTab = k.portTab;
        client.dock.dockedAt = k.dockedAt;
        Frame([&] { client.DrawPortraitHint(); });
        EXPECT_EQ(gui::TextDrawn("В альбомной ориентации таблицы видны целиком"), k.shown);
    }
}

}  // namespace

namespace {

// On a phone held upright the note stands at the port window's foot, inside it and under its body:
// under the top bar it would lie across the window's first rows.
TEST_F(HudControls, PortraitHintStandsAtThePortWindowsFootClearOfItsBody) {
    plat::Input::State().touchSupported = true;
    plat::Screen::Set(1080, 2400, 400);
    client.frame.uiW = 1080;
    client.frame.uiH = 2400;
    client.frame.hud.topBottom = 167;
    client.dock.dockedAt = 2;
    client.dock.portState.emplace().goods.emplace();
    client.portDeck.portTab = 11;  // the bank: a short window, its body ends well above the screen's foot
    client.PlacePortWindow();
    Frame([&] {
        client.DrawMarket();
        client.DrawPortraitHint();
    });
    gui::Rect win;
    ASSERT_TRUE(client.PortWindow(win));
    const float s = gui::LastPassScale();
    std::optional<gui::Rect> note;
    float bodyBottom = 0;
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
        const gui::DrawnText d = gui::DrawnTextAt(i);
        if (d.text == "В альбомной ориентации таблицы видны целиком")
            note = d.pixels;
        else if (d.pixels.y >= win.y * s && d.pixels.x >= win.x * s)
            bodyBottom = std::max(bodyBottom, d.pixels.y + d.pixels.h);
    }
    ASSERT_TRUE(note);
    EXPECT_GE(note->y, bodyBottom) << "the note lies across the window's body";
    EXPECT_GE(note->y, (win.y + win.h - client.portDeck.foot) * s - 0.5f)
        << "the note is not in the window's foot";
    EXPECT_LE(note->y + note->h, (win.y + win.h) * s + 0.5f) << "the note stands below the window";
    EXPECT_GE(note->x, win.x * s - 0.5f);
    EXPECT_LE(note->x + note->w, (win.x + win.w) * s + 0.5f);
}

}  // namespace
