#pragma once
// Resource paths ("Ships/Flag") to files under the resource folder.
#include <optional>
#include <string>

namespace plat {

// The file for a resource path with the given extension (".png"), or empty when it is missing or
// the path would leave the resource folder (absolute, or with a ".." part).
std::string ResolveResource(const std::string& resourcePath, const std::string& extension);

// The resource loader. A path names a resource without its extension; the first known extension
// that exists wins (".json", ".txt", ".glb", ".png", ".vert", ".ttf"). Missing → none.
struct Resources {
    static std::string Find(const std::string& resourcePath);  // the file, or empty
    static std::optional<std::string> LoadText(const std::string& resourcePath);
};

}  // namespace plat
