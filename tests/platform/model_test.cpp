// The glTF loader on fixtures written here: hierarchy, poses, materials, sub-meshes, the change of
// handedness (front kept in front, faces kept outward), broken files and the cache.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "assetgen/glb.h"
#include "platform/components.h"
#include "platform/log.h"
#include "platform/model.h"
#include "platform/scene.h"
#include "support/temp_dir.h"

namespace {

using namespace plat;

// Gives each test its own resource folder and an empty model cache, and collects the warnings that
// loading writes to the log. Tests write files with Put, load them by the same path without
// extension, and then look at the result and at the warnings.
class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("KORDAVEA_RESOURCES", dir.str().c_str(), 1);
        std::filesystem::create_directories(dir.path() / "Models");
        // The cache belongs to the process and several tests use the same paths, such as
        // "Models/a". Without clearing, a test could get the result of an earlier one.
        Models::ClearCache();
        // The sink holds a pointer to this fixture, so TearDown has to take it out before the
        // object goes away.
        log::SetSink([this](log::Level l, const std::string& line) {
            if (l == log::Level::Warn) warnings.push_back(line);
        });
    }
    void TearDown() override {
        log::SetSink({});
        unsetenv("KORDAVEA_RESOURCES");
        Models::ClearCache();
        Scene::Templates().Clear();
    }
    // Adds the .glb ending that Load leaves to itself. The stream closes on return, so the bytes
    // are on disk before the next Load.
    void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir / (path + ".glb"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    test::TempDir dir{"kordavea-model"};
    std::vector<std::string> warnings;
};

// Changing handedness negates x alone. Front stays on +z and up on +y, but left and right change
// sides, and so does the winding of every triangle.
const glm::vec3 kMirror(-1, 1, 1);  // glTF → engine

// Root "Корпус" (translated and turned) with a child "Мачта" (placed by a matrix). The hull mesh has a
// textured triangle facing the asset's front (+z) with normals and uv, and one without normals.
assetgen::Document Fixture() {
    assetgen::Document d;
    // A 2 by 2 image with four bytes a pixel. The tests compare these bytes with the loaded
    // texture.
    const std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    d.images.push_back({"клетка", assetgen::Png(2, 2, px)});
    // "Hull" uses image 0 and is one-sided; "Sail" has -1 for no image, is half transparent and is
    // double-sided.
    d.materials = {{"Hull", {0.5f, 0.25f, 0.125f, 1}, 0, false, 0.9f},
                   {"Sail", {1, 1, 1, 0.5f}, -1, true, 1}};
    // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), so in the file the
    // corners run counter-clockwise seen from the front, as glTF asks.
    assetgen::Primitive front;
    front.positions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    front.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    front.uv = {{0, 0}, {1, 0}, {0, 1}};
    front.indices = {0, 1, 2};
    front.material = 0;
    // Leaves out normals and uv, so the loader has to compute the first and fill in the second.
    assetgen::Primitive side;  // faces +x, the asset's left (port)
    side.positions = {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}};
    side.indices = {0, 1, 2};
    side.material = 1;
    d.meshes.push_back({"корпус", {front, side}});
    d.nodes.resize(2);
    d.nodes[0].name = "Корпус";
    d.nodes[0].translation = {1, 2, 3};
    // A real turn is needed here: under a mirror in x, a rotation about y changes direction, which
    // a node that is only shifted wouldn't show.
    d.nodes[0].rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    d.nodes[0].mesh = 0;
    d.nodes[0].children = {1};
    d.nodes[1].name = "Мачта";
    // Takes the other way of placing a node, one matrix instead of separate translation and
    // rotation. Both ways must end in the same mirrored form.
    d.nodes[1].useMatrix = true;
    d.nodes[1].matrix = glm::translate(glm::mat4(1), glm::vec3(0.5f, 5, 2)) *
                        glm::mat4_cast(glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0)));
    // Uses the same mesh as the parent, which lets the test check that it is loaded once and
    // shared.
    d.nodes[1].mesh = 0;
    d.roots = {0};
    return d;
}

