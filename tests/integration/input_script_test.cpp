// The real headless client driven by --input-script: typing into the login window and pressing
// "Войти" against a loopback account service, awaits that are met or time out, shots, --net-stats,
// and the lines that cannot be done (exit status 3 with the line number in the log).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "client/game_scene.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/gui.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "support/client_process.h"
#include "support/https_server.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace {

// The tests run the client on short scripts and judge it from outside: exit status, log text,
// requests the loopback server recorded, shots and the stats JSON. RunScript starts the headless
// client as a separate process on a script file. Two helpers run the engine inside the test
// process instead: ProbeFields measures where the login fields lie, and its result is formatted
// into the click lines, while the touch test reads the input state directly. Both probes hand
// their findings out through static members, which outlive the scene, so these are cleared before
// a run.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// client process is started to read the file.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Fixed arguments come first and extra ones are appended. Data and script both live under the
// test's own temporary directory, so runs share no saved state.
test::ClientRun RunScript(const test::TempDir& dir, const std::string& script,
                          std::vector<std::string> extra = {}, std::map<std::string, std::string> env = {}) {
    WriteFile(dir / "script.txt", script);
    // Set on the by-value copy after the caller's entries, so it wins over a value passed in env.
    // Tests that run the engine in-process use setenv for the same purpose.
    env["KORDAVEA_SECURE_STORE"] = "file";
    std::vector<std::string> args = {"--headless", "--data-dir", dir / "data", "--input-script",
                                     dir / "script.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::RunClient(args, env, 90);
}

// Where the login window's fields lie: the captions "Логин" and "Пароль" as the real client draws
// them (in-process, same size), in UI units. A field starts right of its caption.
struct FieldSpots {
    // Zeros mean the caption was not found; callers can tell because a real field lies right of
    // zero.
    float loginX = 0, loginY = 0, passX = 0, passY = 0;
};

class FieldProbe : public plat::Behaviour {
  public:
    void Update() override {
        // The first three updates return and the fourth measures, so there are drawn passes behind
        // it whose texts can be read.
        if (++frame < 4) return;
        const float s = plat::gui::LastPassScale();
        for (size_t i = 0; i < plat::gui::DrawnTextCount(); ++i) {
            const auto d = plat::gui::DrawnTextAt(i);
            // Takes a point 40 pixels past the caption's right edge at half its height, then
            // divides by the scale to get UI units. A caption at pixel (500, 300), 60 wide and 20
            // high, at scale 2 gives (300, 155).
            const float x = (d.pixels.x + d.pixels.w + 40) / s, y = (d.pixels.y + d.pixels.h / 2) / s;
            if (d.text == "Логин") spots.loginX = x, spots.loginY = y;
            if (d.text == "Пароль") spots.passX = x, spots.passY = y;
        }
        // Quits whether or not the captions turned up, so a missing one shows as zeros and not as
        // a hang.
        plat::App::Quit();
    }
    int frame = 0;
    static inline FieldSpots spots;
};

// Draws the real game scene for a few frames with a probe object added. It uses its own "probe"
// data directory, so nothing it saves reaches the client under test, which gets "data".
FieldSpots ProbeFields(const test::TempDir& dir) {
    std::string error;
    const auto options =
        plat::ParseCommandLine({"kordavea", "--headless", "-nologin", "--data-dir", dir / "probe"}, error);
    EXPECT_TRUE(options) << error;
    GameSceneSetup setup;
    FieldProbe::spots = {};
    plat::RunEngine(*options, [&](plat::Scene& scene) {
        BuildGameScene(scene, *options, setup);
        scene.CreateObject("probe")->AddComponent<FieldProbe>();
    });
    // The engine ran in this process, so the global options are put back to defaults for the tests
    // that follow.
    plat::App::SetOptions(plat::Options{});
    return FieldProbe::spots;
}

TEST(InputScript, TypesTheLoginAndPasswordAndPressesEnter) {
    test::TempDir dir("kordavea-script");
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    const FieldSpots f = ProbeFields(dir);
    // A zero here would mean the caption was not drawn. The next check also confirms that UI y
    // grows downwards, with the password below the login.
    ASSERT_GT(f.loginX, 0);
    ASSERT_GT(f.passY, f.loginY);

    test::HttpsServer server;
    server.On("/api/login", [](const test::Request&) {
        return test::Response{200, R"({"ok":true,"token":"tok-script","nick":"Бывалый"})"};
    });
    // The trailing # remarks are part of the script, so the parser has to skip them too. The
    // password's quote is escaped twice: the script holds \" and the client types a bare quote.
    const std::string script = fmt::format(
        "await login\n"
        "click {} {}   # the login field\n"
        "type \"captain\"\n"
        "await text \"captain\"   # the field shows what was typed\n"
        "click {} {}\n"
        "type \"se\\\"cret-пароль\"\n"
        "button \"Войти\"\n"
        "await text \"Выходим в море\"\n"
        "quit\n",
        f.loginX, f.loginY, f.passX, f.passY);
    const auto run = RunScript(dir, script, {"--host", server.Host(), "--ca-file", server.CaFile()});
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto requests = server.Requests();
    // The client may also ask the same server for the game socket once it has a token. Those
    // requests are dropped so the count covers the account calls alone.
    std::erase_if(requests, [](const test::Request& r) { return r.path == "/ws"; });
    ASSERT_EQ(requests.size(), 1u) << run.output;
    EXPECT_EQ(requests[0].path, "/api/login");
    // Compared as raw text, so this pins the key order and the escaping of the quote, and shows
    // that the Cyrillic is sent as it is.
    EXPECT_EQ(requests[0].body, R"({"login":"captain","password":"se\"cret-пароль"})");
    EXPECT_NE(run.output.find("Сценарий выполнен"), std::string::npos) << run.output;
}

