// Models: binary glTF files read with tinygltf into template objects.
//
// glTF is right-handed (+y up, +z the asset's front, +x its left); the engine is left-handed with
// +z forward and +x right. Mirroring x carries one into the other with the front kept in front:
// positions and normals get x negated, rotations (x, y, z, w) become (x, −y, −z, w), matrices are
// conjugated by the mirror, and every triangle's winding is reversed so front faces stay in front.
//
// Nothing in a file is trusted: every index, accessor range and count is checked before use, the
// node graph must be a tree, and only embedded data is read (no external buffers or images).
//
//   tinygltf and stb_image (private copies)
//   accessors
//   meshes, materials, textures
//   nodes and the template tree
//   cache
#include "platform/model.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/components.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/resource_path.h"
#include "platform/scene.h"
#include "platform/texture.h"

// ---- tinygltf and stb_image (private copies) --------------------------------------------------------

// The decoder is private to this file (texture.cpp keeps its own); images are decoded by our callback.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
// stb refuses an image wider or taller than this, so the largest one decodes to 8192 × 8192 × 4 =
// 268,435,456 bytes, which still fits in a 32-bit int.
#define STBI_MAX_DIMENSIONS 8192
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_FS              // only embedded data: a file never names other files we read
#define TINYGLTF_NO_EXTERNAL_IMAGE  // (nor images by URI)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#include <tiny_gltf.h>
#pragma GCC diagnostic pop