TEST_F(ModelTest, BuildsTheNodeTreeWithMaterialsSubMeshesAndMirroredPoses) {
    const auto doc = Fixture();
    Put("Models/fixture", assetgen::Glb(doc));
    const GameObject* root = Models::Load("Models/fixture");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(warnings.empty());
    // Load adds a root named after the path, and the file's own root nodes become its children.
    EXPECT_EQ(root->name, "Models/fixture");
    EXPECT_EQ(root->scene(), &Scene::Templates());
    ASSERT_EQ(root->children().size(), 1u);
    const GameObject* hull = root->children()[0];
    EXPECT_EQ(hull->name, "Корпус");
    ASSERT_EQ(hull->children().size(), 1u);
    const GameObject* mast = hull->children()[0];
    EXPECT_EQ(mast->name, "Мачта");

    // Every point lands where the file puts it, mirrored in x.
    const glm::mat4 hullG =
        glm::translate(glm::mat4(1), doc.nodes[0].translation) * glm::mat4_cast(doc.nodes[0].rotation);
    // The mast hangs under the hull, so its place in the file is the parent's matrix times its
    // own.
    const glm::mat4 mastG = hullG * doc.nodes[1].matrix;
    // The origin tests the translation alone, the second point adds one axis, and the third has
    // three different parts, so that mixed-up axes or signs show.
    for (const glm::vec3& p : {glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0.3f, -2, 4)}) {
        // Two routes must meet: place the point as the file does and then mirror it, or mirror the
        // point first and let the engine's transform place it.
        const glm::vec3 want = glm::vec3(hullG * glm::vec4(p, 1)) * kMirror;
        const glm::vec3 got = hull->transform.TransformPoint(p * kMirror);
        EXPECT_NEAR(glm::distance(want, got), 0, 1e-4f) << p.x << " " << p.y << " " << p.z;
        const glm::vec3 want2 = glm::vec3(mastG * glm::vec4(p, 1)) * kMirror;
        EXPECT_NEAR(glm::distance(want2, mast->transform.TransformPoint(p * kMirror)), 0, 1e-4f);
    }

    auto* filter = hull->GetComponent<MeshFilter>();
    auto* renderer = hull->GetComponent<MeshRenderer>();
    ASSERT_TRUE(filter && renderer && filter->mesh);
    EXPECT_EQ(mast->GetComponent<MeshFilter>()->mesh, filter->mesh);  // one mesh, shared
    const Mesh& m = *filter->mesh;
    ASSERT_EQ(m.subMeshCount(), 2);
    // Both primitives go into one mesh: vertices 0 to 2 are the front, 3 to 5 the side. The
    // indices of the second must therefore be shifted by three.
    ASSERT_EQ(m.vertexCount(), 6);
    ASSERT_EQ(m.normals().size(), 6u);
    ASSERT_EQ(m.uv().size(), 6u);
    // The file has (1, 0, 1) here; only x changes sign.
    EXPECT_EQ(m.vertices()[1], glm::vec3(-1, 0, 1));
    EXPECT_EQ(m.uv()[1], glm::vec2(1, 0));
    EXPECT_EQ(m.uv()[3], glm::vec2(0, 0));  // a primitive without uv gets zeros
    EXPECT_NEAR(m.bounds.max().z, 1, 1e-6f);
    EXPECT_NEAR(m.bounds.min().x, -2, 1e-6f);

    // Front faces wind clockwise in the engine: the triangle facing the asset's front faces +z, and
    // the one on its left faces −x; given and computed normals agree with the winding.
    const glm::vec3 facing[2] = {{0, 0, 1}, {-1, 0, 0}};
    // After mirroring, the front triangle's edges are (-1, 0, 0) and (0, 1, 0), whose cross
    // product points to -z. Swapping two corners turns it back to +z. A loader that mirrors
    // without swapping fails here.
    for (int s = 0; s < 2; ++s) {
        const auto& t = m.GetTriangles(s);
        ASSERT_EQ(t.size(), 3u);
        const auto& v = m.vertices();
        const glm::vec3 face = glm::normalize(glm::cross(v[t[1]] - v[t[0]], v[t[2]] - v[t[0]]));
        EXPECT_NEAR(glm::distance(face, facing[s]), 0, 1e-5f) << s;
        for (uint32_t i : t) EXPECT_NEAR(glm::distance(m.normals()[i], facing[s]), 0, 1e-5f) << s;
    }

    // One material for each sub-mesh, in the same order; the renderer pairs them by index.
    ASSERT_EQ(renderer->materials.size(), 2u);
    const auto& hullMat = renderer->materials[0];
    EXPECT_EQ(hullMat->name, "Hull");
    EXPECT_EQ(renderer->materials[1]->name, "Sail");
    // The loader makes a new material but gives it the default shader. Writing the colour into the
    // shared default would tint everything else that uses it.
    EXPECT_NE(hullMat, Material::Default());
    EXPECT_EQ(hullMat->shader, Material::Default()->shader);
    EXPECT_NEAR(glm::distance(hullMat->color, glm::vec4(0.5f, 0.25f, 0.125f, 1)), 0, 1e-6f);
    EXPECT_FLOAT_EQ(renderer->materials[1]->color.a, 0.5f);
    EXPECT_TRUE(renderer->materials[1]->doubleSided);
    ASSERT_NE(hullMat->mainTexture, nullptr);
    EXPECT_EQ(renderer->materials[1]->mainTexture, nullptr);
    EXPECT_EQ(hullMat->mainTexture->width(), 2);
    EXPECT_EQ(hullMat->mainTexture->pixels(),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
}

