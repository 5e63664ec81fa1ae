// Meshes, primitives, materials, textures and the layout of 3D text.
#include "platform/mesh.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/components.h"
#include "platform/material.h"
#include "platform/primitives.h"
#include "platform/texture.h"

namespace plat {
namespace {

// The vertices all lie at the origin, because only their number matters to the index width.
MeshPtr Grid(int verts) {
    auto m = std::make_shared<Mesh>("grid");
    m->SetVertices(std::vector<glm::vec3>(static_cast<size_t>(verts), glm::vec3(0)));
    return m;
}

// Sixteen-bit indices reach from 0 to 65535. The automatic choice moves to 32 bits at 65536
// vertices, although the highest index would still fit; an explicit UInt16 is honoured at that
// count and overruled only when indices would no longer fit.
TEST(MeshTest, IndexWidthFollowsTheVertexCountUnlessSet) {
    struct Case {
        int verts;
        std::optional<IndexFormat> set;
        IndexFormat want;
    } cases[] = {
        {4, std::nullopt, IndexFormat::UInt16},
        {65535, std::nullopt, IndexFormat::UInt16},
        {65536, std::nullopt, IndexFormat::UInt32},
        {37249, IndexFormat::UInt32, IndexFormat::UInt32},  // asked for explicitly
        {65536, IndexFormat::UInt16, IndexFormat::UInt16},  // index 65535 still fits
        {70000, IndexFormat::UInt16, IndexFormat::UInt32},  // would wrap: widened
    };
    // The vertices are set before the format, so the explicit setting is applied to a mesh whose
    // size is already known.
    for (const auto& c : cases) {
        auto m = Grid(c.verts);
        if (c.set) m->SetIndexFormat(*c.set);
        EXPECT_EQ(m->indexFormat(), c.want) << c.verts;
    }
    // Back in automatic mode the width follows the current count in both directions: 70000
    // vertices need 32 bits, and replacing them with 100 returns the same mesh to 16.
    auto m = Grid(70000);
    m->SetIndexFormat(IndexFormat::UInt16);
    m->SetAutoIndexFormat();
    EXPECT_EQ(m->indexFormat(), IndexFormat::UInt32);
    m->SetVertices(std::vector<glm::vec3>(100));
    EXPECT_EQ(m->indexFormat(), IndexFormat::UInt16);
}

TEST(MeshTest, SubMeshesKeepTheirOwnTriangles) {
    Mesh m("ship");
    m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
    const uint64_t v = m.version();
    m.SetTriangles({0, 1, 2}, 0);
    // Writing to sub-mesh 2 when only 0 has triangles makes the count 3 and leaves sub-mesh 1
    // empty in between.
    m.SetTriangles({0, 2, 3}, 2);  // grows the list
    // The version must rise with every change of data, since it tells whether the GPU copy is out
    // of date.
    EXPECT_GT(m.version(), v);
    EXPECT_EQ(m.subMeshCount(), 3);
    EXPECT_EQ(m.GetTriangles(0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(m.GetTriangles(1).empty());
    EXPECT_EQ(m.GetTriangles(2), (std::vector<uint32_t>{0, 2, 3}));
    // Reading past the last sub-mesh gives an empty list and doesn't grow the mesh.
    EXPECT_TRUE(m.GetTriangles(7).empty());
    // Four indices make one triangle and one left over. Only whole triangles are kept, so three
    // remain.
    m.SetTriangles({0, 1, 2, 3}, 1);  // a stray index is dropped
    EXPECT_EQ(m.GetTriangles(1).size(), 3u);
}

// Releasing frees the CPU arrays after upload, but what drawing needs must outlive them: the
// vertex count, the number of sub-meshes, the bounds and the version.
TEST(MeshTest, ReleasedArraysKeepCountsBoundsAndTheUploadedVersion) {
    Mesh m("terrain");
    EXPECT_TRUE(m.readable());
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {3, 0, 4}});
    m.SetSubMeshCount(2);
    m.SetTriangles({0, 1, 2}, 0);
    m.SetTriangles({0, 2, 3}, 1);
    m.RecalculateNormals();
    m.RecalculateBounds();
    m.SetReadable(false);
    // Read after the last setup call, so that the comparison below shows the effect of
    // ReleaseArrays alone. The bounds are copied for the same reason.
    const uint64_t uploaded = m.version();
    const Bounds b = m.bounds;

    m.ReleaseArrays();
    EXPECT_TRUE(m.released());
    EXPECT_TRUE(m.vertices().empty());
    EXPECT_TRUE(m.normals().empty());
    EXPECT_TRUE(m.GetTriangles(1).empty());
    // Still drawn (a non-zero count) from the same GPU copy (no new version).
    EXPECT_EQ(m.vertexCount(), 4);
    EXPECT_EQ(m.subMeshCount(), 2);
    // A higher version here would ask for a new upload from arrays that are now empty.
    EXPECT_EQ(m.version(), uploaded);
    EXPECT_EQ(m.bounds.center, b.center);

    // New vertices make a new copy: counted from the new array, and uploaded again.
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // SetVertices ends the released state, and the count comes from the new array of 3, not from
    // the 4 remembered before.
    EXPECT_FALSE(m.released());
    EXPECT_EQ(m.vertexCount(), 3);
    EXPECT_GT(m.version(), uploaded);
    m.ReleaseArrays();
    // Clear must also forget the count remembered by the release, or an empty mesh would still
    // report 4 vertices.
    m.Clear();
    EXPECT_EQ(m.vertexCount(), 0);
}

TEST(MeshTest, NormalsOfClockwiseTrianglesPointToTheViewer) {
    // One cell of a flat grid as the sea builds it: rows along +z, triangles (P, R, T) and (P, T, Q).
    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}});
    // For the first triangle the edges are (0, 0, 1) and (1, 0, 1), and their cross product is (0,
    // 1, 0). The second, with edges (1, 0, 1) and (1, 0, 0), gives the same. Both point up, so the
    // shared corners keep a unit normal along +y.
    m.SetTriangles({0, 2, 3, 0, 3, 1});
    m.RecalculateNormals();
    for (auto& n : m.normals()) {
        EXPECT_NEAR(n.y, 1, 1e-6);
    }
    // The cell spans 0 to 1 in x and z and is flat in y. Extents are half sizes, so they come out
    // as 0.5 and 0.
    m.RecalculateBounds();
    EXPECT_NEAR(m.bounds.center.x, 0.5f, 1e-6);
    EXPECT_NEAR(m.bounds.extents.z, 0.5f, 1e-6);
    EXPECT_NEAR(m.bounds.extents.y, 0, 1e-6);
}

