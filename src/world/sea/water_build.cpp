// The far sea and the animated sea object.
#include <memory>

#include "platform/components.h"
#include "platform/mesh.h"
#include "world/island_mesh.h"
#include "world/sea/sea_mesh.h"
#include "world/world_builder.h"

void WorldBuilder::BuildWater(float size) {
    // A dark plane under the whole game area, FarSeaLevel (1.2 below mean sea level): the horizon beyond the
    // grid.
    const float h = size / 2;
    auto far = std::make_shared<plat::Mesh>("Дальнее море");
    // Flat-shaded like the terrain and, like it, without normals: the two share one program and
    // vertex layout (render_gl.cpp, KindOf), so the first frame compiles one kind less.
    far->SetVertices({{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}});
    far->SetTriangles({0, 1, 2, 0, 2, 3});
    far->RecalculateBounds();

    plat::Scene& scene = *gameObject()->scene();
    plat::GameObject* farObj = scene.CreateObject("Море вдали", gameObject());
    farObj->transform.SetLocalPosition({h, FarSeaLevel, -h});
    farObj->AddComponent<plat::MeshFilter>()->mesh = far;
    // Last of all: most of it lies under the land and the near sea.
    auto farPaint = plat::Material::Copy(*IslandMesh::Paint(0.04f, 0.15f, 0.25f, 1));
    farPaint->renderQueue = plat::Material::QueueLate + 1;
    farPaint->SetFloat("_FlatShading", 1);
    farObj->AddComponent<plat::MeshRenderer>()->SetMaterial(farPaint);

    plat::GameObject* sea = scene.CreateObject("Море", gameObject());
    sea->AddComponent<plat::MeshFilter>()->mesh = std::make_shared<plat::Mesh>();
    sea->AddComponent<plat::MeshRenderer>();
    sea->AddComponent<SeaMesh>();  // builds its grid when it starts
}
