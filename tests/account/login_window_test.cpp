// The login window driven through real GUI frames: screen switches by the secondary button, Return
// submits only a valid form, and each panel draws what it should.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <string>

#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/routine.h"
#include "platform/screenshot.h"
#include "platform/time.h"
#include "support/gui_frames.h"

namespace {

class LoginWindow : public GuiFrames {
  protected:
    void SetUp() override {
        GuiFrames::SetUp();
        plat::Screen::Set(width, height, 96);
        client.config.host = "127.0.0.1:1";
    }
    void TearDown() override {
        plat::Routines::Clear();
        plat::Http::Shutdown();
        GuiFrames::TearDown();
    }
    void Draw(int frames = 1) {
        Frames(frames, [this] { client.OnGUIBody(); });
    }
    void Dump(const char* name) {
        const char* dir = std::getenv("KORDAVEA_GUI_SHOTS");  // developers: look at the panels
        if (!dir) return;
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 40);
        plat::gui::detail::Rasterize(ImGui::GetDrawData(), width, height, rgba);
        std::string error;
        plat::shot::WritePng(std::string(dir) + "/" + name + ".png", width, height, rgba, error);
    }
    SeaClient client;
};

// At 800 × 600 and scale 1 the 420 × 330 window sits at (190, 135); its content area is
// (208, 149, 384, 302), so the bottom row of buttons spans y 421..451 and the secondary button
// x 422..592.
constexpr float kSecondaryX = 507, kRowY = 436, kPrimaryX = 300;

TEST_F(LoginWindow, SecondaryButtonSwitchesBetweenSignInAndRegistration) {
    client.account.authError = "старая ошибка";
    Draw(3);
    Dump("login");
    bool unused = false;
    auto body = [this] { client.OnGUIBody(); };
    Click(kSecondaryX, kRowY, body, unused);
    EXPECT_EQ(client.account.screen, Screen_::Register);
    EXPECT_TRUE(client.account.authError.empty());
    Draw(3);
    Dump("register");
    Click(kSecondaryX, kRowY, body, unused);
    EXPECT_EQ(client.account.screen, Screen_::Login);
}

TEST_F(LoginWindow, ReturnSubmitsOnlyAValidForm) {
    auto pressReturn = [] {
        plat::Input::State().NewFrame();
        plat::Input::State().down[static_cast<size_t>(plat::Key::Return)] = true;
    };
    client.account.formLogin = "ab";
    client.account.formPass = "123456";
    Draw(2);
    pressReturn();
    Draw();
    EXPECT_EQ(client.account.screen, Screen_::Login);  // login too short

    client.account.formLogin = "abc";
    plat::Input::State().NewFrame();
    Draw(2);
    bool unused = false;
    Click(
        kPrimaryX, kRowY, [] {}, unused);  // settle the pointer away from the panel
    pressReturn();
    Draw();
    EXPECT_EQ(client.account.screen, Screen_::Connecting);
    Draw(2);
    Dump("connecting");
}

TEST_F(LoginWindow, PrimaryButtonIsInertWhileTheFormIsInvalid) {
    client.account.formLogin = "abc";
    client.account.formPass = "12345";
    Draw(3);
    bool unused = false;
    Click(
        kPrimaryX, kRowY, [this] { client.OnGUIBody(); }, unused);
    EXPECT_EQ(client.account.screen, Screen_::Login);
    client.account.formPass = "123456";
    Draw(2);
    Click(
        kPrimaryX, kRowY, [this] { client.OnGUIBody(); }, unused);
    EXPECT_EQ(client.account.screen, Screen_::Connecting);
}

TEST_F(LoginWindow, ResetPanelBackToLogin) {
    client.account.screen = Screen_::Reset;
    client.account.resetNote = "Если такой капитан есть, код придёт на его почту.";
    client.account.authError = "ошибка";
    Draw(3);
    Dump("reset1");
    bool unused = false;
    Click(
        kSecondaryX, kRowY, [this] { client.OnGUIBody(); }, unused);
    EXPECT_EQ(client.account.screen, Screen_::Login);
    EXPECT_TRUE(client.account.resetNote.empty());
    EXPECT_TRUE(client.account.authError.empty());

    client.account.screen = Screen_::Reset;
    client.account.resetStep = 2;
    Draw(3);
    Dump("reset2");
}

TEST_F(LoginWindow, WaitingForTheWelcome) {
    client.account.screen = Screen_::Playing;
    Draw(2);
    Dump("sailing");
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);  // the line is drawn
    EXPECT_TRUE(client.frame.uiAreas.empty());          // and no window claims the screen
}

}  // namespace
