// The HUD's controls: the chat line, the panel of a sunk ship, the marks of the own hits, the
// building names of the town view, the touch rudder and sail buttons, and the phone's portrait hint.
// Each draws into its box of the HUD layout; an empty box draws nothing.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/time.h"
#include "ships/game_space.h"
#include "ui/screen_fit.h"
#include "world/world_builder.h"

namespace gui = plat::gui;
using plat::Key;

namespace {

constexpr int kChatChars = static_cast<int>(ChatLimit);  // the field takes no more

constexpr const char* kHarbourHintTouch = "Гавань: нажмите по зданию";
constexpr const char* kHarbourHintDesk = "Гавань: нажмите по зданию. E — отшвартоваться";

gui::Rect RectOf(const HudBox& b) {
    return {b.x, b.y, b.w, b.h};
}

}  // namespace

// ---- chat ------------------------------------------------------------------------------------------

void SeaClient::CloseChat() {
    win.chatOpen = false;
    gui::FocusControl(nullptr);
}

void SeaClient::SendTypedChat() {
    SendChat(win.chatText);
    win.chatText.clear();
    CloseChat();
}

void SeaClient::DrawChat() {
    const HudBox& b = frame.hud.chat;
    if (b.Empty()) return;
    const bool touch = Touch();
    if (touch && !win.chatOpen) {
        Claim(RectOf(b));
        if (gui::Button(RectOf(b), "Чат")) {
            win.chatOpen = true;
            win.chatFocus = true;
        }
        return;
    }
    const bool enter = gui::KeyPressed(Key::Return) || gui::KeyPressed(Key::KeypadEnter);
    auto useEnter = [] {
        gui::UseKey(Key::Return);
        gui::UseKey(Key::KeypadEnter);
    };
    if (win.chatOpen && enter) {
        SendTypedChat();
        useEnter();
        return;
    }
    if (win.chatOpen) {
        Panel(RectOf(b));
        // Asked before the field is drawn, so the field takes the keyboard in this very pass.
        if (win.chatFocus) {
            gui::FocusControl("chat");
            win.chatFocus = false;
        }
        if (touch) {
            const float s = b.h - 8;
            gui::TextField({b.x + 4, b.y + 4, b.w - 2 * s - 16, s}, win.chatText, kChatChars, "chat");
            if (gui::Button({b.x + b.w - 2 * s - 8, b.y + 4, s, s}, "›")) {
                SendTypedChat();
            } else if (gui::Button({b.x + b.w - s - 4, b.y + 4, s, s}, "×")) {
                CloseChat();
            }
        } else {
            gui::TextField({b.x + 4, b.y + 4, b.w - 8, 20}, win.chatText, kChatChars, "chat");
        }
        return;
    }
    // Closed on a desktop: Enter opens it, unless it was typed into another field.
    if (enter && !gui::TextFieldActive()) {
        win.chatOpen = true;
        win.chatFocus = true;
        useEnter();
        return;
    }
    Text({b.x + 4, b.y + 6, b.w, 18}, "Enter — чат", Dim, 11, gui::Anchor::UpperLeft);
}

// ---- sunk --------------------------------------------------------------------------------------------

void SeaClient::DrawSunk() {
    if (!own.amSunk) return;
    // With a known sinker the panel grows by a line that names him.
    const std::string& by = combat.sunkBy;
    const float extra = by.empty() ? 0.0f : 20.0f;
    const float x = Vw() / 2 - 160, y = Vh() / 2 - 60 - extra / 2;
    Panel({x, y, 320, 110 + extra});
    Text({x, y + 14, 320, 26}, "Корабль потоплен", Warn, 18, gui::Anchor::UpperCenter);
    if (!by.empty()) {
        char buf[160];
        const auto r = fmt::format_to_n(buf, sizeof buf, "Потопил: {}", by);
        FitText({x + 10, y + 42, 300, 20}, std::string_view(buf, std::min(r.size, sizeof buf)), {1, 1, 1, 1},
                13, 10, gui::Anchor::UpperCenter);
    }
    Text({x, y + 44 + extra, 320, 20}, "шлюп выдаётся даром", Dim, 12, gui::Anchor::UpperCenter);
    if (gui::Button({x + 60, y + 70 + extra, 200, 28}, "Выйти в море")) Respawn();
}

// ---- hit marks -------------------------------------------------------------------------------------

void SeaClient::DrawHitMarks() {
    const plat::Camera* cam = plat::Camera::main();
    if (!cam || combat.hitMarks.empty() || BigWindow()) return;
    const float now = plat::Time::time();
    for (const CombatState::Dealt& m : combat.hitMarks) {
        const float age = now - m.at;
        if (age < 0 || age >= CombatState::HitMarkSeconds) continue;
        const glm::vec3 p = cam->WorldToScreenPoint(GameSpace::Point(m.x, m.y, 10));
        if (p.z <= 0) continue;  // behind the camera
        const glm::vec2 u = ToUi({p.x, p.y});
        const float k = age / CombatState::HitMarkSeconds;
        char buf[24];
        const auto r = fmt::format_to_n(buf, sizeof buf, "✕ −{}", m.damage);
        const gui::Color c{Gold.r, Gold.g, Gold.b, 1 - k * k};
        Text({u.x - 60, u.y - 12 - 24 * k, 120, 24}, std::string_view(buf, std::min(r.size, sizeof buf)), c,
             18, gui::Anchor::MiddleCenter);
    }
}

// ---- hull bars under the names ---------------------------------------------------------------------

