// The magazine tab of the port window (tab 1): the rounds aboard, and per ammunition type its
// price and stock with the buttons that load it and buy more. It reads the port state.
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/port_records.h"
#include "ui/port/port_text.h"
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
        gui::Label(PortFormat(buf, "Погреб: {} из {}     Орудий: {} из {}", ps.ammoTotal, ps.ammoCap, ps.guns,
                              ps.gunSlots),
                   {.wrap = true});
        for (const AmmoRow& a : *ps.ammo) {
            const bool loaded = a.type == ps.ammoType;
            // The packet carries the type in one byte: a type beyond it would load or buy another.
            const bool sendable = Fits8(a.type);
            {
                PortRow row(rowW);
                gui::Opt name;
                if (loaded) name.color = kLoaded;
                row.Label(loaded ? PortFormat(buf, "{} (заряжено)", a.name) : PortFormat(buf, "{}", a.name),
                          190, name);
                row.Label(PortFormat(buf, "{} зол.", a.price), 80);
                row.Label(PortFormat(buf, "в погребе {}", a.held), 110);
                if (row.Button(sendable && !loaded && a.held > 0, "Зарядить", 84)) c.out.SetAmmo(a.type);
                if (row.Button(sendable, "+10", 40)) c.out.BuyAmmo(a.type, 10);
                if (row.Button(sendable, "+50", 40)) c.out.BuyAmmo(a.type, 50);
            }
            if (!a.note.empty()) gui::Label(PortFormat(buf, "    {}", a.note), {.wrap = true});
        }
    }
};

}  // namespace

std::unique_ptr<PortTab> MagazineTab() {
    return std::make_unique<MagazineScreen>();
}
