#pragma once
// The ship motion rules the server runs too: the motion model, the waypoint autopilot, the wind's
// effect on sail and the hull measures. Pure functions of their arguments, so a server build can
// share this file unchanged and one process can run several seas.
#include <optional>

struct Land;

// The five numbers of a ship class that the motion model reads.
struct MotionClass {
    float maxSpeed = 0;     // game units per second
    float accel = 0;        // game units per second²
    float decel = 0;        // game units per second²
    float maxTurnRate = 0;  // radians per second at full speed
    float radius = 0;       // kept this far from land, game units
};

// Speed factors of forward sail with the wind from astern, from ahead and from the side.
struct WindFactors {
    float tail = 1.18f;
    float head = 0.58f;
    float beam = 1.0f;
};

// Where a ship moves in: the wind (none until the server has told it), its factors, the side of
// the world square and the sea's land.
struct MotionWorld {
    std::optional<float> windDir;  // radians, the direction the wind blows towards
    WindFactors wind;
    float worldSize = 25000;
    const Land* land = nullptr;  // none: open water everywhere; must outlive the steps it is used in
};

struct Motion {
    static constexpr float TwoPi = 6.2831855f;
    static constexpr float Pi = 3.1415927f;
    static constexpr float MinThrottle = -0.3f, MaxThrottle = 1.0f;
    static constexpr float ReverseBrake = 1.9f;  // decel factor when reversing sail while under way
    static constexpr float BlockedKeep = 0.55f;  // speed kept per step that land blocks an axis

    static constexpr float ArriveRadius = 34;
    static constexpr float StopSpeed = 2.5f;
    static constexpr float ErrRate = 2;
    static constexpr float SafeCenterX = 6000, SafeCenterY = 6000, SafeRadius = 2000;

    // One step of the motion model on (x, y, heading, speed). True when land held the ship back.
    static bool Step(float& x, float& y, float& h, float& v, float throttle, float rudder, float dt,
                     const MotionClass& cls, const MotionWorld& world);
    // The waypoint rule: throttle and rudder that steer towards (tx, ty) and hold station there.
    static void Autopilot(float x, float y, float heading, float speed, float tx, float ty, float& throttle,
                          float& rudder);
    // Speed factor of forward sail on a heading with the wind blowing towards `wind`.
    static float WindMult(float heading, float wind, const WindFactors& f);
    // a brought into [0, 2π).
    static float NormAngle(float a);
    // The shortest signed turn from heading `from` to heading `to`, radians in (−π, π]; measured in
    // degrees, as the ship views blend headings.
    static float ShortestTurn(float from, float to);
    // The training area.
    static bool InSafeWaters(float x, float y);
    // A state the model can take: every number finite. One that is not would stay so for good.
    static bool FiniteState(float x, float y, float heading, float speed);
    // Radius of the circle the ship's centre runs at full rudder, game units. The turn rate grows
    // with way up to top speed, so below it the circle is the same at every speed; faster (the wind
    // from astern) it widens.
    static float TurnRadius(const MotionClass& cls, const WindFactors& f);
};

// How long land has held a ship back under sail. The server tells a captain run aground from it, and
// the autopilot gives up a course that runs into a shore; the client's prediction keeps the same
// count for its own autopilot, so both stop it at the same step.
struct ShoreHold {
    static constexpr float HeldSpeed = 3;        // slower than this against land counts as held
    static constexpr float GroundAfter = 1;      // seconds held under sail before it is a grounding
    static constexpr float FreeAfter = 1;        // seconds clear before the next hold is a new one
    static constexpr float AutopilotGiveUp = 2;  // seconds of a course blocked by land that stop it

    float heldFor = 0;  // seconds held, this hold
    float freeFor = 0;  // seconds clear since the last hold
    bool told = false;  // this grounding has been reported

    // One step: whether the land held the ship back (Motion::Step's answer) under the throttle
    // sailed, and the speed after it.
    void Note(bool blocked, float throttle, float speed, float dt);
    // True once per grounding: the first step the hold has lasted GroundAfter.
    bool NewGrounding();
    bool Held(float seconds) const { return heldFor >= seconds; }
    void Reset() { *this = ShoreHold{}; }
};

// Hull measures: a hull is a capsule around its keel segment.
struct Collide {
    static constexpr float RamDamping = 0.8f;

    static void Keel(float x, float y, float heading, float length, float beam, float& ax, float& ay,
                     float& bx, float& by, float& r);
    // Squared distance between the closest points of segments A–B and C–D.
    static float SegDist2(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy);
    // Clear water between two hulls; negative when they overlap.
    static float HullGap(float x1, float y1, float h1, float len1, float beam1, float x2, float y2, float h2,
                         float len2, float beam2);
    // Pushes the moving hull (x, y, heading, speed) out of the other one when they overlap, losing
    // the way it had into it; false when they are clear. The client's prediction and the server
    // both move ships through this.
    static bool PushOut(float& x, float& y, float heading, float& speed, float len1, float beam1, float ox,
                        float oy, float oh, float len2, float beam2);
};
