// The HUD widgets of the sea view, each drawn into the box the layout gave it this GUI event; an
// empty box draws nothing. Texts are formatted into buffers on the stack and the news lines reuse
// their own storage, so a steady frame allocates nothing here.
//
//   DrawCaptainCard ... name, gold and tokens, experience
//   DrawTopRight ...... the window buttons, the network text and the hovered button's name
//   DrawStatusBar ..... hull, crew, speed, sails, wind and hold (DrawStatusField), then DrawDockButton
//   DrawSalvo ......... the fire button and both broadsides (DrawSide), each a button that picks it
//   NearestTarget, DrawRange  the nearest ship to fight in gun range, over the salvo panel
//   DrawNews .......... the last lines of the log, a fresh error and a fresh hit
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/sea_client.h"
#include "platform/time.h"
#include "platform/utf8.h"
#include "ships/camera_follow.h"

namespace gui = plat::gui;

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr gui::Color White{1, 1, 1, 1};

gui::Rect R(const HudBox& b) {
    return {b.x, b.y, b.w, b.h};
}

// A line formatted into a buffer of its own; an overlong text is cut at a character boundary.
template <size_t N, class... Args>
std::string_view Line(char (&buf)[N], fmt::format_string<Args...> f, Args&&... args) {
    // fmt writes at most N bytes but reports the size of the whole text, which is how a cut is
    // noticed. Nothing adds a terminating zero, and the returned view points into buf, so it is
    // good only as long as the caller's buffer.
    const auto r = fmt::format_to_n(buf, N, f, std::forward<Args>(args)...);
    const std::string_view s{buf, std::min(r.size, N)};
    if (r.size <= N) return s;
    size_t whole = 0;  // the end of the last complete character
    // Walks from the start, since a cut can only damage the last character. With N = 5, "ход" (6
    // bytes) keeps two whole letters and half of the third; Next fails on the half and 4 bytes are
    // returned.
    while (whole < s.size()) {
        const plat::utf8::Step step = plat::utf8::Next(s, whole);
        if (!step.ok) break;
        whole += step.len;
    }
    return s.substr(0, whole);
}

// Rounding for display: to the nearest whole number, halves to even.
long RoundEven(double v) {
    // lrint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives 4.
    return std::lrint(v);
}

}  // namespace

// Takes radians, turns them by a quarter circle and picks the nearest of eight sectors of Pi / 4.
// A dir of 0 becomes Pi / 2, which is sector 2; -Pi becomes -Pi / 2, then 3 Pi / 2, which is
// sector 6.
std::string_view SeaClient::WindLabel(float dir) {
    constexpr float TwoPi = 2 * Pi;
    float a = std::fmod(dir + Pi / 2, TwoPi);
    // fmod keeps the sign of its first argument, so a negative angle has to be brought up into the
    // circle before it can become an index.
    if (a < 0) a += TwoPi;
    // Just under a full turn the division rounds up to 8 (6.2 / 0.785 is about 7.9); the remainder
    // folds that back to sector 0.
    const long sector = RoundEven(a / (Pi / 4)) % 8;
    return WindNames[static_cast<size_t>(sector)];
}

std::string_view SeaClient::CannonName(int type) {
    if (type < 0 || type >= static_cast<int>(CannonNames.size())) return "—";
    return CannonNames[static_cast<size_t>(type)];
}

// ---- captain card --------------------------------------------------------------------------------

void SeaClient::DrawCaptainCard() {
    const HudBox& b = frame.hud.card;
    if (b.Empty()) return;
    Panel(R(b));
    const float x = b.x + 10, w = b.w - 20, y = b.y;
    Text({x, y + 6, w, 20}, own.myNick.empty() ? std::string_view("капитан") : std::string_view(own.myNick),
         White, 14, gui::Anchor::UpperLeft);

    Text({x, y + 28, w, 18}, "золото", Dim, 11, gui::Anchor::UpperLeft);
    char gold[64];
    // Tokens share the line with the gold only when there are some.
    const std::string_view money =
        own.myTokens > 0 ? Line(gold, "{}   ✦ {}", own.myGold, own.myTokens) : Line(gold, "{}", own.myGold);
    Text({x, y + 28, w, 18}, money, Gold, 12, gui::Anchor::UpperRight);

    Bar({x, y + 52, w, 8}, own.myXpRatio, Gold);
    char level[32];
    Text({x, y + 60, w, 16}, Line(level, "ур. {}", own.myLevel), Dim, 11, gui::Anchor::UpperLeft);
    // Without a positive goal there is no "current / needed" pair to show; the level and the bar
    // stay.
    if (own.myXpNeed > 0) {
        char xp[48];
        Text({x, y + 60, w, 16}, Line(xp, "{} / {}", own.myXpCur, own.myXpNeed), Dim, 11,
             gui::Anchor::UpperRight);
    }
}

