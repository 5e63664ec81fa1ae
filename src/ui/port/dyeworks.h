#pragma once
// The dyeworks (tab 12): the captain's livery, a colour for each of six parts and a sail pattern,
// edited as a draft that the own ship wears while the tab is open, each changed part priced, and
// paid for when applied. The livery's code, its prices and tables are Paint's (ships/paint.h).
#include <string>
#include <string_view>

#include "ui/port/port_window.h"

class DyeworksScreen : public PortTab {
  public:
    // The narrowest row that holds a part's name, its eleven cells and its price on one line.
    static constexpr float PartRowNeeds = 96 + 58 + 10 * 26 + 11 * 4 + 4 + 60;

    void Draw(ScreenContext& c) override;
    // The livery with one part's colour replaced, the pattern kept.
    static std::string SetPart(std::string_view livery, int part, int color);
    // The livery with the six colours kept and the pattern replaced.
    static std::string SetPattern(std::string_view livery, int pattern);
    // The class the prices are measured on: the captain's ship, 0 before the captain message.
    static int ShipClass(const ScreenContext& c);

  private:
    // One colour button of a part (0: the unpainted wood); true when pressed.
    static bool PaintCell(const std::string& draft, int part, int color, float width);
};
