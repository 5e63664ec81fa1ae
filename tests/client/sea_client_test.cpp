/*
 * Drives a whole client without a server, from its start sequence through key handling to
 * sign-out, and checks the state it reaches. Stored settings and pressed keys go in through the
 * platform layer, then Start(), UpdateBody() or Update() runs once and the client's fields are
 * read. Outgoing packets are caught by a tap before the missing connection drops them. Where a
 * field would not prove that a window is open, a real GUI pass is drawn and searched for its close
 * button. Settings, input and meters are shared by the process, so the fixture resets them around
 * each test.
 */
#include "client/sea_client.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <imgui.h>

#include "platform/app.h"
#include "platform/gui.h"
#include "platform/gui_backend.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/routine.h"
#include "platform/secure_store.h"
#include "platform/time.h"
#include "support/client_env.h"
#include "ui/perf.h"

using plat::Key;

namespace {

// The input helpers and Toggle() take key codes as int.
constexpr int K(Key k) {
    return static_cast<int>(k);
}

// Real GUI passes of a whole client on a 1280 × 800 screen, to see what the player sees.
class GuiPasses {
  public:
    GuiPasses() {
        std::string error;
        ok = plat::gui::detail::Init(error);
        EXPECT_TRUE(ok) << error;
        // ImGui and the platform layer each keep their own screen size; both get the same one, so
        // that layout and drawing agree.
        ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
        plat::Screen::Set(1280, 800, 96);
    }
    ~GuiPasses() {
        // After a failed Init() there is nothing to shut down.
        if (ok) plat::gui::detail::Shutdown();
    }
    // A copy would shut the GUI down a second time.
    GuiPasses(const GuiPasses&) = delete;
    GuiPasses& operator=(const GuiPasses&) = delete;
    // Whether one pass of the client draws a button captioned caption.
    bool Shows(SeaClient& c, std::string_view caption) {
        // The order matters: fonts must be ready before NewFrame(), which locks them, and the
        // client may draw only between BeginPass() and EndPass().
        plat::gui::detail::PrepareFonts();
        // ImGui requires a positive time step between frames.
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        plat::gui::detail::BeginPass();
        c.OnGUIBody();
        plat::gui::detail::EndPass();
        ImGui::Render();
        // Asked after the pass, so the answer reflects what the client has just drawn.
        return plat::gui::FindWidget(caption).has_value();
    }