namespace plat {

namespace {

// 256 × 2^20 = 268,435,456 bytes; a file of exactly this size still passes. The limit also keeps
// the byte count within the unsigned int that the glTF loader takes.
constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;

// Any problem of a file: the text says why, in the warning.
struct Broken {
    std::string why;
};

// Being [[noreturn]], this can stand alone as the body of a check, and the code after it may rely
// on the checked condition. Broken does not derive from std::exception, so whoever calls into the
// parsing or planning code has to catch both kinds, as Load and Preload do.
[[noreturn]] void Fail(std::string why) {
    throw Broken{std::move(why)};
}

// Every image becomes 8-bit RGBA, whatever the file stores.
bool DecodeImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
                 const unsigned char* bytes, int size, void*) {
    int w = 0, h = 0, n = 0;
    // The final 4 asks stb for four channels whatever the file has. n still receives the file's
    // own channel count, which is why component is set to the constant 4 below and not to n.
    stbi_uc* data = stbi_load_from_memory(bytes, size, &w, &h, &n, 4);
    if (!data) {
        if (err)
            *err += "картинка " + std::to_string(index) + " не читается (" +
                    (stbi_failure_reason() ? stbi_failure_reason() : "?") + ")\n";
        return false;
    }
    image->width = w;
    image->height = h;
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    // The pixels are copied into the model's own vector, so stb's buffer can be freed right after.
    // A 2 × 3 image takes 24 bytes, and TextureOf later insists on exactly this width × height × 4
    // size.
    image->image.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    return true;
}

// ---- accessors ---------------------------------------------------------------------------------------

int ComponentBytes(int type) {
    // Zero means "not readable here": signed 32-bit integers and doubles fall into the default
    // case. Locate turns that zero into a failure, so the readers never meet such a type.
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

// The checked location of an accessor's elements inside its buffer.
struct Span {
    const uint8_t* data = nullptr;  // null: all zeros (an accessor without a buffer view)
    // stride is the distance in bytes between the starts of neighbouring elements; it can be
    // larger than an element when attributes are interleaved.
    size_t count = 0, stride = 0;
    int componentType = 0, components = 0;
    bool normalized = false;
};

// Turns an accessor index into a pointer, a count and a stride whose elements have all been proved
// to lie inside the buffer, so the readers can step through them with no further bounds checks.
// The pointer leads into the model's own buffer, so a Span must not outlive the model. The text in
// what only prefixes the failure messages.
Span Locate(const tinygltf::Model& m, int index, const std::string& what) {
    if (index < 0 || index >= static_cast<int>(m.accessors.size()))
        Fail(what + ": нет доступа " + std::to_string(index));
    const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
    const std::string name = what + " (доступ " + std::to_string(index) + ")";
    if (a.sparse.isSparse) Fail(name + ": разреженные доступы не поддерживаются");
    Span s;
    s.componentType = a.componentType;
    s.components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    s.normalized = a.normalized;
    s.count = a.count;
    const int cb = ComponentBytes(a.componentType);
    if (cb == 0 || s.components <= 0) Fail(name + ": неизвестный тип элементов");
    const uint64_t element = static_cast<uint64_t>(cb) * static_cast<uint64_t>(s.components);
    // Without a buffer view no stored bytes limit the count, so a tiny file could ask for an
    // enormous array of zeros. The cap is 2^24 = 16,777,216 elements.
    if (a.bufferView < 0) {
        if (s.count > (size_t(1) << 24)) Fail(name + ": слишком много элементов");
        s.stride = element;
        return s;
    }
    if (a.bufferView >= static_cast<int>(m.bufferViews.size()))
        Fail(name + ": нет вида буфера " + std::to_string(a.bufferView));
    const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(m.buffers.size()))
        Fail(name + ": нет буфера " + std::to_string(v.buffer));
    const std::vector<unsigned char>& buf = m.buffers[static_cast<size_t>(v.buffer)].data;
    // The offset is compared first, so the subtraction in the second test cannot wrap around.
    // Adding offset and length instead could overflow and let a bad view through.
    if (v.byteOffset > buf.size() || v.byteLength > buf.size() - v.byteOffset)
        Fail(name + ": вид буфера выходит за буфер");
    // A stride of zero means the elements are tightly packed, so the element size takes its place;
    // this also keeps the division below from dividing by zero.
    const uint64_t stride = v.byteStride ? static_cast<uint64_t>(v.byteStride) : element;
    if (stride < element) Fail(name + ": шаг меньше элемента");
    // The last element needs only its own bytes, not a whole stride. With a view of 100 bytes,
    // offset 4, element 12 and stride 16, (100 − 4 − 12) / 16 = 5, so at most 6 elements fit: the
    // last one starts at byte 84 and ends at 96. An empty accessor skips the test because count −
    // 1 would wrap.
    if (s.count > 0) {
        // Written without products that could overflow.
        if (a.byteOffset > v.byteLength || v.byteLength - a.byteOffset < element ||
            s.count - 1 > (v.byteLength - a.byteOffset - element) / stride)
            Fail(name + ": элементы выходят за вид буфера");
    }
    s.stride = static_cast<size_t>(stride);
    s.data = buf.data() + v.byteOffset + a.byteOffset;
    return s;
}

// Component c of element i as a float (normalised integers scaled to 0…1 or −1…1).
float FloatAt(const Span& s, size_t i, int c) {
    if (!s.data) return 0;
    const uint8_t* p = s.data + i * s.stride + static_cast<size_t>(c) * ComponentBytes(s.componentType);
    switch (s.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            // Copied bytewise because nothing guarantees that offset and stride leave p aligned
            // for a float; the wider integer cases below do the same.
            std::memcpy(&f, p, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return s.normalized ? *p / 255.0f : *p;
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const auto v = static_cast<int8_t>(*p);
            // The signed range is lopsided: −128 / 127 is about −1.008, so it is clamped, and both
            // −128 and −127 give −1. The 16-bit case treats −32768 the same way.
            return s.normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return s.normalized ? v / 65535.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return s.normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        // Only unsigned 32-bit integers get here, since Locate has refused the unknown types. The
        // normalized flag is not applied to them, and values above 2^24 may be rounded by the
        // conversion to float.
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v);
        }
    }
}

// Float vectors of n components; integer kinds only where the file may store them (uv).
template <int N>
std::vector<glm::vec<N, float>> ReadVectors(const tinygltf::Model& m, int index, const std::string& what,
                                            bool integersAllowed) {
    const Span s = Locate(m, index, what);
    if (s.components != N) Fail(what + ": ожидалось " + std::to_string(N) + " числа на вершину");
    // Floats always pass; integers pass only when the caller allows them and the accessor is
    // marked normalized, so raw texel counts are never taken for texture coordinates.
    if (s.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT && !(integersAllowed && s.normalized))
        Fail(what + ": числа не того типа");
    std::vector<glm::vec<N, float>> out(s.count);
    for (size_t i = 0; i < s.count; ++i)
        for (int c = 0; c < N; ++c) {
            const float f = FloatAt(s, i, c);
            // A NaN or an infinity is stopped here, so the mirroring, the normals and the bounds
            // computed later start from finite numbers.
            if (!std::isfinite(f)) Fail(what + ": не число в вершине " + std::to_string(i));
            out[i][c] = f;
        }
    return out;
}

