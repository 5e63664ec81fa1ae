// The network panel (F2) and the figures of --net-stats.
//
//   NetPanel ......... histories, rates and the JSON of a run
//   DrawNetPanel ..... the panel over the HUD: figures, then the ping and snapshot-gap graphs
#include "ui/net_panel.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "client/sea_client.h"
#include "platform/time.h"

namespace gui = plat::gui;

// ---- NetPanel ----------------------------------------------------------------------------------------

void NetPanel::Push(std::vector<float>& history, float v, size_t cap) {
    if (cap == 0) return;
    // Makes room before the push, so the result fits cap: 30 values with a cap of 30 lose 1, while
    // 35 would lose 6, leaving 29 and the new one.
    if (history.size() >= cap) history.erase(history.begin(), history.begin() + (history.size() - cap + 1));
    history.push_back(v);
}

void NetPanel::Sample(NetStats& net, double now, Rates& r) {
    // A fresh client (scene restart) counts from zero again.
    if (net.snapshots < r.lastSnapshots || net.snapshots < r.snapshotsAt || net.inputsSent < r.inputsAt)
        r = Rates{};
    // Updated on every call, not only when a window closes, so a new client already past
    // snapshotsAt is still noticed. With a window opened at 0 and 100 seen since, a count of 5
    // resets the rates.
    r.lastSnapshots = net.snapshots;
    // A negative start means no window is open, as after a reset: this call only opens one, and
    // the rates keep their values until it closes.
    if (r.windowStart < 0) {
        r.windowStart = now;
        r.snapshotsAt = net.snapshots;
        r.inputsAt = net.inputsSent;
        return;
    }
    const double span = now - r.windowStart;
    if (span < kRateWindow) return;
    // Divides by the real span, since a frame rarely lands on the boundary: 12 snapshots in 1.2 s
    // give 10 per second.
    r.snapshotsPerSec = static_cast<float>(static_cast<double>(net.snapshots - r.snapshotsAt) / span);
    r.inputsPerSec = static_cast<float>(static_cast<double>(net.inputsSent - r.inputsAt) / span);
    r.windowStart = now;
    r.snapshotsAt = net.snapshots;
    r.inputsAt = net.inputsSent;
}

namespace {

// Six significant digits: what a float holds, without the binary tail of its double.
std::string Num(double v) {
    if (!std::isfinite(v)) return "null";
    return fmt::format("{:.6g}", v);
}

}  // namespace

std::string NetPanel::Json(const NetStats& net, float snapGap, float renderDelay) {
    // Without a pong both ping figures become null and the division is skipped; the reconcile mean
    // falls back to 0 instead.
    const bool pinged = net.pings > 0;
    const double meanError = net.reconciles > 0 ? net.errorSum / static_cast<double>(net.reconciles) : 0;
    std::string others;
    for (const auto& [id, o] : net.others) {
        if (!others.empty()) others += ", ";
        // dump supplies the quotes and escapes around the nick, and its replace handler turns
        // invalid UTF-8 into U+FFFD where the default handler would throw.
        others += fmt::format(
            R"({{"id": {}, "nick": {}, "snapshots": {}, "first": [{}, {}], "last": [{}, {}]}})", id,
            nlohmann::json(o.nick).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            o.snapshots, Num(o.firstX), Num(o.firstY), Num(o.lastX), Num(o.lastY));
    }
    return fmt::format(
        R"({{"snapshots": {}, "inputsSent": {}, "snapGap": {}, "renderDelay": {}, )"
        R"("pingMs": {{"last": {}, "mean": {}}}, )"
        R"("reconcile": {{"count": {}, "meanError": {}, "maxError": {}, "snaps": {}}}, "pendingMax": {}, )"
        R"("others": [{}]}})",
        net.snapshots, net.inputsSent, Num(snapGap), Num(renderDelay), pinged ? Num(net.lastPingMs) : "null",
        pinged ? Num(net.pingSum / static_cast<double>(net.pings)) : "null", net.reconciles, Num(meanError),
        Num(net.maxError), net.snaps, net.pendingMax, others);
}

// ---- the panel -------------------------------------------------------------------------------------------