// ---- top bar -------------------------------------------------------------------------------------

void SeaClient::DrawTopRight() {
    const Hud& hud = frame.hud;
    const HudBox& bar = hud.bar;
    if (bar.Empty()) return;
    // Declared out here because netText views this buffer and is drawn only after the buttons.
    char netBuf[64];
    // A negative ping means there is no value to show, so only the player count is written.
    const std::string_view netText = conn.pingMs >= 0
                                         ? Line(netBuf, "{} в море   {} мс", recv.onlinePlayers, conn.pingMs)
                                         : Line(netBuf, "{} в море", recv.onlinePlayers);

    Panel(R(bar));
    const std::optional<glm::vec2> pointer = gui::Pointer();
    std::string_view hint;
    for (int i = 0; i < static_cast<int>(TopButtons.size()); ++i) {
        const TopButton& tb = TopButtons[static_cast<size_t>(i)];
        const gui::Rect r = R(HudLayout::BarButton(hud, i));
        const std::string_view caption = hud.barLetters ? plat::utf8::FirstChars(tb.full, 1) : tb.full;
        if (gui::Button(r, caption, &frame.topStyle)) Toggle(static_cast<int>(tb.key));
        // The hint is kept and drawn after the loop, under the bar. With no pointer it stays
        // empty.
        if (pointer && r.Contains(*pointer)) hint = tb.hint;
    }

    // PlaceBar chose between these two places: room inside the bar's right end, or a line of its
    // own beneath it.
    if (hud.netInBar) {
        Text(R(HudLayout::NetInBar(hud)), netText, Dim, 12, gui::Anchor::MiddleRight);
    } else {
        Text({bar.x, hud.net.y, bar.w - 3, 16}, netText, Dim, 12, gui::Anchor::UpperRight);
    }
    // The hover box is empty on touch, and also when Settle gave it up for lack of room. The text
    // gets the bar's whole width but keeps the right edge the layout used, 3 units inside the bar.
    if (!hint.empty() && !hud.hover.Empty())
        Text({bar.x, hud.hover.y, bar.w - 3, 18}, hint, Dim, 12, gui::Anchor::UpperRight);
}

// ---- status bar ----------------------------------------------------------------------------------

void SeaClient::DrawStatusBar() {
    const Hud& hud = frame.hud;
    const HudBox& b = hud.status;
    if (!b.Empty()) {
        Panel(R(b));
        const bool touch = hud.state.touch;
        const float* widths = touch ? HudLayout::StatusTouch.data() : HudLayout::StatusPc.data();
        const size_t shownFields = touch ? HudLayout::StatusTouch.size() : HudLayout::StatusPc.size();
        // Keeps the remainder below from dividing by zero.
        const int perRow = std::max(hud.statusPerRow, 1);
        float x = b.x + 10, y = b.y;
        int shown = 0;
        // Two counters run here: field says what is drawn, shown says which place it takes. They
        // part on touch, where field 3 is skipped and the wind, field 4, takes widths[3].
        for (int field = 0; field < 6 && static_cast<size_t>(shown) < shownFields; ++field) {
            if (touch && field == 3) continue;  // the sail buttons show the setting on touch
            // Wraps before drawing: with three a row, the fourth field meets shown = 3 and opens
            // the second row. In a column of one a row, each field after the first wraps.
            if (shown > 0 && shown % perRow == 0) {
                x = b.x + 10;
                y += HudLayout::StatusRowH(touch);
            }
            const float w = widths[shown];
            DrawStatusField(field, x, y, w, touch);
            x += w;
            ++shown;
        }
    }
    // Outside the test above, because Settle can hide the status bar and still leave the dock
    // button.
    DrawDockButton();
}