// Reads the integers directly instead of through FloatAt, because a float cannot hold every
// integer above 2^24 exactly. An accessor without data yields all zeros, and those are still
// checked against vertexCount, so any index into an empty vertex list fails.
std::vector<uint32_t> ReadIndices(const tinygltf::Model& m, int index, size_t vertexCount) {
    const Span s = Locate(m, index, "индексы");
    if (s.components != 1 || (s.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                              s.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                              s.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        Fail("индексы: не того типа");
    std::vector<uint32_t> out(s.count);
    for (size_t i = 0; i < s.count; ++i) {
        uint32_t v = 0;
        if (s.data) {
            const uint8_t* p = s.data + i * s.stride;
            if (s.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
                v = *p;
            } else if (s.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                uint16_t w;
                std::memcpy(&w, p, 2);
                v = w;
            } else {
                std::memcpy(&v, p, 4);
            }
        }
        // This is the only range check on indices: Triangles, the normal computation and the
        // merging in MeshOf all rely on it.
        if (v >= vertexCount)
            Fail("индекс " + std::to_string(v) + " за пределами " + std::to_string(vertexCount) + " вершин");
        out[i] = v;
    }
    return out;
}

// Triangle lists from the primitive's topology (strips and fans unrolled); other kinds draw nothing.
std::vector<uint32_t> Triangles(int mode, const std::vector<uint32_t>& idx) {
    std::vector<uint32_t> t;
    if (mode == TINYGLTF_MODE_TRIANGLES || mode == -1) {
        // Integer division drops an incomplete last triangle: 8 indices become 8 / 3 × 3 = 6. A
        // mode of −1 is handled as a triangle list too.
        t.assign(idx.begin(), idx.begin() + static_cast<std::ptrdiff_t>(idx.size() / 3 * 3));
    } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        // Each index after the second adds a triangle, and the odd ones swap their first two
        // corners so that all face the same way. The strip 0, 1, 2, 3 gives (0, 1, 2) and (2, 1,
        // 3). Starting at 2 means that fewer than three indices give nothing.
        for (size_t i = 2; i < idx.size(); ++i) {
            if (i % 2 == 0)
                t.insert(t.end(), {idx[i - 2], idx[i - 1], idx[i]});
            else
                t.insert(t.end(), {idx[i - 1], idx[i - 2], idx[i]});
        }
    } else if (mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        // Every triangle shares the first index: the fan 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3).
        for (size_t i = 2; i < idx.size(); ++i) t.insert(t.end(), {idx[0], idx[i - 1], idx[i]});
    }
    return t;
}

// ---- meshes, materials, textures ------------------------------------------------------------------------

class Builder {
  public:
    // Only a reference to the model is kept, so the model must outlive the builder. The three maps
    // belong to one builder, so meshes, materials and textures are shared between the nodes of one
    // file but not between files.
    Builder(const tinygltf::Model& m, std::string path) : m_(m), path_(std::move(path)) {}

    // Merges all primitives of a glTF mesh into one set of vertex arrays, with one submesh per
    // primitive in file order. pos, nrm and uv must stay parallel, so every primitive adds the
    // same number of entries to each, with computed or filler values where the file has none. The
    // result is remembered by index, so nodes that name the same mesh share one object.
    MeshPtr MeshOf(int index) {
        if (index < 0 || index >= static_cast<int>(m_.meshes.size()))
            Fail("нет сетки " + std::to_string(index));
        if (auto it = meshes_.find(index); it != meshes_.end()) return it->second;
        const tinygltf::Mesh& gm = m_.meshes[static_cast<size_t>(index)];
        std::vector<glm::vec3> pos, nrm;
        std::vector<glm::vec2> uv;
        std::vector<std::vector<uint32_t>> lists;
        bool anyUv = false;
        for (size_t p = 0; p < gm.primitives.size(); ++p) {
            const tinygltf::Primitive& prim = gm.primitives[p];
            const std::string what = "сетка " + std::to_string(index) + ", часть " + std::to_string(p);
            auto attr = [&](const char* key) {
                auto it = prim.attributes.find(key);
                return it == prim.attributes.end() ? -1 : it->second;
            };
            const int ap = attr("POSITION");
            if (ap < 0) Fail(what + ": нет координат вершин");
            std::vector<glm::vec3> v = ReadVectors<3>(m_, ap, what + ", координаты", false);
            std::vector<uint32_t> idx;
            if (prim.indices >= 0) {
                idx = ReadIndices(m_, prim.indices, v.size());
            } else {
                // A primitive without indices uses its vertices in order, so the sequence 0, 1, 2…
                // is made up and the steps below need no second path.
                idx.resize(v.size());
                for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint32_t>(i);
            }
            std::vector<uint32_t> tris = Triangles(prim.mode, idx);
            // Mirroring turns every triangle inside out, so positions and winding have to change
            // together: (0, 1, 2) becomes (0, 2, 1). Both happen before NormalsOf runs, so
            // computed normals already belong to the mirrored geometry, while normals read from
            // the file are mirrored separately.
            for (auto& p3 : v) p3.x = -p3.x;
            for (size_t i = 0; i + 2 < tris.size(); i += 3) std::swap(tris[i + 1], tris[i + 2]);
            std::vector<glm::vec3> n;
            if (const int an = attr("NORMAL"); an >= 0) {
                n = ReadVectors<3>(m_, an, what + ", нормали", false);
                if (n.size() != v.size()) Fail(what + ": нормалей не столько, сколько вершин");
                for (auto& n3 : n) {
                    n3.x = -n3.x;
                    const float len = glm::length(n3);
                    // The file's normals are brought to unit length; one too short to have a
                    // direction becomes straight up, which avoids a division by zero.
                    n3 = len > 1e-12f ? n3 / len : glm::vec3(0, 1, 0);
                }
            } else {
                // The indices still count from this primitive's first vertex here, matching v.
                // This must run before base is added to them.
                n = Mesh::NormalsOf(v, {tris});
            }
            // A primitive without texture coordinates gets zeros so that uv keeps pace with pos.
            // If no primitive has any, anyUv stays false and the mesh receives no UVs at all.
            std::vector<glm::vec2> t(v.size(), glm::vec2(0));
            if (const int at = attr("TEXCOORD_0"); at >= 0) {
                t = ReadVectors<2>(m_, at, what + ", текстурные координаты", true);
                if (t.size() != v.size()) Fail(what + ": текстурных координат не столько, сколько вершин");
                anyUv = true;
            }
            // The cap applies to the merged mesh, not to each primitive, and is tested before
            // anything is appended. It also guarantees that base and the shifted indices fit in 32
            // bits.
            if (pos.size() + v.size() > (size_t(1) << 24)) Fail("слишком много вершин");
            const auto base = static_cast<uint32_t>(pos.size());
            // Moves the indices from the primitive's own numbering to the merged arrays: after a
            // first primitive of 100 vertices, index 3 of the second becomes 103.
            for (auto& i : tris) i += base;
            pos.insert(pos.end(), v.begin(), v.end());
            nrm.insert(nrm.end(), n.begin(), n.end());
            uv.insert(uv.end(), t.begin(), t.end());
            // The list is added even when it is empty, as for points or lines. Skipping it would
            // shift the later submeshes away from their materials in SlotsOf.
            lists.push_back(std::move(tris));
        }
        auto mesh =
            std::make_shared<Mesh>(gm.name.empty() ? path_ + " сетка " + std::to_string(index) : gm.name);
        mesh->SetVertices(std::move(pos));
        mesh->SetNormals(std::move(nrm));
        if (anyUv) mesh->SetUVs(std::move(uv));
        // A mesh with no primitives still gets one submesh, which stays without triangles.
        mesh->SetSubMeshCount(std::max<int>(1, static_cast<int>(lists.size())));
        for (size_t s = 0; s < lists.size(); ++s)
            mesh->SetTriangles(std::move(lists[s]), static_cast<int>(s));
        mesh->RecalculateBounds();
        meshes_[index] = mesh;
        return mesh;
    }

    // The renderer's material slots of a mesh: one per primitive.
    std::vector<MaterialPtr> SlotsOf(int meshIndex) {
        // The mesh index is not checked here, so MeshOf must have accepted it first; PlanNode
        // calls them in that order. Slot s belongs to submesh s because both follow the order of
        // the primitives.
        std::vector<MaterialPtr> slots;
        for (const auto& prim : m_.meshes[static_cast<size_t>(meshIndex)].primitives)
            slots.push_back(MaterialOf(prim.material));
        return slots;
    }

  private:
    // A negative index means that the primitive names no material; that case is cached under its
    // own key like the others. Each material starts as a copy, so the changes below do not touch
    // the shared default, and anything the file leaves out keeps the default's value.
    MaterialPtr MaterialOf(int index) {
        if (auto it = materials_.find(index); it != materials_.end()) return it->second;
        if (index >= static_cast<int>(m_.materials.size())) Fail("нет материала " + std::to_string(index));
        MaterialPtr mat = Material::Copy(*Material::Default());
        if (index < 0) {
            mat->name = "";  // the glTF default material: plain white
        } else {
            const tinygltf::Material& gm = m_.materials[static_cast<size_t>(index)];
            mat->name = gm.name;
            const auto& f = gm.pbrMetallicRoughness.baseColorFactor;
            if (f.size() == 4) {
                glm::vec4 c(static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                            static_cast<float>(f[3]));
                // Components are forced into 0…1, and one that is not finite becomes 1: (1.7,
                // −0.2, NaN, 0.5) turns into (1, 0, 1, 0.5).
                for (int i = 0; i < 4; ++i) c[i] = std::isfinite(c[i]) ? std::clamp(c[i], 0.0f, 1.0f) : 1.0f;
                mat->color = c;
            }
            if (const int t = gm.pbrMetallicRoughness.baseColorTexture.index; t >= 0)
                mat->mainTexture = TextureOf(t);
            mat->doubleSided = gm.doubleSided;
            // Only BLEND changes the blend mode; any other alpha mode keeps the one copied from
            // the default material.
            if (gm.alphaMode == "BLEND") mat->blend = BlendMode::Alpha;
        }
        materials_[index] = mat;
        return mat;
    }

    // The cache key is the texture, not its image, because two textures may show one image through
    // different samplers. The caller must rule out negative indices, as MaterialOf does.
    TexturePtr TextureOf(int index) {
        if (index >= static_cast<int>(m_.textures.size())) Fail("нет текстуры " + std::to_string(index));
        if (auto it = textures_.find(index); it != textures_.end()) return it->second;
        const tinygltf::Texture& gt = m_.textures[static_cast<size_t>(index)];
        if (gt.source < 0 || gt.source >= static_cast<int>(m_.images.size()))
            Fail("текстура " + std::to_string(index) + " без картинки");
        const tinygltf::Image& img = m_.images[static_cast<size_t>(gt.source)];
        // Texture::Create receives a bare pointer with no length, so the buffer must hold exactly
        // width × height × 4 bytes. This also catches an image for which DecodeImage never
        // delivered pixels.
        if (img.width <= 0 || img.height <= 0 || img.component != 4 || img.bits != 8 ||
            img.image.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4)
            Fail("картинка " + std::to_string(gt.source) + " не прочитана");
        // Without a valid sampler the texture repeats and is filtered linearly. With one, only the
        // horizontal wrap and the magnification filter count: clamp-to-edge turns on clamping,
        // other wraps repeat, and anything but NEAREST stays linear.
        bool clamp = false, linear = true;
        if (gt.sampler >= 0 && gt.sampler < static_cast<int>(m_.samplers.size())) {
            const tinygltf::Sampler& s = m_.samplers[static_cast<size_t>(gt.sampler)];
            clamp = s.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
            linear = s.magFilter != TINYGLTF_TEXTURE_FILTER_NEAREST;
        }
        TexturePtr tex = Texture::Create(img.width, img.height, img.image.data(), clamp, linear);
        if (tex) tex->name = img.name.empty() ? path_ + " картинка " + std::to_string(gt.source) : img.name;
        textures_[index] = tex;
        return tex;
    }

    const tinygltf::Model& m_;
    std::string path_;
    std::unordered_map<int, MeshPtr> meshes_;
    std::unordered_map<int, MaterialPtr> materials_;
    std::unordered_map<int, TexturePtr> textures_;
};

// ---- nodes and the template tree -------------------------------------------------------------------------

struct Pose {
    glm::vec3 t{0};
    // The glm constructor takes w first, so this is the identity rotation. A node that gives no
    // transform keeps these defaults.
    glm::quat r{1, 0, 0, 0};
    glm::vec3 s{1};
};

// Produces a node's local transform already in the engine's axes. A 16-number matrix takes
// precedence, and then translation, rotation and scale are not looked at; otherwise each part that
// is absent keeps its default from Pose.
Pose PoseOf(const tinygltf::Node& n, int index) {
    Pose p;
    const std::string what = "узел " + std::to_string(index);
    if (n.matrix.size() == 16) {
        glm::mat4 m(1);
        for (int i = 0; i < 16; ++i)
            glm::value_ptr(m)[i] = static_cast<float>(n.matrix[static_cast<size_t>(i)]);
        const glm::mat4 mirror = glm::scale(glm::mat4(1), glm::vec3(-1, 1, 1));
        // The mirror is its own inverse, so this conjugation works on each node separately and the
        // mirrors between parent and child cancel out. A translation of (5, 0, 0) becomes (−5, 0,
        // 0), while a scale along x keeps its sign.
        m = mirror * m * mirror;
        glm::vec3 skew;
        glm::vec4 persp;
        // skew and persp are thrown away, so a sheared matrix keeps only its position, rotation
        // and scale. A singular one, such as a matrix with a zero scale, cannot be split and fails
        // the file.
        if (!glm::decompose(m, p.s, p.r, p.t, skew, persp)) Fail(what + ": матрица не раскладывается");
        p.r = glm::normalize(p.r);
    } else {
        if (n.translation.size() == 3)
            p.t = glm::vec3(-static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
                            static_cast<float>(n.translation[2]));
        // The file stores w last and glm::quat takes it first, hence index 3 in front. A turn of
        // +90° about y, (0, 0.707, 0, 0.707), gets y = −0.707 and so becomes −90°.
        if (n.rotation.size() == 4) {
            // glTF (x, y, z, w) mirrored in x
            p.r = glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                            -static_cast<float>(n.rotation[1]), -static_cast<float>(n.rotation[2]));
            const float len = glm::length(p.r);
            // A rotation of zero or non-finite length cannot be normalised and becomes the
            // identity instead of failing the file.
            p.r = len > 1e-12f && std::isfinite(len) ? p.r / len : glm::quat(1, 0, 0, 0);
        }
        if (n.scale.size() == 3)
            p.s = glm::vec3(static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]),
                            static_cast<float>(n.scale[2]));
    }
    // Checked after the conversion to float, so a double too large for a float is caught here as
    // well, whichever branch it came through.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p.t[i]) || !std::isfinite(p.s[i])) Fail(what + ": не число в положении");
    return p;
}

