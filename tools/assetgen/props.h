#pragma once
// Props: the palm and the rock of the island scatter (origin at the foot, upright along +y, about
// 5.5 m and 1.6 m tall), and the three floating wrecks (broken hulls about 6.5 long with their
// waterline at the origin; the game scales them by 2.6).
#include "assetgen/glb.h"

namespace assetgen {

Document Palm();
Document Rock();
// Wreck n of 1…3: a listing stern half, a capsized hull, a bow going down among floating debris.
Document Wreck(int n);

}  // namespace assetgen
