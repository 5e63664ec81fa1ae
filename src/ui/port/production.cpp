// The architect's tab (tab 10): licences, the player's buildings, what may be built here.
#include "ui/port/production.h"

#include "net/commands.h"
#include "net/received_state.h"
#include "ui/port/port_layout.h"

namespace gui = plat::gui;

std::unique_ptr<PortTab> ProductionTab() {
    return std::make_unique<ProductionScreen>();
}

void ProductionScreen::OnOpen(ScreenContext& c) {
    c.out.Production(ProdOp_State, 0);
}

// A price of 0 or less means no licence is on offer. Gold and standing may equal the demand
// exactly: at price 500 and required standing 10, 500 gold with standing 10 passes, standing 9
// does not.
bool ProductionScreen::CanBuyLicence(const ProductionMsg& p) {
    return p.licencePrice > 0 && p.gold >= p.licencePrice && p.rep >= p.licenceRep;
}

// b.upgrade is the price of the next level. At 0 or less there is none to buy, the same case that
// Draw labels "предел", so that label is never on an enabled button.
bool ProductionScreen::CanUpgrade(const ProductionMsg& p, const BuildingRow& b) {
    return b.here && b.upgrade > 0 && p.gold >= b.upgrade;
}

// With 3 slots, 2 buildings leave a place and 3 do not. The list is tested before its size is
// read, and both sides are compared as signed numbers, so a negative slot count stays below any
// size.
bool ProductionScreen::CanBuild(const ProductionMsg& p, const CanBuildRow& r) {
    // Without the list of buildings the places taken are unknown: nothing is offered.
    return !r.already && p.gold >= r.cost && p.buildings &&
           static_cast<long long>(p.buildings->size()) < static_cast<long long>(p.slots);
}

void ProductionScreen::Draw(ScreenContext& c) {
    if (!c.recv.prodState) {
        // Sends the request of OnOpen again whenever port::Waiting returns true. The return
        // matters as much: everything below dereferences the state.
        if (port::Waiting(Waiting)) c.out.Production(ProdOp_State, 0);
        return;
    }
    const ProductionMsg& p = *c.recv.prodState;
    // One buffer serves the whole body, so each formatted text has to be used before the next
    // Format writes over it.
    char buf[512];
    if (!p.settled.empty()) port::Para(p.settled, ScreenUi::Gold);
    port::Para(port::Format(buf, "Лицензий: {}, мест под здания {} из {}.   Провиант на складе: {}",
                            p.licences, p.slots, p.max, p.victuals));
    if (p.victuals <= 0) port::Para("    провианта нет — работа встанет", ScreenUi::Warn);
    // Without a price the whole row is left out, so inside it CanBuyLicence is decided by gold and
    // standing alone.
    if (p.licencePrice > 0) {
        port::FlowRow row(rowW);
        row.Label(port::Format(buf, "Лицензия — {} золота (нужно отношение {}, у вас {})", p.licencePrice,
                               p.licenceRep, p.rep),
                  {.width = 420});
        if (row.Button("Купить", {.width = 110}, CanBuyLicence(p))) c.out.Production(ProdOp_Licence, 0);
    }

    gui::Space(8);
    gui::Label("Мои здания:", {.color = ScreenUi::Gold});
    // A list that did not come reads the same as an empty one here, but CanBuild tells them apart
    // and offers nothing without it.
    if (!p.buildings || p.buildings->empty()) gui::Label("    пока нет", {.color = ScreenUi::Dim});
    if (p.buildings)
        for (const BuildingRow& b : *p.buildings) {
            port::FlowRow row(rowW);
            if (b.here)
                row.Fitted(b.name, {.width = 210});
            else
                row.Fitted(port::Format(buf, "{} — {}", b.name, b.portName), {.width = 210});
            row.Label(port::Format(buf, "ур. {}, {}/ч", b.level, b.perHour), {.width = 120});
            row.Label(port::Format(buf, "{} зол./ед.", b.goldPerUnit), {.width = 110});
            // This text may lie in buf, so no other Format may come between here and the button
            // that shows it.
            const std::string_view up =
                b.upgrade <= 0 ? std::string_view("предел") : port::Format(buf, "Расширить {}", b.upgrade);
            if (row.Button(up, {.width = 150}, CanUpgrade(p, b))) c.out.Production(ProdOp_Upgrade, b.id);
            if (row.Button("Снести", {.width = 90}, b.here)) c.out.Production(ProdOp_Demolish, b.id);
        }

    gui::Space(8);
    gui::Label("Можно поставить здесь:", {.color = ScreenUi::Gold});
    if (!p.canBuild || p.canBuild->empty())
        port::Para("    этот порт ничего подходящего не производит", ScreenUi::Dim);
    if (p.canBuild)
        for (const CanBuildRow& r : *p.canBuild) {
            port::FlowRow row(rowW);
            row.Fitted(r.name, {.width = 210});
            row.Fitted(r.material, {.width = 120});
            row.Label(port::Format(buf, "{} зол.", r.cost), {.width = 110});
            // The request names the good the building makes, not its row in the list. A building
            // already standing keeps its row, with the button disabled and relabelled.
            if (row.Button(r.already ? "уже есть" : "Построить", {.width = 150}, CanBuild(p, r)))
                c.out.Production(ProdOp_Build, r.good);
        }
}
