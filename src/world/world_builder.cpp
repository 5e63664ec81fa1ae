// The world build. Reads the "world" resource and builds the scene and the land model from it.
#include "world/world_builder.h"

void WorldBuilder::Start() {
    if (buildWater) BuildWater();
}