// The root nodes of the file's scene, checked to form trees of valid nodes.
std::vector<int> RootsOf(const tinygltf::Model& m) {
    const int nodeCount = static_cast<int>(m.nodes.size());
    std::vector<int> roots;
    // A default scene that is missing or out of range falls back to scene 0. Only when the file
    // has no scenes are the roots found by looking for nodes that are nobody's child; child
    // indices out of range are passed over there and left to the walk below.
    if (!m.scenes.empty()) {
        const int sc =
            m.defaultScene >= 0 && m.defaultScene < static_cast<int>(m.scenes.size()) ? m.defaultScene : 0;
        roots = m.scenes[static_cast<size_t>(sc)].nodes;
    } else {
        std::vector<bool> isChild(m.nodes.size(), false);
        for (const auto& n : m.nodes)
            for (int c : n.children)
                if (c >= 0 && c < nodeCount) isChild[static_cast<size_t>(c)] = true;
        for (int i = 0; i < nodeCount; ++i)
            if (!isChild[static_cast<size_t>(i)]) roots.push_back(i);
    }
    // Walks everything reachable from the roots and refuses a node met twice. That excludes
    // cycles, shared children and repeated roots, so the recursion in PlanNode ends and each node
    // is made once. Nodes that no root reaches are not examined.
    std::vector<bool> seen(m.nodes.size(), false);
    std::vector<int> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (i < 0 || i >= nodeCount) Fail("нет узла " + std::to_string(i));
        if (seen[static_cast<size_t>(i)]) Fail("узел " + std::to_string(i) + " встречается дважды");
        seen[static_cast<size_t>(i)] = true;
        const tinygltf::Node& n = m.nodes[static_cast<size_t>(i)];
        if (n.mesh >= static_cast<int>(m.meshes.size())) Fail("узел " + std::to_string(i) + ": нет сетки");
        stack.insert(stack.end(), n.children.begin(), n.children.end());
    }
    return roots;
}