TEST(MeshTest, BoundsThroughATurnSwapTheirExtents) {
    // The constructor takes the centre and the full size, so the extents are (1, 2, 3).
    const Bounds b({1, 0, 0}, {2, 4, 6});
    // The matrix on the right acts first: the turn about y takes the centre (1, 0, 0) to (0, 0,
    // -1), and the shift then moves it to (10, 0, -1). The x and z extents change places, from (1,
    // 2, 3) to (3, 2, 1).
    const glm::mat4 m = glm::translate(glm::mat4(1), glm::vec3(10, 0, 0)) *
                        glm::mat4_cast(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    const Bounds t = b.Transformed(m);
    EXPECT_NEAR(t.center.x, 10, 1e-5);
    EXPECT_NEAR(t.center.z, -1, 1e-5);
    EXPECT_NEAR(t.extents.x, 3, 1e-5);
    EXPECT_NEAR(t.extents.y, 2, 1e-5);
    EXPECT_NEAR(t.extents.z, 1, 1e-5);
    Bounds u = b;
    // The box covers x from 0 to 2. Taking in the point at 5 moves only the far side; the near
    // side stays at 0.
    u.Encapsulate(glm::vec3(5, 0, 0));
    EXPECT_NEAR(u.max().x, 5, 1e-6);
    EXPECT_NEAR(u.min().x, 0, 1e-6);
}

// Every primitive must wind its triangles clockwise seen from outside, with normals to match,
// or the renderer culls the wrong side.
TEST(MeshTest, PrimitivesFaceOutwards) {
    for (auto mesh : {Primitives::Box(), Primitives::Sphere()}) {
        const auto& v = mesh->vertices();
        const auto& tris = mesh->GetTriangles(0);
        // These are ASSERTs because the loop below would check nothing on an empty list, and would
        // index past the normals if there were fewer of them than vertices.
        ASSERT_FALSE(tris.empty()) << mesh->name;
        ASSERT_EQ(mesh->normals().size(), v.size());
        for (size_t i = 0; i < tris.size(); i += 3) {
            const glm::vec3 a = v[tris[i]], b = v[tris[i + 1]], c = v[tris[i + 2]];
            // Both shapes are convex and centred on the origin, so the middle of a triangle also
            // gives its outward direction. A positive dot product with the face normal means the
            // winding is right.
            const glm::vec3 face = glm::cross(b - a, c - a);
            const glm::vec3 centre = (a + b + c) / 3.0f;
            EXPECT_GT(glm::dot(face, centre), 0) << mesh->name << " triangle " << i / 3;
            EXPECT_GT(glm::dot(mesh->normals()[tris[i]], centre), 0) << mesh->name;
        }
        EXPECT_NEAR(mesh->bounds.extents.x, 0.5f, 1e-5) << mesh->name;
    }
    // A flat quad has no inside to measure from, so the z sign of each face normal is checked
    // directly.
    auto quad = Primitives::Quad();
    const auto& v = quad->vertices();
    const auto& t = quad->GetTriangles(0);
    for (size_t i = 0; i < t.size(); i += 3)
        EXPECT_LT(glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]).z, 0);  // faces -z

    // Create builds a whole object with collider, renderer and default material. Its mesh is the
    // very one that Box returns, so changing that mesh would change every cube that uses it.
    auto* cube = Primitives::Create(PrimitiveType::Cube, "коробка", &Scene::Templates());
    EXPECT_NE(cube->GetComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(cube->GetComponent<MeshRenderer>()->material(), Material::Default());
    EXPECT_EQ(cube->GetComponent<MeshRenderer>()->mesh(), Primitives::Box().get());
    // The template scene is shared by the process, so the cube is removed before other tests count
    // or search its objects.
    Scene::Templates().Clear();
}

