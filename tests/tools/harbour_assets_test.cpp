// The generated harbour art in the build's resource folder, read back through the model loader: the
// town's buildings stand on their origin inside their plot with a door of their own in front, the
// pier section is one section long with its deck at the origin, the forts grow with their level,
// the buoy and wrecks float at their waterlines, the flag pole's cloth can be dressed, the puff masks
// are soft round masks, and every file is the generator's output, the same on every run.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "assetgen/glb.h"
#include "assetgen/harbour.h"
#include "assetgen/props.h"
#include "assetgen/ships.h"
#include "platform/app.h"
#include "platform/components.h"
#include "platform/model.h"
#include "platform/scene.h"
#include "platform/texture.h"

namespace {

using namespace plat;

struct Box3 {
    glm::vec3 lo{std::numeric_limits<float>::max()}, hi{-std::numeric_limits<float>::max()};
    void Add(const glm::vec3& p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    bool Empty() const { return lo.x > hi.x; }
};

// The triangles of one material (by name) in the model's frame, with their normals and uv.
struct Piece {
    std::vector<glm::vec3> corners, normals;
    std::vector<glm::vec2> uv;
    Box3 box;
};

struct Model {
    const GameObject* root = nullptr;
    std::map<std::string, Piece> pieces;      // by material name
    std::map<std::string, Box3> nodes;        // by the name of the node carrying the renderer
    std::map<std::string, bool> doubleSided;  // by material name
    Box3 all;
    size_t triangles = 0;
};

Model Read(const std::string& path) {
    Model out;
    out.root = Models::Load(path);
    if (!out.root) return out;
    std::vector<MeshRenderer*> rs;
    out.root->GetComponentsInChildren(rs, true);
    for (auto* r : rs) {
        const Mesh* m = r->mesh();
        if (!m) continue;
        const glm::mat4 w = r->gameObject()->transform.WorldMatrix();
        for (int s = 0; s < m->subMeshCount() && s < static_cast<int>(r->materials.size()); ++s) {
            const Material& mat = *r->materials[static_cast<size_t>(s)];
            Piece& p = out.pieces[mat.name];
            out.doubleSided[mat.name] = mat.doubleSided;
            const auto& idx = m->GetTriangles(s);
            out.triangles += idx.size() / 3;
            for (uint32_t i : idx) {
                const glm::vec3 v = glm::vec3(w * glm::vec4(m->vertices()[i], 1));
                p.corners.push_back(v);
                p.normals.push_back(glm::normalize(glm::mat3(w) * m->normals()[i]));
                p.uv.push_back(i < m->uv().size() ? m->uv()[i] : glm::vec2(-1));
                p.box.Add(v);
                out.nodes[r->gameObject()->name].Add(v);
                out.all.Add(v);
            }
        }
    }
    return out;
}

// Every triangle winds the way its normals face (front faces stay in front after the mirror).
int MiswoundTriangles(const Model& m) {
    int bad = 0;
    for (const auto& [name, p] : m.pieces)
        for (size_t i = 0; i + 2 < p.corners.size(); i += 3) {
            const glm::vec3 face =
                glm::cross(p.corners[i + 1] - p.corners[i], p.corners[i + 2] - p.corners[i]);
            if (glm::dot(face, p.normals[i] + p.normals[i + 1] + p.normals[i + 2]) <= 0) ++bad;
        }
    return bad;
}

class HarbourAssetsTest : public ::testing::Test {
  protected:
    void SetUp() override { Models::ClearCache(); }
    void TearDown() override {
        Models::ClearCache();
        Scene::Templates().Clear();
    }
};

const char* const kBuildings[] = {"Market",    "Tavern",   "Warehouse", "Shipyard", "Armory",
                                  "Magazine",  "Auction",  "Workshop",  "Bank",     "Governor",
                                  "Architect", "Dyeworks", "HouseSmall"};

TEST_F(HarbourAssetsTest, BuildingsStandOnTheirOriginInsideTheirPlotWithADoorInFront) {
    for (const char* name : kBuildings) {
        const std::string path = std::string("Port/") + name;
        SCOPED_TRACE(path);
        const Model m = Read(path);
        ASSERT_NE(m.root, nullptr);
        // On the ground at the origin: a plinth just below it, the roof well above; the plot of the
        // plan's spacing (13 along a row, 14 between rows) leaves a lane between neighbours.
        EXPECT_GE(m.all.lo.y, -0.65f);
        EXPECT_LE(m.all.lo.y, 0.0f);
        EXPECT_GT(m.all.hi.y, 2.5f);  // the magazine is half sunk
        EXPECT_LT(m.all.hi.y, 10.0f);
        EXPECT_LE(std::max(-m.all.lo.x, m.all.hi.x), 5.5f);
        EXPECT_LE(std::max(-m.all.lo.z, m.all.hi.z), 5.5f);
        EXPECT_LT(std::abs(m.all.lo.x + m.all.hi.x), 2.0f);
        EXPECT_LT(std::abs(m.all.lo.z + m.all.hi.z), 2.0f);
        // The door: its own node and material, standing on the ground, facing the front (+z) from the
        // front half of the building.
        ASSERT_TRUE(m.nodes.count("Дверь"));
        ASSERT_TRUE(m.pieces.count("Door"));
        const Box3& door = m.pieces.at("Door").box;
        EXPECT_LT(door.lo.y, 1.0f);  // some stand at the top of steps
        EXPECT_GT(door.hi.y - door.lo.y, 1.0f);
        EXPECT_GT(door.lo.z, 0.3f * m.all.lo.z);
        int front = 0;
        for (const auto& n : m.pieces.at("Door").normals) front += n.z > 0.9f;
        EXPECT_GT(front, 0);
        // Nothing of the body stands in front of the door's middle at its height (it can be seen).
        const glm::vec3 mid = (door.lo + door.hi) * 0.5f;
        for (const auto& [mat, p] : m.pieces)
            for (const auto& v : p.corners) {
                if (std::abs(v.x - mid.x) < 0.1f && v.y > door.lo.y + 0.5f && v.y < door.hi.y - 0.3f) {
                    EXPECT_LT(v.z, door.hi.z + 1.2f) << mat;
                }
            }
        // Modest on a software renderer, and well made.
        EXPECT_LT(m.triangles, 600u);
        EXPECT_EQ(MiswoundTriangles(m), 0);
    }
}

TEST_F(HarbourAssetsTest, BuildingsAreTheTownPlansModelsAndEachOneLooksItsOwn) {
    const auto& defs = assetgen::Buildings();
    ASSERT_EQ(defs.size(), 12u);
    for (size_t i = 0; i < defs.size(); ++i) EXPECT_STREQ(defs[i].model, kBuildings[i]);
    // Each trade's mark: the materials that tell one building from another.
    const std::map<std::string, std::vector<std::string>> marks = {
        {"Market", {"Awning", "Fruit"}},      {"Tavern", {"Sign", "Cask", "Lamp"}},
        {"Warehouse", {"Crate", "Sack"}},     {"Shipyard", {"Timber"}},
        {"Armory", {"Metal", "Carriage"}},    {"Magazine", {"Earth", "Powder"}},
        {"Auction", {"Bell", "Banner"}},      {"Workshop", {"Brick", "Grindstone"}},
        {"Bank", {"Marble", "Gilt"}},         {"Governor", {"Banner", "Pole"}},
        {"Architect", {"Scaffold", "Plank"}}, {"Dyeworks", {"DyeRed", "DyeBlue"}},
    };
    for (const auto& [name, mats] : marks) {
        const Model m = Read("Port/" + name);
        for (const auto& mat : mats) EXPECT_TRUE(m.pieces.count(mat)) << name << " " << mat;
    }
}

TEST_F(HarbourAssetsTest, PierSectionsJoinEndToEndWithTheDeckAtTheOrigin) {
    const Model m = Read("Port/PierSection");
    ASSERT_NE(m.root, nullptr);
    Box3 deck;
    for (const char* mat : {"Deck", "Plank"}) {
        ASSERT_TRUE(m.pieces.count(mat)) << mat;
        deck.Add(m.pieces.at(mat).box.lo);
        deck.Add(m.pieces.at(mat).box.hi);
    }
    // Placed a section's length apart (both scaled alike), the decks meet without a gap or overlap.
    EXPECT_NEAR(deck.hi.z - deck.lo.z, assetgen::kPierSection, 0.05f);
    EXPECT_NEAR(deck.hi.z + deck.lo.z, 0, 1e-3f);
    EXPECT_NEAR(deck.hi.y, 0, 1e-4f);
    EXPECT_LT(deck.hi.x - deck.lo.x, 3.0f);
    // Piles reach well under the water (the deck stands 0.6 above it).
    EXPECT_LT(m.pieces.at("Pile").box.lo.y, -2.0f);
    EXPECT_LT(m.all.hi.y, 0.5f);
    EXPECT_EQ(MiswoundTriangles(m), 0);
}

TEST_F(HarbourAssetsTest, FortsGrowInSizeAndGunsWithTheirLevel) {
    float lastWidth = 0, lastHeight = 0;
    size_t lastGuns = 0;
    for (int level = 1; level <= 3; ++level) {
        const Model m = Read("Port/Fort" + std::to_string(level));
        SCOPED_TRACE(level);
        ASSERT_NE(m.root, nullptr);
        const float width = std::max(m.all.hi.x - m.all.lo.x, m.all.hi.z - m.all.lo.z);
        EXPECT_GT(width, lastWidth);
        EXPECT_GT(m.all.hi.y, lastHeight);
        EXPECT_GE(m.all.lo.y, -1.05f);
        EXPECT_LT(std::abs(m.all.lo.x + m.all.hi.x), 0.1f * width);
        EXPECT_LT(std::abs(m.all.lo.z + m.all.hi.z), 0.1f * width);
        // Guns: each carriage has four wheels; count carriages by their triangles.
        ASSERT_TRUE(m.pieces.count("Carriage"));
        const size_t guns = m.pieces.at("Carriage").corners.size() / 3;
        EXPECT_GT(guns, lastGuns);
        // Its flag is dressed in the owner's colours like the port's pole.
        ASSERT_TRUE(m.pieces.count("Flag"));
        EXPECT_GT(m.pieces.at("Flag").box.hi.y, 0.8f * m.all.hi.y);
        // Balls from the model (scale fortScale 1.5) land on it within the 90 m fort radius.
        EXPECT_LT(width * 1.5f * 0.5f, 90.0f);
        EXPECT_EQ(MiswoundTriangles(m), 0);
        lastWidth = width;
        lastHeight = m.all.hi.y;
        lastGuns = guns;
    }
}

TEST_F(HarbourAssetsTest, BuoyAndWrecksFloatAtTheirWaterlines) {
    // The buoy's foot is at the origin and it sits 0.4 deep (the builder's sink of 0.4 × its scale):
    // the body is widest across that line, and the rest stands above it.
    const Model buoy = Read("Port/Buoy");
    ASSERT_NE(buoy.root, nullptr);
    EXPECT_NEAR(buoy.all.lo.y, 0, 1e-3f);
    const Box3& body = buoy.pieces.at("Paint").box;
    EXPECT_LT(body.lo.y, 0.4f);
    EXPECT_GT(buoy.pieces.at("Band").box.hi.y, 0.4f);
    EXPECT_GT(buoy.all.hi.y, 1.5f);
    EXPECT_LT(buoy.all.hi.x - buoy.all.lo.x, 1.2f);
    EXPECT_EQ(MiswoundTriangles(buoy), 0);
    // Wrecks: broken hulls riding low, centred on the origin at the waterline.
    for (int n = 1; n <= 3; ++n) {
        const Model w = Read("Port/Wreck" + std::to_string(n));
        SCOPED_TRACE(n);
        ASSERT_NE(w.root, nullptr);
        ASSERT_TRUE(w.pieces.count("Hull"));
        const Box3& hull = w.pieces.at("Hull").box;
        EXPECT_LT(hull.lo.y, -0.2f);
        EXPECT_GT(hull.hi.y, 0.2f);
        EXPECT_LT(w.all.hi.y, 5.0f);
        EXPECT_GT(std::max(hull.hi.z - hull.lo.z, hull.hi.x - hull.lo.x), 3.0f);
        EXPECT_LE(std::max({-w.all.lo.x, w.all.hi.x, -w.all.lo.z, w.all.hi.z}), 6.0f);
        EXPECT_LT(w.triangles, 700u);
        EXPECT_EQ(MiswoundTriangles(w), 0);
    }
}

TEST_F(HarbourAssetsTest, FlagPoleFliesAClothTheGameDressesWithThePortsFlag) {
    const Model m = Read("Port/FlagPole");
    ASSERT_NE(m.root, nullptr);
    EXPECT_GE(m.all.lo.y, -0.65f);
    EXPECT_GT(m.all.hi.y, 6.0f);
    // Exactly the cloth is "Flag" (the dressing replaces every material whose name begins so).
    std::vector<std::string> flagged;
    for (const auto& [name, p] : m.pieces)
        if (name.rfind("Flag", 0) == 0) flagged.push_back(name);
    ASSERT_EQ(flagged, std::vector<std::string>{"Flag"});
    const Piece& flag = m.pieces.at("Flag");
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const auto& uv : flag.uv) {
        lo = glm::min(lo, uv);
        hi = glm::max(hi, uv);
    }
    EXPECT_EQ(lo, glm::vec2(0));
    EXPECT_EQ(hi, glm::vec2(1));
    // At the pole's head, flying sideways (seen whole from the front), in a flag's proportions.
    EXPECT_GT(flag.box.lo.y, 0.7f * m.all.hi.y);
    const float fly = flag.box.hi.x - flag.box.lo.x, drop = flag.box.hi.y - flag.box.lo.y;
    EXPECT_GT(fly, 4 * (flag.box.hi.z - flag.box.lo.z));
    EXPECT_NEAR(fly / drop, 1.6f, 0.3f);
    // Until dressed it shows a flag texture of its own.
    std::vector<MeshRenderer*> rs;
    m.root->GetComponentsInChildren(rs, true);
    bool textured = false;
    for (auto* r : rs)
        for (const auto& mat : r->materials)
            if (mat && mat->name == "Flag") textured = mat->mainTexture != nullptr;
    EXPECT_TRUE(textured);
}

TEST_F(HarbourAssetsTest, PuffMasksAreSoftRoundMasks) {
    std::vector<uint8_t> alphas[2];
    int k = 0;
    for (const char* name : {"Ships/puff_smoke", "Ships/puff_foam"}) {
        SCOPED_TRACE(name);
        auto t = Texture::Load(name);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->width(), 64);
        ASSERT_EQ(t->height(), 64);
        auto alpha = [&](int x, int y) { return t->pixels()[static_cast<size_t>((y * 64 + x) * 4 + 3)]; };
        EXPECT_GT(alpha(32, 32), 200);
        // Nothing at the rim, so the puff has no edge; in between it falls off steadily.
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(alpha(i, 0), 0);
            EXPECT_EQ(alpha(0, i), 0);
            EXPECT_EQ(alpha(i, 63), 0);
            EXPECT_EQ(alpha(63, i), 0);
        }
        double ring[4] = {0, 0, 0, 0};
        int count[4] = {0, 0, 0, 0};
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32) / 32;
                if (r < 1) {
                    ring[static_cast<int>(r * 4)] += alpha(x, y);
                    ++count[static_cast<int>(r * 4)];
                }
            }
        for (int i = 0; i + 1 < 4; ++i) EXPECT_GT(ring[i] / count[i], ring[i + 1] / count[i + 1]) << i;
        EXPECT_GT(ring[2] / count[2], 20);  // soft, not a hard dot
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) alphas[k].push_back(alpha(x, y));
        ++k;
    }
    EXPECT_NE(alphas[0], alphas[1]);
}

