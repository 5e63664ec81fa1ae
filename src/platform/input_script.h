#pragma once
// The input script (--input-script FILE): timed keys, clicks, buttons by caption, typed text, awaits,
// screenshots and quit, for automated runs, bots and end-to-end tests.
//
// One action a line, run in order from the first frame; "#" outside quotes starts a comment:
//   wait SECONDS | await sea | await port | await login | await step N | await text "TEXT"
//   tap KEY | down KEY | up KEY | hold KEY SECONDS      (SDL key names: Up, Space, E, F1, Return, …)
//   click X Y (UI units) | button "LABEL" [N] | type "TEXT" | wheel N | shot FILE | quit
//   texts FILE           (the texts of the last pass with their rectangles, one JSON object a line)
//   door "NAME"          (a building of the town view: its door's projected centre is clicked)
//   attack "NAME" [SECONDS]                             (a drive: the game plays the keys)
// The script is parsed whole before the first frame. It runs on the engine's real clock and writes
// into the input snapshot before the frame's hooks run, so the game sees it as real input. A line
// that cannot be done logs its number and why, and the run ends with exit status 3.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/input.h"

namespace plat {

struct ScriptAction {
    enum class Kind {
        Wait,
        Await,
        AwaitText,
        Tap,
        Down,
        Up,
        Hold,
        Click,
        Button,
        Door,
        Type,
        Focus,
        Wheel,
        Shot,
        Texts,
        Quit,
        Drive
    };
    Kind kind = Kind::Wait;
    int line = 0;
    std::string
        text;  // the condition, the text, the caption, the door, the typed text, the file or the drive's aim
    std::string verb;  // a drive's name; a condition's argument
    std::string keyName;
    Key key = Key::None;
    double seconds = 0;  // wait, hold, a drive's time limit
    float x = 0, y = 0;  // click (UI units); wheel: x
    int nth = 1;         // button: the Nth widget with that caption, from 1
};

struct ScriptError {
    int line = 0;  // 0: the file as a whole
    std::string why;
};

// The conditions "await NAME" may name; the game registers what each means.
inline constexpr std::string_view kScriptConditions[] = {"sea", "port", "login"};
// Conditions that take a whole number from 1: "await step N" (the tutorial has passed step N).
inline constexpr std::string_view kScriptCountConditions[] = {"step"};

// Drives: actions whose input the game works out frame by frame from what it sees (bringing a
// broadside to bear on a moving ship), played as keys and a right-button drag like a player's.
inline constexpr std::string_view kScriptDrives[] = {"attack"};
inline constexpr double kDriveSeconds = 120;  // a drive's limit when the line gives none

// What a drive wants of one frame's input. Keys it no longer holds are released; a tapped key is
// released in the next frame (and cannot be tapped again in that frame).
struct DriveInput {
    static constexpr size_t kMaxKeys = 4;
    std::array<Key, kMaxKeys> hold{};
    size_t holds = 0;
    std::array<Key, kMaxKeys> tap{};
    size_t taps = 0;
    float dragX = 0;  // pixels the pointer moves right with the right button held (orbits the camera)
    void Hold(Key k) {
        if (holds < kMaxKeys) hold[holds++] = k;
    }
    void Tap(Key k) {
        if (taps < kMaxKeys) tap[taps++] = k;
    }
};
enum class DriveState { Running, Done, Failed };
// aim: the drive's text; first: its first frame; why: the reason of a failure.
using Drive = std::function<DriveState(std::string_view aim, bool first, DriveInput& in, std::string& why)>;

// Parses a whole script. On the first line that cannot be read returns nothing and fills error.
std::optional<std::vector<ScriptAction>> ParseInputScript(std::string_view text, ScriptError& error);

class InputScript {
  public:
    static constexpr double kAwaitSeconds = 30;
    static constexpr int kExitCode = 3;
    // "button": passes it waits for the widget to appear, and at most this many moves before it
    // clicks; "type": passes it waits for a field to take the keys; both for no more than a moment.
    static constexpr int kSettlePasses = 8;
    static constexpr int kFocusPasses = 3;
    static constexpr double kFocusSeconds = 0.5;

