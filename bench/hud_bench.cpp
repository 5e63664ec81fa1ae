// The HUD of the sea view, one GUI pass: layout and every widget the pass draws at sea, on a
// 1280 × 800 desktop, headless (Dear ImGui frames without a window). The state is a busy moment:
// eight news lines (six log lines, a fresh server error and a fresh hit), the chat open, both
// broadsides reloading, a port near enough to moor, the wind known.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "client/sea_client.h"
#include "platform/gui.h"
#include "platform/gui_backend.h"
#include "platform/input.h"
#include "platform/time.h"

namespace {

void BusyAtSea(SeaClient& c) {
    c.account.screen = Screen_::Playing;
    c.own.myId = 1;
    c.own.myNick = "Капитан Дрейк";
    c.own.myGold = 125400;
    c.own.myTokens = 12;
    c.own.myLevel = 17;
    c.own.myXpCur = 4210;
    c.own.myXpNeed = 9000;
    c.own.myXpRatio = 4210.0f / 9000;
    c.own.myHp = 612;
    c.own.myMaxHp = 900;
    c.own.myCrew = 140;
    c.own.myCrewMax = 180;
    c.own.mySpeed = 16.3f;
    c.own.myHeading = 1.1f;
    c.own.windDir = 2.4f;
    c.own.myCannon = 3;
    c.own.myGunsPort = c.own.myGunsStarboard = 14;
    c.steer.sail = 4;
    c.combat.reloadPort = 6400;
    c.combat.reloadStarboard = 9100;
    c.combat.lastHitDmg = 38;
    c.recv.onlinePlayers = 130;
    c.conn.pingMs = 87;
    c.dock.nearPort = 4;
    c.dock.nearPortName = "Порт-Ройал";
    c.dock.nearPortDist = 300;
    c.dock.portError = "Сначала пришвартуйтесь";
    c.win.chatOpen = true;
    c.win.chatText = "на абордаж";
    c.win.showMinimap = true;
    for (const char* line : {"Потоплен «Сокол» — капитан Бонни", "Залп левым бортом: 14 ядер",
                             "Ветер сменился: северо-восточный", "Вошёл в бой с «Мстителем»",
                             "Борта перезаряжаются: 6.4 и 9.1 с", "Порт-Ройал близко: сбросьте ход"})
        c.status.log.push_back(line);
}

void BM_HudPassAtSea(benchmark::State& state) {
    std::string error;
    if (!plat::gui::detail::Init(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    constexpr int W = 1280, H = 800;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(W, H);
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(W - 300, 24);  // over a top-bar button: its name on the hint line
    plat::Input::State() = plat::InputState{};
    plat::Screen::Set(W, H, 96);
    plat::Time::ResetScene();
    {
        SeaClient c;
        BusyAtSea(c);
        auto pass = [&] {
            // The error and the hit stay fresh: every pass shows all eight lines.
            c.dock.portErrorAt = plat::Time::time();
            c.combat.lastHitAt = plat::Time::time();
            plat::gui::detail::PrepareFonts();
            ImGui::NewFrame();
            plat::gui::detail::BeginPass();
            c.OnGUIBody();
            plat::gui::detail::EndPass();
            ImGui::Render();
        };
        for (int i = 0; i < 30; ++i) pass();  // the atlas at this scale, the text caches warm
        for (auto _ : state) pass();
        state.counters["news"] = static_cast<double>(c.status.newsLines.size());
        state.counters["texts"] = static_cast<double>(plat::gui::DrawnTextCount());
    }
    plat::gui::detail::Shutdown();
}
BENCHMARK(BM_HudPassAtSea)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
