#pragma once
// Resource paths ("Ships/Flag") to files under the resource folder.
#include <string>

namespace plat {

// The file for a resource path with the given extension (".png"), or empty when it is missing or
// the path would leave the resource folder (absolute, or with a ".." part).
std::string ResolveResource(const std::string& resourcePath, const std::string& extension);

}  // namespace plat