// What one node becomes, worked out in full before any scene object is made.
struct Planned {
    std::string name;
    Pose pose;
    MeshPtr mesh;
    // Kept in the same order as the submeshes of mesh.
    std::vector<MaterialPtr> slots;
    std::vector<Planned> children;
};

// Indexes the nodes without checks and recurses freely, which is sound only after RootsOf has
// accepted the graph. Every Fail that a node can cause happens at this stage, while the templates
// scene is still untouched.
Planned PlanNode(const tinygltf::Model& m, Builder& b, int index) {
    const tinygltf::Node& n = m.nodes[static_cast<size_t>(index)];
    Planned p;
    p.name = n.name.empty() ? "Узел " + std::to_string(index) : n.name;
    p.pose = PoseOf(n, index);
    if (n.mesh >= 0) {
        p.mesh = b.MeshOf(n.mesh);
        p.slots = b.SlotsOf(n.mesh);
    }
    for (int c : n.children) p.children.push_back(PlanNode(m, b, c));
    return p;
}

// Creates the object under its parent first and then its children under it, so the hierarchy grows
// from the top down. Objects from nodes with the same mesh share its mesh and materials through
// the pointers.
void Make(const Planned& p, GameObject* parent) {
    GameObject* obj = Scene::Templates().CreateObject(p.name, parent);
    obj->transform.SetLocalPosition(p.pose.t);
    obj->transform.SetLocalRotation(p.pose.r);
    obj->transform.SetLocalScale(p.pose.s);
    if (p.mesh) {
        obj->AddComponent<MeshFilter>()->mesh = p.mesh;
        obj->AddComponent<MeshRenderer>()->materials = p.slots;
    }
    for (const auto& c : p.children) Make(c, obj);
}

