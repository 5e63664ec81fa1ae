#pragma once
// IslandMesh: one island's terrain object (three sub-meshes: sand, grass, rock) and its seeded
// scatter of palms and rocks; also Paint, the plain coloured material the whole client uses.
#include <glm/glm.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/scene.h"
#include "world/island_shape.h"

struct IslandMesh {
    static plat::MaterialPtr templateMaterial;  // fetched once by Paint
    static const glm::vec4 Sand, Grass, Rock;

    // Islands with more vertices than this get 32-bit indices.
    static constexpr int MaxShortVertices = 65000;

    // A new material each call: a copy of the lit template in the given colour.
    static plat::MaterialPtr Paint(float r, float g, float b, float a);

    // The terrain object named name, under parent (nothing: a root of the active scene).
    static plat::GameObject* Build(const std::string& name, float cx, float cy,
                                   const IslandShape::Circles& circles, const IslandShape::Bay& bay,
                                   const IslandShape::Profile& profile, const plat::MaterialPtr& sand,
                                   const plat::MaterialPtr& grass, const plat::MaterialPtr& rock,
                                   plat::GameObject* parent = nullptr);
    // The drawn terrain of one island, kept for placing things on it: the grid the mesh was cut
    // from, so the height under a point is that of the mesh triangle there (the facets are flat;
    // the analytic height between grid points is not what is drawn). File plane, metres.
    struct Surface {
        float minX = 0, minY = 0, cell = 0;
        int nx = 0, ny = 0;
        std::vector<float> heights;  // (nx + 1) × (ny + 1) corner heights, row-major from minY

        bool Covers(float x, float y) const;
        // The height of the drawn triangle under (x, y); none outside the grid. Cells on the deep
        // floor, which are not drawn, give the floor as sampled.
        std::optional<float> HeightAt(float x, float y) const;
        // HeightAt, or the analytic height where the grid does not reach.
        float HeightOr(float x, float y, float fallback) const { return HeightAt(x, y).value_or(fallback); }
        static Surface Of(IslandShape::Grid& grid);  // takes the grid's samples
    };

    // Build in steps. MakeTerrain touches no engine object, so islands may be worked out on worker
    // threads; FillMesh and Place belong to the main thread (mesh and scene objects).
    struct Terrain {
        std::vector<glm::vec3> vertices;           // the corners, shared: drawn with flat shading
        std::vector<std::vector<uint32_t>> lists;  // sand, grass, rock
        Surface surface;
    };
    // Facets whose highest corner lies below hiddenBelow are left out of the lists (the surface keeps
    // the whole grid): the sea drawn over them hides them from every eye above the water.
    static Terrain MakeTerrain(float cx, float cy, const IslandShape::Circles& circles,
                               const IslandShape::Bay& bay, const IslandShape::Profile& profile,
                               float hiddenBelow = -std::numeric_limits<float>::infinity());
    static void FillMesh(plat::Mesh& mesh, Terrain terrain);
    // The far look: the terrain on a grid FarDivisor times coarser. Past the fog's end an island is
    // the fog's colour all over and only its outline against the sky shows, which the coarse grid
    // keeps to within a pixel or so at that distance.
    static constexpr float FarDivisor = 3;
    static Terrain MakeFarTerrain(float cx, float cy, const IslandShape::Circles& circles,
                                  const IslandShape::Bay& bay, const IslandShape::Profile& profile,
                                  float hiddenBelow = -std::numeric_limits<float>::infinity());
    // Gives the filled mesh its far look (Mesh::SetCoarse), drawn while the whole of its bounds lies
    // farther than `beyond` from the eye; nothing when beyond is not positive (no fog).
    static void SetFar(plat::Mesh& mesh, Terrain far, float beyond);
    static plat::GameObject* Place(const std::string& name, float cx, float cy, plat::MeshPtr mesh,
                                   const plat::MaterialPtr& sand, const plat::MaterialPtr& grass,
                                   const plat::MaterialPtr& rock, plat::GameObject* parent = nullptr);

    // Palms, then rocks, on acceptable spots of the island's bounding disc; the count of used slots.
    // With a surface, each stands on the drawn triangle under it, else on the analytic height.
    static int Scatter(plat::GameObject* parent, int seed, const IslandShape::Circles& circles,
                       const IslandShape::Bay& bay, const IslandShape::Profile& profile,
                       const plat::GameObject* palm, const plat::GameObject* rock, int palms, float cx,
                       float cy, float radius, float scale, int rocks, const Surface* surface = nullptr);

    // A template registered in code under its resource path ("Port/Palm"), else the model file of
    // that path, or nothing.
    static const plat::GameObject* LoadTemplate(const std::string& path);
    // Stand-ins made of our own meshes, for when the models are missing (built once, kept).
    static const plat::GameObject* FallbackPalm();
    static const plat::GameObject* FallbackRock();
};
