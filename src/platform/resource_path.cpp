// Resource paths to files. Paths come from code and from the world file, so they are kept inside the
// resource folder.
#include "platform/resource_path.h"

#include <filesystem>
#include <system_error>

#include "platform/app.h"

namespace plat {

std::string ResolveResource(const std::string& resourcePath, const std::string& extension) {
    if (resourcePath.empty()) return {};
    const std::filesystem::path rel(resourcePath);
    if (rel.is_absolute() || rel.has_root_name()) return {};
    for (const auto& part : rel)
        if (part == "..") return {};
    const std::filesystem::path file = std::filesystem::path(App::ResourceDir()) / (resourcePath + extension);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    return file.string();
}

}  // namespace plat