// A file read and parsed: what needs neither the scene nor GL, so it may run on any thread.
struct Parsed {
    // The resolved path this was read from; Load compares it with the path that the resource
    // resolves to at that moment.
    std::string file;
    tinygltf::Model model;
    std::string err;  // the parser's remarks on a file it read
};

// Runs the cheap checks first: size, then readability, then the JSON nesting, and only then the
// full parse, so an oversized file is refused before any of it is in memory. Problems leave as
// Broken, and the caller adds the resource name to the message.
std::unique_ptr<Parsed> Parse(const std::string& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) Fail("не узнал размер файла");
    if (size > kMaxFileBytes) Fail("файл больше 256 МБ");
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) Fail("файл не читается");

    // The JSON chunk goes through our reader first: tinygltf walks "extras" recursively, so a deep
    // nesting would run it out of stack.
    if (bytes.size() >= 20 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
        // A binary glTF starts with a 12-byte header; then come the JSON chunk's length at byte
        // 12, its type at byte 16 and the text itself from byte 20.
        uint32_t jsonBytes = 0;
        std::memcpy(&jsonBytes, bytes.data() + 12, 4);
        // The size was tested to be at least 20, so the subtraction cannot wrap. A length that
        // runs past the file skips this check and is left for the loader to judge.
        if (jsonBytes <= bytes.size() - 20 &&
            !TryParseJsonText(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 20, jsonBytes)))
            Fail("JSON файла повреждён или вложен глубже " + std::to_string(kJsonMaxDepth) + " уровней");
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(DecodeImage, nullptr);
    auto parsed = std::make_unique<Parsed>();
    parsed->file = file;
    // An alias into the result, so remarks on a file that did load travel with it and MakeTemplate
    // can log them. warn is local and is dropped.
    std::string& err = parsed->err;
    std::string warn;
    if (!loader.LoadBinaryFromMemory(&parsed->model, &err, &warn, bytes.data(),
                                     static_cast<unsigned int>(bytes.size()), "")) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        if (err.find("FS callback") != std::string::npos)
            Fail("файл ссылается на внешние файлы, их не читаем");
        Fail("файл не разобран как glTF (" + (err.empty() ? std::string("?") : err) + ")");
    }
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    return parsed;
}

