// A harbour town end to end, under Xvfb: the real windowed client signs in with a stored token, is
// welcomed at the dock of Лебяжья Гавань by the loopback server and driven by an input script. E asks
// to moor (byte 5), the server answers with the docked message, and the camera shows the town; a click
// on the market's door opens the market tab; E again (byte 6) and the server's undock reply end the
// town view. The harbour models are fixtures of plain coloured boxes written into a resource folder
// of the test's own, so the picture and the click point do not depend on the art.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "assetgen/geometry.h"
#include "assetgen/glb.h"
#include "client/sea_client.h"
#include "platform/camera.h"
#include "platform/components.h"
#include "platform/secure_store.h"
#include "ships/camera_follow.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/png_image.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"
#include "ui/screen_fit.h"
#include "world/harbour.h"
#include "world/world_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMyId = 42;
constexpr int kPort = 1;  // Лебяжья Гавань, the first island of the world file
constexpr int kW = 1280, kH = 800;

// The buildings' walls: a magenta neither sea, sky, sand nor grass has.
const glm::vec4 kWall{0.85f, 0.15f, 0.75f, 1};

bool Magenta(const uint8_t* p) {
    return p[0] > p[1] + 60 && p[2] > p[1] + 50;
}

int CountMagenta(const test::Image& img) {
    int n = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) n += Magenta(img.at(x, y));
    return n;
}

