#pragma once
// A small writer of binary glTF 2.0 (.glb) files and PNG images, for the asset generator and for test
// fixtures. Coordinates are glTF's own (right-handed, +y up, +z the asset's front, +x its left);
// triangles wind counter-clockwise seen from the front. Everything is embedded: one buffer in the
// file's binary chunk, images as PNG bytes in it. The output depends only on the input (no clocks,
// no paths), so generated files are identical on every build.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Primitive {
    std::vector<glm::vec3> positions, normals;  // normals may be empty (the reader computes them)
    std::vector<glm::vec2> uv;                  // may be empty
    std::vector<uint32_t> indices;              // 16-bit in the file when every index fits
    int material = -1;
};

struct MeshDef {
    std::string name;
    std::vector<Primitive> primitives;
};

struct MaterialDef {
    std::string name;
    glm::vec4 color{1};
    int image = -1;  // index into Document::images: the base colour texture
    bool doubleSided = false;
    float roughness = 0.9f;
};

struct NodeDef {
    std::string name;
    glm::vec3 translation{0};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1};
    bool useMatrix = false;  // write matrix instead of translation, rotation and scale
    glm::mat4 matrix{1};
    int mesh = -1;
    std::vector<int> children;
};

struct ImageDef {
    std::string name;
    std::vector<uint8_t> png;
};

struct Document {
    std::vector<NodeDef> nodes;
    std::vector<int> roots;  // the scene's root nodes
    std::vector<MeshDef> meshes;
    std::vector<MaterialDef> materials;
    std::vector<ImageDef> images;
};

// The .glb bytes of a document.
std::vector<uint8_t> Glb(const Document& doc);
// A .glb of a JSON text and a binary chunk as they are (no checks: test fixtures use it for broken files).
std::vector<uint8_t> PackGlb(const std::string& json, const std::vector<uint8_t>& bin);
// PNG bytes of 8-bit RGBA pixels, rows top to bottom.
std::vector<uint8_t> Png(int width, int height, const std::vector<uint8_t>& rgba);
// Writes the file only when its bytes differ from what is there (keeps timestamps of unchanged files).
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace assetgen
