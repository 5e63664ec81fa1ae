// The ship tab of the port window (tab 3): hull and crew, the repair on offer, the capital repair
// with the materials it needs from the hold, and scrapping a broken hull. It reads the port state;
// each button sends its command and the next state shows the outcome.
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/port_records.h"
#include "ui/port/port_text.h"
#include "ui/port/port_window.h"

namespace gui = plat::gui;

namespace {

class ShipScreen : public PortTab {
  public:
    void Draw(ScreenContext& c) override {
        if (!c.dock.portState) return;
        const PortStateMsg& ps = *c.dock.portState;
        char buf[256];
        gui::Label(PortFormat(buf, "Корпус: {} из {}", ps.hp, ps.maxHp));
        gui::Label(PortFormat(buf, "Экипаж: {} из {}", ps.crew, ps.crewMax));
        if (ps.wrecked) {
            gui::Label("Корпус разбит: чинить капитально или списать",
                       {.color = ScreenUi::Warn, .wrap = true});
            PortRow row(rowW);
            if (row.Button(true, "Списать корпус и пересесть на шлюп", 320)) c.out.Request(C2S_ScrapWreck);
        }
        if (ps.repair && ps.repair->hp > 0) {
            PortRow row(rowW);
            row.Label(PortFormat(buf, "Починить {} прочности — {} золота", ps.repair->hp, ps.repair->cost),
                      320);
            if (row.Button(ps.gold >= ps.repair->cost, "Починить", 110)) c.out.Repair();
        } else {
            gui::Label("Корпус цел, чинить нечего");
        }
        if (ps.capitalRepair && ps.capitalRepair->gold > 0) {
            const CapitalRepairMsg& cap = *ps.capitalRepair;
            gui::Space(8);
            gui::Label(PortFormat(buf, "Капитальный ремонт: {} золота", cap.gold));
            bool enough = ps.gold >= cap.gold;
            if (cap.parts)
                for (const PartRow& p : *cap.parts) {
                    gui::Label(PortFormat(buf, "    {}: {} из {} (в трюме)", p.name, p.have, p.need),
                               {.wrap = true});
                    enough = enough && p.have >= p.need;
                }
            PortRow row(rowW);
            if (row.Button(enough, "Починить капитально", 200)) c.out.CapitalRepair();
        }
    }
};

}  // namespace

std::unique_ptr<PortTab> ShipTab() {
    return std::make_unique<ShipScreen>();
}
