#pragma once
// Models: glTF 2.0 binary files (.glb) read into scene templates. A model is a template object in
// Scene::Templates() whose hierarchy mirrors the file's nodes: meshes with sub-meshes (one per
// primitive), named materials (the file's material names) with their base colours and textures.
// Each resource path is read once and cached for the whole run, a missing or broken file as nothing
// (with one warning saying why).
#include <string>
#include <vector>

namespace plat {

class GameObject;

class Models {
  public:
    // The template of resource path (e.g. "Ships/Sloop", "Port/Palm"), or null.
    static const GameObject* Load(const std::string& resourcePath);
    // Reads and parses those files ahead of their Load, on any thread (it touches neither the scene
    // nor GL): Load then only makes the templates. A file that was not preloaded is read by Load.
    static void Preload(const std::vector<std::string>& resourcePaths);
    // Forgets the cache (tests only; templates already made stay in Scene::Templates()).
    static void ClearCache();
};

}  // namespace plat