    explicit InputScript(std::vector<ScriptAction> actions, double awaitSeconds = kAwaitSeconds);
    // Reads and parses the file; nothing with a Russian reason (its line number inside) on failure.
    static std::optional<InputScript> Load(const std::string& path, double awaitSeconds, std::string& error);

    // Once a frame, after the events and the clocks and before any hook: advances the script to now
    // (seconds on the engine's clock) and writes its input into in.
    void BeginFrame(double now, InputState& in);
    // A shot of this frame is wanted: the engine saves it after the frame is presented and reports.
    bool ShotWanted() const { return shotPending_; }
    const std::string& ShotPath() const { return shotPath_; }
    void ShotDone(bool ok, const std::string& error);

    bool Failed() const { return failed_; }
    bool Finished() const { return index_ >= actions_.size(); }
    int ExitCode() const { return failed_ ? kExitCode : 0; }
    const std::string& FailureLine() const { return failure_; }  // the logged line, for tests

    // "await NAME": the owner's test of a condition. A later registration of the same name replaces
    // the earlier one; RemoveConditions drops the owner's (a component going away must call it).
    static void SetCondition(std::string_view name, const void* owner, std::function<bool()> test);
    // A condition with a number ("await step N").
    static void SetCountCondition(std::string_view name, const void* owner, std::function<bool(int)> test);
    // A drive of kScriptDrives; RemoveConditions drops the owner's drives too.
    static void SetDrive(std::string_view name, const void* owner, Drive drive);
    static void RemoveConditions(const void* owner);
    static bool ConditionHolds(std::string_view name);  // false when nothing is registered
    // "door NAME": the owner's finder of a named door in view, in pixels from the top-left corner
    // (none when no such door is in view). RemoveConditions drops it with the owner's conditions.
    // inView lists the doors in view for the log of a door that is not.
    using DoorFinder = std::function<std::optional<glm::vec2>(std::string_view name)>;
    static void SetDoorFinder(const void* owner, DoorFinder find, std::function<std::string()> inView = {});
    static bool ConditionHolds(std::string_view name, int n);

  private:
    // Runs one step of the current action; true when it is done. injected: it changed the input.
    bool Step(ScriptAction& a, double now, InputState& in, bool& injected);
    void Fail(const ScriptAction& a, const std::string& why);
    void Press(InputState& in, Key k);
    void Release(InputState& in, Key k);
    void Point(InputState& in, float px, float py);
    void Mouse(InputState& in, bool down);
    // A drive's frame: its keys, taps and drag into in; EndDrive lets go of all it holds.
    void ApplyDrive(const DriveInput& want, InputState& in);
    void EndDrive(InputState& in);

    std::vector<ScriptAction> actions_;
    double awaitSeconds_;
    size_t index_ = 0;
    bool started_ = false;
    int phase_ = 0;
    double startedAt_ = 0;
    long startedPass_ = 0;   // the GUI passes finished when the current action began
    long startedFrame_ = 0;  // the frame the current action began in
    size_t typed_ = 0;       // bytes of a type action already typed
    float clickX_ = 0, clickY_ = 0;
    // "button": where the widget was seen last and in which pass, so the click waits for a layout
    // that has settled (a screen's first pass may still place its rows by the previous screen).
    // "type": the pass it began waiting for a focused field in. "door": the same by frames.
    float aimAt_[4] = {};  // x, y, w, h in pixels
    long aimPass_ = -1;
    int aimMoves_ = 0;
    bool shotPending_ = false, shotReported_ = false, shotOk_ = false;
    std::string shotPath_, shotError_;
    bool failed_ = false;
    std::string failure_;
    long frames_ = 0;
    // The current drive's held keys, the keys it tapped last frame and whether it holds the right
    // button.
    DriveInput driveHeld_, driveTapped_;
    bool driveRight_ = false;
};

}  // namespace plat
