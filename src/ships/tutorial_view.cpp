// The tutorial on the client: facts copied at every fixed step, the steps passed, the server's notice,
// the card with its skip button and the banner shown on crossing the training waters' edge, both in
// their boxes of the HUD layout.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/log.h"
#include "platform/time.h"
#include "world/world_builder.h"

namespace gui = plat::gui;

namespace {

constexpr const char* kSafeText = "Учебные воды — здесь игроки не могут вас атаковать";
constexpr const char* kDangerText = "ОПАСНЫЕ ВОДЫ — вас могут потопить и забрать груз";
// The steps of the first fight: where to find something to fight.
constexpr int kFindStep = 3, kSinkStep = 5;

}  // namespace

std::string SeaClient::TargetsLine() {
    // The practice targets sail off the harbour of the training waters (the one nearest their middle).
    const WorldBuilder::PortRef* home = nullptr;
    float best = 0;
    for (const auto& port : WorldBuilder::Ports) {
        if (!InSafeWaters(port.dockX, port.dockY)) continue;
        const float d = std::hypot(port.dockX - SafeCenterX, port.dockY - SafeCenterY);
        if (!home || d < best) {
            home = &port;
            best = d;
        }
    }
    if (!home) return "Учебные цели ходят в учебных водах";
    return fmt::format("Учебные цели ходят у выхода из гавани «{}»", home->name);
}

void SeaClient::UpdateTutorial() {
    Tutorial::Ctx& c = tutorial.ctx;
    c.sail = steer.sailWanted;
    c.speed = own.mySpeed;
    c.rudder = std::clamp(steer.rudderWanted + steer.touchRudder, -1.0f, 1.0f);
    c.waypoint = steer.autoOn;
    c.dockedAt = dock.dockedAt;
    const int before = tutorial.step;
    const bool finished = tutorial.Update();
    for (int k = std::max(before, 0); k < tutorial.step && before >= 0; ++k)
        plat::log::Info(fmt::format("Обучение: пройден шаг {} из {} — {}", k + 1, Tutorial::Total(),
                                    Tutorial::Steps[static_cast<size_t>(k)].text));
    // A new captain is told where the practice targets sail when the fight begins and again at the
    // sinking (the card has no room for it).
    if (tutorial.step != before && (tutorial.step == kFindStep || tutorial.step == kSinkStep))
        Say(TargetsLine());
    if (finished) {
        const uint8_t bytes[1] = {C2S_TutorialDone};
        Send(Packet(bytes, 1), "обучение пройдено");
        Say("Обучение пройдено. Доброй охоты");
    }
    const bool safe = InSafeWaters(own.myX, own.myY);
    if (safe != training.wasSafe) {
        training.wasSafe = safe;
        training.zoneWarn = safe ? kSafeText : kDangerText;
        training.zoneWarnAt = plat::Time::time();
        Say(training.zoneWarn);
    }
}

void SeaClient::NoteTrade(int quantity) {
    if (quantity > 0) tutorial.ctx.bought = true;
    if (quantity < 0) tutorial.ctx.sold = true;
}

void SeaClient::DrawTutorial() {
    const Tutorial::Step* s = tutorial.Current();
    const HudBox& b = frame.hud.tutorial;
    if (!s || b.Empty()) return;
    const gui::Rect r{b.x, b.y, b.w, b.h};
    Panel(r);
    char number[24];
    const auto end =
        fmt::format_to_n(number, sizeof number - 1, "{} / {}", tutorial.Number(), Tutorial::Total());
    Text({r.x + 12, r.y + 8, 90, 20}, std::string_view(number, end.out - number), Gold, 13,
         gui::Anchor::UpperLeft);
    Text({r.x + 90, r.y + 6, r.w - 200, 24}, s->text, {1, 1, 1, 1}, 15, gui::Anchor::UpperLeft);
    // The longer hints take two lines: wrapped, they keep left of the skip button.
    gui::TextStyle hint;
    hint.size = 12;
    hint.color = Dim;
    hint.wrap = true;
    gui::Label({r.x + 90, r.y + 30, r.w - 200, 40}, Touch() && s->touchHint ? s->touchHint : s->hint, hint);
    if (gui::Button({r.x + r.w - 100, r.y + 24, 88, 26}, "Пропустить") && tutorial.Finish()) {
        const uint8_t bytes[1] = {C2S_TutorialDone};
        Send(Packet(bytes, 1), "обучение пройдено");
    }
}

bool SeaClient::ZoneBannerShown() const {
    return plat::Time::time() - training.zoneWarnAt <= ZoneBannerSeconds && !training.zoneWarn.empty() &&
           !frame.hud.zone.Empty();
}

void SeaClient::DrawZoneWarning() {
    if (!ZoneBannerShown()) return;
    const HudBox& b = frame.hud.zone;
    const gui::Rect zone{b.x, b.y, b.w, b.h};
    Panel(zone);
    // A narrow banner (an upright phone) takes a smaller size, then two lines.
    FitText({zone.x + 6, zone.y, zone.w - 12, zone.h}, training.zoneWarn, training.wasSafe ? Good : Warn, 15,
            12, gui::Anchor::MiddleCenter, true);
}
