#pragma once
// The first voyage of a new captain in nine steps. Each step has a task, a hint and a test on a small
// record of facts (Ctx) that the fixed step refreshes and the volley, sinking and trade results feed.
// A step passes as soon as its test holds; facts seen early still count when their step comes.
#include <array>
#include <cstdint>
#include <string>

// The training waters' banner. Lives for the session: after a reconnection the edge is said only
// when it is crossed.
struct TrainingState {
    bool wasSafe = true;
    std::string zoneWarn;
    float zoneWarnAt = -99;  // game clock
};

class Tutorial {
  public:
    struct Ctx {
        int32_t sail = 0;
        float speed = 0;
        float rudder = 0;
        bool waypoint = false;
        int32_t dockedAt = -1;
        bool firedVolley = false, firedPort = false, firedStarboard = false;
        bool sank = false;
        bool bought = false, sold = false;
    };
    struct Step {
        const char* text;
        const char* hint;
        bool (*done)(const Ctx&);
        const char* touchHint = nullptr;  // where the hint names a key: the same for a touch screen
    };

    static constexpr int32_t Furled = 1;  // the sail index of furled sails
    static const std::array<Step, 9> Steps;

    Ctx ctx;
    int32_t step = -1;  // −1 never started; Steps.size() finished

    bool Running() const { return step >= 0 && step < Total(); }
    int Number() const { return step + 1; }
    static int Total() { return static_cast<int>(Steps.size()); }
    const Step* Current() const { return Running() ? &Steps[static_cast<size_t>(step)] : nullptr; }

    // Begins at the first step unless it ever started (a finished tutorial stays finished).
    void Start();
    // From the first step again, with the facts of the lessons forgotten.
    void Restart();
    // Ends it at once; true when it had been started.
    bool Finish();
    // Passes every step whose test holds; true only for the call that passes the last one.
    bool Update();
    // A volley of the own ship: side < 0 port, > 0 starboard, 0 neither.
    void NoteVolley(int side);
};
