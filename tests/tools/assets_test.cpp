// The generated art in the build's resource folder: ship models sized and oriented as the game
// expects, with every paintable material; flags and sails; the palm and rock; the generator's output
// the same on every run.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>

#include "assetgen/glb.h"
#include "assetgen/props.h"
#include "assetgen/ships.h"
#include "platform/app.h"
#include "platform/components.h"
#include "platform/model.h"
#include "platform/scene.h"
#include "platform/texture.h"
#include "ships/paint.h"
#include "world/island_mesh.h"

namespace {

using namespace plat;

const char* const kClasses[] = {"Sloop", "Brig", "Frigate", "Galleon", "Fluyt", "ShipOfTheLine"};
const char* const kPrefixes[] = {"Hull", "Deck", "Port", "Trim", "Mast", "Sail", "Flag"};

bool Begins(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The vertices of one material's sub-meshes in the model's frame, with their uv, and the triangles.
struct Piece {
    std::vector<glm::vec3> points, normals;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec3> tri;  // three corners a triangle, model frame
};

std::map<std::string, Piece> Pieces(const GameObject& root) {
    std::map<std::string, Piece> out;
    std::vector<MeshRenderer*> rs;
    root.GetComponentsInChildren(rs, true);
    for (auto* r : rs) {
        const Mesh* m = r->mesh();
        if (!m) continue;
        const glm::mat4 w = r->gameObject()->transform.WorldMatrix();
        const glm::mat3 wn = glm::mat3(w);
        for (int s = 0; s < m->subMeshCount() && s < static_cast<int>(r->materials.size()); ++s) {
            Piece& p = out[r->materials[static_cast<size_t>(s)]->name];
            for (uint32_t i : m->GetTriangles(s)) {
                const glm::vec3 v = glm::vec3(w * glm::vec4(m->vertices()[i], 1));
                p.points.push_back(v);
                p.normals.push_back(glm::normalize(wn * m->normals()[i]));
                p.uv.push_back(i < m->uv().size() ? m->uv()[i] : glm::vec2(-1));
                p.tri.push_back(v);
            }
        }
    }
    return out;
}

class AssetsTest : public ::testing::Test {
  protected:
    void SetUp() override { Models::ClearCache(); }
    void TearDown() override {
        Models::ClearCache();
        Scene::Templates().Clear();
    }
};

TEST_F(AssetsTest, ShipModelsAreSizedOrientedAndCarryEveryPaintedPart) {
    for (int c = 0; c < 6; ++c) {
        const std::string path = std::string("Ships/") + kClasses[c];
        SCOPED_TRACE(path);
        const GameObject* root = Models::Load(path);
        ASSERT_NE(root, nullptr);
        auto pieces = Pieces(*root);
        for (const char* prefix : kPrefixes)
            EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](auto& kv) {
                return Begins(kv.first, prefix);
            })) << prefix;

        // Hull planking: length and beam from the game's tables, the waterline at the origin.
        const Piece& hull = pieces["Hull"];
        ASSERT_FALSE(hull.points.empty());
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        for (const auto& p : hull.points) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        const float length = Paint::Length[static_cast<size_t>(c)] * 0.7f,
                    beam = Paint::Beam[static_cast<size_t>(c)] * 0.7f;
        EXPECT_NEAR(hi.z - lo.z, length, length * 0.02f);
        EXPECT_NEAR(hi.x - lo.x, beam, beam * 0.03f);
        EXPECT_NEAR(hi.z + lo.z, 0, length * 0.02f);
        EXPECT_NEAR(hi.x + lo.x, 0, 1e-3f);
        EXPECT_LT(lo.y, -0.5f);
        EXPECT_GT(hi.y, 1.0f);

        // The bow is the narrow end at +z, the transom the broad one at −z; the bowsprit points ahead.
        float bowHalf = 0, sternHalf = 0;
        for (const auto& p : hull.points) {
            if (p.z > hi.z - 0.06f * length) bowHalf = std::max(bowHalf, std::abs(p.x));
            if (p.z < lo.z + 0.06f * length) sternHalf = std::max(sternHalf, std::abs(p.x));
        }
        EXPECT_LT(bowHalf, 0.3f * beam);
        EXPECT_GT(sternHalf, 0.3f * beam);
        float spars = -1e9f;
        for (const auto& p : pieces["Mast"].points) spars = std::max(spars, p.z);
        EXPECT_GT(spars, hi.z + 0.05f * length);

        // Faces point out of the hull, and every triangle winds the way its normals face.
        const glm::vec3 centre(0, (lo.y + hi.y) * 0.5f, 0);
        int inward = 0;
        for (size_t i = 0; i < hull.tri.size(); i += 3) {
            const glm::vec3 face = glm::cross(hull.tri[i + 1] - hull.tri[i], hull.tri[i + 2] - hull.tri[i]);
            const glm::vec3 out = (hull.tri[i] + hull.tri[i + 1] + hull.tri[i + 2]) / 3.0f - centre;
            if (glm::dot(glm::normalize(face), out) < -1e-4f)
                ++inward;  // (the stem's faces lie on the centre plane)
        }
        EXPECT_EQ(inward, 0);
        for (const auto& [name, piece] : pieces)
            for (size_t i = 0; i < piece.tri.size(); i += 3) {
                const glm::vec3 face =
                    glm::cross(piece.tri[i + 1] - piece.tri[i], piece.tri[i + 2] - piece.tri[i]);
                ASSERT_GT(glm::dot(face, piece.normals[i] + piece.normals[i + 1] + piece.normals[i + 2]), 0)
                    << name << " triangle " << i / 3;
            }