TEST(MaterialTest, CopyIsIndependentAndKeepsEveryParameter) {
    auto tex = Texture::Create(2, 2, nullptr, false);
    auto m = Material::Create();
    m->name = "Hull_oak";
    m->color = {0.5f, 0.4f, 0.3f, 1};
    // The name "_MainTex" leads to the mainTexture field, and "_Color" below leads to color, so
    // these two can be reached by name or directly.
    m->SetTexture("_MainTex", tex);
    m->SetFloat("_WaveTime", 3.5f);
    m->SetVector("_WaveA", {1, 0, 63, 0.62f});
    m->blend = BlendMode::Alpha;
    EXPECT_EQ(m->mainTexture, tex);
    EXPECT_EQ(m->shader, Shader::Lit());

    auto c = Material::Copy(*m);
    // The copy gets an id of its own although its name and parameters are equal; the texture
    // itself is shared, not duplicated.
    EXPECT_NE(c->id(), m->id());
    EXPECT_EQ(c->name, "Hull_oak");
    EXPECT_EQ(c->mainTexture, tex);
    EXPECT_EQ(c->GetFloat("_WaveTime"), 3.5f);
    EXPECT_EQ(c->GetVector("_WaveA").z, 63);
    EXPECT_EQ(c->blend, BlendMode::Alpha);

    // Changes go to the copy, and the original is read afterwards. Parameter storage shared
    // between the two would show up as 9 instead of 3.5.
    c->SetColor("_Color", {1, 0, 0, 1});
    c->SetFloat("_WaveTime", 9);
    EXPECT_EQ(c->color.g, 0);
    EXPECT_EQ(m->color.g, 0.4f);
    EXPECT_EQ(m->GetFloat("_WaveTime"), 3.5f);
    // A parameter that was never set returns the caller's fallback value.
    EXPECT_EQ(m->GetFloat("_Missing", -1), -1);
    EXPECT_TRUE(m->HasProperty("_WaveA"));
    EXPECT_FALSE(m->HasProperty("_WaveB"));
}

