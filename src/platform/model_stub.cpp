// Placeholder until the model loader lands: no model is found.
#include "platform/model.h"

namespace plat {

const GameObject* Models::Load(const std::string& /*resourcePath*/) {
    return nullptr;
}

}  // namespace plat
