// The glTF binary writer: JSON made with nlohmann (keys sorted, so the text is stable), one buffer.
#include "assetgen/glb.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace assetgen {

namespace {

using nlohmann::json;

constexpr int kFloat = 5126, kU16 = 5123, kU32 = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;

// Fills up to the next multiple of 4: 5 bytes gain 3, while 8 or none gain nothing.
void Pad(std::vector<uint8_t>& bytes, uint8_t with) {
    while (bytes.size() % 4) bytes.push_back(with);
}

// Shifting puts the low byte first whatever the host's byte order, as GLB requires.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Gathers the binary chunk and the JSON that describes it. Each method returns the index of the
// entry it pushed, which is how the rest of the glTF text refers to it, so entries must not be
// reordered or removed.
class Packer {
  public:
    json views = json::array(), accessors = json::array();
    std::vector<uint8_t> bin;

    // Padding comes before the offset is read, so each view starts on a multiple of 4: after 6
    // bytes of indices the next starts at 8. The data is copied, so callers may pass temporaries.
    // Target 0 leaves the field out, as for images.
    int View(const void* data, size_t bytes, int target) {
        Pad(bin, 0);
        json v = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}};
        if (target) v["target"] = target;
        const auto* p = static_cast<const uint8_t*>(data);
        bin.insert(bin.end(), p, p + bytes);
        views.push_back(v);
        return static_cast<int>(views.size()) - 1;
    }

    // Made for N of 2 or 3, since anything but 2 is labelled VEC3. glTF demands min and max for
    // positions, hence bounds.
    template <int N>
    int Floats(const std::vector<glm::vec<N, float>>& v, bool bounds) {
        std::vector<float> flat;
        flat.reserve(v.size() * N);
        for (const auto& e : v)
            for (int c = 0; c < N; ++c) flat.push_back(e[c]);
        json a = {{"bufferView", View(flat.data(), flat.size() * 4, kArrayBuffer)},
                  {"componentType", kFloat},
                  {"count", v.size()},
                  {"type", N == 2 ? "VEC2" : "VEC3"}};
        if (bounds && !v.empty()) {
            glm::vec<N, float> lo = v[0], hi = v[0];
            for (const auto& e : v) {
                lo = glm::min(lo, e);
                hi = glm::max(hi, e);
            }
            a["min"] = json::array();
            a["max"] = json::array();
            for (int c = 0; c < N; ++c) {
                a["min"].push_back(lo[c]);
                a["max"].push_back(hi[c]);
            }
        }
        accessors.push_back(a);
        return static_cast<int>(accessors.size()) - 1;
    }

    // The largest index decides the width, not the number of indices: a flag cloth of 54 vertices
    // has 192 indices of 2 bytes each, 384 in all.
    int Indices(const std::vector<uint32_t>& idx) {
        const uint32_t top = idx.empty() ? 0 : *std::max_element(idx.begin(), idx.end());
        int view;
        int type;
        if (top <= std::numeric_limits<uint16_t>::max()) {
            std::vector<uint16_t> s(idx.begin(), idx.end());
            view = View(s.data(), s.size() * 2, kElementArrayBuffer);
            type = kU16;
        } else {
            view = View(idx.data(), idx.size() * 4, kElementArrayBuffer);
            type = kU32;
        }
        accessors.push_back(
            {{"bufferView", view}, {"componentType", type}, {"count", idx.size()}, {"type", "SCALAR"}});
        return static_cast<int>(accessors.size()) - 1;
    }
};

}  // namespace

