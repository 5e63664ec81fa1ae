#pragma once
// The people window (P): four rankings of captains, the brotherhoods' ranking and the mail with
// friend requests, friends, conversations and notices. A ranking row writes to a captain, asks him
// to be a friend or invites him to the brotherhood.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/screen.h"

struct RatingMsg;
struct SocialMsg;
struct Dialog;

// Lives for the session with the deck: the tab, the scroll, the open conversation and the letter
// being written are its own, and survive closing the window.
class PeopleScreen : public Screen {
  public:
    static constexpr float W = 700, H = 470;
    static constexpr int MailTab = 5;
    static const std::vector<std::string> PeopleTabs;

    void OnOpen(ScreenContext& c) override;  // asks for the rating and the mail
    void Draw(ScreenContext& c) override;
    void OnReset() override;

    int peopleTab = 0;  // 0…5
    glm::vec2 peopleScroll{};
    int talkWith = -1;  // the captain whose conversation is open; −1 for none
    std::string mailText;

  private:
    void DrawRating(ScreenContext& c, const RatingMsg& r, float rowW);
    void DrawMail(ScreenContext& c, const SocialMsg& s, float rowW);
    void OpenMail(ScreenContext& c, int captain);
    int Tabs(int tab, float w);  // the tab chosen on the tab bar
    // The lines each message of the open conversation wraps to at this width, worked out again
    // only when the conversation or the width changes.
    const std::vector<uint16_t>& MessageLines(const Dialog& d, float width);

    struct {
        uint64_t key = 0;  // the texts, the conversation and the width they were measured for
        std::vector<uint16_t> lines;
    } wraps_;
};
