// The armoury tab of the port window (tab 2): the guns aboard per side, and per cannon type its
// figures, price and the buttons that mount one more or re-arm the ship with it. It reads the port
// state; the server decides whether a gun goes on.
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/port_records.h"
#include "ui/port/port_layout.h"
#include "ui/port/port_window.h"

namespace gui = plat::gui;

namespace {

constexpr gui::Color kOwned{0.65f, 0.95f, 0.65f, 1};
constexpr gui::Color kNotAllowed{0.6f, 0.6f, 0.6f, 1};

class ArmouryScreen : public PortTab {
  public:
    void Draw(ScreenContext& c) override {
        if (!c.dock.portState || !c.dock.portState->cannons) {
            gui::Label("Оружейная не пришла", {.color = ScreenUi::Dim});
            return;
        }
        const PortStateMsg& ps = *c.dock.portState;
        char buf[256];
        gui::Label(port::Format(buf, "На борту: {} из {}     Л {} · П {}", ps.guns, ps.gunSlots, ps.gunsPort,
                                ps.gunsStarboard),
                   {.wrap = true});
        for (const CannonRow& k : *ps.cannons) {
            // The packet carries the type in one byte: a type beyond it would buy another gun.
            const bool sendable = port::Fits8(k.type);
            {
                port::FlowRow row(rowW);
                gui::Opt name;
                if (k.owned) name.color = kOwned;
                if (!k.allowed) name.color = kNotAllowed;
                row.Label(k.name, {.width = 150, .color = name.color});
                row.Label(port::Format(buf, "урон {}", k.damage), {.width = 76});
                row.Label(port::Format(buf, "даль {}", k.range), {.width = 82});
                row.Label(port::Format(buf, "{:.1f} с", k.reload), {.width = 56});
                row.Label(port::Format(buf, "{} зол.", k.price), {.width = 84});
                if (row.Button("Поставить", {.width = 90}, sendable && k.canAdd))
                    c.out.BuyCannon(k.type, false);
                const bool rearm = sendable && k.inShop && k.allowed && !k.owned && ps.guns >= 1;
                if (row.Button(k.rearm > 0 ? port::Format(buf, "Сменить {}", k.rearm) : "Сменить",
                               {.width = 110}, rearm))
                    c.out.BuyCannon(k.type, true);
            }
            if (!k.allowed)
                gui::Label("    не встанет на этот класс");
            else if (!k.inShop)
                gui::Label("    в лавке не держат — льют в мастерской", {.wrap = true});
        }
    }
};

}  // namespace

std::unique_ptr<PortTab> GunsTab() {
    return std::make_unique<ArmouryScreen>();
}
