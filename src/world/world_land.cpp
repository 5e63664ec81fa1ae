/*
 * Holds one land for the whole program, lent out by reference and counted at each replacement.
 */
#include "world/world_land.h"

#include <utility>

namespace {

Land current;
uint64_t builds = 0;

}  // namespace

const Land& WorldLand::Get() {
    return current;
}

void WorldLand::Set(Land land) {
    current = std::move(land);
    ++builds;
}

uint64_t WorldLand::Builds() {
    return builds;
}