// Works in two passes: every root is planned in full, then the objects are made. A broken node
// therefore throws before the first object exists and leaves no half-built template. All roots
// hang under one object named after the resource, which is made even if the file has no nodes.
GameObject* MakeTemplate(const std::string& resourcePath, const Parsed& parsed) {
    if (!parsed.err.empty()) log::Info("Модель " + resourcePath + ": " + parsed.err);
    Builder builder(parsed.model, resourcePath);
    std::vector<Planned> roots;
    for (int r : RootsOf(parsed.model)) roots.push_back(PlanNode(parsed.model, builder, r));
    GameObject* root = Scene::Templates().CreateObject(resourcePath);
    for (const auto& p : roots) Make(p, root);
    return root;
}

// Files parsed by Preload, waiting for their Load; a failure is kept as its reason.
struct Preloaded {
    // A finished parse has parsed set, and a failed one has it null with the reason in why. With
    // both empty, Load takes it that nothing was prepared and parses the file itself.
    std::unique_ptr<Parsed> parsed;
    std::string why;
};
std::mutex& PreloadLock() {
    // Allocated once and never freed, so it stays usable during program exit whatever the order in
    // which statics are destroyed. The maps of preloaded files and cached templates are held the
    // same way.
    static auto* m = new std::mutex;
    return *m;
}
std::unordered_map<std::string, Preloaded>& PreloadedFiles() {
    static auto* p = new std::unordered_map<std::string, Preloaded>;
    return *p;
}

