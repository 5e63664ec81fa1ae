#pragma once
// Harbour props: a palm and a rock, origin at the foot, upright along +y, about 5 m and 1.5 m tall.
#include "assetgen/glb.h"

namespace assetgen {

Document Palm();
Document Rock();

}  // namespace assetgen
