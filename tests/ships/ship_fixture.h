#pragma once
// A client at sea as ship 1 with hand-made ship models for the ship view, appearance and combat
// tests: the class loader and the texture loader answer from small tables, so no art files are read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "platform/components.h"
#include "platform/primitives.h"
#include "platform/time.h"
#include "support/client_env.h"
#include "support/playing_client.h"
#include "world/sea/sea_mesh.h"

namespace test {

// One snapshot record, as the server sends it.
struct ShipRecord {
    uint32_t id = 0;
    float x = 0, y = 0, heading = 0;
    int16_t speed = 0;
    uint16_t hp = 100, maxHp = 100;
    uint8_t cls = 0, flags = 0;
};

inline std::vector<uint8_t> SnapshotPacket(uint32_t ack, const std::vector<ShipRecord>& ships) {
    PacketWriter w(2);
    w.U32(0xdeadbeef).U32(ack).U16(static_cast<uint32_t>(ships.size()));
    for (const ShipRecord& s : ships)
        w.U32(s.id).F32(s.x).F32(s.y).Angle(s.heading).I16(s.speed).U16(s.hp).U16(s.maxHp).U8(s.cls).U8(
            s.flags);
    return w.Take();
}

// A model template of one drawable part (a box of the given size) with materials of these names.
inline plat::GameObject* MakeModel(const std::string& name, const std::vector<std::string>& materials,
                                   glm::vec3 size = {4, 6, 14}) {
    plat::Scene& templates = plat::Scene::Templates();
    plat::GameObject* root = templates.CreateObject(name);
    plat::GameObject* part = templates.CreateObject(name + " корпус", root);
    part->transform.SetLocalScale(size);
    part->AddComponent<plat::MeshFilter>()->mesh = plat::Primitives::Box();
    auto* r = part->AddComponent<plat::MeshRenderer>();
    for (const std::string& m : materials) {
        auto mat = plat::Material::Create();
        mat->name = m;
        r->materials.push_back(mat);
    }
    return root;
}

class ShipClient : public ClientEnv, public PlayingClient {
  protected:
    void SetUp() override {
        ClientEnv::SetUp();
        plat::Scene::Active().Clear();
        plat::Time::ResetScene();
        Frame(1);  // game time away from zero
        savedModel = SeaClient::LoadModel;
        savedTexture = SeaClient::LoadTexture;
        SeaClient::LoadModel = [this](const std::string& path) -> const plat::GameObject* {
            ++modelLoads[path];
            const auto it = models.find(path);
            return it != models.end() ? it->second : nullptr;
        };
        SeaClient::LoadTexture = [this](const std::string& path) -> plat::TexturePtr {
            ++textureLoads[path];
            const auto it = textures.find(path);
            return it != textures.end() ? it->second : nullptr;
        };
        box = MakeModel("Коробка", {"Коробка"});
        client.look.boxModel = box;
        AtSea(1);
    }
    void TearDown() override {
        SeaClient::LoadModel = savedModel;
        SeaClient::LoadTexture = savedTexture;
        plat::Scene::Active().Clear();
        SeaMesh::ready = false;
        ClientEnv::TearDown();
    }

    // A frame of dt seconds on both clocks (in steps the game clock takes whole).
    static void Frame(double dt) {
        while (dt > 1e-9) {
            const double step = std::min(dt, 0.25);
            plat::Time::AdvanceManual(step);
            plat::Time::BeginFrame(plat::Time::ManualNow(), static_cast<float>(step));
            dt -= step;
        }
    }
    void Snapshot(const std::vector<ShipRecord>& ships, uint32_t ack = 0) {
        Receive(SnapshotPacket(ack, ships));
    }
    static plat::TexturePtr Texture() {
        const uint8_t px[4] = {255, 255, 255, 255};
        return plat::Texture::Create(1, 1, px, false);
    }
    ShipView& View(uint32_t id) { return client.shipsState.ships.at(id); }

    plat::GameObject* box = nullptr;
    std::map<std::string, const plat::GameObject*> models;
    std::map<std::string, plat::TexturePtr> textures;
    std::map<std::string, int> modelLoads, textureLoads;

  private:
    std::function<const plat::GameObject*(const std::string&)> savedModel;
    std::function<plat::TexturePtr(const std::string&)> savedTexture;
};

}  // namespace test
