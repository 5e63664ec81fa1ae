// The workshop tab of the port window (tab 6): recipes that turn the warehouse's raw materials into
// goods, and the foundry that casts guns and shot from its iron, boards and powder. It reads the
// port state; without a warehouse here there is nothing to work from.
#include <algorithm>
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/port_records.h"
#include "ui/port/port_text.h"
#include "ui/port/port_window.h"

namespace gui = plat::gui;

namespace {

// A recipe's inputs on one line: "name have/need" each, two blanks apart.
std::string_view Inputs(char (&buf)[512], const std::optional<std::vector<PartRow>>& from) {
    size_t n = 0;
    if (from) {
        char one[256];
        for (const PartRow& p : *from) {
            const std::string_view s =
                plat::utf8::CutBytes(PortFormat(one, "{} {}/{}  ", p.name, p.have, p.need), sizeof(buf) - n);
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
            const bool can = r.can > 0 && Fits8(r.index);
            PortRow row(rowW);
            row.Label(PortFormat(buf, "{} ×{}", r.out, r.count), 150);
            row.Label(r.gold <= 0 ? std::string_view("—") : PortFormat(buf, "{} зол.", r.gold), 80);
            row.Label(Inputs(inputs, r.from), 230, {.wrap = true});
            if (row.Button(can, "×1", 44)) c.out.Make(C2S_Craft, r.index, 1, "передел");
            if (row.Button(can, PortFormat(buf, "всё {}", r.can), 80))
                c.out.Make(C2S_Craft, r.index, Count16(r.can), "передел");
        }
    }

    void DrawCast(ScreenContext& c, const CastList& cast) {
        char buf[256];
        gui::Space(10);
        gui::Label(PortFormat(buf, "Литейная. На складе: железо {}, доски {}, порох {}", cast.iron,
                              cast.boards, cast.powder),
                   {.wrap = true});
        if (cast.guns)
            for (const CastGunRow& g : *cast.guns) {
                PortRow row(rowW);
                row.Label(g.name, 150);
                row.Label(PortFormat(buf, "железо {}, доски {}", g.iron, g.boards), 180);
                row.Label(PortFormat(buf, "{} зол. (в лавке {})", g.gold, g.buyPrice), 180);
                if (row.Button(g.can > 0 && Fits8(g.cannon), "Отлить", 90))
                    c.out.Make(C2S_CastGun, g.cannon, 1, "отливка орудия");
            }
        if (cast.ammo)
            for (const CastAmmoRow& a : *cast.ammo) {
                PortRow row(rowW);
                row.Label(PortFormat(buf, "{} ×{}", a.name, a.batch), 150);
                row.Label(PortFormat(buf, "железо {}, порох {}", a.iron, a.powder), 180);
                row.Label(PortFormat(buf, "{} зол. (в лавке {})", a.gold, a.buyPrice), 180);
                if (row.Button(a.can > 0 && Fits8(a.ammo), "Отлить", 90))
                    c.out.Make(C2S_CastAmmo, a.ammo, 1, "отливка ядер");
            }
    }
};

}  // namespace

std::unique_ptr<PortTab> WorkshopTab() {
    return std::make_unique<WorkshopScreen>();
}
