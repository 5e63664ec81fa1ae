#pragma once
// The game scene: what the scene builder puts into a fresh scene at start and at every restart.
#include <string>

#include "platform/app.h"

namespace plat {
class Scene;
}

class SeaClient;

struct GameSceneSetup {
    // Sign-in data for automated runs, used by the first scene only (see main.cpp).
    std::string presetLogin, presetPassword;
};

// The game scene's ahead job (the engine runs it while the window opens): the world file read and its
// island meshes worked out.
void PrepareGameScene();

// Builds the client object and the world objects (world builder, sea, camera) for the options.
SeaClient* BuildGameScene(plat::Scene& scene, const plat::Options& options, GameSceneSetup& setup);