TEST_F(HarbourAssetsTest, PalmAndRockStayLight) {
    EXPECT_LT(Read("Port/Palm").triangles, 200u);
    EXPECT_LT(Read("Port/Rock").triangles, 160u);
    EXPECT_EQ(MiswoundTriangles(Read("Port/Palm")), 0);
    EXPECT_EQ(MiswoundTriangles(Read("Port/Rock")), 0);
}

// A frond is one face seen from both sides: its materials are double-sided and no facet comes twice
// (a second, mirrored copy would only double the triangles a palm costs).
TEST_F(HarbourAssetsTest, PalmFrondsAreOneFaceDrawnFromBothSides) {
    const Model palm = Read("Port/Palm");
    for (const char* leaf : {"Leaves", "LeavesDark"}) {
        SCOPED_TRACE(leaf);
        ASSERT_TRUE(palm.pieces.count(leaf));
        EXPECT_TRUE(palm.doubleSided.at(leaf));
        const Piece& p = palm.pieces.at(leaf);
        ASSERT_GE(p.corners.size(), 3u * 8);
        std::vector<std::vector<float>> facets;
        for (size_t i = 0; i + 2 < p.corners.size(); i += 3) {
            std::vector<glm::vec3> c = {p.corners[i], p.corners[i + 1], p.corners[i + 2]};
            std::sort(c.begin(), c.end(), [](const glm::vec3& a, const glm::vec3& b) {
                return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
            });
            facets.push_back({c[0].x, c[0].y, c[0].z, c[1].x, c[1].y, c[1].z, c[2].x, c[2].y, c[2].z});
        }
        std::sort(facets.begin(), facets.end());
        EXPECT_EQ(std::adjacent_find(facets.begin(), facets.end()), facets.end());
    }
    // Trunk and nuts are closed solids: their back faces stay culled.
    for (const char* solid : {"Trunk", "TrunkRing", "Coconut"})
        EXPECT_FALSE(palm.doubleSided.at(solid)) << solid;
}

