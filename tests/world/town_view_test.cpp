// The town view through the real dispatcher: docking points the chase camera at the town, the door
// under the pointer is named and lit, a press opens its tab, and leaving port puts everything back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "client/sea_client.h"
#include "net/wire.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "ships/camera_follow.h"
#include "support/client_env.h"
#include "support/sample_packets.h"
#include "world/harbour_fixture.h"
#include "world/world_builder.h"

namespace {

using plat::Input;

// Fixture with a followed ship, a camera and a built harbour world around one SeaClient. Tests
// drive it through two entries: Docked feeds a message to the client's dispatcher, and Point moves
// the mouse and runs PickBuilding. Results are then read from client.dock, the portDeck tab, the
// CameraFollow fields and the building materials.
class TownView : public ClientEnv {
  protected:
    // The order matters: the shared active scene is emptied first, the camera and ship exist
    // before the client config points at them, and the world is built last into that scene.
    void SetUp() override {
        ClientEnv::SetUp();
        scene.Clear();
        // Same size as the camera's pixel size below: Over returns camera pixels and Point hands
        // them on as the mouse position, so the two must agree.
        plat::Screen::Set(1280, 800, 0);
        camObj = scene.CreateObject("Камера");
        cam = camObj->AddComponent<plat::Camera>();
        cam->SetPixelSize(1280, 800);
        cam->fieldOfView = 72;
        cam->farClipPlane = 20000;
        follow = camObj->AddComponent<CameraFollow>();
        ship = scene.CreateObject("Моё судно");
        ship->transform.SetPosition({1500, 0, -1000});
        follow->target = ship;
        client.config.cameraFollow = camObj;
        client.config.myShip = ship;
        client.frame.uiScale = 1;
        // Does nothing with what the client sends; these tests look only at the state the client
        // ends up in.
        client.sendTap = [](Packet, const std::string&) {};
        builder = world.Build(scene);
    }
    // Undoes SetUp in reverse: the scene's objects go before the base fixture is taken down.
    void TearDown() override {
        scene.Clear();
        ClientEnv::TearDown();
    }
    // Message 13 carries one 16-bit port id. The tests use -1 for leaving port, and 77 for a port
    // that has no town in the fixture world.
    void Docked(int16_t id) { client.OnPacket(Packet(PacketWriter(13).I16(id).Take())); }
    // Returns a reference into the builder's own door list, so it holds only while that list is
    // left alone. A missing door throws and fails the test instead of handing back a bad
    // reference.
    const WorldBuilder::Door& DoorOf(int portId, int tab) const {
        for (const auto& d : WorldBuilder::Doors)
            if (d.portId == portId && d.tab == tab) return d;
        throw std::runtime_error("no such door");
    }
    // The pointer over the middle of a door's box, in screen pixels (bottom-left origin).
    glm::vec2 Over(const WorldBuilder::Door& d) const {
        // The collider's centre is local to the door, so it goes through the door's transform
        // before being projected. Cutting the result to two components drops the depth.
        const auto* box = d.tr->GetComponent<plat::BoxCollider>();
        return glm::vec2(cam->WorldToScreenPoint(d.tr->transform.TransformPoint(box->center)));
    }
    // One pointer frame: advance the frame, set position and button, pick once. Without press it
    // is a hover, with press a click.
    void Point(glm::vec2 at, bool press = false) {
        NextFrame();
        Input::State().mouseDown[0] = false;
        Input::State().mousePosition = at;
        Input::State().mouseDown[0] = press;
        Input::State().mouseHeld[0] = press;
        client.PickBuilding();
        // The button is let go after the pick so the next call starts with nothing held; mouseDown
        // keeps its value until the next Point writes it.
        Input::State().mouseHeld[0] = false;
    }
    // Reads the first material of the first renderer found under the building. It returns a copy,
    // so a colour taken before pointing can be compared with a later one; at() throws when there
    // is no renderer or material.
    static glm::vec4 ColorOf(const plat::GameObject* building) {
        std::vector<plat::MeshRenderer*> rs;
        building->GetComponentsInChildren(rs, true);
        return rs.at(0)->materials.at(0)->color;
    }