        // Sails and flags carry uv over the whole cloth, within 0…1.
        for (const char* cloth : {"Sail", "Flag"}) {
            const Piece& p = pieces[cloth];
            ASSERT_FALSE(p.uv.empty()) << cloth;
            glm::vec2 ulo(1e9f), uhi(-1e9f);
            for (const auto& uv : p.uv) {
                ulo = glm::min(ulo, uv);
                uhi = glm::max(uhi, uv);
            }
            EXPECT_EQ(ulo, glm::vec2(0)) << cloth;
            EXPECT_EQ(uhi, glm::vec2(1)) << cloth;
        }
        // Sails stand above the deck and span most of the beam; the flag flies above them.
        float sailTop = -1e9f, sailWidth = 0, flagTop = -1e9f;
        for (const auto& p : pieces["Sail"].points) {
            sailTop = std::max(sailTop, p.y);
            sailWidth = std::max(sailWidth, 2 * std::abs(p.x));
        }
        for (const auto& p : pieces["Flag"].points) flagTop = std::max(flagTop, p.y);
        EXPECT_GT(sailWidth, beam);
        EXPECT_GT(sailTop, 0.6f * length);
        EXPECT_GT(flagTop, sailTop);

        // Masts and gun-port lids (twelve triangles a lid, both sides) by the tables.
        int masts = 0;
        std::vector<GameObject*> stack(root->children().begin(), root->children().end());
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            if (o->name.find("-мачта") != std::string::npos) ++masts;
            stack.insert(stack.end(), o->children().begin(), o->children().end());
        }
        EXPECT_EQ(masts, Paint::Masts[static_cast<size_t>(c)]);
        const size_t lidTriangles = static_cast<size_t>(Paint::GunsPerSide[static_cast<size_t>(c)]) * 2 * 12;
        EXPECT_EQ(pieces["Port"].tri.size() / 3, lidTriangles);
    }
}

TEST_F(AssetsTest, FlagsAndSailsLoadAsTexturesOfTheirSizes) {
    double pirate = 0;
    for (const char* name : assetgen::kFlagNames) {
        auto t = Texture::Load(std::string("Ships/") + name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->width(), 128) << name;
        EXPECT_EQ(t->height(), 80) << name;
        if (std::string(name) == "flag_pirate") {
            for (size_t i = 0; i < t->pixels().size(); i += 4) pirate += t->pixels()[i];
            pirate /= static_cast<double>(t->pixels().size() / 4) * 255;
        }
    }
    EXPECT_GT(pirate, 0.05);  // a white emblem…
    EXPECT_LT(pirate, 0.35);  // …on black
    for (int p = 0; p <= 5; ++p) {
        const std::string name = "Ships/" + std::string(p == 0 ? "sail" : "sail_" + std::to_string(p));
        auto t = Texture::Load(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->width(), 128);
        EXPECT_EQ(t->height(), 128);
        // Light canvas (the game multiplies by a dye); patterns are darker paint on it.
        double mean = 0, darkest = 1;
        for (size_t i = 0; i < t->pixels().size(); i += 4) {
            const double v = t->pixels()[i + 1] / 255.0;
            mean += v;
            darkest = std::min(darkest, v);
        }
        mean /= static_cast<double>(t->pixels().size() / 4);
        EXPECT_GT(mean, 0.55) << name;
        if (p == 0)
            EXPECT_GT(darkest, 0.85) << name;
        else
            EXPECT_LT(darkest, 0.4) << name;
    }
}

TEST_F(AssetsTest, PropsStandUprightAndServeTheIslandScatter) {
    for (const char* path : {"Port/Palm", "Port/Rock"}) {
        const GameObject* t = Models::Load(path);
        ASSERT_NE(t, nullptr) << path;
        auto pieces = Pieces(*t);
        float lo = 1e9f, hi = -1e9f;
        for (const auto& [name, p] : pieces)
            for (const auto& v : p.points) {
                lo = std::min(lo, v.y);
                hi = std::max(hi, v.y);
            }
        EXPECT_GT(lo, -0.5f) << path;
        EXPECT_GT(hi, 1.0f) << path;
        EXPECT_EQ(IslandMesh::LoadTemplate(path), t) << path;
    }
    // A template registered in code under the path comes first.
    Models::ClearCache();
    Scene::Templates().Clear();
    GameObject* own = Scene::Templates().CreateObject("Port/Palm");
    EXPECT_EQ(IslandMesh::LoadTemplate("Port/Palm"), own);
}

TEST_F(AssetsTest, GeneratorOutputIsStableAndMatchesTheBuiltFiles) {
    const auto specs = assetgen::ShipSpecs();
    ASSERT_EQ(specs.size(), 6u);
    for (const auto& spec : specs) {
        const auto bytes = assetgen::Glb(assetgen::Ship(spec));
        EXPECT_EQ(bytes, assetgen::Glb(assetgen::Ship(spec))) << spec.name;
        std::ifstream in(App::ResourceDir() + "/Ships/" + spec.name + ".glb", std::ios::binary);
        const std::vector<uint8_t> built((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        EXPECT_EQ(built, bytes) << spec.name;
    }
}

}  // namespace
