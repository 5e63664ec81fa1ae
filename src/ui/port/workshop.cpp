// The workshop tab of the port window (tab 6): recipes that turn the warehouse's raw materials into
// goods, and the foundry that casts guns and shot from its iron, boards and powder. It reads the
// port state; without a warehouse here there is nothing to work from.
#include <algorithm>
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/port_records.h"
#include "ui/port/port_layout.h"
#include "ui/port/port_window.h"

namespace gui = plat::gui;

namespace {

// A recipe's inputs on one line: "name have/need" each, two blanks apart.
std::string_view Inputs(char (&buf)[512], const std::optional<std::vector<PartRow>>& from) {
    size_t n = 0;
    if (from) {
        char one[256];
        for (const PartRow& p : *from) {
            const std::string_view s = plat::utf8::CutBytes(
                port::Format(one, "{} {}/{}  ", p.name, p.have, p.need), sizeof(buf) - n);
            std::copy(s.begin(), s.end(), buf + n);
            n += s.size();
        }
    }
    return {buf, n};
}

class WorkshopScreen : public PortTab {
  public:
    void Draw(ScreenContext& c) override {
        if (!c.dock.portState) return;
        const PortStateMsg& ps = *c.dock.portState;
        if (!ps.hasStore) {
            gui::Label("Склада здесь нет. Мастерская берёт сырьё с него, а не из трюма.", {.wrap = true});
            return;
        }
        DrawCraft(c, ps);
        if (ps.cast) DrawCast(c, *ps.cast);
    }

  private:
    void DrawCraft(ScreenContext& c, const PortStateMsg& ps) {
        char buf[256], inputs[512];
        gui::Label("Передел сырья:");
        if (!ps.craft) return;
        for (const CraftRow& r : *ps.craft) {
            // The packet carries the recipe in one byte: another index cut to it would make another.
            const bool can = r.can > 0 && port::Fits8(r.index);
            port::FlowRow row(rowW);
            row.Label(port::Format(buf, "{} ×{}", r.out, r.count), {.width = 150});
            row.Label(r.gold <= 0 ? std::string_view("—") : port::Format(buf, "{} зол.", r.gold),
                      {.width = 80});
            row.Label(Inputs(inputs, r.from), {.width = 230, .wrap = true});
            if (row.Button("×1", {.width = 44}, can)) c.out.Make(C2S_Craft, r.index, 1, "передел");
            if (row.Button(port::Format(buf, "всё {}", r.can), {.width = 80}, can))
                c.out.Make(C2S_Craft, r.index, port::Count16(r.can), "передел");
        }
    }

    void DrawCast(ScreenContext& c, const CastList& cast) {
        char buf[256];
        gui::Space(10);
        gui::Label(port::Format(buf, "Литейная. На складе: железо {}, доски {}, порох {}", cast.iron,
                                cast.boards, cast.powder),
                   {.wrap = true});
        if (cast.guns)
            for (const CastGunRow& g : *cast.guns) {
                port::FlowRow row(rowW);
                row.Label(g.name, {.width = 150});
                row.Label(port::Format(buf, "железо {}, доски {}", g.iron, g.boards), {.width = 180});
                row.Label(port::Format(buf, "{} зол. (в лавке {})", g.gold, g.buyPrice), {.width = 180});
                if (row.Button("Отлить", {.width = 90}, g.can > 0 && port::Fits8(g.cannon)))
                    c.out.Make(C2S_CastGun, g.cannon, 1, "отливка орудия");
            }
        if (cast.ammo)
            for (const CastAmmoRow& a : *cast.ammo) {
                port::FlowRow row(rowW);
                row.Label(port::Format(buf, "{} ×{}", a.name, a.batch), {.width = 150});
                row.Label(port::Format(buf, "железо {}, порох {}", a.iron, a.powder), {.width = 180});
                row.Label(port::Format(buf, "{} зол. (в лавке {})", a.gold, a.buyPrice), {.width = 180});
                if (row.Button("Отлить", {.width = 90}, a.can > 0 && port::Fits8(a.ammo)))
                    c.out.Make(C2S_CastAmmo, a.ammo, 1, "отливка ядер");
            }
    }
};

}  // namespace

std::unique_ptr<PortTab> WorkshopTab() {
    return std::make_unique<WorkshopScreen>();
}