namespace {

constexpr float kPanelW = 250, kLineH = 15, kGraphH = 34, kPad = 8;
constexpr gui::Color kText{0.93f, 0.94f, 0.95f, 1};

// A line formatted into a buffer of its own: the panel allocates nothing per frame.
template <size_t N, class... Args>
std::string_view Line(char (&buf)[N], fmt::format_string<Args...> f, Args&&... args) {
    // format_to_n reports the length of the full text even when it stops at N, so the view is cut
    // to what the buffer holds.
    const auto r = fmt::format_to_n(buf, N, f, std::forward<Args>(args)...);
    return {buf, std::min(r.size, N)};
}

}  // namespace

void SeaClient::DrawNetPanel() {
    if (!gui::IsRepaintEvent() || !NetPanel::Shown) return;
    const NetPanel::Rates& r = NetPanel::rates;
    const float lines = 7;
    // Adds up what is drawn below: 16 of padding, 7 lines of 15 and two graphs of 15 + 34 + 4, 227
    // in total. Another text line needs a larger count here.
    const float h = kPad * 2 + lines * kLineH + 2 * (kLineH + kGraphH + 4);
    const float x = std::max(0.0f, Vw() - kPanelW - 10), y = 40;
    Fill({x, y, kPanelW, h}, {0, 0, 0, 0.62f});
    const float tx = x + kPad, tw = kPanelW - 2 * kPad;
    float ty = y + kPad;
    auto text = [&](std::string_view s, gui::Color c) {
        Text({tx, ty, tw, kLineH}, s, c, 11, gui::Anchor::MiddleLeft);
        ty += kLineH;
    };
    static char b[9][96];
    text(conn.pingMs >= 0 ? Line(b[0], "Пинг: {} мс", conn.pingMs) : std::string_view("Пинг: —"), kText);
    text(Line(b[1], "Снимки: интервал {:.3f} с, {:.1f} в с", shipsState.snapGap, r.snapshotsPerSec), kText);
    text(Line(b[2], "Задержка показа: {:.3f} с", shipsState.renderDelay), kText);
    text(Line(b[3], "Ввод: {:.1f} пакетов в с", r.inputsPerSec), kText);
    text(Line(b[4], "Шагов без ответа: {} (наибольшее {})", steer.pending.size(), net.pendingMax), kText);
    text(Line(b[5], "Сверка: {:.1f} ед., наибольшая {:.1f} ед.", net.lastError, net.maxError), kText);
    text(Line(b[6], "Скачков на 300 ед.: {}", net.snaps), net.snaps > 0 ? Warn : kText);

    // Bars scaled to the largest value shown, newest on the right.
    auto graph = [&](std::string_view title, const std::vector<float>& v, size_t cap, char* buf, size_t n,
                     const char* unit, float unitScale) {
        // Stays 0 for an empty or all-zero history, and the bar height then skips its division.
        float top = 0;
        for (float f : v) top = std::max(top, f);
        const auto rr = fmt::format_to_n(buf, n, "{}: до {:.0f} {}", title, top * unitScale, unit);
        Text({tx, ty, tw, kLineH}, std::string_view(buf, std::min(rr.size, n)), Dim, 10,
             gui::Anchor::MiddleLeft);
        ty += kLineH;
        Fill({tx, ty, tw, kGraphH}, {1, 1, 1, 0.06f});
        // Slots are sized by cap, not by the values held, so a history still filling grows in from
        // the right with bars of constant width: 234 / 30 = 7.8 for pings.
        const float bw = tw / static_cast<float>(cap);
        const size_t skip = v.size() > cap ? v.size() - cap : 0;
        for (size_t i = skip; i < v.size(); ++i) {
            const float bh = top > 0 ? kGraphH * std::clamp(v[i] / top, 0.0f, 1.0f) : 0;
            const float bx = tx + tw - bw * static_cast<float>(v.size() - i);
            // A gap slot is 234 / 120 = 1.95 wide; less the spacing of 1, the bar would be thinner
            // than 1, hence the minimum.
            if (bh > 0) Fill({bx, ty + kGraphH - bh, std::max(1.0f, bw - 1), bh}, Gold);
        }
        ty += kGraphH + 4;
    };
    graph("Пинг", net.pingHistory, NetPanel::kPingSamples, b[7], sizeof b[7], "мс", 1);
    // The scale affects the title alone: a largest gap of 0.05 s reads as 50 ms, while bars stay
    // ratios to the largest value.
    graph("Интервал снимков", net.gapHistory, NetPanel::kGapSamples, b[8], sizeof b[8], "мс", 1000);
}
