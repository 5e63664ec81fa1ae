// Resource paths to files. Paths come from code and from the world file, so they are kept inside the
// resource folder.
#include "platform/resource_path.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/app.h"

namespace plat {

std::string ResolveResource(const std::string& resourcePath, const std::string& extension) {
    if (resourcePath.empty()) return {};
    const std::filesystem::path rel(resourcePath);
    // A root name such as "C:" is refused even when the path is not absolute, since joining it
    // could discard the resource folder.
    if (rel.is_absolute() || rel.has_root_name()) return {};
    for (const auto& part : rel)
        if (part == "..") return {};
    // The extension is appended as text, so a dot in the name survives: "v1.2" with ".png" gives
    // "v1.2.png".
    const std::filesystem::path file = std::filesystem::path(App::ResourceDir()) / (resourcePath + extension);
    std::error_code ec;
    // With an error code the check does not throw; a failure, like a folder, counts as missing.
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    return file.string();
}

std::string Resources::Find(const std::string& resourcePath) {
    // The empty extension, tried last, matches a path that already carries its own.
    for (const char* ext : {".json", ".txt", ".glb", ".png", ".vert", ".ttf", ""}) {
        std::string file = ResolveResource(resourcePath, ext);
        if (!file.empty()) return file;
    }
    return {};
}

std::optional<std::string> Resources::LoadText(const std::string& resourcePath) {
    const std::string file = Find(resourcePath);
    if (file.empty()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace plat