// Covers two things the fixture above doesn't reach: more vertices than 16-bit indices can
// address, and triangles stored as a strip without indices.
TEST_F(ModelTest, WideMeshesGetThirtyTwoBitIndicesAndStripsAreUnrolled) {
    assetgen::Document d;
    assetgen::Primitive p;
    for (int i = 0; i < 70000; ++i)
        p.positions.push_back({static_cast<float>(i % 2), static_cast<float>(i / 2), 0});
    // Uses both ends of the vertex range, so indices cut down to 16 bits would give wrong numbers
    // for the second triangle.
    p.indices = {0, 1, 2, 69997, 69998, 69999};
    d.meshes.push_back({"", {p}});
    d.nodes.push_back({});
    d.nodes[0].mesh = 0;
    d.roots = {0};
    Put("Models/wide", assetgen::Glb(d));
    const GameObject* root = Models::Load("Models/wide");
    ASSERT_NE(root, nullptr);
    const Mesh& m = *root->children()[0]->GetComponent<MeshFilter>()->mesh;
    // The node has no name in the file, so it gets one made from its index.
    EXPECT_EQ(root->children()[0]->name, "Узел 0");
    EXPECT_EQ(m.indexFormat(), IndexFormat::UInt32);
    // The second and third corners of each triangle are swapped, which restores the facing after
    // the mirror.
    EXPECT_EQ(m.GetTriangles(0), (std::vector<uint32_t>{0, 2, 1, 69997, 69999, 69998}));
    // When no primitive has uv, the array stays empty. Zeros are filled in only when another
    // primitive of the mesh brings uv.
    EXPECT_TRUE(m.uv().empty());

    // A triangle strip of four vertices: two triangles, both facing −z as in the file (the first
    // one's corners wind counter-clockwise seen from −z there).
    nlohmann::json j = nlohmann::json::parse(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
      "nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":5}]}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48}],"buffers":[{"byteLength":48}]})");
    // Four corners of three floats, four bytes each, make the 48 bytes given in the JSON.
    std::vector<float> pos = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    std::vector<uint8_t> bin(reinterpret_cast<uint8_t*>(pos.data()),
                             reinterpret_cast<uint8_t*>(pos.data()) + 48);
    Put("Models/strip", assetgen::PackGlb(j.dump(), bin));
    const GameObject* strip = Models::Load("Models/strip");
    ASSERT_NE(strip, nullptr);
    const Mesh& s = *strip->children()[0]->GetComponent<MeshFilter>()->mesh;
    const auto& t = s.GetTriangles(0);
    ASSERT_EQ(t.size(), 6u);
    for (size_t i = 0; i < 6; i += 3) {
        const auto& v = s.vertices();
        // Every second triangle of a strip has its corners in the opposite order. Corners 1, 2, 3
        // taken as they stand would face +z, so the loader must turn that one round while
        // unrolling.
        EXPECT_LT(glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]).z, 0) << i;
    }
}

