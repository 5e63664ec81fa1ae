// The far sea and the animated sea object.
#include "world/world_builder.h"

void WorldBuilder::BuildWater() {}