void SeaClient::DrawHullBars() {
    const plat::Camera* cam = plat::Camera::main();
    if (!cam || own.myId == 0 || dock.townView || BigWindow() || Cannons.empty()) return;
    const float range =
        Cannons[static_cast<size_t>(std::clamp(own.myCannon, 0, static_cast<int>(Cannons.size()) - 1))].range;
    const float now = plat::Time::time();
    for (const auto& [id, v] : shipsState.ships) {
        if (!v.seenOnce || v.maxHp <= 0 || (v.flags & FlagSinking) || !v.label || !v.label->activeSelf())
            continue;
        const bool near = std::hypot(v.atX - own.myX, v.atY - own.myY) <= range;
        const bool hit = v.hitAt >= 0 && now - v.hitAt < HullBarAfterHit;
        if (!near && !hit) continue;
        // The name stands on its label's anchor: the bar goes just under it.
        const glm::vec3 p = cam->WorldToScreenPoint(v.label->transform.position());
        if (p.z <= 0) continue;  // behind the camera
        const glm::vec2 u = ToUi({p.x, p.y});
        const float ratio = static_cast<float>(std::clamp(v.hp, 0, v.maxHp)) / static_cast<float>(v.maxHp);
        Bar({u.x - HullBarW / 2, u.y + 3, HullBarW, HullBarH}, ratio, ratio < 0.34f ? Warn : Good);
    }
}

// ---- town labels -----------------------------------------------------------------------------------

void SeaClient::DrawTownLabels() {
    if (!dock.townView || BigWindow()) return;
    const plat::Camera* cam = plat::Camera::main();
    if (!cam) return;
    // The names float in the world: one whose text would cross a window or panel drawn under it, or
    // the port window drawn over them, is left out rather than written across it.
    gui::Rect port;
    const bool portShown = PortWindow(port);
    const auto covered = [&](const gui::Rect& box, std::string_view text, float size) {
        const float w = std::min(box.w, gui::CalcSize(text, size).x);
        const gui::Rect r{box.x + (box.w - w) / 2, box.y, w, box.h};
        const auto meets = [&](const gui::Rect& a) {
            return r.x < a.x + a.w && a.x < r.x + r.w && r.y < a.y + a.h && a.y < r.y + r.h;
        };
        return (portShown && meets(port)) || std::any_of(frame.uiAreas.begin(), frame.uiAreas.end(), meets);
    };
    for (const WorldBuilder::Door& d : WorldBuilder::Doors) {
        if (d.portId != dock.dockedAt || !d.tr || d.tr->destroyed() || d.name.empty()) continue;
        const glm::vec3 p = cam->WorldToScreenPoint(d.tr->transform.position() + glm::vec3(0, 26, 0));
        if (p.z <= 0) continue;  // behind the camera
        const glm::vec2 u = ToUi({p.x, p.y});
        const gui::Rect box{u.x - 70, u.y - 10, 140, 20};
        if (covered(box, d.name, 13)) continue;
        Text(box, d.name, d.name == dock.hoverDoor ? Gold : Dim, 13, gui::Anchor::MiddleCenter);
    }
    const HudBox& h = frame.hud.hint;
    const std::string_view hint = Touch() ? kHarbourHintTouch : kHarbourHintDesk;
    const gui::Rect hintBox{h.x - 20, h.y, h.w + 40, 20};
    if (!h.Empty() && !covered(hintBox, hint, 12)) Text(hintBox, hint, Dim, 12, gui::Anchor::MiddleCenter);
}

// ---- touch controls ----------------------------------------------------------------------------------

void SeaClient::DrawTouchControls() {
    steer.touchRudder = 0;  // held buttons set it again in every pass
    const Hud& h = frame.hud;
    if (!Touch() || dock.dockedAt >= 0 || dock.townView || own.amSunk || h.rudderL.Empty()) return;
    for (const HudBox* b : {&h.rudderL, &h.rudderR, &h.sailUp, &h.sailDown}) Claim(RectOf(*b));
    if (gui::RepeatButton(RectOf(h.rudderL), "◀")) steer.touchRudder -= 1;
    if (gui::RepeatButton(RectOf(h.rudderR), "▶")) steer.touchRudder += 1;
    if (gui::Button(RectOf(h.sailUp), "▲")) steer.sailWanted = std::min(steer.sailWanted + 1, 4);
    if (gui::Button(RectOf(h.sailDown), "▼")) steer.sailWanted = std::max(steer.sailWanted - 1, 0);
    const int sail = std::clamp(steer.sail, 0, static_cast<int>(SailNames.size()) - 1);
    Text({h.sailUp.x - 20, h.sailLabel.y, h.sailUp.w + 40, 18}, SailNames[static_cast<size_t>(sail)], Dim, 13,
         gui::Anchor::MiddleCenter);
}

// ---- portrait hint -----------------------------------------------------------------------------------

bool SeaClient::PortraitHintShown() const {
    if (!Touch() || frame.uiW >= frame.uiH || portDeck.portTab < 0 || dock.dockedAt < 0) return false;
    return ScreenFit::Which(frame.uiW, frame.uiH, plat::Screen::dpi(), true) == ScreenFit::Kind::Phone;
}

void SeaClient::DrawPortraitHint() {
    if (!PortraitHintShown()) return;
    // Inside the window's foot, which its body leaves free: under the top bar it would lie across
    // the window's first rows, and below the window across the town's labels and the tutorial card.
    gui::Rect port;
    const gui::Rect r = PortWindow(port)
                            ? gui::Rect{port.x, port.y + port.h - 4 - PortraitHintH, port.w, PortraitHintH}
                            : gui::Rect{0, frame.hud.topBottom + 4, Vw(), PortraitHintH};
    Text(r, "В альбомной ориентации таблицы видны целиком", Dim, 12, gui::Anchor::MiddleCenter);
}