TEST(TextureTest, HeadlessGuiIdsResolveAndPixelsStayOnTheCpu) {
    // The expectations below hold only without a GL context, so the test stops at once if there is
    // one.
    ASSERT_FALSE(Texture::GlAvailable());
    const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9};
    auto a = Texture::Create(2, 2, px, true);
    auto b = Texture::Create(1, 1, nullptr, false);
    EXPECT_EQ(a->GlName(), 0u);
    // Without GL there is no texture name to hand to the GUI, yet each texture still needs an id
    // that is unique, stable and can be turned back into its pointer.
    const uintptr_t ida = a->GuiId(), idb = b->GuiId();
    EXPECT_NE(ida, idb);
    EXPECT_EQ(a->GuiId(), ida);
    EXPECT_EQ(Texture::FromGuiId(ida), a.get());
    EXPECT_EQ(Texture::FromGuiId(idb), b.get());
    EXPECT_EQ(a->pixels()[12], 9);
    EXPECT_EQ(b->pixels(), std::vector<uint8_t>(4, 255));  // no pixels given: white
    // This was the only owner, so the texture dies here and its id must stop resolving, or the GUI
    // would get a dangling pointer.
    b.reset();
    EXPECT_EQ(Texture::FromGuiId(idb), nullptr);
    EXPECT_EQ(Texture::Create(0, 4, nullptr, false), nullptr);
}