// One box of the given size standing on its origin, in one material.
std::vector<uint8_t> BoxModel(const std::string& name, glm::vec3 size, glm::vec4 color,
                              const std::string& mat) {
    assetgen::Document doc;
    doc.materials = {{mat, color, -1, false, 0.9f}};
    assetgen::Part p;
    p.Box({0, size.y / 2, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, size / 2.0f);
    p.prim.material = 0;
    doc.meshes.push_back({name, {std::move(p.prim)}});
    doc.nodes.push_back({name, {}, {1, 0, 0, 0}, glm::vec3(1), false, glm::mat4(1), 0, {}});
    doc.roots = {0};
    return assetgen::Glb(doc);
}

// The build's resources, linked, with Port/ holding the fixture models beside the palm and rock.
void MakeResources(const fs::path& dir) {
    const fs::path built = KORDAVEA_BUILD_RESOURCES;
    fs::create_directories(dir / "Port");
    for (const auto& e : fs::directory_iterator(built))
        if (e.path().filename() != "Port") fs::create_directory_symlink(e.path(), dir / e.path().filename());
    if (fs::is_directory(built / "Port"))
        for (const auto& e : fs::directory_iterator(built / "Port")) {
            const std::string stem = e.path().stem().string();
            if (stem == "Palm" || stem == "Rock")
                fs::create_symlink(e.path(), dir / "Port" / e.path().filename());
        }
    auto put = [&](const std::string& name, glm::vec3 size, glm::vec4 color, const std::string& mat) {
        assetgen::WriteFile((dir / "Port" / (name + ".glb")).string(), BoxModel(name, size, color, mat));
    };
    for (const Harbour::Slot& s : Harbour::Town) put(s.model, {8, 7, 8}, kWall, s.model);
    put("HouseSmall", {6, 5, 6}, kWall, "House");
    put("PierSection", {4, 0.5f, 3}, {0.45f, 0.32f, 0.2f, 1}, "Pier");
    for (int level = 1; level <= 3; ++level)
        put("Fort" + std::to_string(level), {10, 5.0f + level, 10}, {0.5f, 0.5f, 0.5f, 1}, "Stone");
}

// Where the market's door shows on a 1280 × 800 window from the town view, in UI units from the top
// left: the same world built here, the camera placed as the client places it.
glm::vec2 MarketOnScreen() {
    plat::Scene& scene = plat::Scene::Active();
    scene.Clear();
    auto* b = scene.CreateObject("Мир")->AddComponent<WorldBuilder>();
    b->buildWater = false;
    EXPECT_TRUE(b->Build());
    plat::GameObject* camObj = scene.CreateObject("Камера");
    auto* cam = camObj->AddComponent<plat::Camera>();
    cam->SetPixelSize(kW, kH);
    cam->fieldOfView = 72;  // as the game scene sets it
    auto* follow = camObj->AddComponent<CameraFollow>();
    follow->target = WorldBuilder::TownView(kPort);
    EXPECT_NE(follow->target, nullptr);
    follow->distance = SeaClient::TownDistance;
    follow->pitch = SeaClient::TownPitch;
    follow->Snap();
    glm::vec2 at{-1, -1};
    for (const WorldBuilder::Door& d : WorldBuilder::Doors)
        if (d.portId == kPort && d.tab == 0) {
            const auto* box = d.tr->GetComponent<plat::BoxCollider>();
            const glm::vec3 s = cam->WorldToScreenPoint(d.tr->transform.TransformPoint(box->center));
            const float ui = ScreenFit::Scale(kW, kH, 96, false);
            at = {s.x / ui, (static_cast<float>(kH) - s.y) / ui};
        }
    scene.Clear();
    return at;
}

// The server's answers to the mooring requests (5: docked at the port, 6: left port), counted.
struct Harbourmaster {
    std::atomic<int> moorRequests{0}, castOffRequests{0};

    test::SeaServer::OnMessage Answer() {
        return [this](const std::vector<uint8_t>& in, test::GamePeer& peer, const test::ServerShip&) {
            if (in.size() == 1 && in[0] == 5) {
                ++moorRequests;
                peer.Send(PacketWriter(13).I16(kPort).Take());
            } else if (in.size() == 1 && in[0] == 6) {
                ++castOffRequests;
                peer.Send(PacketWriter(13).I16(-1).Take());
            }
        };
    }
};

// Moors, shoots the town view, clicks the market's door, casts off and shoots the ship again. With
// fixtures the harbour models are the plain boxes above, else the generated art of the build.
struct Mooring {
    test::ClientRun run;
    int moors = 0, castOffs = 0;
    glm::vec2 market{-1, -1};
    std::string town, sea;
};

Mooring Moor(const test::TempDir& dir, bool fixtures) {
    Mooring m;
    const fs::path res = dir / "resources";
    if (fixtures) {
        MakeResources(res);
        setenv("KORDAVEA_RESOURCES", res.c_str(), 1);
    }
    m.market = MarketOnScreen();
    const glm::vec2 market = m.market;
    if (market.x <= 0 || market.y <= 0) return m;  // the callers' checks fail

    const std::string data = dir / "data";
    fs::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-harbour");

    const std::string town = dir / "town.png", sea = dir / "sea.png", script = dir / "moor.txt";
    m.town = town;
    m.sea = sea;
    std::ofstream(script) << "await sea\n"
                             "tap E\n"
                             "await port\n"
                             "wait 1\n"
                             "shot "
                          << town << "\nclick " << market.x << " " << market.y
                          << "\n"
                             "wait 0.3\n"
                             "tap E\n"
                             "await sea\n"
                             "wait 0.5\n"
                             "shot "
                          << sea << "\nquit\n";

    test::GameServer server;
    // The ship waits at the port's dock (game units).
    const float x = 4200 / 0.7f, y = 3360 / 0.7f;
    Harbourmaster harbour;
    {
        test::SeaServer sea(server, {.id = kMyId, .x = x, .y = y}, {.onMessage = harbour.Answer()});
        m.run = test::RunWindowedClient({"--data-dir", data, "--host", server.Host(), "--ca-file",
                                         server.CaFile(), "--size", "1280x800", "--dpi", "96",
                                         "--input-script", script});
    }
    m.moors = harbour.moorRequests;
    m.castOffs = harbour.castOffRequests;
    unsetenv("KORDAVEA_RESOURCES");
    return m;
}

void ExpectTheRoundTrip(const Mooring& m) {
    const std::string& out = m.run.output;
    ASSERT_EQ(m.run.exitCode, 0) << out;
    EXPECT_EQ(m.moors, 1) << out;
    EXPECT_EQ(m.castOffs, 1) << out;
    EXPECT_NE(out.find("Пришвартовались: Лебяжья Гавань"), std::string::npos) << out;
    EXPECT_NE(out.find("Вид гавани: Лебяжья Гавань"), std::string::npos) << out;
    EXPECT_NE(out.find("Дверь «Рынок»: вкладка порта 0"), std::string::npos) << out;
    EXPECT_NE(out.find("Отшвартовались"), std::string::npos) << out;
    EXPECT_NE(out.find("Вид гавани закрыт"), std::string::npos) << out;
}

TEST(HarbourTown, MooringShowsTheTownAndTheMarketDoorOpensItsTab) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-harbour");
    const Mooring m = Moor(dir, true);
    const glm::vec2 market = m.market;
    ASSERT_GT(market.x, 0);
    ASSERT_GT(market.y, 0);
    ExpectTheRoundTrip(m);
    const std::string &town = m.town, &sea = m.sea, &out = m.run.output;
    // The town view shows the buildings; back at the ship they are far smaller or out of sight.
    const test::Image a = test::LoadPng(town), b = test::LoadPng(sea);
    ASSERT_EQ(a.w, kW) << out;
    ASSERT_EQ(b.w, kW) << out;
    const int inTown = CountMagenta(a), atSea = CountMagenta(b);
    SCOPED_TRACE(testing::Message() << "building pixels: " << inTown << " in the town view, " << atSea
                                    << " back at the ship");
    EXPECT_GT(inTown, 3000);
    EXPECT_LT(atSea, inTown / 2);
    // The market, where the click went, is a building.
    const float ui = ScreenFit::Scale(kW, kH, 96, false);
    int near = 0;
    const int mx = static_cast<int>(market.x * ui), my = static_cast<int>(market.y * ui);
    for (int yy = std::max(0, my - 6); yy < std::min(kH, my + 6); ++yy)
        for (int xx = std::max(0, mx - 6); xx < std::min(kW, mx + 6); ++xx) near += Magenta(a.at(xx, yy));
    EXPECT_GT(near, 40);
}