  private:
    bool ok = false;
};

class ClientShell : public ClientEnv {
  protected:
    void SetUp() override {
        ClientEnv::SetUp();
        // The meters are static and would otherwise carry over from one test to the next.
        Perf::Reset();
        plat::App::ClearRestart();
        // A loopback address, so that a test calling Start() with no remembered host does not go
        // out to a real server.
        client.config.host = "127.0.0.1:1";
        // Sees each packet before the connection is checked, so requests can be compared although
        // nothing is connected. The bytes are copied because a Packet merely views the sender's
        // buffer.
        client.sendTap = [this](Packet p, const std::string& what) {
            sent.emplace_back(std::vector<uint8_t>(p.begin(), p.end()), what);
        };
    }
    void TearDown() override {
        Perf::Reset();
        plat::App::ClearRestart();
        ClientEnv::TearDown();
    }
    // A client already at sea with a keyboard, as after the welcome.
    void Playing() {
        // Screen and id together make the client count as at sea; with an id of 0 it would still
        // be waiting for the welcome.
        client.account.screen = Screen_::Playing;
        client.own.myId = 7;
    }
    SeaClient client;
    std::vector<std::pair<std::vector<uint8_t>, std::string>> sent;
};

// ---- start sequence ------------------------------------------------------------------------------

TEST_F(ClientShell, StoredTokenGoesStraightToSea) {
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-123");
    plat::Prefs::SetString(SeaClient::PrefLogin, "stored");
    client.Start();
    // The client shows the sea at once, without waiting for the server to accept the token.
    EXPECT_EQ(client.account.screen, Screen_::Playing);
    EXPECT_EQ(client.conn.sessionToken, "tok-123");
    EXPECT_EQ(client.account.formLogin, "stored");  // only fills the form
    EXPECT_TRUE(Logged("Подключаюсь к: 127.0.0.1:1"));
    // The token must not reach the log, whatever else the start sequence writes there.
    for (const auto& line : Lines()) EXPECT_EQ(line.find("tok-123"), std::string::npos) << line;
}

TEST_F(ClientShell, NoLoginKeepsTheLoginScreenAndStillDropsTheOldPassword) {
    SetArgs({"kordavea", "-nologin"});
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-123");
    plat::Prefs::SetString(SeaClient::PrefPassOld, "secret");
    // Puts the old password on disk, so that the reopening below would find it again if Start()
    // had dropped it from memory alone.
    plat::Prefs::Save();
    client.Start();
    EXPECT_EQ(client.account.screen, Screen_::Login);
    EXPECT_TRUE(client.conn.sessionToken.empty());
    EXPECT_FALSE(plat::Prefs::HasKey(SeaClient::PrefPassOld));
    plat::Prefs::Open((dataDir / "prefs.json").string());  // and the deletion was saved
    EXPECT_FALSE(plat::Prefs::HasKey(SeaClient::PrefPassOld));
}

TEST_F(ClientShell, PresetLoginAndPasswordSignIn) {
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-123");
    // Login and password filled in before Start() stand for credentials given from outside, and
    // lead to Connecting rather than Playing.
    client.account.formLogin = "captain";
    client.account.formPass = "secret1";
    client.Start();
    EXPECT_EQ(client.account.screen, Screen_::Connecting);  // sign-in wins over the stored token
    EXPECT_TRUE(client.conn.sessionToken.empty());
}

TEST_F(ClientShell, ReadsDeviceSettingsAndHost) {
    plat::Prefs::SetFloat(SeaClient::PrefVolume, 0.25f);
    plat::Prefs::SetInt(SeaClient::PrefView, 2);
    plat::Prefs::SetInt(SeaClient::PrefMinimap, 0);
    plat::Prefs::SetString(SeaClient::PrefHost, "sea.example:444");
    client.Start();
    EXPECT_FLOAT_EQ(client.sound.volume, 0.25f);
    EXPECT_EQ(client.win.view, 2);
    EXPECT_FALSE(client.win.showMinimap);
    EXPECT_EQ(client.config.host, "sea.example:444");
    // Settings alone do not sign in: without a token or a password the client stays at the login
    // form.
    EXPECT_EQ(client.account.screen, Screen_::Login);
    EXPECT_EQ(plat::Time::TargetFrameRate(), 60);
    EXPECT_FALSE(plat::Time::VSync());
}

// The remembered host is checked as --host is; a bad one falls back to the default with a warning.
TEST_F(ClientShell, BadRememberedHostFallsBackToTheDefault) {
    const std::vector<std::string> bad = {"", "evil.example/path?", "user@host", "a b", "[::1"};
    for (const std::string& host : bad) {
        SCOPED_TRACE(host);
        plat::Prefs::SetString(SeaClient::PrefHost, host);
        // A new client, because the fixture has already replaced the host in its own, and the
        // fallback must be the built-in one.
        SeaClient c;
        c.Start();
        EXPECT_EQ(c.config.host, kDefaultHost);
        EXPECT_TRUE(Logged("Запомненный сервер"));
    }
    // The same key holding a number: the wrong type must lead to the default host too.
    plat::Prefs::SetInt(SeaClient::PrefHost, 443);  // not a text at all
    SeaClient c;
    c.Start();
    EXPECT_EQ(c.config.host, kDefaultHost);
}

TEST_F(ClientShell, DefaultsWithoutStoredSettings) {
    client.Start();
    EXPECT_FLOAT_EQ(client.sound.volume, 0.7f);
    EXPECT_EQ(client.win.view, 1);
    EXPECT_TRUE(client.win.showMinimap);
    EXPECT_EQ(client.account.screen, Screen_::Login);
}

// ---- keys ----------------------------------------------------------------------------------------

TEST_F(ClientShell, SailLevelsStopAtTheEnds) {
    Playing();
    client.steer.sailWanted = 4;
    Press(K(Key::UpArrow));
    client.UpdateBody();
    EXPECT_EQ(client.steer.sailWanted, 4);
    // Ends the key press, so that the next update sees the DownArrow alone.
    NextFrame();
    client.steer.sailWanted = 0;
    Press(K(Key::DownArrow));
    client.UpdateBody();
    EXPECT_EQ(client.steer.sailWanted, 0);
    NextFrame();
    Press(K(Key::UpArrow));
    client.UpdateBody();
    EXPECT_EQ(client.steer.sailWanted, 1);
}

TEST_F(ClientShell, KeyboardRudder) {
    Playing();
    const struct {
        std::vector<Key> held;
        float rudder;
    } cases[] = {{{}, 0},
                 {{Key::LeftArrow}, -1},
                 {{Key::A}, -1},
                 {{Key::RightArrow}, 1},
                 {{Key::D}, 1},
                 {{Key::LeftArrow, Key::RightArrow}, 0},
                 {{Key::A, Key::RightArrow}, 0}};
    for (const auto& c : cases) {
        // Held keys would add up from case to case without this.
        plat::Input::State() = plat::InputState{};
        for (Key k : c.held) Hold(K(k));
        // A value that no case expects, so a rudder left unwritten fails even where 0 is due.
        client.steer.rudderWanted = 0.5f;
        client.UpdateBody();
        EXPECT_EQ(client.steer.rudderWanted, c.rudder);
    }
}

TEST_F(ClientShell, ChatInputSwallowsKeys) {
    Playing();
    client.win.chatOpen = true;
    client.win.chatText = "привет";
    // Set hard over so that the 0 below proves the rudder is released when the chat opens, not
    // left where it was.
    client.steer.rudderWanted = 1;
    for (Key k : {Key::E, Key::M, Key::Space, Key::C, Key::B, Key::UpArrow}) Press(K(k));
    Hold(K(Key::LeftArrow));
    client.UpdateBody();
    EXPECT_FALSE(client.steer.wantDockToggle);
    EXPECT_EQ(client.portDeck.portTab, -1);
    EXPECT_FALSE(client.IsOpen(plat::Key::C));
    EXPECT_FALSE(client.IsOpen(plat::Key::B));
    // The starting level is 1; an UpArrow that got through would have made it 2.
    EXPECT_EQ(client.steer.sailWanted, 1);
    EXPECT_EQ(client.steer.rudderWanted, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(client.win.chatOpen);

    NextFrame();
    Press(K(Key::Escape));
    client.UpdateBody();
    EXPECT_FALSE(client.win.chatOpen);
    // Escape discards the unsent text along with the line.
    EXPECT_TRUE(client.win.chatText.empty());
}

TEST_F(ClientShell, KeysActOnlyWhilePlaying) {
    client.account.screen = Screen_::Login;
    Press(K(Key::E));
    Press(K(Key::C));
    client.UpdateBody();
    EXPECT_FALSE(client.steer.wantDockToggle);
    EXPECT_FALSE(client.IsOpen(plat::Key::C));
}

TEST_F(ClientShell, DockAndPortWindowKeys) {
    Playing();
    // A scroll position left from earlier, which opening the window must bring back to the top.
    client.portDeck.Tab(0).scroll = {0, 90};
    Press(K(Key::E));
    Press(K(Key::M));
    client.UpdateBody();
    // The key leaves a request in a flag; docking itself is not carried out in this update.
    EXPECT_TRUE(client.steer.wantDockToggle);
    EXPECT_EQ(client.portDeck.portTab, 0);
    EXPECT_EQ(client.portDeck.Tab(0).scroll, glm::vec2(0, 0)) << "opened as a building opens it";
    NextFrame();
    Press(K(Key::M));
    client.UpdateBody();
    EXPECT_EQ(client.portDeck.portTab, -1);
}

TEST_F(ClientShell, ToggleRequestsFreshStateOnOpeningOnly) {
    using Bytes = std::vector<uint8_t>;
    // The packets are compared in order and in full: P must send two requests, F1 none.
    const struct {
        Key key;
        const char* close;  // the open window's close button
        std::vector<std::pair<Bytes, std::string>> onOpen;
    } cases[] = {
        {Key::B, "Закрыть (B)", {{{11, 0, 2, 0, '{', '}'}, "братство"}}},
        {Key::C, "Закрыть (C)", {{{13}, "состояние капитана"}}},
        {Key::K, "Закрыть (K)", {{{36}, "карта мира"}}},
        {Key::L, "Закрыть (L)", {{{32, 0, 0, 0}, "дипломатия"}}},
        {Key::N, "Закрыть (N)", {{{41, 0}, "награда за вход"}}},
        {Key::O, "Закрыть (O)", {{{16, 0, 2, 0, '{', '}'}, "осада"}}},
        {Key::P, "Закрыть (P)", {{{17}, "рейтинг"}, {{37, 0, 0, 0, 0, 0, 0}, "почта"}}},
        {Key::F1, "Закрыть (F1)", {}},
    };
    Playing();
    GuiPasses gui;
    for (const auto& c : cases) {
        sent.clear();
        // Called directly, so each window is tested apart from the key handling.
        client.Toggle(K(c.key));
        EXPECT_TRUE(gui.Shows(client, c.close)) << c.close;
        EXPECT_EQ(sent, c.onOpen) << K(c.key);
        // Emptied so that the check after closing does not count the requests of the opening.
        sent.clear();
        client.Toggle(K(c.key));  // closing sends nothing
        EXPECT_TRUE(sent.empty()) << K(c.key);
        EXPECT_FALSE(gui.Shows(client, c.close)) << c.close;
    }
    sent.clear();
    // A key without a window must neither send a request nor leave a window open.
    client.Toggle(K(Key::Z));
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(client.BigWindow());
}

TEST_F(ClientShell, CaptainKeyTwiceSendsOneRequest) {
    Playing();
    Press(K(Key::C));
    client.UpdateBody();
    // Without a new frame the second press would not be a separate one; with it the window opens,
    // then closes, and just the opening asks the server.
    NextFrame();
    Press(K(Key::C));
    client.UpdateBody();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, "состояние капитана");
    EXPECT_FALSE(client.IsOpen(plat::Key::C));
    // Without a connection the packet is dropped with one warning per second.
    EXPECT_TRUE(Logged("Пакет «состояние капитана» не ушёл: соединение не создано"));
}

TEST_F(ClientShell, MeterKeys) {
    Press(K(Key::F3));
    Press(K(Key::F4));
    // Update() and not UpdateBody(): the client is not playing here, and the meter keys must work
    // regardless.
    client.Update();
    EXPECT_TRUE(Perf::Shown);
    EXPECT_TRUE(Perf::Uncapped);
    // Zero or less stands for no frame cap; the second F4 brings back 60 and leaves the F3 display
    // on.
    EXPECT_LE(plat::Time::TargetFrameRate(), 0);
    NextFrame();
    Press(K(Key::F4));
    client.Update();
    EXPECT_TRUE(Perf::Shown);
    EXPECT_FALSE(Perf::Uncapped);
    EXPECT_EQ(plat::Time::TargetFrameRate(), 60);
}

// ---- sign-out ------------------------------------------------------------------------------------

TEST_F(ClientShell, SignOutWithoutTokenSkipsTheRequestAndRestarts) {
    // The token is in the store but not in the client's session, so LogOut() has nothing to tell
    // the server and must still erase the stored copy.
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-1");
    client.account.screen = Screen_::Playing;
    client.LogOut();
    EXPECT_TRUE(client.conn.closedByUser);
    EXPECT_TRUE(plat::SecureStore::Get(SeaClient::PrefToken).empty());
    EXPECT_TRUE(plat::App::RestartRequested());  // no request to wait for, no connection to close
    // No routine is left waiting for an answer, so the restart was requested within the call
    // itself.
    EXPECT_EQ(plat::Routines::Count(), 0u);
}

}  // namespace
