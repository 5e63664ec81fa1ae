#pragma once
// The brotherhood window (B): for a captain outside one, a pending invitation and the form to found
// one; for a member, the main tab (treasury, ports, leaving) and the crew tab (members and their
// ranks, inviting, applications). Every button sends one brotherhood command; the window changes
// only when the next state arrives.
#include <string>
#include <vector>

#include "ui/screen.h"

struct BhStateMsg;

// Lives for the session with the deck; the tab, its scroll and the typed fields are its own and
// keep their contents between openings.
class BrotherhoodScreen : public Screen {
  public:
    static constexpr float W = 560, H = 430;
    static const std::vector<std::string> BhTabs;  // "Главное", "Состав"
    // The typed limits of the fields, in characters.
    static constexpr int NameLimit = 24, TagLimit = 5, AmountLimit = 9, NickLimit = 32;

    void OnOpen(ScreenContext& c) override;  // asks for the brotherhood state
    void Draw(ScreenContext& c) override;
    void OnReset() override;

    int bhTab = 0;  // 0 main, 1 crew
    glm::vec2 bhScroll{};
    std::string bhName, bhTag, bhAmount = "1000", bhInviteNick;

  private:
    void DrawBhOutside(ScreenContext& c, const BhStateMsg& m, float rowW);
    void DrawBhMain(ScreenContext& c, const BhStateMsg& m, float rowW);
    void DrawBhCrew(ScreenContext& c, const BhStateMsg& m, float rowW);
};