void SeaClient::DrawStatusField(int field, float x, float y, float w, bool touch) {
    static constexpr std::array<std::string_view, 6> Captions{"корпус", "экипаж", "ход",
                                                              "паруса", "ветер",  "трюм"};
    if (field < 0 || field >= static_cast<int>(Captions.size())) return;
    // The offsets follow StatusRowH, 36 on touch and 40 on desktop. In a single row the hull bar
    // ends at 33 + 3 = 36 or 38 + 4 = 42, within the 4 extra units PlaceStatus gives the panel.
    Text({x, y + (touch ? 3.0f : 5.0f), w, 16}, Captions[static_cast<size_t>(field)], Dim, 11,
         gui::Anchor::UpperLeft);
    const gui::Rect value{x, y + (touch ? 16.0f : 20.0f), w, 18};
    auto show = [&](std::string_view s, gui::Color c) { Text(value, s, c, 13, gui::Anchor::UpperLeft); };
    char buf[64];
    switch (field) {
        case 0: {
            // With no maximum the ratio is 0, which shows as low. Otherwise 33 of 100 is low and
            // 35 of 100 is not.
            const float ratio = own.myMaxHp > 0 ? static_cast<float>(own.myHp) / own.myMaxHp : 0.0f;
            const bool low = ratio < 0.34f;
            show(Line(buf, "{} / {}", own.myHp, own.myMaxHp), low ? Warn : White);
            Bar({x, y + (touch ? 33.0f : 38.0f), w - 18, touch ? 3.0f : 4.0f}, ratio, low ? Warn : Good);
            break;
        }
        case 1:
            if (own.myCrewMax <= 0)
                show("—", White);
            else
                show(Line(buf, "{} / {}", own.myCrew, own.myCrewMax),
                     own.myCrew >= own.myCrewMax ? White : Warn);
            break;
        case 2:
            show(Line(buf, "{:.1f}", own.mySpeed), White);
            break;
        case 3:
            // The clamp keeps the index inside the names whatever the steering state holds.
            show(SailNames[static_cast<size_t>(std::clamp(steer.sail, 0, 4))], White);
            break;
        case 4: {
            if (!own.windDir) {
                show("—", Dim);
                break;
            }
            const float wind = *own.windDir;
            // A multiplier of 1 is neutral: 0.85 becomes −15%, 1.1 becomes +10%. Rounding comes
            // before the sign is chosen, so a tiny loss reads +0% and counts as good.
            const long p = RoundEven((static_cast<double>(WindMult(own.myHeading, wind)) - 1) * 100);
            show(Line(buf, "{}  {}{}%", WindLabel(wind), p < 0 ? "−" : "+", std::labs(p)),
                 p < 0 ? Warn : Good);
            break;
        }
        case 5:
            // The hold is known only from the port state; without one there is a dash.
            if (dock.portState)
                show(Line(buf, "{} / {}", dock.portState->cargoUsed, dock.portState->cargoCap), White);
            else
                show("—", White);
            break;
        default:
            break;
    }
}

void SeaClient::DrawDockButton() {
    const HudBox& b = frame.hud.dock;
    if (b.Empty()) return;
    char buf[192];
    std::string_view caption;
    if (dock.dockedAt < 0) {
        // The layout also reserves this box for the town view, when dockedAt may still be
        // negative, so the port and its distance are tested again before a port name is shown.
        if (dock.nearPort < 0 || !(dock.nearPortDist < dockRadius)) return;
        // The absolute value makes sailing backwards count as speed too.
        const float speed = std::fabs(own.mySpeed);
        caption = speed <= DockMaxSpeed
                      ? Line(buf, "Пришвартоваться: {}", dock.nearPortName)
                      : Line(buf, "Сбросьте ход: {} из {}", RoundEven(speed), static_cast<int>(DockMaxSpeed));
    } else {
        caption = Line(buf, "Отшвартоваться от {}", dock.dockedName);
    }
    // A press only raises a flag, whichever caption is shown; too high a speed changes the text,
    // not the button.
    if (gui::Button(R(b), caption)) steer.wantDockToggle = true;
}

// ---- salvo panel ---------------------------------------------------------------------------------