// A keyboard alone fills the register form: the login field has the keys when the form opens, Tab
// walks on, and the button pressed on the form's first frames lands where it settles.
TEST(InputScript, RegistersWithTheKeyboardAlone) {
    test::TempDir dir("kordavea-script");
    test::HttpsServer server;
    server.On("/api/register", [](const test::Request&) {
        return test::Response{200, R"({"ok":true,"token":"tok-new","nick":"Новичок"})"};
    });
    // Nothing is clicked, so no field positions are needed. Waiting for "Почта" keeps the typing
    // from starting before the register form is up; three Tabs then step through login, password,
    // nick and email, and Return submits.
    const auto run = RunScript(dir,
                               "await login\n"
                               "button \"Создать капитана\"\n"
                               "await text \"Почта\"\n"
                               "type \"newbie\"\n"
                               "tap Tab\n"
                               "type \"secret1\"\n"
                               "tap Tab\n"
                               "type \"Новичок\"\n"
                               "tap Tab\n"
                               "type \"n@example.org\"\n"
                               "tap Return\n"
                               "await text \"Выходим в море\"\n"
                               "quit\n",
                               {"--host", server.Host(), "--ca-file", server.CaFile()});
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto requests = server.Requests();
    std::erase_if(requests, [](const test::Request& r) { return r.path == "/ws"; });
    ASSERT_EQ(requests.size(), 1u) << run.output;
    EXPECT_EQ(requests[0].path, "/api/register");
    // Parsed before comparing, so key order does not matter here. The extra parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(
        nlohmann::json::parse(requests[0].body),
        (nlohmann::json{
            {"login", "newbie"}, {"password", "secret1"}, {"nick", "Новичок"}, {"email", "n@example.org"}}));
}

// The same input through the SDL back end, whose GUI reads its own events: typed text reaches the
// field, a button by caption opens the reset panel, and the shot is the window's frame.
TEST(InputScript, DrivesTheWindowedClientToo) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-script");
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    // The spots are measured headless and reused in the window. That holds only while both have
    // the same size, hence the explicit 1280x800 below.
    const FieldSpots f = ProbeFields(dir);
    WriteFile(dir / "script.txt", fmt::format("await login\n"
                                              "click {} {}\n"
                                              "type \"skipper\"\n"
                                              "await text \"skipper\"\n"
                                              "button \"Забыли пароль?\"\n"
                                              "await text \"Назад ко входу\"\n"
                                              "shot {}\n"
                                              "quit\n",
                                              f.loginX, f.loginY, dir / "window.png"));
    const auto run = test::RunWindowedClient(
        {"--size", "1280x800", "-nologin", "--data-dir", dir / "data", "--input-script", dir / "script.txt"});
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const test::Image png = test::LoadPng(dir / "window.png");
    EXPECT_EQ(png.w, 1280);
    EXPECT_EQ(png.h, 800);
}

// With --touch a scripted click is a tap of the finger, as the mouse's left button is.
class TouchProbe : public plat::Behaviour {
  public:
    // Frames without a touch add nothing, so the list holds just the phases of the tap, one entry
    // a frame, and the position is that of the last one.
    void Update() override {
        if (plat::Input::touchCount() == 0) return;
        const plat::Touch t = plat::Input::GetTouch(0);
        phases.push_back(t.phase);
        at = t.position;
    }
    static inline std::vector<plat::TouchPhase> phases;
    static inline glm::vec2 at{0};
};

