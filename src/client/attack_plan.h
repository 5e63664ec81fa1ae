#pragma once
// The input script's "attack": what a captain does, frame by frame, to sink one ship with the keys
// and the mouse. It closes in, keeps a broadside to the ship at a little over half the guns' range,
// looks across the deck to that side (which picks the broadside, as the right-button drag does) and
// fires when the balls will cross the hull. Free of the engine: the client fills the sight from
// its records and turns the move into keys.

struct AttackSight {
    float myX = 0, myY = 0, myHeading = 0, mySpeed = 0;
    int sail = 1;        // the wanted sail level, 0 astern … 4 full
    float camTurn = 0;   // the chase camera's turn, degrees
    int reloadPort = 0;  // ms until each broadside is ready
    int reloadStarboard = 0;
    int gunsPort = 1, gunsStarboard = 1;             // both 0: not known yet
    float range = 330, ballSpeed = 440, span = 12;   // the own cannon
    float tx = 0, ty = 0, tHeading = 0, tSpeed = 0;  // the ship attacked, where it is drawn
    float tLength = 28, tBeam = 8;
    // Land within a short sail ahead, and a little to port or starboard of the bow.
    bool landAhead = false, landPort = false, landStarboard = false;
    bool engaged = false;                            // the last plan's: fighting rather than closing in
    bool firedPort = false, firedStarboard = false;  // each side has fired in this fight
};

struct AttackMove {
    int rudder = 0;  // −1 port (Left), +1 starboard (Right)
    int sail = 1;    // the sail level wanted
    float turn = 0;  // the camera turn wanted, degrees
    int side = 0;    // the broadside that turn picks: 1 port, 2 starboard
    bool fire = false;
    bool engaged = false;  // for the next sight
};

namespace AttackPlan {

inline constexpr float CloseIn = 0.85f;  // of the range: nearer than this the fight is on
inline constexpr float Break = 1.1f;     // of the range: farther than this it closes in again
inline constexpr float Keep = 0.55f;     // of the range: the distance held in the fight
inline constexpr float LookTurn = 90;    // degrees: the camera square across the deck

AttackMove Plan(const AttackSight& s);

}  // namespace AttackPlan
