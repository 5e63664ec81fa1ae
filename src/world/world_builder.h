#pragma once
// WorldBuilder: the scene component that builds the world from the "world" resource when it
// starts: the sea and far sea, the islands, and the land model and port list the game uses.
// Its statics are shared by the client; they are replaced whenever a world builder starts.
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/scene.h"
#include "platform/static_batch.h"
#include "world/island_mesh.h"
#include "world/island_shape.h"
#include "world/world_file.h"

namespace plat {
class TextMesh;
}

class WorldBuilder : public plat::Behaviour {
  public:
    // ---- the world file's records (metres, with game-unit twins) --------------------------------
    using Port = WorldFile::Port;
    using Blob = WorldFile::Blob;
    using Island = WorldFile::Island;
    using WorldData = WorldFile::WorldData;
    // One per port, in file order: what port names, maps and the nearest-port search use.
    using PortRef = WorldFile::PortRef;

    // One fort site per port with a fort; its model follows the level the server announces.
    struct FortSpot {
        glm::vec3 pos{0};
        glm::quat rot{1, 0, 0, 0};
        plat::GameObject* parent = nullptr;
        plat::GameObject* model = nullptr;
        int level = 0;
    };
    // A clickable building of a harbour town.
    struct Door {
        int portId = 0;
        int tab = 0;
        std::string name;
        plat::GameObject* tr = nullptr;
    };

    // ---- settings (scene configuration) --------------------------------------------------------
    float landHeight = 40;
    bool buildWater = true;
    int palmsPerIsland = 60;
    int rocksPerIsland = 24;
    float propScale = 2.5f;
    bool buildTowns = true;
    bool buildBuoys = true;
    float buoyScale = 2.2f;
    float townScale = 2.5f;
    float fortScale = 1.5f;
    bool markers = true;
    float portLabelUp = 34;
    // Missing palm or rock models: stand-ins of our own meshes instead of a bare shore.
    bool propFallback = true;
    // Draw each island's static scenery instanced, one batch per model part and material (plat::StaticBatch).
    bool batchStatic = true;
    // Asked as the port labels get their font: whether the interface font is there (the GUI layer
    // knows; the scene that places the builder hands it in). None: the labels have no font.
    bool (*labelFont)() = nullptr;

    // ---- statics shared by the client ----------------------------------------------------------
    static std::vector<PortRef> Ports;
    static std::map<int, FortSpot> fortSpots;
    // Fort levels by port id: only the world's ports (before the first world, at most MaxFortsWanted).
    static std::map<int, int> fortWanted;
    static constexpr size_t MaxFortsWanted = 256;
    static inline bool strangeFortSaid = false;  // a level for a port not in the world was logged
    static float fortScaleStatic;
    static std::map<int, plat::GameObject*> Flags;
    static std::map<int, int> FlagNation;
    static inline const std::vector<std::string>& NationWords = WorldFile::NationWords;
    static std::vector<Door> Doors;
    static std::map<int, plat::GameObject*> townViews;
    // The builder whose objects the maps above point at.
    static inline const WorldBuilder* builtBy = nullptr;
    // The drawn terrain of every island, by its port id (the first island of a port id), rebuilt by
    // each build: what things are stood on.
    static std::map<int, IslandMesh::Surface> Surfaces;
    // The height of the drawn island mesh under the file-plane point (x, z) (scene (x, h, -z)) on the
    // island carrying portId; none where that island's mesh does not reach or before it is built.
    static std::optional<float> DrawnHeight(int portId, float x, float z);

    // The islands' static scenery gathered by BuildIsland, merged on worker threads meanwhile and put
    // in place at the build's end (only during Build).
    struct BatchMerger;
    std::deque<plat::StaticBatch::Plan> batchPlans;
    BatchMerger* merger = nullptr;
    // The world as last read (its worldSize sizes the sea).
    WorldData world;
    // Totals of the last build, for the log and for tests.
    int triangles = 0;
    int props = 0;

