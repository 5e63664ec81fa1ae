#pragma once
// The world map (K): the whole sea with the port names, the own ship and its course, and the list of
// every port with a course button. A screen of the deck: it reads the received records and asks the
// client for the land and the course.
#include <string>
#include <vector>

#include "platform/gui.h"
#include "ui/screen.h"

struct ReceivedState;

// One row of the port list, worked out from the records the client holds.
struct PortLine {
    int id = 0;
    std::string name;
    std::string owner;     // the world map's, else the overview's, else "—"
    std::string distance;  // "{d} ед."
    bool going = false;    // the autopilot is steering for this port: the button says "идём"
    bool store = false;    // only from the world map
    int fleet = 0;
    std::string fort;  // "форт {level} · {share}%", empty without a known share
    plat::gui::Color fortColor{1, 1, 1, 1};
    std::string surplus, deficit;  // goods, joined with ", "; empty for none
    std::string siege;             // the open siege window's line, empty when closed or unknown
};

// Lives for the session with the deck; the list's scroll is its own.
class WorldMapScreen : public Screen {
  public:
    void OnOpen(ScreenContext& c) override;  // asks for the world map record
    void Draw(ScreenContext& c) override;
    void OnReset() override { listScroll_ = {0, 0}; }

    // The map's square: min(Vh − 80, 0.52 Vw).
    static float MapSize(float vw, float vh);
    // A welcome with a world size of 0 or no number would map every dot to infinity: both maps
    // stay empty then.
    static bool WorldSized(float worldSize);
    // The list row of a port at (x, y), from the world map, overview and forts records and the own ship.
    static PortLine PortRow(const ScreenContext& c, int id, const std::string& name, float x, float y);
    // The good name of each id (the port states', else "№" + id), joined with ", ".
    static std::string Names(const ReceivedState& recv, const std::vector<int>& ids);

  private:
    void DrawDots(ScreenContext& c, const plat::gui::Rect& box);
    void DrawPortList(ScreenContext& c, const plat::gui::Rect& area);
    glm::vec2 listScroll_{0, 0};
};
