// The shipyard tab of the port window (tab 5): hulls on the slipway and their claim, hulls that can
// be laid down from the warehouse's materials, the player's ships in this port with ship switching
// and crew moved between them, and the whole fleet elsewhere. It reads the port state.
#include <algorithm>
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/port_records.h"
#include "ui/port/port_layout.h"
#include "ui/port/port_window.h"

namespace gui = plat::gui;

namespace {

// The materials of a hull on one line: "name have/need" each, three blanks apart.
std::string_view Parts(char (&buf)[512], const std::vector<PartRow>& parts) {
    // n counts the bytes written so far. Each piece is cut to the room left, so with n at 500 the
    // next one gets at most 12 bytes, and a long list loses its tail instead of running past buf.
    // The result is a view into the caller's buffer, good until that buffer is written again.
    size_t n = 0;
    const auto add = [&](std::string_view s) {
        const std::string_view fit = plat::utf8::CutBytes(s, sizeof(buf) - n);
        std::copy(fit.begin(), fit.end(), buf + n);
        n += fit.size();
    };
    add("    ");
    // Each material is formatted apart and then appended, because formatting straight into buf
    // would overwrite the materials already there.
    char one[256];
    for (const PartRow& p : parts) add(port::Format(one, "{} {}/{}   ", p.name, p.have, p.need));
    return {buf, n};
}

class ShipyardScreen : public PortTab {
  public:
    void Draw(ScreenContext& c) override {
        if (!c.dock.portState) return;
        const PortStateMsg& ps = *c.dock.portState;
        // Only a notice: the sections below are still drawn. Laying down a hull is blocked by the
        // hasStore test in DrawBuild, while claims and the fleet do not depend on a warehouse.
        if (!ps.hasStore)
            gui::Label("Склада здесь нет — строить не из чего: верфь берёт материалы с него", {.wrap = true});
        DrawOrders(c, ps);
        DrawBuild(c, ps);
        DrawFleet(c, ps);
    }

  private:
    void DrawOrders(ScreenContext& c, const PortStateMsg& ps) {
        if (!ps.orders || ps.orders->empty()) return;
        char buf[256];
        gui::Label("На стапеле:");
        for (const OrderRow& o : *ps.orders) {
            port::FlowRow row(rowW);
            row.Label(port::Format(buf, "{} — {}", o.name, o.portName), {.width = 230});
            if (o.ready)
                row.Label("готов", {.width = 110});
            else
                row.Label(port::Left(buf, o.leftMs), {.width = 110});
            // The list can hold orders from other ports, so a finished hull is claimed only where
            // it lies. An id too wide for 16 bits disables the button: 70000 cut to 16 bits would
            // be 4464, another order.
            if (row.Button("Забрать", {.width = 110}, o.ready && o.here && port::Fits16(o.id)))
                c.out.PortCmd(C2S_ClaimShip, o.id, "выдача корпуса");
        }
        gui::Space(8);
    }

    void DrawBuild(ScreenContext& c, const PortStateMsg& ps) {
        if (!ps.build) return;
        char buf[256], parts[512];
        for (const BuildRow& b : *ps.build) {
            // Starts from the warehouse and the gold, then each material can only turn it false:
            // 39 planks of 40 needed are enough to disable the button. A hull without a materials
            // list is judged by warehouse and gold alone.
            bool enough = ps.hasStore && ps.gold >= b.gold;
            if (b.parts)
                for (const PartRow& p : *b.parts) enough = enough && p.have >= p.need;
            {
                // The enclosing block ends the row before the materials are drawn, so they get a
                // line of their own under it.
                port::FlowRow row(rowW);
                row.Label(b.name, {.width = 150});
                row.Label(port::Format(buf, "{} зол.", b.gold), {.width = 90});
                row.Label(port::Format(buf, "{} мин", b.minutes), {.width = 70});
                if (row.Button("Заложить", {.width = 110}, enough && port::Fits16(b.cls)))
                    c.out.PortCmd(C2S_OrderShip, b.cls, "заказ корпуса");
            }
            if (b.parts) gui::Label(Parts(parts, *b.parts), {.wrap = true});
        }
    }

    void DrawFleet(ScreenContext& c, const PortStateMsg& ps) {
        char buf[256];
        gui::Space(10);
        gui::Label("Флот здесь:");
        if (!ps.fleet || ps.fleet->empty()) {
            gui::Label("    других своих кораблей в этом порту нет");
        } else {
            // The own ship's crew comes from the own state, the other ships' crews from the port
            // state. With 8 sailors aboard and 20 places free on the other ship, "→ 10" sends
            // min(7, 20, 10) = 7. The enable tests of both crew buttons keep that minimum at 1 or
            // more.
            const int myCrew = c.own.myCrew, myCrewMax = c.own.myCrewMax;
            for (const FleetRow& f : *ps.fleet) {
                const bool sendable = port::Fits16(f.id);
                port::FlowRow row(rowW);
                row.Label(
                    f.wrecked ? port::Format(buf, "{} (разбит)", f.name) : port::Format(buf, "{}", f.name),
                    {.width = 150});
                row.Label(port::Format(buf, "{}/{}", f.hp, f.maxHp), {.width = 90});
                row.Label(port::Format(buf, "{} ор.", f.guns), {.width = 64});
                row.Label(port::Format(buf, "{}/{} чел.", f.crew, f.crewMax), {.width = 100});
                row.Label(port::Format(buf, "{}/{}", f.cargo, f.cargoCap), {.width = 80});
                if (row.Button("Пересесть", {.width = 110}, sendable))
                    c.out.PortCmd(C2S_SwitchShip, f.id, "пересадка");
                // At most ten sailors a press, and always one left aboard the own ship.
                if (row.Button("→ 10", {.width = 56}, sendable && myCrew > 1 && f.crew < f.crewMax))
                    c.out.MoveCrew(f.id, std::min({myCrew - 1, f.crewMax - f.crew, 10}));
                // A negative count brings sailors back to the own ship. With 7 on the other ship
                // and 95 of 100 aboard, min(7, 5, 10) = 5, so -5 is sent. Unlike the own ship, the
                // other one may be emptied to the last sailor.
                if (row.Button("← 10", {.width = 56}, sendable && f.crew >= 1 && myCrew < myCrewMax))
                    c.out.MoveCrew(f.id, -std::min({f.crew, myCrewMax - myCrew, 10}));
            }
        }
        if (ps.fleetAll && !ps.fleetAll->empty()) {
            gui::Space(6);
            gui::Label("Весь флот:");
            for (const FleetRow& f : *ps.fleetAll) {
                // Ships in this port are passed over, since this part of the list is for those
                // lying elsewhere.
                if (f.here) continue;
                gui::Label(
                    port::Format(buf, "    {} — {}{}", f.name, f.portName, f.wrecked ? ", разбит" : ""),
                    {.wrap = true});
            }
        }
    }
};

}  // namespace

std::unique_ptr<PortTab> ShipyardTab() {
    return std::make_unique<ShipyardScreen>();
}
