#pragma once
// The bank tab of the port window (tab 11): the deposit and the gold carried, an amount to type and
// the buttons that deposit and withdraw it. The typed amount is the tab's own, kept for the stay.
#include <string>

#include "ui/port/port_window.h"

class BankScreen : public PortTab {
  public:
    static constexpr int AmountLimit = 9;  // characters of the amount field: always within int32

    std::string bankAmount = "1000";

    void Draw(ScreenContext& c) override;
    void OnReset() override {
        PortTab::OnReset();
        bankAmount = "1000";
    }
};