    plat::Scene& scene = plat::Scene::Active();
    // Members are destroyed in reverse order of declaration, so the client goes before the fixture
    // world and models it was used with.
    test::HarbourWorld world;
    test::HarbourModels models;
    plat::GameObject* camObj = nullptr;
    plat::Camera* cam = nullptr;
    CameraFollow* follow = nullptr;
    plat::GameObject* ship = nullptr;
    WorldBuilder* builder = nullptr;
    SeaClient client;
};

TEST_F(TownView, DockingShowsTheTownAndAPressOnADoorOpensItsTab) {
    Docked(1);
    ASSERT_TRUE(client.dock.townView);
    EXPECT_EQ(follow->target, WorldBuilder::TownView(1));
    EXPECT_FLOAT_EQ(follow->distance, 186);
    EXPECT_FLOAT_EQ(follow->pitch, 37);
    EXPECT_FLOAT_EQ(follow->turn, 0);
    // Snapped: the camera already stands where it wants to be.
    EXPECT_LT(glm::length(camObj->transform.position() - follow->Want()), 1e-3f);

    const WorldBuilder::Door& market = DoorOf(1, 0);
    const glm::vec4 own = ColorOf(market.tr);
    const glm::vec2 at = Over(market);
    // The projected point has to lie inside the 1280 by 800 screen, or the hover checks below
    // would say nothing about picking.
    ASSERT_GT(at.x, 0);
    ASSERT_LT(at.x, 1280);
    ASSERT_GT(at.y, 0);
    ASSERT_LT(at.y, 800);
    Point(at);
    EXPECT_EQ(client.dock.hoverDoor, "Рынок");
    EXPECT_EQ(client.portDeck.portTab, -1) << "pointing is not pressing";
    EXPECT_GT(ColorOf(market.tr).r, own.r) << "the building under the pointer is lit";

    Point(at, true);
    EXPECT_EQ(client.portDeck.portTab, 0);
    EXPECT_TRUE(Logged("Дверь «Рынок»: вкладка порта 0"));

    // Another building: the first goes back to its own look.
    const WorldBuilder::Door& tavern = DoorOf(1, 7);
    Point(Over(tavern), true);
    EXPECT_EQ(client.dock.hoverDoor, "Таверна");
    EXPECT_EQ(client.portDeck.portTab, 7);
    EXPECT_EQ(ColorOf(market.tr), own);

    // Over the interface, or over nothing: no name.
    client.frame.uiAreas.push_back({0, 0, 1280, 800});
    Point(Over(tavern), true);
    EXPECT_EQ(client.dock.hoverDoor, "");
    EXPECT_EQ(client.portDeck.portTab, 7);
    client.frame.uiAreas.clear();
    // The middle of the top pixel row, where no door is drawn.
    Point({640, 799});
    EXPECT_EQ(client.dock.hoverDoor, "");
}

TEST_F(TownView, ADoorOfAnotherPortDoesNothing) {
    Docked(1);
    // Taken while still docked at port 1, so the pointer really is over a door and only the port
    // id can make the pick fail.
    const glm::vec2 at = Over(DoorOf(1, 0));
    client.dock.dockedAt = 2;  // the camera still shows Тортуга
    Point(at, true);
    EXPECT_EQ(client.dock.hoverDoor, "");
    EXPECT_EQ(client.portDeck.portTab, -1);
}

TEST_F(TownView, LeavingPortClearsTheDoorAndFollowsTheShipAgain) {
    Docked(1);
    const WorldBuilder::Door& market = DoorOf(1, 0);
    const glm::vec4 own = ColorOf(market.tr);
    Point(Over(market));
    ASSERT_EQ(client.dock.hoverDoor, "Рынок");
    Docked(-1);
    EXPECT_FALSE(client.dock.townView);
    EXPECT_EQ(client.dock.hoverDoor, "");
    EXPECT_EQ(ColorOf(market.tr), own);
    EXPECT_EQ(follow->target, ship);
    // SetUp sets neither distance nor pitch, so these values can only be the client's own, from
    // entry 1 of its view tables.
    EXPECT_FLOAT_EQ(follow->distance, SeaClient::ViewDist[1]);
    EXPECT_FLOAT_EQ(follow->pitch, SeaClient::ViewPitch[1]);
}

TEST_F(TownView, APortWithoutATownKeepsTheCameraOnTheShipAndSaysSoOnce) {
    Docked(77);
    Docked(-1);
    Docked(77);
    EXPECT_EQ(client.dock.dockedAt, 77);
    EXPECT_FALSE(client.dock.townView);
    EXPECT_EQ(follow->target, ship);
    // Read after both dockings at 77, so the single expected line also shows that the second
    // docking stays silent.
    const auto lines = Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("нет гавани") != std::string::npos; }),
              1);
}

