#pragma once
// Steering and prediction of the own ship. Lives for one stay at sea: ResetStay at each welcome (the
// server's new session numbers the inputs afresh and has none of the pending steps).
#include <cstdint>
#include <deque>

#include "ships/motion.h"

// One fixed step taken at sea and sent to the server, kept until the server acknowledges it.
struct PendingStep {
    uint32_t seq = 0;
    float dt = 0;
    float throttle = 0;
    float rudder = 0;
    bool autoOn = false;
    float autoX = 0, autoY = 0;
};

struct SteeringState {
    uint32_t inputSeq = 0;
    std::deque<PendingStep> pending;  // oldest first, at most 240
    int sail = 1, sailWanted = 1;     // five sail levels, 0..4
    float rudderWanted = 0;
    float touchRudder = 0;
    bool wantDockToggle = false;
    bool autoOn = false;
    float autoX = 0, autoY = 0;
    int autoSail = 0;
    ShoreHold courseHold;  // how long land has blocked the autopilot's course
    float errX = 0, errY = 0, errH = 0;
    float prevX = 0, prevY = 0, prevH = 0;
    float curX = 0, curY = 0, curH = 0;
    bool haveStep = false;
    float fireUntil = -9;
};
