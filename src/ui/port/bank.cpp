// The bank tab: what lies on deposit and what is carried, and the typed amount deposited or
// withdrawn. A bad amount is sent as 0 and left to the server.
#include "ui/port/bank.h"

#include <memory>

#include "game/own_state.h"
#include "net/records/port_records.h"
#include "ui/port/port_layout.h"

namespace gui = plat::gui;

std::unique_ptr<PortTab> BankTab() {
    return std::make_unique<BankScreen>();
}

void BankScreen::Draw(ScreenContext& c) {
    if (!c.dock.portState) return;
    const PortStateMsg& ps = *c.dock.portState;
    char buf[64];
    gui::Label(port::Format(buf, "На вкладе: {}", ps.bank));
    gui::Label(port::Format(buf, "При себе: {}", ps.gold));
    gui::Space(6);
    {
        port::FlowRow row(rowW);
        row.Label("Сумма", {.width = 50});
        row.Field(bankAmount, AmountLimit, 90, "bank.amount");
        if (row.Button("Положить", {.width = 100})) c.out.Bank(port::Amount(bankAmount));
        if (row.Button("Снять", {.width = 100})) c.out.Bank(-port::Amount(bankAmount));
    }
    gui::Space(8);
    gui::Label("Золото при себе тонет вместе с кораблём. Вклад — нет.",
               {.color = ScreenUi::Dim, .wrap = true});
}