void SeaClient::DrawSalvo() {
    const HudBox& b = frame.hud.salvo;
    if (b.Empty()) return;
    Panel(R(b));
    // The side buttons along the bottom, on touch at least a small target high; the fire button
    // above them.
    const Hud& hud = frame.hud;
    const float sideH = hud.state.touch ? HudLayout::Phys(32, HudLayout::SmallMm, hud.state.mmPerUnit) : 32;
    const float sideTop = b.y + b.h - 5 - sideH;
    if (gui::Button({b.x + 6, b.y + 6, b.w - 12, sideTop - 1 - (b.y + 6)}, "")) WantFire();
    const bool bothLoading = combat.reloadPort > 0 && combat.reloadStarboard > 0;
    Text({b.x, b.y + 26, b.w, 26}, "ЗАЛП", bothLoading ? Dim : White, 20, gui::Anchor::UpperCenter);
    Text({b.x, b.y + 54, b.w, 20}, CannonName(own.myCannon), Dim, 12, gui::Anchor::UpperCenter);
    const float row = b.y + b.h - 34;
    const gui::Rect port{b.x + 8, row, b.w / 2 - 12, 28}, starboard{b.x + b.w / 2 + 4, row, b.w / 2 - 12, 28};
    // Under each side's figures a button that picks it: the one way to choose without a right button.
    const int want = WantSide();
    for (const int side : {1, 2}) {
        const gui::Rect& r = side == 1 ? port : starboard;
        if (gui::Button({r.x - 2, sideTop, r.w + 4, sideH}, "")) ChooseSide(side);
        if (want == side) Fill({r.x - 2, sideTop, r.w + 4, 3}, Gold);  // the wanted one
    }
    DrawSide(port, "Л", own.myGunsPort, combat.reloadPort);
    DrawSide(starboard, "П", own.myGunsStarboard, combat.reloadStarboard);
}

void SeaClient::ChooseSide(int side) {
    CameraFollow* cam = Chase();
    if (!cam || (side != 1 && side != 2)) return;
    // Swung to port, the camera looks across the ship to starboard (SideOfTurn).
    cam->turn = WantSide() == side ? 0.0f : side == 2 ? 90.0f : -90.0f;
}

HudTarget SeaClient::NearestTarget() const {
    HudTarget t;
    if (own.myId == 0 || own.amSunk || dock.dockedAt >= 0 || dock.townView || Cannons.empty()) return t;
    const float range =
        Cannons[static_cast<size_t>(std::clamp(own.myCannon, 0, static_cast<int>(Cannons.size()) - 1))].range;
    float best = range;
    float dx = 0, dy = 0;
    for (const auto& [id, v] : shipsState.ships) {
        if (!v.seenOnce || (v.flags & (FlagAlly | FlagSinking))) continue;
        const float x = v.atX - own.myX, y = v.atY - own.myY;
        const float d = std::hypot(x, y);
        if (!(d <= best)) continue;  // a place that is no number is never the nearest
        best = d;
        dx = x;
        dy = y;
        t.found = true;
    }
    if (!t.found) return t;
    t.dist = best;
    // Off the bow to starboard is a growing angle; each broadside's sector spans broadsideArc either
    // side of its beam.
    float rel = std::atan2(dy, dx) - own.myHeading;
    rel = std::remainder(rel, 2 * Pi);  // (−π, π]
    if (std::fabs(rel + Pi / 2) <= broadsideArc) t.side = 1;
    if (std::fabs(rel - Pi / 2) <= broadsideArc) t.side = 2;
    return t;
}

void SeaClient::DrawRange() {
    const HudBox& b = frame.hud.range;
    const HudTarget& t = widgets.target;
    if (b.Empty() || !t.found) return;
    Panel(R(b));
    char buf[64];
    Text({b.x, b.y + 2, b.w, 18}, Line(buf, "Цель: {} ед.", RoundEven(t.dist)), White, 13,
         gui::Anchor::UpperCenter);
    // Whether the broadside that would fire reaches it: the wanted one, or either when none is.
    const int want = WantSide();
    static constexpr std::array<std::string_view, 3> Sides{"", "Л", "П"};  // as the panel's sides
    const bool reach = want == 0 ? t.side != 0 : t.side == want;
    const std::string_view text = reach ? Line(buf, "в секторе {}", Sides[static_cast<size_t>(t.side)])
                                  : want != 0 ? Line(buf, "вне сектора {}", Sides[static_cast<size_t>(want)])
                                              : std::string_view("вне секторов");
    FitText({b.x + 4, b.y + 18, b.w - 8, 16}, text, reach ? Good : Warn, 11, 9, gui::Anchor::UpperCenter);
}

