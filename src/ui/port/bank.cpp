// The bank tab: what lies on deposit and what is carried, and the typed amount deposited or
// withdrawn. A bad amount is sent as 0 and left to the server.
#include "ui/port/bank.h"

#include <memory>

#include "game/own_state.h"
#include "net/records/port_records.h"
#include "ui/port/port_text.h"

namespace gui = plat::gui;

std::unique_ptr<PortTab> BankTab() {
    return std::make_unique<BankScreen>();
}

void BankScreen::Draw(ScreenContext& c) {
    if (!c.dock.portState) return;
    const PortStateMsg& ps = *c.dock.portState;
    char buf[64];
    gui::Label(PortFormat(buf, "На вкладе: {}", ps.bank));
    gui::Label(PortFormat(buf, "При себе: {}", ps.gold));
    gui::Space(6);
    {
        PortRow row(rowW);
        row.Label("Сумма", 50);
        row.Field(bankAmount, AmountLimit, 90, "bank.amount");
        if (row.Button(true, "Положить", 100)) c.out.Bank(Amount(bankAmount));
        if (row.Button(true, "Снять", 100)) c.out.Bank(-Amount(bankAmount));
    }
    gui::Space(8);
    gui::Label("Золото при себе тонет вместе с кораблём. Вклад — нет.",
               {.color = ScreenUi::Dim, .wrap = true});
}
