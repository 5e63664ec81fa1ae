#pragma once
// WorldBuilder: the scene component that builds the world from the "world" resource when it
// starts: the sea and far sea, the islands, and the land model and port list the game uses.
// Its statics are shared by the client; they are replaced whenever a world builder starts.
#include "platform/scene.h"

class WorldBuilder : public plat::Behaviour {
public:
    // ---- settings (scene configuration) --------------------------------------------------------
    float landHeight = 40;
    bool buildWater = true;

    // ---- world/world_builder.cpp: the build in its order -----------------------------------------
    void Start() override;

    // ---- world/sea/water_build.cpp: the far sea and the sea object --------------------------------
    void BuildWater();
};
