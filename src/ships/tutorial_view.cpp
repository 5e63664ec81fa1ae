// The tutorial on the client: facts copied at every fixed step, the steps passed, the server's notice,
// the card with its skip button and the banner shown on crossing the training waters' edge.
#include <algorithm>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/time.h"

namespace gui = plat::gui;

namespace {

constexpr const char* kSafeText = "Учебные воды — здесь игроки не могут вас атаковать";
constexpr const char* kDangerText = "ОПАСНЫЕ ВОДЫ — вас могут потопить и забрать груз";

}  // namespace

void SeaClient::UpdateTutorial() {
    Tutorial::Ctx& c = tutorial.ctx;
    c.sail = steer.sailWanted;
    c.speed = own.mySpeed;
    c.rudder = std::clamp(steer.rudderWanted + steer.touchRudder, -1.0f, 1.0f);
    c.waypoint = steer.autoOn;
    c.dockedAt = dock.dockedAt;
    if (tutorial.Update()) {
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

void SeaClient::TutorialBoxes(gui::Rect& card, gui::Rect& zone) const {
    // The desktop places of the HUD: below the top bar, clear of the captain card's column.
    const float vw = Vw(), vh = Vh();
    constexpr float topBottom = 62, leftColumn = 12 + 250 + 8;
    float y = topBottom;
    card = {};
    if (tutorial.Current()) {
        float w = std::min(560.0f, vw - 12 - leftColumn), left = leftColumn;
        float cy = topBottom + 8;
        if (w < 380) {  // no room beside the column: below it
            cy = 12 + 78 + 250 + 8 + 8;
            w = std::min(560.0f, vw - 24);
            left = 12;
        }
        card = {std::max((vw - w) / 2, left), cy, std::max(w, 0.0f), 76};
        y = card.y + card.h;
    }
    zone = {};
    if (dock.dockedAt < 0 && !dock.townView) {
        const float zy = std::max(vh * 0.28f, y + 8);
        const float zw = std::min(520.0f, vw - 12 - leftColumn);
        if (zw > 0) zone = {std::max((vw - zw) / 2, leftColumn), zy, zw, 34};
    }
}

void SeaClient::DrawTutorial(const gui::Rect& r) {
    const Tutorial::Step* s = tutorial.Current();
    if (!s || r.w <= 0 || r.h <= 0) return;
    Panel(r);
    Text({r.x + 12, r.y + 8, 90, 20},
         std::to_string(tutorial.Number()) + " / " + std::to_string(Tutorial::Total()), Gold, 13,
         gui::Anchor::UpperLeft);
    Text({r.x + 90, r.y + 6, r.w - 200, 24}, s->text, {1, 1, 1, 1}, 15, gui::Anchor::UpperLeft);
    Text({r.x + 90, r.y + 30, r.w - 200, 40}, s->hint, Dim, 12, gui::Anchor::UpperLeft);
    if (gui::Button({r.x + r.w - 100, r.y + 24, 88, 26}, "Пропустить") && tutorial.Finish()) {
        const uint8_t bytes[1] = {C2S_TutorialDone};
        Send(Packet(bytes, 1), "обучение пройдено");
    }
}

bool SeaClient::ZoneBannerShown(const gui::Rect& zone) const {
    return plat::Time::time() - training.zoneWarnAt <= ZoneBannerSeconds && !training.zoneWarn.empty() &&
           zone.w > 0 && zone.h > 0;
}

void SeaClient::DrawZoneWarning(const gui::Rect& zone) {
    if (!ZoneBannerShown(zone)) return;
    Panel(zone);
    Text(zone, training.zoneWarn, training.wasSafe ? Good : Warn, 15, gui::Anchor::MiddleCenter);
}
