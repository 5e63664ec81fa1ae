#pragma once
// Scene configuration of the client: set when the scene is built; only host changes at run time.
// Lives for the session (the scene builder sets it again).
#include <string>

namespace plat {
class GameObject;
}

// The default game and account server host; --host or the stored "sea.host" replace it.
inline constexpr const char* kDefaultHost = "kordavea.ru";

struct SceneConfig {
    std::string host = kDefaultHost;
    plat::GameObject* myShip = nullptr;
    plat::GameObject* cameraFollow = nullptr;  // the chase camera's object
    bool mirrorGunSide = false;
    bool probeUnknown = false;
    bool previewWorld = false;  // --preview-world: the world only, no server and no login window
    // Sign-in and registration give up after this long: the window must never wait for ever.
    double authTimeoutSeconds = 30;
};