// ---- cache
// -------------------------------------------------------------------------------------------------

struct Entry {
    GameObject* obj = nullptr;  // null: missing or broken
    // Remembered beside the pointer because a new object could later occupy the same address; the
    // id tells the two apart.
    int id = 0;
};

std::unordered_map<std::string, Entry>& Cache() {
    static auto* c = new std::unordered_map<std::string, Entry>;
    return *c;
}

// A cached template that the templates scene no longer holds (cleared by a test) is read again.
bool StillThere(const Entry& e) {
    // e.obj may already dangle, so it is only compared, never dereferenced; the id and the
    // destroyed flag are read through the scene's own pointer.
    for (const auto& o : Scene::Templates().objects())
        if (o.get() == e.obj) return o->id() == e.id && !o->destroyed();
    return false;
}

}  // namespace

// Looks in the cache, then among the preloaded files, and parses on the spot only if neither
// helps. The cache has no lock, unlike the preloaded files, so Load and ClearCache must not run at
// the same time on different threads.
const GameObject* Models::Load(const std::string& resourcePath) {
    auto& cache = Cache();
    if (auto it = cache.find(resourcePath); it != cache.end()) {
        // Failures are cached as null, so a missing or broken model is warned about once and not
        // tried again until ClearCache.
        if (!it->second.obj || StillThere(it->second)) return it->second.obj;
        cache.erase(it);
    }
    Entry e;
    const std::string file = ResolveResource(resourcePath, ".glb");
    if (file.empty()) {
        log::Warn("Модель " + resourcePath + " не загружена: нет файла " + resourcePath + ".glb в ресурсах");
    } else {
        try {
            Preloaded ahead;
            {
                // The lock is held only while the entry is taken out, so a slow parse below does
                // not block a Preload on another thread.
                std::lock_guard<std::mutex> hold(PreloadLock());
                auto& waiting = PreloadedFiles();
                if (auto it = waiting.find(resourcePath); it != waiting.end()) {
                    // If the resource now resolves to another file, the prepared parse is
                    // discarded and the new file is read. A stored failure carries no file name
                    // and is used as it is. Either way the entry is removed, so it serves one Load
                    // at most.
                    if (!it->second.parsed || it->second.parsed->file == file) ahead = std::move(it->second);
                    waiting.erase(it);
                }
            }
            // Throws the stored reason again, so a failure found ahead of time gives the same
            // warning as one found here.
            if (!ahead.parsed && !ahead.why.empty()) Fail(ahead.why);
            const std::unique_ptr<Parsed> parsed = ahead.parsed ? std::move(ahead.parsed) : Parse(file);
            e.obj = MakeTemplate(resourcePath, *parsed);
            e.id = e.obj->id();
        } catch (const Broken& b) {
            log::Warn("Модель " + resourcePath + " не загружена (" + file + "): " + b.why);
        } catch (const std::exception& x) {
            log::Warn("Модель " + resourcePath + " не загружена (" + file + "): " + x.what());
        }
    }
    cache[resourcePath] = e;
    return e.obj;
}

// Does only the reading and parsing and leaves the scene, the template cache and all warnings to
// the later Load. Failures are stored with their reason instead of being reported.
void Models::Preload(const std::vector<std::string>& resourcePaths) {
    for (const std::string& path : resourcePaths) {
        {
            std::lock_guard<std::mutex> hold(PreloadLock());
            if (PreloadedFiles().count(path)) continue;
        }
        const std::string file = ResolveResource(path, ".glb");
        if (file.empty()) continue;  // Load says so
        Preloaded p;
        try {
            p.parsed = Parse(file);
        } catch (const Broken& b) {
            p.why = b.why;
        } catch (const std::exception& x) {
            p.why = x.what();
        }
        // The file was parsed without the lock, so another thread may have stored the same path
        // meanwhile; try_emplace then keeps the earlier entry and this result is dropped.
        std::lock_guard<std::mutex> hold(PreloadLock());
        PreloadedFiles().try_emplace(path, std::move(p));
    }
}

// Forgets the cached results and the waiting files but does not destroy template objects, which
// stay in the templates scene. The next Load of a path builds a new template, and failed paths are
// tried again.
void Models::ClearCache() {
    Cache().clear();
    std::lock_guard<std::mutex> hold(PreloadLock());
    PreloadedFiles().clear();
}

}  // namespace plat
