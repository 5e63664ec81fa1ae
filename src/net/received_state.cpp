// The lookups over the received records that the client and the screens share.
#include "net/received_state.h"

#include <fmt/format.h>

#include <algorithm>

std::string ReceivedState::GoodName(int id) const {
    const auto it = goodNames.find(id);
    return it != goodNames.end() ? it->second : fmt::format("№{}", id);
}

float ReceivedState::FortShare(int portId) const {
    const auto it = forts.find(portId);
    if (it == forts.end() || !(it->second.maxHp > 0)) return -1;
    return std::clamp(it->second.hp / it->second.maxHp, 0.0f, 1.0f);
}