TEST_F(HarbourAssetsTest, GeneratorOutputIsStableAndMatchesTheBuiltFiles) {
    std::vector<std::pair<std::string, std::function<std::vector<uint8_t>()>>> files;
    for (const auto& b : assetgen::Buildings()) {
        auto make = b.make;
        files.push_back({std::string("Port/") + b.model + ".glb", [make] { return assetgen::Glb(make()); }});
    }
    files.push_back({"Port/HouseSmall.glb", [] { return assetgen::Glb(assetgen::HouseSmall()); }});
    files.push_back({"Port/PierSection.glb", [] { return assetgen::Glb(assetgen::PierSection()); }});
    for (int l = 1; l <= 3; ++l)
        files.push_back(
            {"Port/Fort" + std::to_string(l) + ".glb", [l] { return assetgen::Glb(assetgen::Fort(l)); }});
    files.push_back({"Port/Buoy.glb", [] { return assetgen::Glb(assetgen::Buoy()); }});
    files.push_back({"Port/FlagPole.glb", [] { return assetgen::Glb(assetgen::FlagPole()); }});
    files.push_back({"Port/Palm.glb", [] { return assetgen::Glb(assetgen::Palm()); }});
    files.push_back({"Port/Rock.glb", [] { return assetgen::Glb(assetgen::Rock()); }});
    for (int n = 1; n <= 3; ++n)
        files.push_back(
            {"Port/Wreck" + std::to_string(n) + ".glb", [n] { return assetgen::Glb(assetgen::Wreck(n)); }});
    for (bool foam : {false, true})
        files.push_back({foam ? "Ships/puff_foam.png" : "Ships/puff_smoke.png", [foam] {
                             const auto im = assetgen::PuffMask(foam);
                             return assetgen::Png(im.width, im.height, im.rgba);
                         }});
    for (const auto& [rel, make] : files) {
        const auto bytes = make();
        EXPECT_FALSE(bytes.empty()) << rel;
        EXPECT_EQ(bytes, make()) << rel;
        std::ifstream in(App::ResourceDir() + "/" + rel, std::ios::binary);
        const std::vector<uint8_t> built((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        EXPECT_EQ(built, bytes) << rel;
    }
}

}  // namespace