// Terracotta roofs and plastered walls: warm colours that neither the sea, the sky nor the grass has.
bool Roofish(const uint8_t* p) {
    return p[0] > p[2] + 50 && p[0] > p[1] + 25;
}

// The same round trip in the town the player sees: the generated buildings, pier, fort, buoys and
// flag pole. The door is found on the real market, and the town view is full of its roofs.
TEST(HarbourTown, TheGeneratedTownInTheTownView) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-harbour-art");
    const Mooring m = Moor(dir, false);
    ASSERT_GT(m.market.x, 0);
    ASSERT_GT(m.market.y, 0);
    ExpectTheRoundTrip(m);
    const test::Image a = test::LoadPng(m.town), b = test::LoadPng(m.sea);
    ASSERT_EQ(a.w, kW) << m.run.output;
    ASSERT_EQ(b.w, kW) << m.run.output;
    int inTown = 0, atSea = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            inTown += Roofish(a.at(x, y));
            atSea += Roofish(b.at(x, y));
        }
    SCOPED_TRACE(testing::Message() << "roof pixels: " << inTown << " in the town view, " << atSea
                                    << " back at the ship; pictures in " << m.town);
    EXPECT_GT(inTown, 8000);
    EXPECT_LT(atSea, inTown / 2);
    if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS")) {
        fs::copy_file(m.town, fs::path(keep) / "town.png", fs::copy_options::overwrite_existing);
        fs::copy_file(m.sea, fs::path(keep) / "sea.png", fs::copy_options::overwrite_existing);
    }
}

}  // namespace