TEST_F(TownView, FortsMessageSetsEveryFortAndDressesItsFlag) {
    // LoadTexture is static and its replacement captures locals of this test by reference. The
    // destructor puts the old one back even when an assertion ends the test early.
    struct Restore {
        decltype(SeaClient::LoadTexture) saved = SeaClient::LoadTexture;
        ~Restore() { SeaClient::LoadTexture = saved; }
    } restore;
    const uint8_t px[4] = {255, 255, 255, 255};
    std::map<std::string, plat::TexturePtr> flags;
    for (const char* n : {"Ships/flag_france", "Ships/flag_pirate", "Ships/flag_spain"})
        flags[n] = plat::Texture::Create(1, 1, px, true);
    // The count check comes first because operator[] would add an empty entry for an unknown path.
    SeaClient::LoadTexture = [&](const std::string& path) {
        return flags.count(path) ? flags[path] : nullptr;
    };
    client.OnPacket(Packet(test::JsonPacket(
        18, R"([{"id": 1, "level": 9, "nation": 3, "ownerBh": 0}, {"id": 44, "level": 2, "nation": 1}])")));
    // The message says level 9 and the fort gets 3, so the level is capped on the way in.
    EXPECT_EQ(WorldBuilder::fortSpots[1].level, 3);
    EXPECT_EQ(WorldBuilder::fortWanted.count(44), 0u) << "a port not in the world is not remembered";
    EXPECT_EQ(WorldBuilder::fortSpots.count(44), 0u);
    // The received list keeps both entries, also the one for port 44 that the world does not have.
    EXPECT_EQ(client.recv.forts.size(), 2u);
    // The French fort flies the French flag on its pole and its walls; Гавана keeps Spain's.
    const auto flagOf = [](const plat::GameObject* root) {
        std::vector<plat::MeshRenderer*> rs;
        root->GetComponentsInChildren(rs, true);
        return rs.at(0)->materials.at(0)->mainTexture;
    };
    EXPECT_EQ(flagOf(WorldBuilder::Flags[1]), flags["Ships/flag_france"]);
    EXPECT_EQ(flagOf(WorldBuilder::fortSpots[1].model), flags["Ships/flag_france"]);
    EXPECT_EQ(flagOf(WorldBuilder::Flags[2]), flags["Ships/flag_spain"]);
    // A brotherhood's fort flies the pirate flag.
    client.OnPacket(Packet(test::JsonPacket(18, R"([{"id": 1, "level": 2, "nation": 3, "ownerBh": 7}])")));
    // Down from 3 to 2: a later message can lower a fort as well as raise it.
    EXPECT_EQ(WorldBuilder::fortSpots[1].level, 2);
    // The nation is still 3 here, so a non-zero ownerBh outweighs it when the flag is chosen.
    EXPECT_EQ(flagOf(WorldBuilder::fortSpots[1].model), flags["Ships/flag_pirate"]);
    EXPECT_EQ(flagOf(WorldBuilder::Flags[1]), flags["Ships/flag_pirate"]);
}

}  // namespace
