#pragma once
// The daily reward window (N): the streak, the tokens and the reward cycle with today's claim.
#include "ui/screen.h"

// Lives for the session with the deck; the list's scroll is its own.
class DailyScreen : public Screen {
  public:
    static constexpr float W = 560, H = 420;
    void OnOpen(ScreenContext& c) override;  // asks for the daily state
    void Draw(ScreenContext& c) override;
    void OnReset() override { dailyScroll = {}; }

    glm::vec2 dailyScroll{};
};