TEST(InputScript, AClickIsATapOnATouchDevice) {
    test::TempDir dir("kordavea-script");
    // The wait before quit leaves frames in which the end of the tap can still reach the probe.
    WriteFile(dir / "script.txt", "wait 0.1\nclick 100 50\nwait 0.1\nquit\n");
    std::string error;
    const auto options =
        plat::ParseCommandLine({"kordavea", "--headless", "--touch", "-nologin", "--data-dir", dir / "data",
                                "--input-script", dir / "script.txt"},
                               error);
    ASSERT_TRUE(options) << error;
    GameSceneSetup setup;
    TouchProbe::phases.clear();
    float scale = 0;
    const int code = plat::RunEngine(*options, [&](plat::Scene& scene) {
        BuildGameScene(scene, *options, setup);
        scene.CreateObject("probe")->AddComponent<TouchProbe>();
    });
    scale = plat::gui::LastPassScale();
    plat::App::SetOptions(plat::Options{});
    ASSERT_EQ(code, 0);
    // At least two, since frames between press and release may add phases of their own; only the
    // first and last are pinned.
    ASSERT_GE(TouchProbe::phases.size(), 2u);
    EXPECT_EQ(TouchProbe::phases.front(), plat::TouchPhase::Began);
    EXPECT_EQ(TouchProbe::phases.back(), plat::TouchPhase::Ended);
    EXPECT_FLOAT_EQ(TouchProbe::at.x, 100 * scale);
    // Script coordinates are UI units from the top, touches are pixels from the bottom of an
    // 800-pixel screen. At scale 1.25 the click at (100, 50) is expected at (125, 737.5).
    EXPECT_FLOAT_EQ(TouchProbe::at.y, 800 - 50 * scale) << "touches have y up from the bottom";
}

TEST(InputScript, AwaitLoginThenShotAndNetStatsAtQuit) {
    test::TempDir dir("kordavea-script");
    const auto run = RunScript(dir,
                               "await login\n"
                               "await text \"Войти\"\n"
                               "tap F2   # the network panel\n"
                               "wait 0.1\n"
                               "shot " +
                                   (dir / "frame.png") +
                                   "\n"
                                   "quit\n",
                               {"--net-stats", dir / "net.json"});
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const test::Image png = test::LoadPng(dir / "frame.png");
    EXPECT_EQ(png.w, 1280);
    EXPECT_EQ(png.h, 800);

    const auto j = nlohmann::json::parse(ReadFile(dir / "net.json"));
    for (const char* key :
         {"snapshots", "inputsSent", "snapGap", "renderDelay", "pingMs", "reconcile", "pendingMax"})
        EXPECT_TRUE(j.contains(key)) << key;
    for (const char* key : {"count", "meanError", "maxError", "snaps"})
        EXPECT_TRUE(j.at("reconcile").contains(key));
    // No host is given and no snapshot arrives, so this count stays zero and the gap below is its
    // value before anything is measured.
    EXPECT_EQ(j.at("snapshots"), 0);
    EXPECT_DOUBLE_EQ(j.at("snapGap").get<double>(), 0.25);
    EXPECT_TRUE(j.at("pingMs").at("last").is_null()) << "no server, no pong";
}

struct Failing {
    const char* name;
    std::string script;
    std::string logged;  // the whole Russian line, number included
    // True for lines refused while the script is read, false for those that fail only once they
    // are run.
    bool beforeFirstFrame;
};

TEST(InputScript, ALineThatCannotBeDoneEndsTheRunWithStatus3) {
    const std::vector<Failing> cases = {
        {"unknown key", "# keys\nwait 0\ntap Foo\n", "Сценарий, строка 3: неизвестная клавиша «Foo»", true},
        {"unknown action", "await login\nfly away\n", "Сценарий, строка 2: неизвестное действие «fly»", true},
        {"no such button", "await login\nbutton \"Войти\" 2\n", "Сценарий, строка 2: нет кнопки «Войти» № 2",
         false},
        {"await times out", "wait 0\n\nawait sea\nquit\n", "Сценарий, строка 3: не дождался «sea» за 0.5 с",
         false},
        {"await text times out", "await text \"Карта мира\"\n",
         "Сценарий, строка 1: не дождался текста «Карта мира» за 0.5 с", false},
        {"disabled button", "await login\nbutton \"Войти\"\n",
         "Сценарий, строка 2: кнопка «Войти» недоступна", false},
        {"type with no field", "await login\nclick 5 5   # empty screen takes the focus\ntype \"x\"\n",
         "Сценарий, строка 3: нет поля ввода в фокусе", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("kordavea-script");
        // Shortens the awaits so the timeout cases end quickly; the expected messages repeat this
        // 0.5.
        const auto run = RunScript(dir, c.script, {"-nologin"}, {{"KORDAVEA_AWAIT_SECONDS", "0.5"}});
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find(c.logged), std::string::npos) << run.output;
        if (std::string(c.name) == "no such button") {
            EXPECT_NE(run.output.find(
                          "Кнопки последнего кадра: «Помнить меня на этом устройстве», «Забыли пароль?», "
                          "«Войти», «Создать капитана»"),
                      std::string::npos)
                << run.output;
        }
        // A bad script is refused before the window opens.
        EXPECT_EQ(run.output.find("Без окна") == std::string::npos, c.beforeFirstFrame) << run.output;
    }
}

// Calls RunClient directly because RunScript would create the script file. The exit status is the
// same 3 as for a bad line.
TEST(InputScript, AMissingScriptFileIsRefusedAtStart) {
    test::TempDir dir("kordavea-script");
    const auto run =
        test::RunClient({"--headless", "--data-dir", dir / "data", "--input-script", dir / "none.txt"},
                        {{"KORDAVEA_SECURE_STORE", "file"}});
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("не открыть файл"), std::string::npos) << run.output;
}

}  // namespace
