#pragma once
// The captain book (C): the career sheet of the last captain state, with its skills, achievements
// and relations tabs and the rename row. It sends two commands: a skill point spent and a rename.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/screen.h"

struct CaptainMsg;

// Lives for the session with the deck; the tab, its scroll and the typed name are its own.
class CaptainBookScreen : public Screen {
  public:
    static constexpr float W = 720, H = 520;
    static const std::vector<std::string> Tabs;  // "Навыки", "Достижения", "Отношения"
    static const std::vector<std::string> BranchNames;  // the skills' branches, in their order

    void OnOpen(ScreenContext& c) override;  // asks for a fresh captain state
    void Draw(ScreenContext& c) override;
    void OnReset() override;

    // The rename button's rule: the trimmed text longer than 2 characters, a price, the gold for it.
    static bool MayRename(std::string_view text, int renameCost, int64_t gold);

    int captainTab = 0;  // 0 skills, 1 achievements, 2 relations
    glm::vec2 captainScroll{};
    std::string renameText;

  private:
    void DrawSkills(ScreenContext& c, const CaptainMsg& m, float rowW);
    void DrawAchievements(const CaptainMsg& m, float rowW);
    void DrawReputation(const CaptainMsg& m, float rowW);
    void DrawRename(ScreenContext& c, const CaptainMsg& m, float rowW);
};
