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
int RunEngine(const Options& options, const SceneBuilder& build, const AheadJob& ahead = {});

// Fixed-step accounting, exposed for tests: how many 0.02 s steps are due for a frame of dt seconds
// with the carried accumulator (updated in place). A long stall runs at most kMaxCatchUp steps.
constexpr int kMaxCatchUp = 8;
int DueFixedSteps(double& accumulator, double dt);

}  // namespace plat