void SeaClient::DrawSide(const gui::Rect& r, std::string_view label, int guns, int reloadMs) {
    // Looks at both broadsides, not just this one: a ship without guns shows dashes, while one
    // bare side of an armed ship shows 0 in the warning colour.
    const bool noGuns = own.myGunsPort <= 0 && own.myGunsStarboard <= 0;
    const bool ready = reloadMs <= 0;
    char buf[32];
    const std::string_view text = noGuns ? Line(buf, "{} —", label) : Line(buf, "{} {}", label, guns);
    const gui::Color c = noGuns ? Dim : guns <= 0 ? Warn : !ready ? Dim : Good;
    Text({r.x, r.y, r.w, 18}, text, c, 13, gui::Anchor::UpperCenter);
    // The bar fills as the wait runs down: a quarter of ReloadFullMs left gives 0.75. A longer
    // wait than that is clamped to an empty bar.
    const float ratio = ready ? 1.0f : 1.0f - std::clamp(reloadMs / ReloadFullMs, 0.0f, 1.0f);
    Bar({r.x + 4, r.y + 20, r.w - 8, 5}, ratio, ready ? Good : Gold);
}

// ---- news ----------------------------------------------------------------------------------------

void SeaClient::BuildNewsLines() {
    // Lines are assigned into the strings already there, and strings the list no longer needs wait
    // in the spares: a list that comes and goes between the same lengths keeps its storage.
    std::vector<std::string>& lines = status.newsLines;
    HudWidgetsState& w = widgets;
    size_t n = 0;
    // Hands out the next line to overwrite, growing the list only past its end and from the spares
    // first. The reference must be used before the next call, which may move the strings.
    auto next = [&]() -> std::string& {
        if (n == lines.size()) {
            if (w.spares > 0)
                lines.push_back(std::move(w.spareLines[--w.spares]));
            else
                lines.emplace_back();
        }
        return lines[n++];
    };
    const float now = plat::Time::time();
    const std::vector<std::string>& log = status.log;
    // The size is compared before subtracting because it is unsigned and would wrap for a short
    // log. Eight entries start at index 2.
    for (size_t i = log.size() > 6 ? log.size() - 6 : 0; i < log.size(); ++i) next().assign(log[i]);
    // The error and the hit go after the log, since DrawNews keeps the end of the list when room
    // is short.
    if (now - dock.portErrorAt < NewsErrorSeconds && !dock.portError.empty()) next().assign(dock.portError);
    if (now - combat.lastHitAt < NewsHitSeconds) {
        std::string& hit = next();
        hit.clear();
        fmt::format_to(std::back_inserter(hit), "Попадание: −{}", combat.lastHitDmg);
    }
    // Takes surplus lines off the end; once the spares are full, the rest are simply freed.
    while (lines.size() > n) {
        if (w.spares < w.spareLines.size()) w.spareLines[w.spares++] = std::move(lines.back());
        lines.pop_back();
    }
}

void SeaClient::DrawNews() {
    // Runs before the early returns, so the list stays current even while nothing is drawn.
    BuildNewsLines();
    const Hud& hud = frame.hud;
    const std::vector<std::string>& lines = status.newsLines;
    if (lines.empty() || hud.newsMax <= 0 || hud.news.Empty()) return;
    // The layout lets these two boxes overlap, so the list gives way only while the banner is
    // really up.
    if (hud.zoneHidesNews && ZoneBannerShown()) return;
    const size_t k = std::min(lines.size(), static_cast<size_t>(hud.newsMax));
    const HudBox& b = hud.news;
    // The box was sized for newsMax lines; fewer lines hang from its bottom edge. Room for 8 is
    // 150 high, and 3 lines take the lowest 60.
    const float h = 18.0f * k + 6, top = b.yMax() - h;
    Panel({b.x, top, b.w, h});
    const bool errorFresh =
        !dock.portError.empty() && plat::Time::time() - dock.portErrorAt < NewsErrorSeconds;
    for (size_t j = 0; j < k; ++j) {
        const bool last = j + 1 == k;
        // Takes the last k lines, oldest at the top: of 8 lines with k = 3, indices 5, 6 and 7.
        FitText({b.x + 8, top + 3 + 18.0f * j, b.w - 16, 18}, lines[lines.size() - k + j],
                last && errorFresh ? Warn : Dim, 11, 11, gui::Anchor::UpperLeft);
    }
}
