#pragma once
// A small harbour world for tests: two ports with their islands, the harbour models as code-made
// templates ("Port/Market", …, each a unit box standing on its origin), and a world builder that
// builds them into the active scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/components.h"
#include "platform/primitives.h"
#include "platform/scene.h"
#include "support/temp_dir.h"
#include "world/harbour.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace test {

// Тортуга: one round island of radius 300 at (1000, 1000), the town at its centre, the dock 395 m
// east of it (so the pier's root is 100 m from the dock), a bay opening north, a shipyard.
// Гавана: an island of radius 2000 with its dock at the centre, so its whole buoy ring is on land;
// no shipyard.
inline const char* kHarbourWorld = R"({
  "worldSize": 17500, "bayLength": 1000,
  "ports": [
    {"id": 1, "name": "Тортуга", "nation": "Англия", "x": 1000, "z": 1290, "shipyard": true},
    {"id": 2, "name": "Гавана", "nation": "Испания", "x": 6000, "z": 6000}
  ],
  "islands": [
    {"portId": 1, "portName": "Тортуга", "cx": 1000, "cz": 1000, "radius": 300, "bayAngle": 1.5707964,
     "bayHalfWidth": 0.3, "dockX": 1395, "dockZ": 1000, "townX": 1000, "townZ": 1000,
     "fortX": 1000, "fortZ": 1150, "blobs": [{"x": 1000, "z": 1000, "r": 300}]},
    {"portId": 2, "portName": "Гавана", "cx": 6000, "cz": 6000, "radius": 2000, "bayAngle": 0,
     "bayHalfWidth": 0, "dockX": 6000, "dockZ": 6000, "townX": 5800, "townZ": 6000,
     "fortX": 6100, "fortZ": 6100, "blobs": [{"x": 6000, "z": 6000, "r": 2000}]}
  ]
})";

// Code-made harbour templates, removed again when the fixture goes.
class HarbourModels {
  public:
    // Every harbour model but those named in missing, boxes of side size standing on their origin.
    explicit HarbourModels(const std::vector<std::string>& missing = {}, float size = 1) : size_(size) {
        std::vector<std::string> names = {"HouseSmall", "PierSection", "Fort1",   "Fort2",
                                          "Fort3",      "Buoy",        "FlagPole"};
        for (const Harbour::Slot& s : Harbour::Town) names.push_back(s.model);
        for (const std::string& n : names)
            if (std::find(missing.begin(), missing.end(), n) == missing.end()) Add(n);
    }
    ~HarbourModels() {
        for (plat::GameObject* t : made_) plat::Scene::Destroy(t);
        plat::Scene::Templates().FlushDestroyed();
    }
    HarbourModels(const HarbourModels&) = delete;
    HarbourModels& operator=(const HarbourModels&) = delete;

  private:
    void Add(const std::string& name) {
        plat::Scene& t = plat::Scene::Templates();
        plat::GameObject* root = t.CreateObject("Port/" + name);
        plat::GameObject* body = t.CreateObject(name + " корпус", root);
        body->transform.SetLocalPosition({0, 0.5f * size_, 0});
        body->transform.SetLocalScale(glm::vec3(size_));
        body->AddComponent<plat::MeshFilter>()->mesh = plat::Primitives::Box();
        auto m = plat::Material::Create();
        m->name = name == "FlagPole" || name.rfind("Fort", 0) == 0 ? "Flag" : name;
        m->color = {0.8f, 0.3f, 0.2f, 1};
        body->AddComponent<plat::MeshRenderer>()->SetMaterial(m);
        if (name == "Buoy" || name == "FlagPole") body->AddComponent<plat::BoxCollider>();
        made_.push_back(root);
    }
    float size_ = 1;
    std::vector<plat::GameObject*> made_;
};

// The world file in a resource folder of its own, and the statics the build replaces put back after.
class HarbourWorld {
  public:
    HarbourWorld() {
        std::ofstream(dir / "world.json") << kHarbourWorld;
        setenv("KORDAVEA_RESOURCES", dir.str().c_str(), 1);
        land_ = WorldLand::Get();
        ports_ = WorldBuilder::Ports;
        WorldBuilder::Ports.clear();  // no world yet
        WorldBuilder::fortWanted.clear();
    }
    ~HarbourWorld() {
        unsetenv("KORDAVEA_RESOURCES");
        WorldLand::Set(land_);
        WorldBuilder::Ports = ports_;
        WorldBuilder::fortWanted.clear();
    }
    HarbourWorld(const HarbourWorld&) = delete;
    HarbourWorld& operator=(const HarbourWorld&) = delete;

    // A builder in scene (without the sea, palms and rocks), built; its labels ask labelFont.
    WorldBuilder* Build(plat::Scene& scene, bool (*labelFont)() = nullptr) {
        auto* b = scene.CreateObject("Мир")->AddComponent<WorldBuilder>();
        b->labelFont = labelFont;
        b->buildWater = false;
        b->palmsPerIsland = 0;
        b->rocksPerIsland = 0;
        b->propFallback = false;
        EXPECT_TRUE(b->Build());
        return b;
    }

    TempDir dir{"kordavea-harbour"};

  private:
    Land land_;
    std::vector<WorldBuilder::PortRef> ports_;
};

}  // namespace test