// Meshes and images fill the packer as they are walked, so its views, accessors and byte length go
// into the JSON last. Indices in the document are written as given, without a range check.
std::vector<uint8_t> Glb(const Document& doc) {
    Packer p;
    json j;
    j["asset"] = {{"version", "2.0"}, {"generator", "kordavea assetgen"}};
    j["scene"] = 0;
    j["scenes"] = json::array({json{{"nodes", doc.roots}}});

    json nodes = json::array();
    for (const auto& n : doc.nodes) {
        // An explicit object, because a default json value is null and a node with nothing set
        // would be written as null.
        json o = json::object();
        if (!n.name.empty()) o["name"] = n.name;
        if (n.useMatrix) {
            json m = json::array();
            // glm indexes column first, which matches glTF's column-major order; the translation
            // lands in elements 12 to 14.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) m.push_back(n.matrix[c][r]);
            o["matrix"] = m;
        } else {
            // Values equal to glTF's defaults are left out, and the reader fills them in.
            if (n.translation != glm::vec3(0))
                o["translation"] = {n.translation.x, n.translation.y, n.translation.z};
            // glm's constructor takes w first, but glTF stores it last.
            if (n.rotation != glm::quat(1, 0, 0, 0))
                o["rotation"] = {n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w};
            if (n.scale != glm::vec3(1)) o["scale"] = {n.scale.x, n.scale.y, n.scale.z};
        }
        if (n.mesh >= 0) o["mesh"] = n.mesh;
        if (!n.children.empty()) o["children"] = n.children;
        nodes.push_back(o);
    }
    j["nodes"] = nodes;

    json meshes = json::array();
    for (const auto& m : doc.meshes) {
        json prims = json::array();
        for (const auto& pr : m.primitives) {
            json attrs = {{"POSITION", p.Floats<3>(pr.positions, true)}};
            if (!pr.normals.empty()) attrs["NORMAL"] = p.Floats<3>(pr.normals, false);
            if (!pr.uv.empty()) attrs["TEXCOORD_0"] = p.Floats<2>(pr.uv, false);
            // Mode 4 is a plain triangle list, three indices each.
            json o = {{"attributes", attrs}, {"indices", p.Indices(pr.indices)}, {"mode", 4}};
            if (pr.material >= 0) o["material"] = pr.material;
            prims.push_back(o);
        }
        json o = {{"primitives", prims}};
        if (!m.name.empty()) o["name"] = m.name;
        meshes.push_back(o);
    }
    j["meshes"] = meshes;

    if (!doc.materials.empty()) {
        json mats = json::array();
        for (const auto& m : doc.materials) {
            json pbr = {{"baseColorFactor", {m.color.r, m.color.g, m.color.b, m.color.a}},
                        {"metallicFactor", 0.0},
                        {"roughnessFactor", m.roughness}};
            // glTF wants a texture index here. The image index serves because the loop below makes
            // one texture per image in the same order.
            if (m.image >= 0) pbr["baseColorTexture"] = {{"index", m.image}};
            json o = {{"name", m.name}, {"pbrMetallicRoughness", pbr}};
            if (m.doubleSided) o["doubleSided"] = true;
            mats.push_back(o);
        }
        j["materials"] = mats;
    }
    if (!doc.images.empty()) {
        json images = json::array(), textures = json::array();
        for (size_t i = 0; i < doc.images.size(); ++i) {
            const auto& im = doc.images[i];
            json o = {{"bufferView", p.View(im.png.data(), im.png.size(), 0)}, {"mimeType", "image/png"}};
            if (!im.name.empty()) o["name"] = im.name;
            images.push_back(o);
            textures.push_back({{"sampler", 0}, {"source", i}});
        }
        j["images"] = images;
        j["textures"] = textures;
        j["samplers"] =
            json::array({json{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}});
    }
    // Padded before its size is recorded, so the declared length matches the chunk PackGlb writes.
    Pad(p.bin, 0);
    j["bufferViews"] = p.views;
    j["accessors"] = p.accessors;
    j["buffers"] = json::array({json{{"byteLength", p.bin.size()}}});
    // dump throws on text that is not valid UTF-8, so names must be UTF-8.
    return PackGlb(j.dump(), p.bin);
}

std::vector<uint8_t> PackGlb(const std::string& jsonText, const std::vector<uint8_t>& bin) {
    std::vector<uint8_t> text(jsonText.begin(), jsonText.end());
    // JSON is padded with spaces, which parsers skip; zero bytes would not be valid text.
    Pad(text, ' ');
    std::vector<uint8_t> body = bin;
    Pad(body, 0);
    std::vector<uint8_t> out;
    // Header, then 8 bytes of chunk head before each padded chunk; an empty binary chunk is
    // omitted. Text of 10 bytes and data of 5 give 12 + 8 + 12 + 8 + 8 = 48.
    const size_t total = 12 + 8 + text.size() + (body.empty() ? 0 : 8 + body.size());
    out.reserve(total);
    PutU32(out, 0x46546C67);  // "glTF"
    PutU32(out, 2);
    PutU32(out, static_cast<uint32_t>(total));
    PutU32(out, static_cast<uint32_t>(text.size()));
    PutU32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    if (!body.empty()) {
        PutU32(out, static_cast<uint32_t>(body.size()));
        PutU32(out, 0x004E4942);  // "BIN\0"
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

std::vector<uint8_t> Png(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    // An empty result signals bad input, and the generator's put counts it as a failure. Widening
    // before multiplying avoids int overflow; 128 × 80 pixels need 40960 bytes.
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return out;
    // The callback must be a plain function pointer, so the lambda captures nothing and gets the
    // output vector through ctx.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<uint8_t>*>(ctx);
            const auto* b = static_cast<const uint8_t*>(data);
            o->insert(o->end(), b, b + size);
        },
        &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    {
        // The block closes the old file before the rename below replaces it.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == bytes) return true;
        }
    }
    std::error_code ec;
    // An error here is not checked, since a missing folder makes opening the temporary file fail.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string tmp = path + ".tmp";
    {
        // Written beside the target, so a failed write leaves the old file in place; leaving the
        // block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    // rename resets ec on success, so an error left by create_directories does not reach the
    // result.
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

}  // namespace assetgen
