// The magazine tab of the port window (tab 1): the rounds aboard, and per ammunition type its
// price and stock with the buttons that load it and buy more. It reads the port state.
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/port_records.h"
#include "ui/port/port_layout.h"
#include "ui/port/port_window.h"

namespace gui = plat::gui;

namespace {

constexpr gui::Color kLoaded{0.65f, 0.95f, 0.65f, 1};

class MagazineScreen : public PortTab {
  public:
    void Draw(ScreenContext& c) override {
        if (!c.dock.portState || !c.dock.portState->ammo) {
            gui::Label("Погреб не пришёл", {.color = ScreenUi::Dim});
            return;
        }
        const PortStateMsg& ps = *c.dock.portState;
        char buf[256];
        gui::Label(port::Format(buf, "Погреб: {} из {}     Орудий: {} из {}", ps.ammoTotal, ps.ammoCap,
                                ps.guns, ps.gunSlots),
                   {.wrap = true});
        for (const AmmoRow& a : *ps.ammo) {
            const bool loaded = a.type == ps.ammoType;
            // The packet carries the type in one byte: a type beyond it would load or buy another.
            const bool sendable = port::Fits8(a.type);
            {
                port::FlowRow row(rowW);
                gui::Opt name;
                if (loaded) name.color = kLoaded;
                row.Label(
                    loaded ? port::Format(buf, "{} (заряжено)", a.name) : port::Format(buf, "{}", a.name),
                    {.width = 190, .color = name.color});
                row.Label(port::Format(buf, "{} зол.", a.price), {.width = 80});
                row.Label(port::Format(buf, "в погребе {}", a.held), {.width = 110});
                if (row.Button("Зарядить", {.width = 84}, sendable && !loaded && a.held > 0))
                    c.out.SetAmmo(a.type);
                if (row.Button("+10", {.width = 40}, sendable)) c.out.BuyAmmo(a.type, 10);
                if (row.Button("+50", {.width = 40}, sendable)) c.out.BuyAmmo(a.type, 50);
            }
            if (!a.note.empty()) gui::Label(port::Format(buf, "    {}", a.note), {.wrap = true});
        }
    }
};

}  // namespace

std::unique_ptr<PortTab> MagazineTab() {
    return std::make_unique<MagazineScreen>();
}
