// The tavern tab (tab 7): the crew and its hire, the contract taken or offered, the rumours.
#include "ui/port/tavern.h"

#include "net/commands.h"
#include "net/received_state.h"
#include "ui/port/port_layout.h"

namespace gui = plat::gui;

std::unique_ptr<PortTab> TavernTab() {
    return std::make_unique<TavernScreen>();
}

void TavernScreen::OnOpen(ScreenContext& c) {
    c.out.Tavern(TavernOp_State, 0);
}

// With 32 of 40 aboard 8 are missing; with 45 of 40 the difference of -5 becomes 0, which disables
// both hire buttons and hides the warning in Draw.
int TavernScreen::Missing(const TavernMsg& t) {
    return std::max(t.crewMax - t.crew, 0);
}

void TavernScreen::Draw(ScreenContext& c) {
    if (!c.recv.tavernState) {
        // Asks again whenever port::Waiting returns true; the return keeps the missing state from
        // being read below.
        if (port::Waiting(Waiting)) c.out.Tavern(TavernOp_State, 0);
        return;
    }
    const TavernMsg& t = *c.recv.tavernState;
    char buf[512];
    port::Para(port::Format(buf, "Экипаж: {} из {}      Наём — {} золота за человека", t.crew, t.crewMax,
                            t.hirePrice));
    // Taken once, so the enable tests, the number on the button and the number sent all agree
    // within a pass.
    const int missing = Missing(t);
    {
        port::FlowRow row(rowW);
        // The label is fixed but the request is not: with 4 missing it asks for 4, so a press
        // never asks for more than the complement.
        if (row.Button("Нанять 10", {.width = 110}, missing > 0))
            c.out.Tavern(TavernOp_Hire, std::min(missing, 10));
        if (row.Button(port::Format(buf, "Добрать всех ({})", missing), {.width = 180}, missing > 0))
            c.out.Tavern(TavernOp_Hire, missing);
    }
    if (missing > 0) port::Para("    неполный состав бьёт по рулю и перезарядке", ScreenUi::Warn);

    gui::Space(10);
    // A contract already taken hides any offer. The pointer stays null when there is neither, and
    // it points into the message, so nothing is copied.
    const Contract* shown = t.contract ? &*t.contract : t.offer ? &*t.offer : nullptr;
    if (shown) {
        port::Para(port::Format(buf, "{}{}", t.contract ? "Поручение: " : "Предлагают: ", shown->title),
                   ScreenUi::Gold);
        port::Para(port::Format(buf, "    {}", shown->detail));
        port::Para(port::Format(buf, "    награда {}", shown->reward));
        port::FlowRow row(rowW);
        // The text above is shared by both cases, so the buttons must look again at which one it
        // is. Delivery waits for canDeliver, while giving up is possible at any time.
        if (t.contract) {
            if (row.Button("Сдать", {.width = 120}, t.canDeliver)) c.out.Tavern(TavernOp_Deliver, 0);
            if (row.Button("Отказаться", {.width = 130})) c.out.Tavern(TavernOp_Abandon, 0);
        } else if (row.Button("Взяться", {.width = 120})) {
            c.out.Tavern(TavernOp_Take, 0);
        }
    } else {
        port::Para("Поручений сейчас нет — загляните позже", ScreenUi::Dim);
    }

    // The heading is drawn only when there is at least one rumour to put under it.
    if (t.rumors && !t.rumors->empty()) {
        gui::Space(10);
        gui::Label("Слухи:", {.color = ScreenUi::Gold});
        for (const std::string& r : *t.rumors) port::Para(port::Format(buf, "    {}", r), ScreenUi::Dim);
    }
}
