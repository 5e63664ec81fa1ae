#pragma once
// The sieges window (O): the sieges under way with landing, joining and the victor's spoils, and
// every port that can be held: declaring a siege on it, or, for the brotherhood's own, fortifying,
// collecting its treasury and setting its tax.
#include <cstdint>
#include <string>

#include "ui/screen.h"

struct SiegeMsg;

// Lives for the session with the deck; the scroll and the typed tax are its own.
class SiegesScreen : public Screen {
  public:
    static constexpr float W = 700, H = 470;
    static constexpr int TaxLimit = 3;  // characters of the tax field

    void OnOpen(ScreenContext& c) override;  // asks for the sieges state
    void Draw(ScreenContext& c) override;
    void OnReset() override;

    // The player may declare: with a brotherhood, and ranked high enough in it.
    static bool MayDeclare(const SiegeMsg& m);
    // A time of the message as the 32-bit milliseconds the time-left text takes.
    static int Ms32(int64_t ms);

    glm::vec2 siegeScroll{};
    std::string taxPercent = "10";

  private:
    void DrawActiveSieges(ScreenContext& c, const SiegeMsg& m, float rowW);
    void DrawSiegePorts(ScreenContext& c, const SiegeMsg& m, float rowW);
};
