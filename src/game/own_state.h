#pragma once
// The own captain and ship. Lives for the session (a sign-out restarts the scene with a fresh client);
// the welcome of each connection sets the ship, and ResetStay its speed and the sunk and combat flags.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "net/records/port_records.h"
#include "net/records/ship_records.h"

struct OwnState {
    uint32_t myId = 0;  // 0 until the welcome of a connection
    int myClass = 0;
    std::string myNick;
    float myX = 0, myY = 0, myHeading = 0, mySpeed = 0;
    int myHp = 0, myMaxHp = 0;
    int myCannon = 0;
    int64_t myGold = 0;
    int myTokens = 0;
    int myLevel = 0;
    int myXpCur = 0, myXpNeed = 0;
    float myXpRatio = 0;
    int myCrew = 0, myCrewMax = 0;
    int myGuns = 0, myGunSlots = 0, myGunsPort = 0, myGunsStarboard = 0;
    std::string myPaint = "0000000";
    std::string paintDraft = "0000000";
    bool amSunk = false;
    bool inCombat = false;
    float worldSize = 25000;
    std::optional<float> windDir;  // radians, once the server has sent the wind
};

// Ports and docking (the records shown by the port screens join with their screens).
// Lives for one stay at sea: ResetStay at each welcome (the server says again where the ship lies).
// The port window's open tab and its tabs' scroll live with the window (ui/port/port_window.h).
struct DockState {
    int dockedAt = -1;  // port id, -1 at sea
    std::string dockedName;
    int nearPort = -1;
    std::string nearPortName;
    float nearPortDist = std::numeric_limits<float>::max();
    bool townView = false;
    std::string hoverDoor;
    std::string portError;
    float portErrorAt = -99;
    std::optional<PortStateMsg> portState;  // none at sea; cleared on leaving port
    int tradeWaiting = 0;                   // quantity of the last trade not yet answered; < 0 sold
    std::optional<StoreMsg> storeState;
};
