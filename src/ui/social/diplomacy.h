#pragma once
// The diplomacy window (L): the standing between the nations, the nations' opinion of the player's
// brotherhood, and its stance towards every other brotherhood with the buttons that change it.
#include <string_view>

#include "ui/screen.h"

struct BhRel;

// Lives for the session with the deck; only the scroll is its own.
class DiplomacyScreen : public Screen {
  public:
    static constexpr float W = 640, H = 440;

    void OnOpen(ScreenContext& c) override;  // asks for the diplomacy state
    void Draw(ScreenContext& c) override;
    void OnReset() override { diploScroll = {}; }

    // The mark between two nations: war whatever the standing, an alliance above 40, else peace.
    static std::string_view Mark(bool war, int value);

    glm::vec2 diploScroll{};

  private:
    void DrawStanceButtons(ScreenContext& c, const BhRel& b, bool canAct, float rowW);
};
