#pragma once
// The engine loop. Builds the scene with the given function, then runs frames until quit:
// input → due fixed steps → Update (client first) → routines → LateUpdate → GUI pass → render → present.
#include <functional>

#include "platform/app.h"

namespace plat {

class Scene;
using SceneBuilder = std::function<void(Scene&)>;

// ahead: work that needs no scene, GL or GUI (reading and preparing large data), run on a worker thread
// while the back end opens the window, and finished before the scene is built. Its exceptions are
// logged, not thrown.
using AheadJob = std::function<void()>;
// Ending::Process: the process ends when this returns (the program's main), so the scene's objects,
// the GUI and the renderer's GPU copies are left to the exit rather than freed one by one; the caller
// then ends the process without running static destructors (EndProcess). Everything written — the log,
// preferences, the secure store, the net figures, screenshots — is written and closed before the return
// either way, and the window, GL context and display are still closed in order (the GL driver's own
// files, such as its shader cache, are its to finish).
enum class Ending { Clean, Process };
int RunEngine(const Options& options, const SceneBuilder& build, const AheadJob& ahead = {},
              Ending ending = Ending::Clean);
// Flushes the C streams and ends the process with code, running no destructors or exit handlers.
[[noreturn]] void EndProcess(int code);

// Fixed-step accounting, exposed for tests: how many 0.02 s steps are due for a frame of dt seconds
// with the carried accumulator (updated in place). A long stall runs at most kMaxCatchUp steps.
constexpr int kMaxCatchUp = 8;
int DueFixedSteps(double& accumulator, double dt);

}  // namespace plat
