// The ship tab of the port window (tab 3): hull and crew, the repair on offer, the capital repair
// with the materials it needs from the hold, and scrapping a broken hull. It reads the port state;
// each button sends its command and the next state shows the outcome.
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/port_records.h"
#include "ui/port/port_layout.h"
#include "ui/port/port_window.h"

namespace gui = plat::gui;

namespace {

class ShipScreen : public PortTab {
  public:
    void Draw(ScreenContext& c) override {
        if (!c.dock.portState) return;
        const PortStateMsg& ps = *c.dock.portState;
        char buf[256];
        gui::Label(port::Format(buf, "Корпус: {} из {}", ps.hp, ps.maxHp));
        gui::Label(port::Format(buf, "Экипаж: {} из {}", ps.crew, ps.crewMax));
        if (ps.wrecked) {
            gui::Label("Корпус разбит: чинить капитально или списать",
                       {.color = ScreenUi::Warn, .wrap = true});
            port::FlowRow row(rowW);
            if (row.Button("Списать корпус и пересесть на шлюп", {.width = 320}))
                c.out.Request(C2S_ScrapWreck);
        }
        if (ps.repair && ps.repair->hp > 0) {
            port::FlowRow row(rowW);
            row.Label(port::Format(buf, "Починить {} прочности — {} золота", ps.repair->hp, ps.repair->cost),
                      {.width = 320});
            if (row.Button("Починить", {.width = 110}, ps.gold >= ps.repair->cost)) c.out.Repair();
        } else {
            gui::Label("Корпус цел, чинить нечего");
        }
        if (ps.capitalRepair && ps.capitalRepair->gold > 0) {
            const CapitalRepairMsg& cap = *ps.capitalRepair;
            gui::Space(8);
            gui::Label(port::Format(buf, "Капитальный ремонт: {} золота", cap.gold));
            bool enough = ps.gold >= cap.gold;
            if (cap.parts)
                for (const PartRow& p : *cap.parts) {
                    gui::Label(port::Format(buf, "    {}: {} из {} (в трюме)", p.name, p.have, p.need),
                               {.wrap = true});
                    enough = enough && p.have >= p.need;
                }
            port::FlowRow row(rowW);
            if (row.Button("Починить капитально", {.width = 200}, enough)) c.out.CapitalRepair();
        }
    }
};

}  // namespace

std::unique_ptr<PortTab> ShipTab() {
    return std::make_unique<ShipScreen>();
}