    // ---- world/world_builder.cpp: the build in its order -----------------------------------------
    void Start() override;
    // The whole build from the "world" resource; false when nothing could be built.
    bool Build();
    // Reads a world file, skipping malformed records with a warning; false when nothing is usable.
    static bool Read(const std::string& text, WorldData& out);
    // The settings an island's shape depends on.
    struct ShapeSettings {
        float landHeight = 0;
        bool buildTowns = false;
        float townScale = 0;
        bool operator==(const ShapeSettings&) const = default;
    };
    ShapeSettings Shape() const { return {landHeight, buildTowns, townScale}; }
    // One island's shape and terrain arrays, worked out without touching the scene (any thread).
    struct IslandPlan {
        IslandShape::Circles circles;
        IslandShape::Bay bay;
        IslandShape::Profile profile;
        IslandMesh::Terrain terrain;  // empty for an island without circles
        IslandMesh::Terrain far;      // its far look (IslandMesh::MakeFarTerrain)
    };
    // Every island's plan; the terrain arrays are made on a few worker threads.
    // The far sea's plane, under the whole game area, drawn after the land; the terrain's facets
    // wholly deeper than HiddenBelow are covered by it (or the near sea) in every view from above
    // the water. The 10 m leave room for the depth buffer's steps, about 3 m at the fog's end; past
    // it both are the fog's colour.
    static constexpr float FarSeaLevel = -1.2f;
    static constexpr float HiddenBelow = FarSeaLevel - 10;
    // hiddenBelow: as IslandMesh::MakeTerrain (HiddenBelow with the sea built, else nothing).
    static std::vector<IslandPlan> PlanIslands(const WorldData& w, const ShapeSettings& shape,
                                               float hiddenBelow = -std::numeric_limits<float>::infinity());
    // The whole world built on a worker thread while the window opens (the engine's ahead job), in a
    // scene of its own by a builder with the settings of like (the defaults without it). The next
    // Build takes it over (moves its objects under its own) when it was made from the same text with
    // the same settings, and otherwise builds everything itself; either way the result is used once.
    static void PrepareAhead(const WorldBuilder* like = nullptr);
    // Every setting a build depends on, as references (comparable, assignable).
    template <class Self>
    static auto SettingsOf(Self& b) {
        return std::tie(b.landHeight, b.buildWater, b.palmsPerIsland, b.rocksPerIsland, b.propScale,
                        b.buildTowns, b.buildBuoys, b.buoyScale, b.townScale, b.fortScale, b.markers,
                        b.portLabelUp, b.propFallback, b.batchStatic);
    }
    // The build from the given text (none: the resource is missing).
    bool BuildFrom(const std::optional<std::string>& text);
    int BuildIsland(const WorldData& w, const Island& island, IslandPlan& plan, const plat::MaterialPtr& sand,
                    const plat::MaterialPtr& grass, const plat::MaterialPtr& rock,
                    const plat::GameObject* palm, const plat::GameObject* rockTemplate, int& triangleCount);
    // The island's profile: the builder's plateau height and, with towns, the flattened town site.
    IslandShape::Profile ProfileOf(const Island& island, const IslandShape::Circles& circles,
                                   const IslandShape::Bay& bay) const;
    static IslandShape::Profile ProfileFor(const ShapeSettings& shape, const Island& island,
                                           const IslandShape::Circles& circles, const IslandShape::Bay& bay);

    static void FillLand(const WorldData& w);
    static void FillPorts(const WorldData& w);
    static const Port* Find(const std::vector<Port>& ports, int id);
    static int NationId(const std::string& word);
    static plat::GameObject* TownView(int portId);
    // Whether a fort stands within radius of the scene point, measured horizontally.
    static bool NearFort(float x, float y, float z, float radius);
    static IslandShape::Circles Circles(const Island& island);
    static IslandShape::Bay BayOf(const WorldData& w, const Island& island, const Port* port);

    // ---- world/harbour_build.cpp: harbour towns, forts, buoys, flag poles, port labels ------------
    // The town, its pier and its fort (a fort spot), under the island root. port may be none.
    void BuildHarbour(const Island& island, const Port* port, const IslandShape::Circles& circles,
                      const IslandShape::Bay& bay, const IslandShape::Profile& profile,
                      plat::GameObject* root);
    // The ring of floating buoys around the dock, on water only.
    void BuildBuoys(const Island& island, const IslandShape::Circles& circles, const IslandShape::Bay& bay,
                    plat::GameObject* root);
    // The flag pole beside the town; registered in Flags and FlagNation.
    void BuildFlag(const Island& island, const Port* port, const IslandShape::Circles& circles,
                   const IslandShape::Bay& bay, const IslandShape::Profile& profile, plat::GameObject* root);
    // The floating label of a port over its town (or its port point without an island).
    void BuildPort(const Port& port, const Island* island);
    // Whether the labels have the interface font now (labelFont's answer; false without it).
    bool LabelFont() const { return labelFont && labelFont(); }
    // A box collider around the object's renderers (for the pointer ray) and a Door entry; nothing
    // for an object that draws nothing.
    void MakeDoor(plat::GameObject* obj, int portId, int tab, const std::string& name) const;
    // The height harbour objects stand at: the island's ground, never below 0.4.
    static float Ground(int portId, float x, float y, const IslandShape::Circles& circles,
                        const IslandShape::Bay& bay, const IslandShape::Profile& profile);
    // A harbour model ("Port/" + name): registered in code, else its file when there is one, else none.
    static const plat::GameObject* PortModel(const std::string& name);
    // The fort level the server announced (clamped into 1…3), kept for when the fort is built.
    static void SetFort(int portId, int level);
    // Shows the fort model of the level at the spot, when that model exists.
    static void Raise(FortSpot& spot, int level);
    // The world's objects go with the builder: the statics must not point at them afterwards.
    void OnDestroy() override;
    // While building ahead (off the main thread) the port labels wait for the interface font, which
    // the window's thread loads meanwhile: they get it when the build is taken over.
    bool staging = false;
    std::vector<plat::TextMesh*> pendingLabels;
    ~WorldBuilder() override;

    // ---- world/sea/water_build.cpp: the far sea and the sea object --------------------------------
    // size: the world's side in metres (the standard 25000-unit world by default).
    void BuildWater(float size = 17500);
};