// A minimal valid file (one triangle) as JSON and binary, for breaking one thing at a time.
struct Raw {
    // Kept as a JSON tree and not as text, so that a test can change one field by its path before
    // the file is packed.
    nlohmann::json j;
    std::vector<uint8_t> bin;
};
// The binary part holds 36 bytes of positions followed by 8 bytes of indices, 44 in all, and the
// views and accessors fit their data exactly. Any count or offset that grows a little therefore
// runs past an end.
Raw Triangle() {
    Raw r;
    r.j = nlohmann::json::parse(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
      "nodes":[{"mesh":0,"name":"н"}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],
      "materials":[{"name":"Hull"}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
                   {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
      "buffers":[{"byteLength":44}]})");
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Only three indices are used. The fourth pads the data to a multiple of four bytes, which is
    // why the index view covers 6 bytes of the 8.
    const uint16_t idx[4] = {0, 1, 2, 0};
    r.bin.assign(reinterpret_cast<const uint8_t*>(pos), reinterpret_cast<const uint8_t*>(pos) + 36);
    r.bin.insert(r.bin.end(), reinterpret_cast<const uint8_t*>(idx),
                 reinterpret_cast<const uint8_t*>(idx) + 8);
    return r;
}

TEST_F(ModelTest, BrokenFilesGiveNothingWithOneWarningAndStayCached) {
    const Raw good = Triangle();
    // The control: the unchanged file must load without a warning, so each failure below comes
    // from the one thing that was broken.
    Put("Models/good", assetgen::PackGlb(good.j.dump(), good.bin));
    ASSERT_NE(Models::Load("Models/good"), nullptr);
    ASSERT_TRUE(warnings.empty()) << warnings[0];

    const std::vector<uint8_t> whole = assetgen::PackGlb(good.j.dump(), good.bin);
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;  // nothing: no file at all
    };
    // Wraps a change into a function that makes the bytes when called. Each call starts from its
    // own copy of the good file, so the changes don't add up from case to case.
    auto with = [&](std::function<void(Raw&)> change) {
        return [change, good] {
            Raw r = good;
            change(r);
            std::string text = r.j.dump();
            // "@" stands for a nesting far deeper than any real file.
            if (auto at = text.find("\"@\""); at != std::string::npos)
                text.replace(at, 3, std::string(100000, '[') + std::string(100000, ']'));
            return assetgen::PackGlb(text, r.bin);
        };
    };
    // Some cases sit just past a limit. Four positions need 48 bytes in a view of 36; a view of 6
    // bytes at offset 40 ends at 46 in a buffer of 44; index 3 is one too high for three vertices.
    // The huge count is 2 to the 62, so at two bytes each the size is 2 to the 63 and no longer
    // fits a signed 64-bit number. The node cycle makes node 0 its own child, which would never
    // end if followed blindly.
    const std::vector<Case> cases = {
        {"missing", nullptr},
        {"truncated",
         [&] {
             return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
         }},
        {"header", [&] { return std::vector<uint8_t>(whole.begin(), whole.begin() + 12); }},
        {"garbage",
         [] {
             std::vector<uint8_t> g(4096);
             uint32_t x = 2463534242u;
             // A xorshift generator with a fixed start gives noise that is the same in every run,
             // so a failure can be repeated.
             for (auto& b : g) b = static_cast<uint8_t>(x ^= x << 13, x ^= x >> 17, x ^= x << 5);
             return g;
         }},
        {"garbage json",
         [] { return assetgen::PackGlb("{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{", {}); }},
        {"accessor index",
         with([](Raw& r) { r.j["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 7; })},
        {"accessor past view", with([](Raw& r) { r.j["accessors"][0]["count"] = 4; })},
        {"accessor offset", with([](Raw& r) { r.j["accessors"][0]["byteOffset"] = 4000000000u; })},
        {"view past buffer", with([](Raw& r) { r.j["bufferViews"][1]["byteOffset"] = 40; })},
        {"huge count", with([](Raw& r) { r.j["accessors"][1]["count"] = 4611686018427387904ull; })},
        {"index past vertices", with([](Raw& r) { reinterpret_cast<uint16_t*>(&r.bin[36])[2] = 3; })},
        {"node cycle", with([](Raw& r) { r.j["nodes"][0]["children"] = {0}; })},
        {"mesh index", with([](Raw& r) { r.j["nodes"][0]["mesh"] = 3; })},
        {"material index", with([](Raw& r) { r.j["meshes"][0]["primitives"][0]["material"] = 5; })},
        {"texture index",
         with([](Raw& r) { r.j["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"] = 2; })},
        {"scene node", with([](Raw& r) { r.j["scenes"][0]["nodes"] = {9}; })},
        {"not a number", with([](Raw& r) { reinterpret_cast<uint32_t*>(r.bin.data())[0] = 0x7fc00000u; })},
        {"deep extras", with([](Raw& r) { r.j["extras"] = "@"; })},
        {"external buffer", with([](Raw& r) { r.j["buffers"][0]["uri"] = "../../../etc/passwd"; })},
    };
    for (const auto& c : cases) {
        const std::string path = std::string("Models/") + c.name;
        // A case without a function writes no file, which tests the missing path.
        if (c.bytes) Put(path, c.bytes());
        warnings.clear();
        EXPECT_EQ(Models::Load(path), nullptr) << c.name;
        // An ASSERT, because the next lines read the first warning and there must be one.
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        EXPECT_NE(warnings[0].find(path), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("не загружена"), std::string::npos) << warnings[0];
        // Tried once: the failure is remembered, with no second warning.
        EXPECT_EQ(Models::Load(path), nullptr) << c.name;
        EXPECT_EQ(warnings.size(), 1u) << c.name;
    }
}

TEST_F(ModelTest, CachesByPathAndReadsAgainAfterTheTemplatesAreCleared) {
    const Raw good = Triangle();
    Put("Models/a", assetgen::PackGlb(good.j.dump(), good.bin));
    // The scene is shared, so the test counts what Load adds rather than the total.
    const size_t before = Scene::Templates().objects().size();
    const GameObject* a = Models::Load("Models/a");
    ASSERT_NE(a, nullptr);
    const size_t made = Scene::Templates().objects().size() - before;
    EXPECT_EQ(made, 2u);  // the root and its node
    // The same pointer, not an equal copy: callers share one template, and nothing new is added to
    // the scene.
    EXPECT_EQ(Models::Load("Models/a"), a);
    EXPECT_EQ(Scene::Templates().objects().size(), before + made);

    // A missing file that appears later is not looked for again until the cache is cleared.
    EXPECT_EQ(Models::Load("Models/b"), nullptr);
    Put("Models/b", assetgen::PackGlb(good.j.dump(), good.bin));
    EXPECT_EQ(Models::Load("Models/b"), nullptr);
    Models::ClearCache();
    EXPECT_NE(Models::Load("Models/b"), nullptr);

    // This destroys the templates while the cache still has entries for them. Load has to notice
    // and build again, or it would return a pointer to a dead object. From here on a must not be
    // used.
    Scene::Templates().Clear();
    const GameObject* again = Models::Load("Models/a");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->name, "Models/a");
    EXPECT_EQ(again->scene(), &Scene::Templates());
    ASSERT_EQ(again->children().size(), 1u);
    EXPECT_EQ(again->children()[0]->name, "н");
    // Paths leaving the resource folder are never read.
    EXPECT_EQ(Models::Load("../Models/a"), nullptr);
}

// Parsed ahead on another thread, made on Load: the same template a plain Load makes, and a broken
// file is still reported once, by Load.
TEST_F(ModelTest, PreloadedFilesLoadLikeReadOnesAndBrokenOnesWarnOnLoad) {
    const Raw good = Triangle();
    Put("Models/a", assetgen::PackGlb(good.j.dump(), good.bin));
    Put("Models/b", assetgen::PackGlb(good.j.dump(), good.bin));
    // Starts like a real file, with the glTF mark and version 2, but breaks off before the 12-byte
    // header is complete.
    Put("Models/broken", {'g', 'l', 'T', 'F', 2, 0, 0, 0});
    // Preload runs on a thread of its own, and the join makes sure that it has finished before
    // Load asks for its results.
    std::thread ahead([] { Models::Preload({"Models/a", "Models/broken", "Models/missing"}); });
    ahead.join();
    // Preload must keep its failures to itself; the warning comes when someone really asks for the
    // model.
    EXPECT_TRUE(warnings.empty());
    // Parsed already: what the file holds by now is not read again.
    Put("Models/a", {'g', 'l', 'T', 'F', 2, 0, 0, 0});

    const GameObject* a = Models::Load("Models/a");
    // Not in the preload list, so it takes the ordinary way and serves as the model to compare
    // with. Both files had the same contents when they were read.
    const GameObject* b = Models::Load("Models/b");  // read here
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(warnings.empty());
    // Checked with ASSERT, since the loop uses one index for both lists.
    ASSERT_EQ(a->children().size(), b->children().size());
    for (size_t i = 0; i < a->children().size(); ++i) {
        const GameObject* x = a->children()[i];
        const GameObject* y = b->children()[i];
        EXPECT_EQ(x->name, y->name);
        EXPECT_EQ(x->GetComponent<MeshFilter>()->mesh->vertices(),
                  y->GetComponent<MeshFilter>()->mesh->vertices());
        EXPECT_EQ(x->GetComponent<MeshRenderer>()->materials.size(),
                  y->GetComponent<MeshRenderer>()->materials.size());
    }
    EXPECT_EQ(Models::Load("Models/a"), a);

    for (const char* path : {"Models/broken", "Models/missing"}) {
        // Emptied for each path, so that the count of one belongs to this Load alone.
        warnings.clear();
        EXPECT_EQ(Models::Load(path), nullptr) << path;
        ASSERT_EQ(warnings.size(), 1u) << path;
        EXPECT_NE(warnings[0].find(path), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("не загружена"), std::string::npos) << warnings[0];
    }
}

// Every cut of a valid file and a run of byte flips (fixed seed) load or fail cleanly, never crash;
// the sanitizer build makes any read out of bounds fatal here.
TEST_F(ModelTest, SurvivesTruncationsAndFlippedBytes) {
    const std::vector<uint8_t> whole = assetgen::Glb(Fixture());
    int loaded = 0, refused = 0;
    // Each attempt gets a path of its own; with a repeated one the cache would answer and the new
    // bytes would never be read. Loading or refusing are both accepted, but a refusal must bring
    // exactly one warning.
    auto attempt = [&](const std::vector<uint8_t>& bytes, int n) {
        const std::string path = "Models/m" + std::to_string(n);
        Put(path, bytes);
        const size_t before = warnings.size();
        if (const GameObject* t = Models::Load(path)) {
            ++loaded;
            EXPECT_EQ(t->name, path);
        } else {
            ++refused;
            EXPECT_EQ(warnings.size(), before + 1) << path;
        }
    };
    int n = 0;
    // The step is chosen so that there are at most 97 cuts, spread over the whole file. The first
    // has length 0, an empty file.
    for (size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 97)
        attempt({whole.begin(), whole.begin() + static_cast<long>(cut)}, n++);
    uint32_t x = 88172645u;
    // Each call moves x on by one xorshift step and returns the new value, so all flips follow
    // from the starting number.
    auto next = [&] { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; };
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> b = whole;
        // Flips one to four single bits, depending on i. The position is taken modulo the size, so
        // it stays inside the file.
        for (int k = 0; k < 1 + i % 4; ++k) b[next() % b.size()] ^= static_cast<uint8_t>(1u << (next() % 8));
        attempt(b, n++);
    }
    // The cuts alone give at most 97 refusals, so passing this also takes at least one refused
    // file among the flipped ones.
    EXPECT_GT(refused, 97);  // every cut
    EXPECT_GT(loaded, 0);    // flips in vertex data still load
}

}  // namespace