TEST(TextureTest, LoadReadsPngResourcesAndStaysInsideTheFolder) {
    namespace fs = std::filesystem;
    // The process id keeps the folders of test runs going on at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("kordavea-tex-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Ships");
    // A 1×1 red PNG.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
        0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
        0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before Load opens it.
    std::ofstream(dir / "Ships" / "flag_spain.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png), sizeof png);
    std::ofstream(dir / "Ships" / "broken.png") << "not a png";
    // A valid image is put outside the folder on purpose: if Load refuses it, the reason is its
    // path and not its contents.
    std::ofstream(dir.parent_path() / "outside.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png), sizeof png);
    const char* old = std::getenv("KORDAVEA_RESOURCES");
    // Copied before setenv, which may invalidate the pointer. The pointer itself is later used
    // only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("KORDAVEA_RESOURCES", dir.c_str(), 1);

    auto t = Texture::Load("Ships/flag_spain");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 1);
    EXPECT_EQ(t->pixels()[0], 255);
    EXPECT_EQ(t->pixels()[1], 0);
    EXPECT_EQ(t->pixels()[3], 255);
    EXPECT_EQ(Texture::Load("Ships/flag_none"), nullptr);
    EXPECT_EQ(Texture::Load("Ships/broken"), nullptr);
    EXPECT_EQ(Texture::Load("../outside"), nullptr);
    // An absolute path must be refused just like one that climbs out with "..".
    EXPECT_EQ(Texture::Load((dir.parent_path() / "outside").string()), nullptr);

    if (old)
        setenv("KORDAVEA_RESOURCES", saved.c_str(), 1);
    else
        unsetenv("KORDAVEA_RESOURCES");
    fs::remove_all(dir);
    fs::remove(dir.parent_path() / "outside.png");
}

// ---- 3D text ---------------------------------------------------------------------------------------

class TextMeshTest : public ::testing::Test {
  protected:
    // Text layout reads glyphs from the font atlas of the current ImGui context, so each test gets
    // a fresh context with one font.
    void SetUp() override {
        ctx = ImGui::CreateContext();
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        const char* noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
        if (std::filesystem::exists(noto))
            atlas->AddFontFromFileTTF(noto, 20.0f, nullptr, atlas->GetGlyphRangesCyrillic());
        else
            atlas->AddFontDefault();
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        // Called for its side effect: it builds the atlas if that hasn't happened yet. The pixels
        // belong to the atlas and aren't freed here.
        atlas->GetTexDataAsRGBA32(&px, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(ctx); }
    ImGuiContext* ctx = nullptr;
};

// Uses no fixture, because it needs a process without an ImGui context. The first line makes sure
// that no other test left one behind. Without a font the text gives no mesh and no quads.
TEST(TextMeshNoAtlasTest, StaysEmptyWithoutAFontAtlas) {
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    TextMesh t;
    t.text = "Гавана";
    EXPECT_FALSE(TextMesh::FontReady());
    EXPECT_EQ(t.GetMesh(), nullptr);
    EXPECT_EQ(t.quadCount(), 0);
}

// Cyrillic letters take two bytes in UTF-8, so counting bytes would give too many quads. Line
// breaks, like spaces, draw nothing: the three-part text has 4, 3 and 5 visible characters, 12 in
// all.
TEST_F(TextMeshTest, OneQuadPerVisibleCharacterOfUtf8Text) {
    ASSERT_TRUE(TextMesh::FontReady());
    TextMesh t;
    struct Case {
        const char* text;
        int quads;
    } cases[] = {
        {"Порт-Ройал", 10},
        {"Привет, мир", 10},  // the space draws nothing
        {"[ЧБ] Кэп\nКапер", 12},
        {"", 0},
        {"\xD0", 1},  // a cut-off sequence shows one replacement glyph
    };
    for (const auto& c : cases) {
        t.text = c.text;
        EXPECT_EQ(t.quadCount(), c.quads) << c.text;
        Mesh* m = t.GetMesh();
        // Empty text still gives a mesh, only without triangles; a null mesh is what a missing
        // atlas gives.
        ASSERT_NE(m, nullptr);
        // Each quad is two triangles, hence six indices.
        EXPECT_EQ(m->GetTriangles(0).size(), static_cast<size_t>(c.quads) * 6);
        EXPECT_EQ(m->indexFormat(), IndexFormat::UInt16);
    }
}

TEST_F(TextMeshTest, AnchorPlacesTheBlockAroundTheOrigin) {
    TextMesh t;
    t.text = "Санто-Доминго\nИспания";
    t.fontSize = 64;
    t.characterSize = 3;
    t.anchor = TextAnchor::UpperLeft;
    // Kept by value, because the next GetMesh lays the text out again after the anchor has
    // changed.
    Bounds ul = t.GetMesh()->bounds;
    EXPECT_LE(ul.max().y, 1e-4f);
    EXPECT_GE(ul.min().x, -0.5f);
    // Two lines of 64 px at 0.3 units a pixel: under 38.4 units from the top line to the bottom.
    EXPECT_GT(ul.size().y, 19.2f);
    EXPECT_LT(ul.size().y, 38.4f);

    t.anchor = TextAnchor::LowerCenter;
    t.alignment = TextAlignment::Center;
    Bounds lc = t.GetMesh()->bounds;
    EXPECT_GE(lc.min().y, -1e-4f);
    EXPECT_NEAR(lc.center.x, 0, 1.0f);
    // Anchor and alignment move the lines, but the width of the block is that of its longest line
    // and must stay the same.
    EXPECT_NEAR(lc.size().x, ul.size().x, 1e-3);

    t.anchor = TextAnchor::MiddleRight;
    Bounds mr = t.GetMesh()->bounds;
    EXPECT_LE(mr.max().x, 1e-4f + 1.0f);
    // A middle anchor puts the origin inside the height of the block, so it reaches both below and
    // above zero.
    EXPECT_LT(mr.min().y, 0);
    EXPECT_GT(mr.max().y, 0);

    // Twice the character size, twice the text.
    t.characterSize = 6;
    EXPECT_NEAR(t.GetMesh()->bounds.size().x, mr.size().x * 2, 1e-3);
}

TEST_F(TextMeshTest, LayoutFollowsTheTextAndItsColour) {
    TextMesh t;
    t.text = "Буй";
    t.color = {0.45f, 0.95f, 0.5f, 1};
    Mesh* m = t.GetMesh();
    const uint64_t v = m->version();
    // GetMesh rebuilds only when something it depends on has changed; otherwise each call would
    // raise the version and cause an upload.
    EXPECT_EQ(t.GetMesh()->version(), v);  // nothing changed, nothing rebuilt
    ASSERT_FALSE(m->colors().empty());
    EXPECT_FLOAT_EQ(m->colors()[0].g, 0.95f);
    // The fields are public and written directly, so the change has to be noticed at the next
    // GetMesh, even when only alpha differs.
    t.color.a = 0.45f;
    EXPECT_FLOAT_EQ(t.GetMesh()->colors()[0].a, 0.45f);
    t.text = "Буйки";
    // quadCount takes in the new text by itself, with no GetMesh call in between.
    EXPECT_EQ(t.quadCount(), 5);
    for (auto& uv : t.GetMesh()->uv()) {
        EXPECT_GE(uv.x, 0);
        EXPECT_LE(uv.x, 1);
    }
    auto mat = TextMesh::FontMaterial();
    EXPECT_EQ(mat->blend, BlendMode::Alpha);
    EXPECT_TRUE(mat->fontAtlas);
    EXPECT_EQ(mat->shader, Shader::Unlit());
}

}  // namespace
}  // namespace plat
